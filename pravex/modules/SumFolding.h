// The folding shared by the N-input adders: static inputs are summed into one constant, and per
// frame only the dynamic inputs are added to it.
#pragma once

#include "pravex/modules/CPinList.h"
#include "pravex/shell/CPin.h"

namespace sum_folding {

// Sum of the static pins' values in list order, from 0.0.
inline float StaticSum(const CPinList& statics)
{
    float sum = 0.f;
    for (int i = 0; i < statics.GetCount(); ++i)
        sum += statics.Get(i)->getValue();
    return sum;
}

// Output[i] = constant + the dynamic inputs in list order, for [start, start + frames).
inline void Render(float* output, float constant, const CPinList& dynamics, int start, int frames)
{
    for (int i = start; i < start + frames; ++i)
        output[i] = constant;
    for (int d = 0; d < dynamics.GetCount(); ++d) {
        const float* in = dynamics.Get(d)->GetBuffer();
        for (int i = start; i < start + frames; ++i)
            output[i] += in[i];
    }
}

}  // namespace sum_folding
