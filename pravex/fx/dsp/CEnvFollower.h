// One-pole envelope follower coefficient in double precision: coef = exp(-1000 / (ms * fs)),
// so a follower reaches 1 - 1/e of a step after ms milliseconds.
//
// Time constants and rates must be positive. Debug builds assert that; release builds fall back
// to the smallest positive time constant (0.001 ms) or the default rate (44,100 Hz), so the
// coefficient always stays finite and in [0, 1).
#pragma once

class CEnvFollower {
public:
    static constexpr double kMinMs = 0.001;
    static constexpr double kDefaultRate = 44100.0;

    CEnvFollower(double ms, double sampleRate);
    virtual ~CEnvFollower() = default;

    // in milliseconds
    virtual void setTc(double ms);
    virtual double getTc() const { return m_ms; }
    // in Hz
    virtual void setSampleRate(double sampleRate);
    virtual double getSampleRate() const { return m_sampleRate; }
    // Recomputes the coefficient from the stored time constant and rate.
    virtual void setCoef();

    double getCoef() const { return coef; }

    // coefficient, read by the detectors every frame
    double coef = 0.0;

private:
    double m_sampleRate;
    double m_ms;
};
