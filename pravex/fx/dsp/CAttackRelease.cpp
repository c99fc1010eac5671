/*
 * Passes time and rate changes on to the two followers; the rate must go to both, since
 * getSampleRate asks only the attack one.
 */
#include "pravex/fx/dsp/CAttackRelease.h"

#include <algorithm>

CAttackRelease::CAttackRelease(double attMs, double relMs, double sampleRate)
    : att(attMs, sampleRate), rel(relMs, sampleRate)
{
}

void CAttackRelease::setAttack(double ms)
{
    att.setTc(std::max(ms, CEnvFollower::kMinMs));
}

void CAttackRelease::setRelease(double ms)
{
    rel.setTc(std::max(ms, CEnvFollower::kMinMs));
}

void CAttackRelease::setSampleRate(double sampleRate)
{
    att.setSampleRate(sampleRate);
    rel.setSampleRate(sampleRate);
}
