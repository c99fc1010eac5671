// First-order allpass on four lanes: y = c * (y1 - x) + x1, then x1 = x and y1 = y, so
// H(z) = (z^-1 - c) / (1 - c z^-1), a pole at c. Used by the phaser's stages.
#pragma once

#include "pravex/fx/dsp/Float4.h"

class alignas(16) CAllpass4Lane {
public:
    Float4 Process(const Float4& x)
    {
        const Float4 y = c * (y1 - x) + x1;
        x1 = x;
        y1 = y;
        return y;
    }
    void ClearState() { x1 = y1 = Float4::Splat(0.f); }

    // coefficient
    Float4 c = Float4::Splat(0.f);
    // state
    Float4 x1 = Float4::Splat(0.f);
    Float4 y1 = Float4::Splat(0.f);
};
