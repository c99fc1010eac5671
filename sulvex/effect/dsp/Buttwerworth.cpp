/*
 * Turns type, slope, cutoff and sample rate into coefficients for two equal cascades in series. A
 * setter stores its value and calls updateFilterCoefficients, which takes the designed
 * coefficients from the table or from a new design and sets m_targetK, without touching the
 * coefficients in use. processBuffer then moves m_glideK toward that target and recomputes the
 * current coefficients for each sample until the design is reached. Table entries are found by
 * cutoff alone, so changes of type, order or rate have to clear the table before redesigning.
 */
#include "sulvex/effect/dsp/Buttwerworth.h"

#include "sulvex/effect/dsp/InfiniteImpulseResponseDesigner.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Arbel {

namespace {
constexpr double kPi = 3.14159265358979323846;
// The designer's highest frequency, as a fraction of the sample rate.
constexpr double kDesignLimit = 0.4995;

// Zeroed pages straight from the system, so that nothing of the table is touched before use.
template <typename T>
T* zeroedPages(size_t count)
{
    void* p = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<T*>(p);
}

int limitMaxOrder(int maxOrder) { return std::clamp(maxOrder, 1, Buttwerworth::kMaxOrder); }
// Stages of the highest order: an odd order needs its first-order section too.
int stagesFor(int maxOrder) { return (limitMaxOrder(maxOrder) + 1) / 2; }
} // namespace

Buttwerworth::Buttwerworth(int maxOrder)
    : m_table(zeroedPages<TableEntry>(kTableSize)),
      m_first(std::make_unique<iir::BiquadCascade>(stagesFor(maxOrder))),
      m_second(std::make_unique<iir::BiquadCascade>(stagesFor(maxOrder))),
      m_maxOrder(limitMaxOrder(maxOrder))
{
    m_order = m_maxOrder < 3 ? m_maxOrder : 2;
    clearTable();
    updateFilterCoefficients();
}

Buttwerworth::~Buttwerworth() { munmap(m_table, kTableSize * sizeof(TableEntry)); }

void Buttwerworth::clearTable()
{
    if (++m_generation == 0) {
        // After 2^32 clears the old generations come round again: start from zeroes.
        std::memset(m_table, 0, kTableSize * sizeof(TableEntry));
        // 0 is skipped because it marks entries that were never written, as in freshly mapped
        // pages.
        m_generation = 1;
    }
}

bool Buttwerworth::isTableEntryValid(int index) const
{
    return index >= 0 && index < kTableSize && m_table[static_cast<size_t>(index)].generation == m_generation;
}

int Buttwerworth::slotsToCopy() const
{
    // The order is never below the stage count, so the stages in use are covered: order 8 has 4
    // stages and copies 8 slots.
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
    // Integer division: 30 dB gives order 2, and anything below 12 dB gives an order that is
    // refused below.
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
    // The negated test also catches NaN, for which c >= kMinCutoff is false.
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
    touch();
    m_first->reset();
    m_second->reset();
    m_jump = true;
}

double Buttwerworth::designK(double hz) const
{
    // The limit keeps the angle below pi / 2, where the tangent has its pole. At 44100 Hz it lies
    // at 22027.95 Hz, above the highest cutoff; at 32000 Hz it is 15984 Hz and takes effect.
    return std::tan(kPi * std::min(hz, kDesignLimit * m_sampleRate) / m_sampleRate);
}

void Buttwerworth::readShapes(double k)
{
    const double* a2 = m_first->a2();
    const double* b2 = m_first->b2();
    const int n = std::min(m_first->getNumStages(), kTableStages);
    for (int s = 0; s < n; ++s) {
        SectionShape& shape = m_shapes[s];
        shape.firstOrder = a2[s] == 0.0 && b2[s] == 0.0;
        // a2 = (1 - dK + K^2) / (1 + dK + K^2), solved for the damping d.
        shape.damping = shape.firstOrder ? 0.0 : (1.0 + k * k) * (1.0 - a2[s]) / ((1.0 + a2[s]) * k);
    }
}

void Buttwerworth::setCoefficientsAt(double k)
{
    touch();
    const int n = std::min(m_first->getNumStages(), kTableStages);
    const double kk = k * k;
    for (int s = 0; s < n; ++s) {
        double c[5];
        sectionAt(m_shapes[s], m_type, k, kk, c);
        m_first->setCurrent(s, c[0], c[1], c[2], c[3], c[4]);
        m_second->setCurrent(s, c[0], c[1], c[2], c[3], c[4]);
    }
}

