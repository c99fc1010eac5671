// Look-ahead compressor unit: holds its settings, time constants, look-ahead buffer and delays,
// side-chain filters and level-detection window. It is set up with the effect but processes no
// audio, so its state stays at its set-up values.
#pragma once

#include "sulvex/effect/dsp/CLevelDetection.h"
#include "sulvex/effect/dsp/CMonoDelay.h"
#include "sulvex/effect/dsp/FXModule.h"
#include "sulvex/effect/dsp/TEQFilter.h"

class CFXCompressor : public FXModule {
public:
    CFXCompressor();
    ~CFXCompressor() override;
    CFXCompressor(const CFXCompressor&) = delete;
    CFXCompressor& operator=(const CFXCompressor&) = delete;

    void setSampleRate(float sampleRate) override;  // Hz
    void reset() override;
    // Work buffer for blocks of up to n frames.
    virtual void setMaxBlockSize(long n);

    // 0, 4: stored; 1: stored as its reciprocal; 2, 3: attack and release in ms; 6: the pair of
    // complementary factors; 7: flag (on at 0.5 or more). Other indices are ignored.
    void setParameter(int index, float value);
    // Look-ahead time in ms: sizes the look-ahead buffer, the delays and the detection window.
    void setLookAhead(float milliseconds);

    float parameter0() const { return m_param0; }
    float reciprocal() const { return m_reciprocal; }
    float attackMs() const { return m_attackMs; }
    float releaseMs() const { return m_releaseMs; }
    float parameter4() const { return m_param4; }
    float attackCoefficient() const { return m_attackCoef; }
    float releaseCoefficient() const { return m_releaseCoef; }
    float state(int i) const { return m_state[i & 1]; }
    int lookAheadLength() const { return m_lookAheadLength; }
    float lookAheadMs() const { return m_lookAheadMs; }
    bool flag() const { return m_flag; }
    float factor(int i) const { return m_factors[i & 1]; }
    const float* lookAheadBuffer() const { return m_lookAhead; }
    const float* workBuffer() const { return m_work; }
    DSP::DELAY::CSimpleStereoDelay& delay(int i) { return m_delays[i & 1]; }
    TEQFilter& filter(int i) { return m_filters[i & 1]; }
    DSP::Analyse::CLevelDetection& levelDetection() { return m_levelDetection; }

private:
    void computeCoefficients();

    // settings
    float m_param0 = 1.f;
    float m_reciprocal = 0.f;
    float m_attackMs = 5.f;
    float m_releaseMs = 50.f;
    float m_param4 = 1.f;
    // coefficients
    float m_attackCoef = 0.f;
    float m_releaseCoef = 0.f;
    // state
    float m_state[2] = {0.f, 0.f};
    float* m_lookAhead = nullptr;
    int m_lookAheadRead = 0;
    int m_lookAheadWrite = 0;
    int m_lookAheadLength = 0;
    float m_lookAheadMs = 2.f;
    bool m_flag = false;
    TEQFilter m_filters[2];
    DSP::DELAY::CSimpleStereoDelay m_delays[2];
    DSP::Analyse::CLevelDetection m_levelDetection;
    float m_factors[2] = {0.5f, 0.5f};
    float* m_work = nullptr;
    int m_workIndex = 0;
};
