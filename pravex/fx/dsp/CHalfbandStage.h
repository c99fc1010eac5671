// One 2x resampling stage: the classic polyphase halfband pair of first-order allpass sections,
// one section per path, with fixed coefficients. Each allpass step is
// y = x1 + (u - y1) * c, then x1 = u and y1 = y, lane-wise in single precision.
#pragma once

#include "pravex/fx/dsp/Float4.h"

class alignas(16) CHalfbandStage {
public:
    static constexpr float kCoefA = 0.23647103f;
    static constexpr float kCoefB = 0.71454215f;

    // Coefficients into all lanes, state to 0.
    void Setup();
    // Presets every state vector to v: the steady state of a constant input v.
    void SetState(float v);

    // One vector in, two out in time order (the A path first, then the B path).
    void Upsample(const Float4& x, Float4& first, Float4& second)
    {
        const Float4 a = xA + (x - yA) * c0;
        const Float4 b = xB + (x - yB) * c1;
        xA = x;
        xB = x;
        yA = a;
        yB = b;
        first = a;
        second = b;
    }

    // Two vectors in time order (u0 earlier) to one; the output is the sum of the paths, so the
    // DC gain is 2.
    Float4 Downsample(const Float4& u0, const Float4& u1)
    {
        const Float4 a = xA + (u1 - yA) * c0;
        const Float4 b = xB + (u0 - yB) * c1;
        xA = u1;
        xB = u0;
        yA = a;
        yB = b;
        return a + b;
    }

    // coefficients
    Float4 c0 = Float4::Splat(kCoefA);
    Float4 c1 = Float4::Splat(kCoefB);
    // state
    Float4 xA = Float4::Splat(0.f);
    Float4 xB = Float4::Splat(0.f);
    Float4 yA = Float4::Splat(0.f);
    Float4 yB = Float4::Splat(0.f);
};
