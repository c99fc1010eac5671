// Measures the stereo output ten times per second (peak of the absolute values on a decibel
// scale: level 0 at -38 dB, 1 at +2 dB) and reports each side as engine message 3 (left) or 4
// (right) with a pointer to a float level 0..1, only when its meter segment (0..10) changes. The
// level lives only during the call: receivers copy it at once.
//
// Everything runs on the render thread, besides construction and wiring.
#pragma once

#include <cstdint>

#include "pravex/shell/CModule.h"

class CModLevelMeter : public CModule {
public:
    enum Pin { kInputL, kInputR };
    enum Detector { kAverage = 0, kPeak = 1 };
    enum Scale { kDecibel = 0, kLinear = 1 };
    static constexpr int kMessageLeft = 3;
    static constexpr int kMessageRight = 4;

    CModLevelMeter() = default;

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    bool GetPinProperties(int index, PinProperties* out) override;

    // The render protocol with the run render only; the meter stays in the active state.
    void ProcessEvents(int start, int frames);
    void RenderState(int start, int frames)
    {
        if (m_processState == kStateRun)
            ProcessRun(start, frames);
    }
    void ProcessRun(int start, int frames);
    void UpdateMeters(float left, float right);
    void ClearState();
    // updates per second, clamped to 0.1..100
    void SetUpdateRate(float rate);

    int GetUpdatePeriod() const { return m_updatePeriod; }
    int GetLastSegment(int side) const { return side == 0 ? m_lastSegmentL : m_lastSegmentR; }

private:
    void Accumulate(int from, int to);
    void SendLevel(int side, float level);
    void ZeroMeters();

    float* m_inputL = nullptr;
    float* m_inputR = nullptr;
    int32_t m_countdown = 0;
    int32_t m_detectorMode = kPeak;
    int32_t m_scaleMode = kDecibel;
    float m_accumulatorL = 0.f;
    float m_accumulatorR = 0.f;
    int32_t m_lastSegmentL = -1;
    int32_t m_lastSegmentR = -1;
    int32_t m_updatePeriod = 4800;
};
