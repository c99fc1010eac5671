// A module bench around one stereo effect module: two input sources, one source per control
// pin, and helpers that play signals block by block and collect both outputs.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/pravex/bench/ModuleBench.h"

template <class M>
struct EffectRig {
    using Signal = std::function<float(int frame)>;  // frame counted from the first block played

    ModuleBench bench;
    CBenchSource* inL;
    CBenchSource* inR;
    M* fx;
    std::map<std::string, CBenchSource*> controls;
    std::vector<float> outL, outR;  // everything played so far
    int played = 0;                 // frames played
    bool inputsDynamic = false;

    // controls: pin name and static value; each gets its own source, set at frame 0.
    EffectRig(const char* name, int id, std::vector<std::pair<const char*, float>> values,
              float rate = 48000.f, int block = 64)
        : bench(rate, block)
    {
        inL = bench.AddSource("InL");
        inR = bench.AddSource("InR");
        fx = bench.template AddModule<M>(name, id);
        bench.Connect(inL, "Output", fx, "InputL");
        bench.Connect(inR, "Output", fx, "InputR");
        for (auto& [pin, value] : values) {
            CBenchSource* s = bench.AddSource(pin);
            bench.Connect(s, "Output", fx, pin);
            controls[pin] = s;
        }
        bench.Finish();
        for (auto& [pin, value] : values)
            controls[pin]->SetStatic(0, value);
    }

    int Block() const { return bench.BlockSize(); }
    void Queue(const char* pin, int value, int offset = 0) { bench.Queue(fx, pin, offset, value); }
    void SetControl(const char* pin, float value, int offset = 0)
    {
        controls.at(pin)->SetStatic(offset, value);
    }

    // Plays blocks of the signals (the right one defaults to the left), in slices of the given
    // length.
    void Play(int blocks, const Signal& left, Signal right = nullptr, int slice = 0)
    {
        if (!right)
            right = left;
        const int b = Block();
        if (slice <= 0)
            slice = b;
        for (int k = 0; k < blocks; ++k) {
            const int base = played;
            auto l = [&](int i) { return left(base + i); };
            auto r = [&](int i) { return right(base + i); };
            if (!inputsDynamic) {
                inL->SetDynamic(0, l);
                inR->SetDynamic(0, r);
                inputsDynamic = true;
            } else {
                inL->Fill(0, b, l);
                inR->Fill(0, b, r);
            }
            Render(slice);
        }
    }

    // Plays blocks of static zero input (an event on the first, none afterwards).
    void PlaySilence(int blocks)
    {
        for (int k = 0; k < blocks; ++k) {
            if (inputsDynamic) {
                inL->SetStatic(0, 0.f);
                inR->SetStatic(0, 0.f);
                inputsDynamic = false;
            }
            Render(Block());
        }
    }

    // Plays silent blocks until the module sleeps; returns the frames played, or -1 after max.
    int PlayUntilIdle(int maxFrames)
    {
        const int start = played;
        while (fx->GetProcessState() != 0) {
            if (played - start > maxFrames)
                return -1;
            PlaySilence(1);
        }
        return played - start;
    }

    int State() const { return fx->GetProcessState(); }
    const float* BufferL() const { return ModuleBench::Buffer(fx, "OutputL"); }
    const float* BufferR() const { return ModuleBench::Buffer(fx, "OutputR"); }
    state_type OutputState() const { return fx->GetPin(fx->FindPin("OutputL"))->GetState(); }

private:
    void Render(int slice)
    {
        const int b = Block();
        for (int s = 0; s < b; s += slice)
            bench.RunSingle(fx, s, std::min(slice, b - s));
        outL.insert(outL.end(), BufferL(), BufferL() + b);
        outR.insert(outR.end(), BufferR(), BufferR() + b);
        played += b;
    }
};

inline constexpr double kTwoPi = 6.283185307179586;

// A test signal with some spectrum: two sines and a slow swell, peak below 0.9.
inline float Music(int frame)
{
    const double t = double(frame);
    return float(0.5 * std::sin(0.031 * t) + 0.3 * std::sin(0.37 * t + 1.0) * std::cos(0.0007 * t));
}
inline float MusicR(int frame) { return Music(frame + 777) * 0.8f; }

inline float Impulse(int frame) { return frame == 0 ? 1.f : 0.f; }

// Peak magnitude of v over [from, to).
inline float PeakOf(const std::vector<float>& v, size_t from, size_t to)
{
    float p = 0.f;
    for (size_t i = from; i < to && i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}