void Buttwerworth::advanceGlide()
{
    touch();
    const double next = m_glideK + (m_targetK - m_glideK) * kGlide;
    // The step shrinks with the distance and at last is too small to change the double, possibly
    // just short of m_targetK, so the end is detected by a step without effect and not by reaching
    // the target.
    if (next == m_glideK) {
        // Within the double's resolution of the design: its own coefficients from now on.
        m_glideK = m_targetK;
        m_gliding = false;
        m_first->takeDesigned();
        m_second->takeDesigned();
        return;
    }
    m_glideK = next;
    setCoefficientsAt(m_glideK);
}

void Buttwerworth::updateFilterCoefficients()
{
    touch();
    // One entry serves 8 whole hertz: 1000 to 1007 Hz share index 125. The highest cutoff, 22000
    // Hz, gives 2750, inside the table.
    const int index = static_cast<int>(m_cutoff) / kBandHz;
    TableEntry& entry = m_table[static_cast<size_t>(std::clamp(index, 0, kTableSize - 1))];
    const int slots = slotsToCopy();

    if (entry.generation == m_generation) {
        std::copy_n(entry.b0, slots, m_first->b0());
        std::copy_n(entry.b1, slots, m_first->b1());
        std::copy_n(entry.b2, slots, m_first->b2());
        std::copy_n(entry.a1, slots, m_first->a1());
        std::copy_n(entry.a2, slots, m_first->a2());
        m_second->copySettingsFrom(m_first.get());
        // The target must be the K of the copied coefficients, or they would jump when
        // takeDesigned ends the glide. If the entry was designed at 1000 Hz, a cutoff of 1007 Hz
        // runs as 1000 Hz.
        m_targetK = designK(entry.designHz);
        m_gliding = true;
        return;
    }

    iir::InfiniteImpulseResponseDesigner designer;
    designer.setSampleRate(m_sampleRate);
    designer.setApproximationMethod(1);
    designer.setPrototypeOrder(m_order);
    designer.setFrequency(m_cutoff);
    // An all-pass starts as a low-pass design, whose poles turnIntoAllpass keeps.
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

    m_targetK = designK(m_cutoff);
    // The damping does not depend on K, so these shapes also hold for later table hits. A new
    // order clears the table, which forces a miss and reads them again.
    readShapes(m_targetK);
    m_gliding = true;

    entry.designHz = m_cutoff;
    std::copy_n(m_first->b0(), slots, entry.b0);
    std::copy_n(m_first->b1(), slots, entry.b1);
    std::copy_n(m_first->b2(), slots, entry.b2);
    std::copy_n(m_first->a1(), slots, entry.a1);
    std::copy_n(m_first->a2(), slots, entry.a2);
    entry.generation = m_generation;
}

void Buttwerworth::processBuffer(const float* in, float* out, int frames)
{
    if (frames <= 0)
        return;
    touch();
    // After resetBuffers the current coefficients are 0 and would silence the output, so a pending
    // jump is taken before the first sample.
    takeJump();
    for (int i = 0; i < frames; ++i) {
        if (m_gliding)
            advanceGlide();
        // The tiny offset ahead of each cascade helps to keep the memory from decaying into
        // denormals during silence.
        double x = static_cast<double>(in[i]) + 1e-19;
        x = m_first->processSampleFixed(x);
        x = m_second->processSampleFixed(x + 1e-19);
        out[i] = static_cast<float>(x);
    }
}

void Buttwerworth::getMagnitudeResponse(const double* frequencies, double* magnitudes,
                                        int numBins, bool inDecibels, bool accumulate) const
{
    // Both calls below accumulate, so a fresh result starts at the neutral value, 0 dB or a factor
    // of 1. The two cascades then add up: about -3 dB each at the cutoff of a low-pass gives about
    // -6 dB.
    if (!accumulate) {
        for (int k = 0; k < numBins; ++k)
            magnitudes[k] = inDecibels ? 0.0 : 1.0;
    }
    m_first->getMagnitudeResponse(frequencies, m_sampleRate, magnitudes, numBins, inDecibels, true);
    m_second->getMagnitudeResponse(frequencies, m_sampleRate, magnitudes, numBins, inDecibels,
                                   true);
}

} // namespace Arbel
