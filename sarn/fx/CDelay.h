#pragma once

#include "sarn/fx/CDelayLine.h"

#include <memory>

// Stereo chorus/flanger of two CDelayLine lines, one per channel; the right line's LFO runs 1.1
// times faster and starts at another phase. Built for 44100 Hz; every change of rate rebuilds the
// lines with the chorus defaults, so the owner re-applies its parameters afterwards.
//
// process() runs on the audio thread; setSampleRate() frees and rebuilds the lines and must not
// overlap it.
class CDelay {
public:
    CDelay();
    virtual ~CDelay() = default;

    void setSampleRate(double fs);
    void process(float* left, float* right, long n);

    // t in 0..1: delay parameter t*t*0.99 + 0.01 of both lines.
    void setChorusTime(float t);
    void setChorusRate(float hz);
    void setChorusDepth(float x);
    void setChorusCutoff(float x);
    void setChorusEnable(float x);
    void setChorusWet(float x);
    void setChorusInvWet(float x);
    void setChorusFdbk(float x);
    void setChorusInvFdbk(float x);

    const CDelayLine* lineL() const { return m_pLineL.get(); }
    const CDelayLine* lineR() const { return m_pLineR.get(); }
    double sampleRate() const { return m_dSampleRate; }

private:
    std::unique_ptr<CDelayLine> m_pLineL;
    std::unique_ptr<CDelayLine> m_pLineR;
    double m_dSampleRate = -1.0;
    float m_fChorusWet = 0.0f;
    float m_fChorusFdbk = 0.0f;
    bool m_bInvWet = false;
    bool m_bInvFdbk = false;
    bool m_bChorusEnable = false;
};
