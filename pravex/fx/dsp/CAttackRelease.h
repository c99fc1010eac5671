// An attack and a release envelope follower sharing one sample rate. Times below 0.001 ms are
// raised to 0.001 ms (an effectively instant step).
#pragma once

#include "pravex/fx/dsp/CEnvFollower.h"

class CAttackRelease {
public:
    // times in milliseconds, rate in Hz
    CAttackRelease(double attMs, double relMs, double sampleRate);
    virtual ~CAttackRelease() = default;

    virtual void setAttack(double ms);
    virtual double getAttack() const { return att.getTc(); }
    virtual void setRelease(double ms);
    virtual double getRelease() const { return rel.getTc(); }
    virtual void setSampleRate(double sampleRate);
    virtual double getSampleRate() const { return att.getSampleRate(); }

protected:
    CEnvFollower att;
    CEnvFollower rel;
};
