/*
 * Produces a slow modulation signal by delegating each sample to one exchangeable generator. The
 * LFO keeps its own copy of sample rate, frequency and start offset, so install() can hand them to
 * a new generator when the shape changes. With a note value selected, recalc() derives the
 * frequency from the tempo, and getSample_float() calls doReset() when its countdown stands at
 * zero, before it takes the sample.
 */
#include "sulvex/effect/dsp/LFO.h"

#include <cstdint>

#include "sulvex/effect/dsp/CDoubleSineOSC.h"
#include "sulvex/effect/dsp/CSawOSC.h"
#include "sulvex/effect/dsp/CSineOSC.h"
#include "sulvex/effect/dsp/CTriangleOSC.h"

namespace DSP {
namespace Generators {

namespace {
// Beats per minute to Hz for the note values 4/1, 3/1, 2/1, 1/1, 1/2, 1/4, 1/8, 1/16.
constexpr double kSyncFactors[8] = {
    0.0010416666666666667, 0.0013888888888888887, 0.0020833333333333333, 0.004166666666666667,
    0.008333333333333333,  0.016666666666666666,  0.03333333333333333,   0.06666666666666667,
};
}  // namespace

LFO::LFO() { install(0); }

LFO::~LFO() { m_oscillator.reset(); }

// An unknown shape falls back to the sine; install() records such a shape as 0 to match.
std::unique_ptr<GeneratorBase> LFO::makeGenerator(int shape) {
    switch (shape) {
        case kTriangle: return std::make_unique<CTriangleOSC>();
        case kSaw: return std::make_unique<CSawOSC>();
        case kDoubleSine: return std::make_unique<CDoubleSineOSC>();
        case kModSine: return std::make_unique<CDoubleAbsSineOSC>();
        default: return std::make_unique<CSineOSC>();
    }
}

// The new generator is complete before the old one goes, so there is always an oscillator.
void LFO::install(int shape) {
    // This allocates. After the swap the local pointer owns the previous generator and frees it on
    // return; on the first call, from the constructor, it is empty.
    std::unique_ptr<GeneratorBase> generator = makeGenerator(shape);
    m_shape = (shape >= 1 && shape <= 4) ? shape : 0;
    generator->setSampleRate(m_sampleRate);
    generator->setFrequency(m_frequency);
    generator->setStartOffset(m_startOffset);
    m_oscillator.swap(generator);
}

void LFO::setSampleRate(double sampleRate) {
    m_sampleRate = sampleRate;
    m_oscillator->setSampleRate(sampleRate);
}

// In sync modes 1 to 24 the value lasts until the next recalc(), which overwrites it.
void LFO::setFrequency(double frequency) {
    m_frequency = frequency;
    m_oscillator->setFrequency(frequency);
}

void LFO::setStartOffset(float offset) {
    m_startOffset = offset;
    m_oscillator->setStartOffset(offset);
}

void LFO::setShape(int shape) {
    if (shape == m_shape) return;
    install(shape);
}

void LFO::syncMode(int mode) {
    m_syncMode = mode;
    recalc();
}

void LFO::recalc() {
    // Modes 1 to 24 are three groups of the same eight note values. At tempo 10, mode 6 is a
    // straight 1/4 and gives 0.167 Hz; mode 14, its triplet, runs 1.5 times as fast at 0.25 Hz,
    // and mode 22, dotted, gives 0.111 Hz. Mode 0 keeps the frequency last stored, even one
    // derived from a tempo.
    if (m_syncMode >= 1 && m_syncMode <= 24) {
        const int group = (m_syncMode - 1) / 8;
        const double product = m_tempo * kSyncFactors[(m_syncMode - 1) % 8];
        if (group == 0)
            m_frequency = product;
        else if (group == 1)
            m_frequency = static_cast<float>(product) * 1.5f;
        else
            m_frequency = static_cast<float>(product) * 0.6666667f;
    }
    m_oscillator->setFrequency(m_frequency);
}

void LFO::doReset() {
    recalc();
    m_oscillator->reset();
    m_oscillator->setCurrentPhase(m_resyncPhase);
    m_oscillator->setStartOffset(m_startOffset);
    // The restart phase is used once; a later reset starts from phase 0 unless it is set again.
    m_resyncPhase = 0.0;
}

float LFO::getSample_float() {
    if (m_resyncCountdown == 0 && m_syncMode != 0) doReset();
    // Counts down past zero without overflowing: a restart comes again only after 2^32 samples.
    m_resyncCountdown = static_cast<int>(static_cast<uint32_t>(m_resyncCountdown) - 1u);
    return m_oscillator->getSample_float();
}

}  // namespace Generators
}  // namespace DSP
