// The folding shared by the adders: static inputs are summed into one constant, and per frame
// only the dynamic inputs are added to it.
#pragma once

#include "pravex/modules/CPinList.h"
#include "pravex/shell/CModule.h"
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

// What both adders share: the static and dynamic input lists, the folded constant, and the run and
// hold states (an adder whose inputs all turned static writes its sum for one more block, then
// idles).
class CSumModule : public CModule {
public:
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessHold(int start, int frames);

    float GetConstant() const { return m_constant; }

protected:
    explicit CSumModule(int capacity) : m_static(capacity), m_dynamic(capacity) {}

    // An input's state changed: moves it to its list, folds the constant again and sends the
    // output's state on. With onlyChanges an event that leaves the constant and the output's
    // state as they were sends nothing.
    void FoldInput(CPin* pin, CPin* out, bool onlyChanges);

    float* m_output = nullptr;
    int m_holdCountdown = 0;
    CPinList m_static;
    CPinList m_dynamic;
    int m_staticCount = 0;
    int m_dynamicCount = 0;
    float m_constant = 0.f;
};
