#pragma once

#include "sarn/engine/GlobLfo.h"
#include "sarn/engine/Module.h"
#include "sarn/engine/Patch.h"
#include "sarn/fx/ZeroedLine.h"

#include <cstdint>
#include <vector>

// Default values of the delay's eight parameter slots (type, feedback 1, steps 1, steps 2,
// feedback 2, pan 2, colour, dry/wet).
extern const float g_defaultFxDelayCtlDat[8];
// Names of the eight parameter slots, and of the nine delay types.
extern const CtlInf g_defaultFxDelayCtlInf[8];
extern const char* const g_fxDelayTypeNames[9];

// Tempo-synchronised stereo delay. Two taps set in note values at the host tempo read two lines
// of 262,144 samples; an LFO handed in per block sweeps both read positions; a one-knob colour
// filter (low-pass left of centre, high-pass right of it) sits on the delayed signal. Nine types:
// plain stereo, ping-pong of five widths, multi-tap on one line, and two diffused variants.
//
// All buffers are allocated in the constructor; CommitBuffers maps the lines in before the first
// render (set-up thread, not concurrently with ProcessInsert). ProcessInsert runs on the audio
// thread; ProcessParam writes plain fields from whichever thread applies parameters, and the tap lengths
// follow at the next block.
class FxDelay : public Module {
public:
    static constexpr uint32_t kBufLen = 262144;
    static constexpr int32_t kMaxLen = 262142;

    FxDelay();
    ~FxDelay() override = default;

    virtual void SetSamplingFrequency(double fs);
    // Silences the lines, the diffusers and the colour filter; the write position keeps running.
    virtual void Reset();
    void CommitBuffers();
    // index 0..7 as the parameter slots; v in 0..1; other indexes are ignored.
    virtual void ProcessParam(int index, float v);
    // Processes buf[0] and buf[1] in place. tempo in beats per minute (out of 0..999 or not
    // finite: 120); lfo may be null (no modulation). The caller's LFO phase is not advanced.
    virtual void ProcessInsert(unsigned int n, float** buf, float tempo, globLfo* lfo);

    int32_t lengthL() const { return m_nLenL; }
    int32_t lengthR() const { return m_nLenR; }
    int32_t type() const { return m_nType; }
    // The slot descriptions the unit was built with.
    const CtlInf* ctlInf() const { return m_pCtlInf; }

private:
    float tone(float x, float& in, float& out) const;
    float diffuse(int which, int length, float x);
    int32_t tapLength(float steps, double samplesPer64th) const;

    // lines
    const CtlInf* m_pCtlInf = g_defaultFxDelayCtlInf;
    ZeroedLine m_pBufL, m_pBufR;
    std::vector<float> m_pDiff[4];
    int32_t m_nDiffPos[4] = {0, 0, 0, 0};
    uint32_t m_nWritePos = 0;
    uint32_t m_nReadBaseR = 0;
    int32_t m_nLenL = 1, m_nLenR = 1;

    // parameters
    float m_fFeedback1 = 0.0f;
    float m_fFeedback2 = 0.0f;
    float m_fCrossA = 0.0f, m_fCrossB = 0.0f;
    int32_t m_nType = 0;
    float m_fMix = 0.0f;
    float m_fToneHz = 0.0f;
    float m_fToneA1 = 1.0f, m_fToneB0 = 1.0f, m_fToneB1 = 1.0f;
    bool m_bToneThrough = true; // the colour knob at its centre
    float m_fOutGain = 1.0f;
    float m_fStepsL = 0.0f, m_fStepsR = 0.0f;
    float m_fRateScale = 1.0f;

    // colour filter state
    float m_fToneInL = 0.0f, m_fToneInR = 0.0f, m_fToneOutL = 0.0f, m_fToneOutR = 0.0f;
};
