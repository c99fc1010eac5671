// One-pole high-pass on four lanes, gain 1 at Nyquist and 0 at DC:
// y = (1 + b)/2 * (x - x1) + b * y1 with b = exp(-2*pi*f/fs). The phaser tunes it to 40 Hz to
// keep DC out of its feedback loop.
#pragma once

#include "pravex/fx/dsp/Float4.h"

#include <cmath>

class alignas(16) COnePole4Lane {
public:
    // sampleRate in Hz; state cleared, cutoff left at 0 Hz until SetCutoff
    void Init(float sampleRate)
    {
        w = -3.1415927f / (sampleRate * 0.5f);
        ClearState();
        SetCutoff(0.f);
    }
    // in Hz
    void SetCutoff(float hz)
    {
        const float b = expf(w * hz);
        nb = Float4::Splat(0.f - b);
        g = Float4::Splat((1.f + b) * 0.5f);
    }
    void ClearState() { x1 = y1 = Float4::Splat(0.f); }

    // One step; guard is added to the output to keep the recursion off denormals.
    Float4 Process(const Float4& x, const Float4& guard)
    {
        const Float4 y = g * (x - x1) - nb * y1 + guard;
        x1 = x;
        y1 = y;
        return y;
    }

    // coefficients
    float w = 0.f;
    Float4 nb = Float4::Splat(0.f);  // -b
    Float4 g = Float4::Splat(0.f);   // (1 + b) / 2
    // state
    Float4 x1 = Float4::Splat(0.f);
    Float4 y1 = Float4::Splat(0.f);
};
