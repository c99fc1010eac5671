#include "sulvex/effect/dsp/Buttwerworth.h"

#include "sulvex/effect/dsp/InfiniteImpulseResponseDesigner.h"

#include <algorithm>
#include <cmath>

namespace Arbel {

namespace {
int limitMaxOrder(int maxOrder) { return std::clamp(maxOrder, 1, Buttwerworth::kMaxOrder); }
// Stages of the highest order: an odd order needs its first-order section too.
int stagesFor(int maxOrder) { return (limitMaxOrder(maxOrder) + 1) / 2; }
} // namespace

Buttwerworth::Buttwerworth(int maxOrder)
    : m_table(kTableSize),
      m_first(std::make_unique<iir::BiquadCascade>(stagesFor(maxOrder))),
      m_second(std::make_unique<iir::BiquadCascade>(stagesFor(maxOrder))),
      m_maxOrder(limitMaxOrder(maxOrder))
{
    m_order = m_maxOrder < 3 ? m_maxOrder : 2;
    clearTable();
    updateFilterCoefficients();
}

Buttwerworth::~Buttwerworth() = default;

void Buttwerworth::clearTable()
{
    for (TableEntry& e : m_table)
        e.valid = false;
}

bool Buttwerworth::isTableEntryValid(int index) const
{
    return index >= 0 && index < kTableSize && m_table[static_cast<size_t>(index)].valid;
}

int Buttwerworth::slotsToCopy() const
{
    return std::min({m_order, kTableStages, m_first->getNumSlots()});
}

void Buttwerworth::setType(int type)
{
    m_type = type;
    clearTable();
    updateFilterCoefficients();
}

void Buttwerworth::setSlope(int slopeDb)
{
    const int o = slopeDb / 12;
    if (o == m_order)
        return;
    if (o >= 1 && o <= m_maxOrder)
        m_order = o;
    clearTable();
    updateFilterCoefficients();
}

void Buttwerworth::setCrossoverFrequency(double hz)
{
    double c = std::floor(hz);
    if (!(c >= kMinCutoff))
        c = kMinCutoff;
    if (c > kMaxCutoff)
        c = kMaxCutoff;
    m_cutoff = c;
    updateFilterCoefficients();
}

void Buttwerworth::setSampleRate(double hz)
{
    if (hz > 0.0 && hz != m_sampleRate) {
        m_sampleRate = hz;
        clearTable();
        updateFilterCoefficients();
    }
}

void Buttwerworth::resetBuffers()
{
    m_first->reset();
    m_second->reset();
}

void Buttwerworth::updateFilterCoefficients()
{
    const int index = static_cast<int>(m_cutoff) / kBandHz;
    TableEntry& entry = m_table[static_cast<size_t>(std::clamp(index, 0, kTableSize - 1))];
    const int slots = slotsToCopy();

    if (entry.valid) {
        std::copy_n(entry.b0, slots, m_first->b0());
        std::copy_n(entry.b1, slots, m_first->b1());
        std::copy_n(entry.b2, slots, m_first->b2());
        std::copy_n(entry.a1, slots, m_first->a1());
        std::copy_n(entry.a2, slots, m_first->a2());
        m_second->copySettingsFrom(m_first.get());
        return;
    }

    iir::InfiniteImpulseResponseDesigner designer;
    designer.setSampleRate(m_sampleRate);
    designer.setApproximationMethod(1);
    designer.setPrototypeOrder(m_order);
    designer.setFrequency(m_cutoff);
    designer.setMode(m_type == kHighPass ? iir::InfiniteImpulseResponseDesigner::HIGHPASS
                                         : iir::InfiniteImpulseResponseDesigner::LOWPASS);
    m_first->setOrder(m_order);
    designer.getBiquadCascadeCoefficients(m_first->b0(), m_first->b1(), m_first->b2(),
                                          m_first->a1(), m_first->a2());
    m_second->copySettingsFrom(m_first.get());
    if (m_type == kAllPass) {
        m_first->turnIntoAllpass();
        m_second->turnIntoAllpass();
    }
    ++m_designCount;

    std::copy_n(m_first->b0(), slots, entry.b0);
    std::copy_n(m_first->b1(), slots, entry.b1);
    std::copy_n(m_first->b2(), slots, entry.b2);
    std::copy_n(m_first->a1(), slots, entry.a1);
    std::copy_n(m_first->a2(), slots, entry.a2);
    entry.valid = true;
}

void Buttwerworth::processBuffer(const float* in, float* out, int frames)
{
    for (int i = 0; i < frames; ++i) {
        double x = static_cast<double>(in[i]) + 1e-19;
        x = m_first->processSample(x);
        x = m_second->processSample(x + 1e-19);
        out[i] = static_cast<float>(x);
    }
}

void Buttwerworth::getMagnitudeResponse(const double* frequencies, double* magnitudes,
                                        int numBins, bool inDecibels, bool accumulate) const
{
    if (!accumulate) {
        for (int k = 0; k < numBins; ++k)
            magnitudes[k] = inDecibels ? 0.0 : 1.0;
    }
    m_first->getMagnitudeResponse(frequencies, m_sampleRate, magnitudes, numBins, inDecibels, true);
    m_second->getMagnitudeResponse(frequencies, m_sampleRate, magnitudes, numBins, inDecibels,
                                   true);
}

} // namespace Arbel
