/*
 * Turns the phaser's control values into stage voltages and the vectors that ProcessFrame reads.
 * The centres and spread are stored, so SetStageCount can reapply them to newly built stages.
 * SetFeedback and SetMix supply one factor each of the output gain G and recompute the product, so
 * they may be called in either order.
 */
#include "pravex/fx/dsp/CPhaserCore.h"

namespace {

// max(v, 0) that also turns NaN into 0, so the table lookup always gets a number.
float NonNegative(float v) { return v > 0.f ? v : 0.f; }

}  // namespace

void CPhaserCore::Setup(float sampleRate)
{
    m_processRate = 2.f * sampleRate;
    m_centerL = m_centerR = 0.5f;
    m_spread = 0.f;
    F = Z = X = Y = Float4::Splat(0.f);
    W = Float4::Splat(1.f);
    D = Float4::Splat(0.5f);
    B = Float4::Splat(1.f);
    G = Float4::Splat(0.5f);
    // Needs m_processRate, which builds the stages, and the stored voltages, so both are set
    // first.
    SetStageCount(kDefaultStages);
    m_highPass.Init(sampleRate);
    m_highPass.SetCutoff(kHighPassHz);
}

void CPhaserCore::SetStageCount(int n)
{
    if (n < 1)
        n = 1;
    m_stages.clear();
    m_stages.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        m_stages.emplace_back(m_processRate);
    // Middle of the index range: with 3 stages it is 1, giving offsets of -spread, 0 and +spread.
    m_centerIndex = float(n - 1) * 0.5f;
    ApplyVoltages();
}

void CPhaserCore::Reset()
{
    for (auto& stage : m_stages)
        stage.ClearState();
    m_highPass.ClearState();
    Z = Y = Float4::Splat(0.f);
}

void CPhaserCore::Close()
{
    m_stages.clear();
    m_stages.shrink_to_fit();
}

void CPhaserCore::SetStageVoltages(float centerFreq, float lrOffset, float spread)
{
    m_centerL = centerFreq - 1.f;
    m_centerR = m_centerL + lrOffset;
    m_spread = spread;
    ApplyVoltages();
}

void CPhaserCore::ApplyVoltages()
{
    for (size_t i = 0; i < m_stages.size(); ++i) {
        const float o = (float(i) - m_centerIndex) * m_spread;
        m_stages[i].SetVoltages(NonNegative(m_centerL + o), NonNegative(m_centerR + o));
    }
}

void CPhaserCore::SetFeedback(float feedback)
{
    F = Float4::Splat(feedback);
    B = Float4::Splat(1.f - 0.5f * feedback);
    G = D * B;
}

void CPhaserCore::SetMix(float depth, float width)
{
    const float w = width > 0.f ? (width < 1.f ? width : 1.f) : 0.f;
    const float h = 0.5f * depth;
    D = Float4::Splat(1.f - h);
    G = D * B;
    // W and X sum to depth at any width: width 1 gives depth and 0, width 0 gives depth / 2 each.
    W = Float4::Splat((1.f + w) * h);
    X = Float4::Splat(h * (1.f - w));
}
