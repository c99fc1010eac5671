// Multistage 2^n up- and down-sampler made of halfband allpass stages, on four-lane vectors.
// It holds no audio buffers: the caller passes one vector per input frame to Upsample and gets
// 2^n vectors back, and passes 2^n vectors to Downsample to get one. Downsample's DC gain is 2^n;
// the caller scales by 2^-n.
//
// Stages are allocated in Setup (when the owning module is prepared), never while rendering.
// Audio thread only after Setup.
#pragma once

#include "pravex/fx/dsp/CHalfbandStage.h"
#include "pravex/fx/dsp/Float4.h"

#include <vector>

class COversampler {
public:
    static constexpr int kMaxStages = 8;  // ratio 256

    // ratio 2^n; n = round(log2(ratio)), at least 0 and at most kMaxStages.
    void Setup(int ratio);
    // Presets all stages for a constant input v, so a constant v passes without a transient.
    void SetState(float v);
    // Frees the stages.
    void Close();

    int GetStages() const { return m_stages; }
    int GetRatio() const { return m_ratio; }
    int GetFactor() const { return 1 << m_stages; }

    // x: one input vector; out: GetFactor() vectors in time order.
    void Upsample(const Float4& x, Float4* out);
    // in: GetFactor() vectors in time order; returns one vector with DC gain GetFactor().
    // in is used as scratch and overwritten.
    Float4 Downsample(Float4* in);

private:
    int m_stages = 0;
    int m_ratio = 1;
    std::vector<CHalfbandStage> m_up;    // used in order up[0] .. up[n-1]
    std::vector<CHalfbandStage> m_down;  // used in order down[n-1] .. down[0]
};
