/*
 * Maps chorus controls onto a pair of delay lines, sending both the same values except for the
 * rate, which is 1.1 times higher on the right. Wet and feedback keep their unsigned knob values
 * in members, so toggling an inversion or enable switch can recompute the signed gain through the
 * same setter.
 */
#include "sarn/fx/CDelay.h"

CDelay::CDelay()
{
    setSampleRate(44100.0);
}

void CDelay::setSampleRate(double fs)
{
    // The member starts at -1, so the constructor's call always gets past this test and builds the
    // lines that the other methods dereference.
    if (fs == m_dSampleRate)
        return;
    m_dSampleRate = fs;
    const long size = static_cast<long>(0.05 * fs);
    m_pLineL.reset();
    m_pLineL = std::make_unique<CDelayLine>(size, 0.0);
    m_pLineR.reset();
    m_pLineR = std::make_unique<CDelayLine>(size, 0.3);
    m_bChorusEnable = true;
    setChorusWet(m_fChorusWet);
    // At 44100 Hz a line has 2205 samples, so 0.0496 gives about 110 samples, or 2.5 ms.
    m_pLineL->setDelay(0.0496);
    m_pLineR->setDelay(0.0496);
    m_pLineL->setRate(0.15 / fs);
    m_pLineR->setRate(0.15 / fs * 1.1);
    m_pLineL->setDepth(1.0);
    m_pLineR->setDepth(1.0);
    setChorusWet(1.0f);
    m_bInvWet = true;
    setChorusWet(m_fChorusWet);
    m_bInvFdbk = true;
    setChorusFdbk(m_fChorusFdbk);
    setChorusFdbk(0.5f);
    m_pLineL->setCutoff(1.0f);
    m_pLineR->setCutoff(1.0f);
}

void CDelay::process(float* left, float* right, long n)
{
    m_pLineL->process(left, n);
    m_pLineR->process(right, n);
}

void CDelay::setChorusTime(float t)
{
    const float d = t * t * 0.99f + 0.01f;
    m_pLineL->setDelay(d);
    m_pLineR->setDelay(d);
}

void CDelay::setChorusRate(float hz)
{
    m_pLineL->setRate(hz / m_dSampleRate);
    m_pLineR->setRate(hz / m_dSampleRate * 1.1);
}

void CDelay::setChorusDepth(float x)
{
    m_pLineL->setDepth(x * x);
    m_pLineR->setDepth(x * x);
}

void CDelay::setChorusCutoff(float x)
{
    m_pLineL->setCutoff(0.95f * x + 0.05f);
    m_pLineR->setCutoff(0.95f * x + 0.05f);
}

void CDelay::setChorusEnable(float x)
{
    m_bChorusEnable = x > 0.5f;
    setChorusWet(m_fChorusWet);
}

void CDelay::setChorusWet(float x)
{
    m_fChorusWet = x;
    float v = x * x;
    if (m_bInvWet)
        v = -v;
    // Disabling only sets the wet target to 0: the lines fade out and then idle, and the stored
    // knob value returns on enabling.
    const double w = m_bChorusEnable ? v : 0.0;
    m_pLineL->setWet(w);
    m_pLineR->setWet(w);
}

void CDelay::setChorusInvWet(float x)
{
    m_bInvWet = x > 0.5f;
    setChorusWet(m_fChorusWet);
}

void CDelay::setChorusFdbk(float x)
{
    m_fChorusFdbk = x;
    // For x up to 1 the feedback gain stays within 0.95, so repeats die away.
    float v = 0.95f * x * x;
    if (m_bInvFdbk)
        v = -v;
    m_pLineL->setFdbk(v);
    m_pLineR->setFdbk(v);
}

void CDelay::setChorusInvFdbk(float x)
{
    m_bInvFdbk = x > 0.5f;
    setChorusFdbk(m_fChorusFdbk);
}
