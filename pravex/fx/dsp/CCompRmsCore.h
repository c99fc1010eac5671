// The compressor gain computer detecting the running RMS level: the sum of both channels' squares
// is averaged by a one-pole window (3 ms at construction), and its square root feeds the same
// dB-domain smoothing and ratio as the peak detector. A signal equal on both channels reads 3 dB
// above its single-channel RMS. Audio thread only.
#pragma once

#include "pravex/fx/dsp/CCompCore.h"

#include <cmath>

class CCompRmsCore : public CCompCore {
public:
    CCompRmsCore();

    void setSampleRate(double sampleRate) override;
    void initRuntime() override;
    // averaging window in milliseconds
    virtual void setWindow(double ms) { ave.setTc(ms); }
    virtual double getWindow() const { return ave.getTc(); }

    double process(double left, double right)
    {
        const double sq = (left * left + kGuard) + right * right;
        aveOfSqrs = sq + ave.coef * (aveOfSqrs - sq);
        return gainForKey(std::sqrt(aveOfSqrs) + kGuard);
    }

protected:
    CEnvFollower ave;
    double aveOfSqrs = kGuard;
};
