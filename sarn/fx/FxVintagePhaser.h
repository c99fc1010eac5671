#pragma once

#include "sarn/engine/Module.h"
#include "sarn/fx/CDelay.h"

#include <cstdint>

// Modulation effect with seven modes: phasers of 4, 6 and 8 first-order all-pass stages with
// feedback, swept by a sine LFO around a centre frequency (modes 0-2), and flanger and chorus
// modes run by the contained stereo CDelay (modes 3-6). Every knob sets the phaser's value and the
// CDelay's at once, so switching modes keeps the settings.
//
// ProcessInsert runs on the audio thread; ProcessParam writes plain fields from whichever thread
// applies parameters.
class FxVintagePhaser : public Module {
public:
    enum Mode { k4Stage, k6Stage, k8Stage, kFlangerPlus, kFlangerMinus, kChorus1, kChorus2 };

    FxVintagePhaser();
    ~FxVintagePhaser() override = default;

    // fs in Hz; rebuilds the chorus lines with their defaults when the rate changes.
    virtual void SetSamplingFrequency(double fs);
    // Clears the LFO phase and the all-pass states; a ringing chorus keeps ringing.
    virtual void Reset();

    // index 0 rate, 1 centre frequency, 2 feedback, 3 amount, 4 depth, 5 type; v in 0..1.
    void ProcessParam(int index, float v);
    // Processes buf[0] and buf[1] in place; returns 1.
    int ProcessInsert(unsigned int n, float** buf);

    int mode() const { return m_nMode; }
    const CDelay& chorus() const { return m_chorus; }

private:
    void processPhaser(unsigned int n, float** buf);

    // state
    float m_fApState[2][12];
    float m_fChainOut[2];
    CDelay m_chorus;
    // parameters
    int32_t m_nMode = k4Stage;
    float m_fFeedback = 0.0f;
    double m_dCenterHz = 200.0;
    float m_fDry = 1.0f;
    float m_fWet = 0.0f;
    float m_fRateHz = 0.05f;
    float m_fDepth = 0.0f;
    uint32_t m_nLfoPhase = 0;
};
