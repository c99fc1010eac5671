#pragma once

#include "sarn/engine/Module.h"

#include <atomic>
#include <cstdint>

// The engine's distortion and its two EQ bands: block processors working in place on a stereo
// pair, with coefficients computed at every call from the stored settings through the helpers of
// the engine's Module (its sampling frequency). The engine's parameter dispatch writes the
// settings; Distortion and EQ run on the audio thread.
//
// Distortion: nine types combining a waveshaper (tanh "Crunch", exponential "Toxic", biased
// "Valve", positive-half soft clip "LP+Clip", or none) with a one-knob tone filter, and a dry/wet
// amount ramped across each block. Each EQ band is a peaking filter or a first-order shelf.
class DistortionEq {
public:
    enum DistType { kLpCrunch, kHpCrunch, kLpToxic, kHpToxic, kLpValve, kHpValve, kLpOnly, kHpOnly,
                    kLpClip };
    enum EqType : uint8_t { kPeaking, kLoShelf, kHiShelf };

    explicit DistortionEq(const Module& rate) : m_rate(rate) { Reset(); }

    // No ramp in the next distortion block; all filter states cleared.
    void Reset();

    void Distortion(int n, float** buf);
    // band 0 or 1 (others ignored).
    void EQ(int band, int n, float** buf);

    // distortion settings
    float m_fDistDryNow;
    float m_fDistWetNow = 0.0f;
    float m_fDistAmt = 0.0f;
    float m_fDistDrive = 0.0f;
    float m_fDistColour = 1.0f;
    float m_fDistA1 = 0.0f, m_fDistB0 = 1.0f, m_fDistB1 = 0.0f;
    float m_fDistState[2][4];
    std::atomic<int32_t> m_nDistType{kLpOnly};  // read by the editor for the colour text

    // EQ settings per band. State per band and channel: the shelves keep x[n-1] and y[n-1],
    // the peaking band its two integrators.
    float m_fEqState[2][2][4];
    uint8_t m_nEqType[2] = {kPeaking, kPeaking};
    float m_fEqFreq[2] = {1000.0f, 1000.0f};
    float m_fEqQ[2] = {1.0f, 1.0f};
    float m_fEqGain[2] = {1.0f, 1.0f};

private:
    void Peaking(int band, int n, float** buf);

    // The form a band's state was last run by; a cleared state serves either.
    enum EqForm : uint8_t { kClearedForm, kBiquadForm, kShelfForm };
    uint8_t m_nEqForm[2] = {kClearedForm, kClearedForm};

    const Module& m_rate;
};
