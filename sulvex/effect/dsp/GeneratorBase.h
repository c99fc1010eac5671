// Periodic signal generators of the DSP library. Every generator produces values in [-1, 1] and
// keeps two independent states: a single-precision one (getSample_float, the one the effect and its
// editor use) and a double-precision one (getSample_double). Phases and offsets are in cycles.
#pragma once

namespace DSP {
namespace Generators {

class GeneratorBase {
public:
    GeneratorBase() = default;
    virtual ~GeneratorBase() = default;

    // Sample rate in Hz; recalculates the step.
    virtual void setSampleRate(double sampleRate);
    virtual double getSampleRate() const { return m_sampleRate; }
    virtual void recalculate() {}
    // Frequency in Hz; recalculates the step.
    virtual void setFrequency(double frequency);
    virtual double getFrequency() const { return m_frequency; }
    virtual double getSample_double() = 0;
    virtual float getSample_float() = 0;
    virtual void processBuffer(double* buffer, long n);
    virtual void processBuffer(float* buffer, long n);
    virtual void reset() {}
    // Offset in cycles from the start of the period; takes effect at the next sample.
    virtual void setStartOffset(double offset) { m_startOffset = offset; }
    // Restarts the waveform at the given phase (cycles).
    virtual void setCurrentPhase(double phase) {}

    double getStartOffset() const { return m_startOffset; }

protected:
    double m_startOffset = 0.0;
    double m_sampleRate = 44100.0;
    double m_frequency = 100.0;
};

}  // namespace Generators
}  // namespace DSP
