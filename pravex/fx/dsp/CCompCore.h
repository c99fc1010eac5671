// Hard-knee compressor gain computer with peak detection, in double precision. The level above
// the threshold is smoothed in dB by the attack/release followers, then the ratio is applied:
// the gain reduces the signal by envDB * (1 - ratio) dB. Stereo-linked: one gain per frame.
// Changing times, threshold or ratio never touches the running state; initRuntime restarts it.
// Audio thread only.
#pragma once

#include "pravex/fx/dsp/CAttackRelease.h"

#include <algorithm>
#include <cmath>

class CCompCore : public CAttackRelease {
public:
    static constexpr double kGuard = 1e-25;                    // denormal and log guard
    static constexpr double kLnToDb = 8.685889638065037;       // 20 / ln 10
    static constexpr double kDbToLn = 0.11512925464970228;     // ln 10 / 20

    CCompCore();

    // in dB, not clamped
    virtual void setThresh(double dB) { threshDB = dB; }
    // output dB over input dB above the threshold (1 none, 0.25 is 4:1, 0 limits); at least 0
    virtual void setRatio(double r) { ratio = std::max(r, 0.0); }
    virtual double getThresh() const { return threshDB; }
    virtual double getRatio() const { return ratio; }
    virtual void initRuntime() { envDB = kGuard; }

    // One stereo frame in, the linear gain for both channels out.
    double process(double left, double right)
    {
        return gainForKey(std::max(std::fabs(left), std::fabs(right)) + kGuard);
    }

    double getEnvDB() const { return envDB; }

protected:
    double gainForKey(double key)
    {
        const double keyDB = std::log(key) * kLnToDb;
        const double overDB = std::max(keyDB - threshDB, 0.0) + kGuard;
        if (overDB > envDB)
            envDB = overDB + att.coef * (envDB - overDB);
        else
            envDB = overDB + rel.coef * (envDB - overDB);
        return std::exp((envDB - kGuard) * (ratio - 1.0) * kDbToLn);
    }

    // parameters
    double threshDB = 0.0;
    double ratio = 1.0;
    // state
    double envDB = kGuard;
};
