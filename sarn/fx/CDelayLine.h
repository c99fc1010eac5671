#pragma once

#include <vector>

// Modulated mono delay line that behaves like a variable-speed tape. Each input sample is stored
// with the write position it arrived at; the output replays the previous period at the current
// speed, so changes of delay time and the LFO sweep bend the pitch instead of clicking. Has
// feedback, a one-pole low-pass on the delayed signal, a smoothstep-shaped triangle LFO and
// per-sample smoothing of wet, feedback, input fade-in and delay.
//
// process() runs on the audio thread and never allocates; the setters write plain fields from
// whichever thread applies parameters (the smoothing absorbs the jumps).
class CDelayLine {
public:
    // size: longest delay in samples (at least 5); phase: LFO start phase, clamped to 0..1.
    CDelayLine(long size, double phase);
    virtual ~CDelayLine() = default;

    // d in 0..1 (clamped): a delay of 2 + 0.99 * (size - 2) * d samples before modulation.
    void setDelay(double d);
    void setWet(double w);
    void setFdbk(double f);
    // LFO increment in cycles per sample.
    void setRate(double r);
    // One-pole low-pass coefficient, clamped to 0.05..1 (1 passes the delayed signal unfiltered).
    void setCutoff(float c);
    void setDepth(double d);
    void suspend() {}

    void process(float* buf, long n);

    long size() const { return m_nSize; }
    float wet() const { return m_fWet; }
    float fdbk() const { return m_fFdbk; }

private:
    // One period of input: entries 7..9 hold the last three entries of the period before (times
    // reduced by 1.0), the period's own entries start at index 10, and the entry after them is the
    // closing entry (the first sample whose time reached 1.0).
    struct TimedSegment {
        std::vector<float> value;
        std::vector<double> time;
        int count = 0;
        int readIndex = 0;
    };

    void resetIdle();
    float readDelayed(double w);
    void store(TimedSegment& seg, int index, float v, double w);

    long m_nSize;
    TimedSegment m_segA, m_segB;
    TimedSegment* m_pWriteSeg;
    TimedSegment* m_pReadSeg;

    // parameters
    float m_fFdbk = 0.8f;
    float m_fWet = 0.0f;
    float m_fLpCoef = 0.05f;
    double m_dStep;
    double m_dRate = 0.6 / 44100.0;
    double m_dInitPhase;
    double m_dDepth = 0.0;

    // state
    float m_fFdbkSmooth = 0.0f;
    float m_fWetSmooth = 0.0f;
    float m_fFadeIn = 0.0f;
    float m_fLpState = 0.0f;
    double m_dStepSmooth;
    double m_dLfoPhase = 0.0;
    double m_dWritePos;
};
