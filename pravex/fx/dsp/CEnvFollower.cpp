/*
 * Turns a time constant and a sample rate into the decay coefficient, recomputed whenever either
 * changes; 3 ms at 44.1 kHz gives about 0.9925.
 */
#include "pravex/fx/dsp/CEnvFollower.h"

#include <cassert>
#include <cmath>

namespace {

double CheckedMs(double ms)
{
    assert(ms > 0.0 && "ms > 0.0");
    return ms > 0.0 ? ms : CEnvFollower::kMinMs;
}

double CheckedRate(double rate)
{
    assert(rate > 0.0 && "sampleRate > 0.0");
    return rate > 0.0 ? rate : CEnvFollower::kDefaultRate;
}

}  // namespace

CEnvFollower::CEnvFollower(double ms, double sampleRate)
    : m_sampleRate(CheckedRate(sampleRate)), m_ms(CheckedMs(ms))
{
    // Qualified because a virtual call made during construction would not reach a derived override
    // anyway.
    CEnvFollower::setCoef();
}

void CEnvFollower::setTc(double ms)
{
    m_ms = CheckedMs(ms);
    setCoef();
}

void CEnvFollower::setSampleRate(double sampleRate)
{
    m_sampleRate = CheckedRate(sampleRate);
    setCoef();
}

void CEnvFollower::setCoef()
{
    coef = std::exp(-1000.0 / (m_ms * m_sampleRate));
}
