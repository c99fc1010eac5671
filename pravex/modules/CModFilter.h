// The dual filter of one voice: filter 1 (part A) and filter 2 (part B), each a stereo resonant
// ladder (CFilterCore) with its own cutoff voltage, resonance (0..5), drive (1..1000), type (0
// Bypass, 1 Lowpass, 2 Bandpass, 3 Highpass), slope ("Steepness" 1 = 24 dB, else 12 dB) and
// input selection (0 own pair, 1 both pairs, 2 none), a shared warm drive ("Distortion" 1), and
// at the output each part's amplitude envelope ("Gain") times its mix level ("Vol"). "SoloMode"
// 1 silences part B, 2 part A. "GateSync" events only wake the module.
//
// Processing states: 0 idle, 2 hold (one block of zeros, then the ladders are cleared and the
// module idles), 3 run with static controls, 4 run with a dynamic cutoff, resonance or drive
// (coefficients recomputed at segment ends spaced by the cutoff's speed), 5 both filters in
// Bypass.
//
// Set-up (construction, PrepareModule) at graph build; the rest on the render thread.
#pragma once

#include <cstdint>
#include <memory>

#include "pravex/modules/CFilterCore.h"
#include "pravex/modules/CPolyModuleT.h"
#include "pravex/shell/CModule.h"

class CModFilter : public CModule {
public:
    enum Pin {
        kInput1L, kInput1R, kCutoff1, kResonance1, kDrive1, kGain1, kVol1, kInputMode1,
        kFiltMode1, kSteepness1, kInput2L, kInput2R, kCutoff2, kResonance2, kDrive2, kGain2,
        kVol2, kInputMode2, kFiltMode2, kSteepness2, kSoloMode, kDistortion, kGateSync, kOutputL,
        kOutputR
    };
    enum State { kStateModulated = 4, kStateBypass = 5 };

    CModFilter() = default;
    ~CModFilter() override;

    void SetOwner(CPolyModuleT<CModFilter>* owner) { m_owner = owner; }

    void OnPinChanged(CPin* pin) override;
    void Resume() override;
    void PrepareModule() override;
    void Activate() override { PolyActivate(m_owner, this); }
    void Deactivate() override { PolyDeactivate(m_owner, this); }
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessRunModulated(int start, int frames);
    void ProcessBypass(int start, int frames);
    void ProcessHold(int start, int frames);

    CFilterCore& Core() { return *m_core; }
    // The input modes after the solo switch.
    int EffectiveInputMode(int filter) const { return m_effectiveMode[filter]; }

private:
    void UpdateAt(int frame, bool full);

    CPolyModuleT<CModFilter>* m_owner = nullptr;
    float* m_in1L = nullptr;
    float* m_in1R = nullptr;
    float* m_cutoff1 = nullptr;
    float* m_resonance1 = nullptr;
    float* m_drive1 = nullptr;
    float* m_gain1 = nullptr;
    float* m_vol1 = nullptr;
    int32_t m_inputMode1 = 0;
    int32_t m_filtMode1 = 0;
    int32_t m_steepness1 = 0;
    float* m_in2L = nullptr;
    float* m_in2R = nullptr;
    float* m_cutoff2 = nullptr;
    float* m_resonance2 = nullptr;
    float* m_drive2 = nullptr;
    float* m_gain2 = nullptr;
    float* m_vol2 = nullptr;
    int32_t m_inputMode2 = 0;
    int32_t m_filtMode2 = 0;
    int32_t m_steepness2 = 0;
    int32_t m_soloMode = 0;
    int32_t m_distortion = 0;
    float* m_gateSync = nullptr;
    float* m_outputL = nullptr;
    float* m_outputR = nullptr;

    int32_t m_holdCountdown = 0;
    bool m_prepared = false;
    std::unique_ptr<CFilterCore> m_core;
    int32_t m_effectiveMode[2] = {};
    float m_fPrevCutoff1 = 0.f;
    float m_fPrevCutoff2 = 0.f;
};
