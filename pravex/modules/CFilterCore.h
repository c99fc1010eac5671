// The signal processor of one voice's dual filter: two stereo resonant four-stage ladders
// (filter 1 and filter 2) computed together as one four-lane vector, lanes (filter 2 right,
// filter 2 left, filter 1 right, filter 1 left). Each ladder runs two iterations per sample with
// the input held, so its coefficients are computed for twice the engine rate.
//
// Per filter: mode (0 Bypass, 1 Lowpass, 2 Bandpass, 3 Highpass), 24-dB slope or 12-dB tap,
// input mode (0 own input pair, 1 both pairs summed, 2 silent), cutoff voltage (0.1 per octave,
// 0.5 = 440 Hz), resonance (0..5), drive (1..1000, compensated); a shared warm switch saturates
// every stage. Cutoffs above the voltage of fs/2 use the coefficients of fs/2; NaN controls count
// as 0 (cutoff, resonance) and 1 (drive).
//
// Setup and Close at graph build; the rest on the render thread.
#pragma once

#include <memory>

#include "pravex/fx/dsp/CVolt2FiltTable.h"
#include "pravex/fx/dsp/Float4.h"

class CFilterCore {
public:
    enum Mode { kBypass = 0, kLowpass = 1, kBandpass = 2, kHighpass = 3 };
    enum InputMode { kOwnInput = 0, kSummedInputs = 1, kNoInput = 2 };

    CFilterCore() = default;

    void Setup(float sampleRate);
    void Close();
    // Derives the coefficients; without full, only the parts whose inputs changed.
    void UpdateCoefficients(float cutoff1, float resonance1, float drive1, float cutoff2,
                            float resonance2, float drive2, bool full);
    // Advances both ladders by one sample; gain i scales filter i's output.
    void ProcessFrame(float in1L, float in1R, float in2L, float in2R, float gain1, float gain2,
                      float& outL, float& outR);
    // Zeroes the stage states and the stage coefficients (until the next update).
    void ClearState();

    // Written by the module before UpdateCoefficients; index 0 is filter 1, 1 is filter 2.
    int filterMode[2] = {kLowpass, kLowpass};
    int inputMode[2] = {kOwnInput, kOwnInput};
    bool steep[2] = {true, true};
    bool warm = false;

    // Resonance scale of a one-pole coefficient g.
    static float ResonanceScale(float g)
    {
        return 3.f * (((2.741973f * g - 6.303611f) * g + 4.248185f) * g + 0.2948f);
    }
    float GetNyquistVoltage() const { return m_nyquistVoltage; }
    float GetModeGain(int filter) const { return m_modeGain[filter]; }
    float GetFeedback(int filter) const { return m_feedback[filter]; }
    float GetStageCoefficient(int filter) const { return m_stage[filter]; }
    const Float4& GetDrive() const { return m_D; }
    const Float4& GetCompensation() const { return m_P; }

private:
    static Float4 Sat(const Float4& y);
    void Pack();

    std::unique_ptr<CVolt2FiltTable> m_table;
    float m_rate = 0.f;
    float m_scale[2] = {};          // k1, k2
    float m_feedback[2] = {};       // K1, K2
    float m_appliedCutoff[2] = {};
    float m_appliedDrive[2] = {};
    float m_stage[2] = {};          // a1, a2
    float m_modeGain[2] = {};       // M1, M2
    float m_nyquistVoltage = 0.f;
    float m_nyquistStage = 0.f;
    float m_nyquistScale = 0.f;
    Float4 m_A{}, m_T1{}, m_T2{}, m_T3{}, m_T4{}, m_S1{}, m_S2{}, m_S3{}, m_S4{};
    Float4 m_D{}, m_P{}, m_E{}, m_K{}, m_M{}, m_O{};
};
