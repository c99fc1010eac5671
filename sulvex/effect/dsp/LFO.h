// Low-frequency oscillator: owns one generator chosen by shape, runs it freely or at a frequency
// derived from a tempo and a note value, and restarts it on the first sample after a sync reset.
#pragma once

#include <memory>

#include "sulvex/effect/dsp/GeneratorBase.h"

namespace DSP {
namespace Generators {

class LFO {
public:
    enum Shape { kSine = 0, kTriangle = 1, kSaw = 2, kDoubleSine = 3, kModSine = 4 };

    LFO();
    virtual ~LFO();

    void setSampleRate(double sampleRate);  // Hz
    void setFrequency(double frequency);    // Hz, used in sync mode 0
    void setStartOffset(float offset);      // cycles
    // 0 sine (also every value outside 1..4), 1 triangle, 2 saw, 3 double sine, 4 modulated sine.
    void setShape(int shape);
    // 0 free running; 1..8 straight, 9..16 triplet, 17..24 dotted note values from 4/1 to 1/16.
    void syncMode(int mode);
    void recalc();
    void doReset();
    float getSample_float();

    int getShape() const { return m_shape; }
    int getSyncMode() const { return m_syncMode; }
    double getFrequency() const { return m_frequency; }
    double getTempo() const { return m_tempo; }
    GeneratorBase& oscillator() { return *m_oscillator; }

private:
    static std::unique_ptr<GeneratorBase> makeGenerator(int shape);
    void install(int shape);

    int m_resyncCountdown = 0;
    double m_sampleRate = 44100.0;
    double m_frequency = 10.0;
    int m_shape = 0;
    int m_syncMode = 0;
    double m_tempo = 10.0;  // beats per minute; nothing sets it
    double m_resyncPhase = 0.0;
    std::unique_ptr<GeneratorBase> m_oscillator;
    float m_startOffset = 0.f;
};

}  // namespace Generators
}  // namespace DSP
