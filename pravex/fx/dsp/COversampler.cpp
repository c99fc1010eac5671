#include "pravex/fx/dsp/COversampler.h"

#include <cmath>

void COversampler::Setup(int ratio)
{
    m_ratio = ratio;
    // The number of 2x stages, rounded; ratios below 1 (and non-powers far from one) are kept in
    // a range the callers' buffers can hold.
    int n = 0;
    if (ratio > 1)
        n = int(std::log(double(ratio)) / std::log(2.0) + 0.5);
    if (n > kMaxStages)
        n = kMaxStages;
    m_stages = n;
    m_up.assign(size_t(n), CHalfbandStage());
    m_down.assign(size_t(n), CHalfbandStage());
    for (auto& s : m_up)
        s.Setup();
    for (auto& s : m_down)
        s.Setup();
}

void COversampler::SetState(float v)
{
    for (int i = 0; i < m_stages; ++i) {
        m_up[size_t(i)].SetState(v);
        m_down[size_t(i)].SetState(v * float(1 << (m_stages - 1 - i)));
    }
}

void COversampler::Close()
{
    m_up.clear();
    m_up.shrink_to_fit();
    m_down.clear();
    m_down.shrink_to_fit();
    m_stages = 0;
}

void COversampler::Upsample(const Float4& x, Float4* out)
{
    out[0] = x;
    int count = 1;
    for (int i = 0; i < m_stages; ++i) {
        // Expand in place from the back so each source vector is read before it is overwritten;
        // the stage still sees its inputs in time order because it runs front to back on a copy.
        CHalfbandStage& stage = m_up[size_t(i)];
        Float4 src[1 << kMaxStages];
        for (int k = 0; k < count; ++k)
            src[k] = out[k];
        for (int k = 0; k < count; ++k)
            stage.Upsample(src[k], out[2 * k], out[2 * k + 1]);
        count *= 2;
    }
}

Float4 COversampler::Downsample(Float4* in)
{
    int count = 1 << m_stages;
    for (int i = m_stages - 1; i >= 0; --i) {
        CHalfbandStage& stage = m_down[size_t(i)];
        count /= 2;
        // Pair k reads in[2k] and in[2k+1], which lie at or after slot k: in-place is safe.
        for (int k = 0; k < count; ++k)
            in[k] = stage.Downsample(in[2 * k], in[2 * k + 1]);
    }
    return in[0];
}
