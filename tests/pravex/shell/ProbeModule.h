// Test modules for the module model: a probe with one pin of each kind that records its renders
// and the events it was given.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pravex/shell/CModule.h"

// Pins: "In" (audio), "Gain" (float, default 1), "Mode" (int, default 3), "Out" (audio).
// Its processing state follows "Mode" at every pin change (2 enters hold for one block).
// Run: Out = In x Gain; hold: the same, for the frames still owed.
class CProbe : public CModule {
public:
    enum Pin { kIn, kGain, kMode, kOut };

    struct Render {
        int state, start, frames;
        float gain;
    };
    struct Change {
        int position, pin;
        state_type state;
    };

    bool GetPinProperties(int index, PinProperties* props) override
    {
        switch (index) {
        case kIn: *props = {&in, kPinInput, kPinAudio, "In", 0, 0}; return true;
        case kGain: *props = {&gain, kPinInput, kPinFloat, "Gain", 1, 0}; return true;
        case kMode: *props = {&mode, kPinInput, kPinInt, "Mode", 3, 0}; return true;
        case kOut: *props = {&out, kPinOutput, kPinAudio, "Out", 0, 0}; return true;
        default: return false;
        }
    }
    void OnPinChanged(CPin* pin) override
    {
        changes.push_back({m_position, pin->GetIndex(), pin->GetState()});
        if (mode == kStateHold && m_processState != kStateHold)
            countdown = m_blockSize;
        m_processState = mode;
    }
    void Activate() override
    {
        ++activations;
        m_active = true;
    }
    void Deactivate() override
    {
        ++deactivations;
        m_active = false;
    }
    void Resume() override { ++resumes; }

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames)
    {
        if (m_processState == kStateRun) {
            renders.push_back({kStateRun, start, frames, gain});
            Write(start, frames);
        } else if (m_processState == kStateHold) {
            if (countdown < 1) {
                m_processState = kStateIdle;
                Deactivate();
                return;
            }
            const int k = std::min(countdown, frames);
            countdown -= k;
            renders.push_back({kStateHold, start, k, gain});
            Write(start, k);
        }
    }
    void ProcessRun(int start, int frames) { Write(start, frames); }

    float* in = nullptr;
    float gain = 0.f;
    int32_t mode = 0;
    float* out = nullptr;
    int countdown = 0;
    int activations = 0, deactivations = 0, resumes = 0;
    std::vector<Render> renders;
    std::vector<Change> changes;

private:
    void Write(int start, int frames)
    {
        for (int i = start; i < start + frames; ++i)
            out[i] = in[i] * gain;
    }
};

// One float input: event capacity 8.
class COneInput : public CModule {
public:
    bool GetPinProperties(int index, PinProperties* out) override
    {
        if (index == 0) {
            *out = {&value, kPinInput, kPinFloat, "Value", 0, 0};
            return true;
        }
        if (index == 1) {
            *out = {&result, kPinOutput, kPinFloat, "Result", 0, 0};
            return true;
        }
        return false;
    }
    float value = 0.f;
    float result = 0.f;
};
