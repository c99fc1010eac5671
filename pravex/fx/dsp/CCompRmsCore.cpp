/*
 * Runs the averaging window at the same sample rate as the attack and release, and restarts both
 * running states from kGuard.
 */
#include "pravex/fx/dsp/CCompRmsCore.h"

CCompRmsCore::CCompRmsCore() : ave(3.0, 44100.0) {}

void CCompRmsCore::setSampleRate(double sampleRate)
{
    CAttackRelease::setSampleRate(sampleRate);
    ave.setSampleRate(sampleRate);
}

void CCompRmsCore::initRuntime()
{
    envDB = kGuard;
    aveOfSqrs = kGuard;
}
