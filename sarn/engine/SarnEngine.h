#pragma once

#include "sarn/engine/DistortionEq.h"
#include "sarn/engine/GlobLfo.h"
#include "sarn/engine/Module.h"
#include "sarn/engine/Patch.h"
#include "sarn/engine/SarnPluginLink.h"
#include "sarn/engine/VoiceSlot.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class FxVintagePhaser;
class FxDelay;
class FxReverb;

// Shared tables of the voice renderer, built once per process (none depends on the sample rate).
extern int16_t g_iSinTab[2049];
extern float g_fSqTab[2049];
extern float g_fNoiseTab[2049];
extern float g_fSawTab[2049];
extern float g_fTriTab[2049];
extern float g_fSawTab2[2049];
extern float g_fFrequencies[23040];

// The synthesizer's sound engine: the record store of 384 patches, the parameter dispatch every
// value goes through, the tables the renderer reads, and the effect section. The voice renderer,
// voice allocation and arpeggiator clock work on the same fields.
//
// Threads: the plug-in applies parameter values (ProcessEvent) at the start of a block on the
// audio thread; SetSamplingFrequency runs on the main thread while processing is suspended;
// FinishBlock runs on the audio thread.
class SarnEngine : public Module {
public:
    static constexpr int kMaxVoices = 72;
    static constexpr int kMaxSlice = 64;
    static constexpr int kFrameBuf = 8192;
    static constexpr int kNumMod = 24;
    // The stored range of a slot amount: 0..1, widened for the filter-type amounts that a patch
    // of an older format is given when it is loaded ((a - 0.5) x 8 + 0.500001).
    static constexpr float kMinSlotAmount = -3.5f;
    static constexpr float kMaxSlotAmount = 4.500001f;

    SarnEngine();
    ~SarnEngine() override;
    SarnEngine(const SarnEngine&) = delete;
    SarnEngine& operator=(const SarnEngine&) = delete;

    // --- set-up and programs (main thread) ---
    void SetSamplingFrequency(float fs);
    // Maps the effect lines in ahead of the first render (processing suspended). Without it the
    // render still plays the same; it only touches fresh memory on the audio thread.
    void CommitBuffers();
    void CalcCommonTables(double fs);
    void TweekFiltaz();
    void Punch();
    void PrepareAllWaveformsCooked();
    void InitOSC();
    void SortFactoryIntoCats(bool resetFirst);
    static int comparefn(const void* a, const void* b);
    // Makes record n (0..383) current: resets, re-sends its 329 values through the plug-in and
    // reads its effect order. Other n are ignored.
    void PresetSelected(int n);
    // Re-applies the current program's 329 values through ProcessEvent, index 0 first.
    void ProcessAllParams();
    preset* GetSoundBank() { return m_pSoundBank; }

    // --- parameter dispatch (the thread that applies parameters) ---
    void ProcessEvent(int index, float v);
    void Reset();
    void AllNotesOff(bool hard);
    // Tempo in beats per minute from the host; <= 0, non-finite or above 999 counts as 120.
    void SetTempo(double bpm);

    // --- block processing (audio thread) ---
    // Start of a host block of n frames (before the arpeggiator and the slices): the frame
    // position goes to 0 and the three block ramps (Filter Cutoff, Osc FM, Osc Common PW) are
    // set so that each reaches its parameter's value over the block.
    void BeginBlock(int n);
    // Runs the arpeggiator clock over n frames, sending its notes through the plug-in's
    // AddNote at their frames, and writes the per-frame Arp Note and Arp Vel buffers.
    void ProcessArp(int n);
    // The release of the last key the arpeggiator held: its sounding notes end at that frame
    // (through the plug-in's AddNote) instead of at its next step.
    void EndArpNotes(int frame);
    // Arp Mode changed (at the start of a block): the notes the old mode sounds end there, since
    // the new mode does not know them, and the new mode starts from none of the old one's notes.
    void SwitchArpMode(int mode);
    // Renders n (1..64) frames of every sounding voice: overwrites frames 0..n-1 of main[0],
    // main[1], aux[0], aux[1]. Returns 0 when no voice in slots 0..m_nPolyphony-1 was active
    // (the outputs are then silent), else 1. The last argument is not used.
    int RenderSlice(int n, float** main, float** aux, int replacing);
    // The block's global modulation slots: LFO 2's rate and the delay unit's LFO record, the
    // wheel, velocity and breath response curves. Once per block after the last slice.
    void EvaluateMM();
    // After the slices of a host block: adds the aux pair to the main pair, runs the effect
    // chain on the main pair, advances the global LFO phase and applies the main volume; the
    // block ramps end at their targets. n may be any length; out and aux hold n frames.
    void FinishBlock(int n, float** out, float** aux);
    // The effect units whose switch is on, in the order of the current patch's slots 323..328.
    void RunEffectChain(int n, float** buf);
    void ApplyMainVOlume(int n, float** out);
    // The distortion and the two EQ bands of the effect section, in place on buf[0], buf[1].
    void Distortion(int n, float** buf) { m_distEq.Distortion(n, buf); }
    void EQ(int band, int n, float** buf) { m_distEq.EQ(band, n, buf); }

    // --- notes (audio thread, between slices) ---
    // Starts a note on the unison layers selected by mask (-1 = all), velocity 1..127.
    void NoteOn(int note, int velocity, int32_t mask);
    void NoteOff(int note, int velocity, int32_t mask);
    // Picks a slot among 0..m_nPolyphony-1 (free, else the oldest released, else the oldest)
    // and starts layer `layer` of the note on it; returns the slot.
    int AllocVoice(int note, int velocity, int layer);
    // The mono legato path of note-on (on) and note-off.
    void GlideModule(bool on, int note, int velocity, int32_t mask);
    // Retunes the slots of the layers in mask without restarting them.
    void SetToPitch(int note, int32_t mask);
    // Mono Mode or Arp On changed: what the notes' path kept per key for the other path goes.
    void SwitchNotePath(bool wasLegato, bool wasArp);

    // --- LFOs and arpeggiator tables ---
    void CookLfo1() { CookLfo(0); }
    void CookLfo2() { CookLfo(1); }
    void CookLfo3() { CookLfo(2); }
    void RecalcLfo1rate(float x) { RecalcLfoRate(0, x); }
    void RecalcLfo2rate(float x) { RecalcLfoRate(1, x); }
    void RecalcLfo3rate(float x) { RecalcLfoRate(2, x); }
    void CookLfo(int k);
    void RecalcLfoRate(int k, float x);
    void ComputeArpDetailed();

    // Engine-wide 31-bit generator (x * 1103515245 + 12345 mod 2^31), 0..2^31-1.
    int32_t Random();

    // ------------------------------------------------------------------------------------------
    // Ownership and programs
    std::vector<preset> m_bank;
    preset* m_pSoundBank = nullptr;
    const CtlInf* m_pCtlInf = nullptr;
    SarnPluginLink* m_pPlugin = nullptr;
    int32_t m_nCurProgram = 0;
    int32_t m_nSelectedRecord = 0;
    int32_t m_nBankVersion = 16;
    double m_dTempo = 120.0;

    // Effect section
    std::unique_ptr<FxVintagePhaser> m_pPhaser;
    std::unique_ptr<FxDelay> m_pDelay;
    std::unique_ptr<FxReverb> m_pReverb;
    DistortionEq m_distEq{*this};
    bool m_bFxOn[6] = {}; // phaser, delay, reverb, distortion, EQ-1, EQ-2
    globLfo m_globLfo;

    // Oscillators
    int32_t m_nOsc1Shape = 0, m_nOsc2Shape = 0, m_nOsc3Shape = 0;
    int32_t m_iOsc1Coarse = 0, m_iOsc2Coarse = 0;
    int32_t m_iOsc1Fine = 0, m_iOsc2Fine = 0;
    float m_fOsc1Fat = 1.0f, m_fOsc2Fat = 1.0f;
    uint8_t m_bOsc1Fat = 0, m_bOsc2Fat = 0;
    int32_t m_nOsc1Wave = 0, m_nOsc2Wave = 0;
    float m_fOsc3Level = 0.0f, m_fOscMix = 0.0f;
    float m_fNoiseColour = 0.0f, m_fNoiseLevel = 0.0f;
    float m_fNoiseA1 = 0.0f, m_fNoiseB0 = 1.0f;
    uint32_t m_nNoiseSeed = 1;
    float m_fRingMod = 0.0f;
    float m_fPulseWidth = 0.0f, m_fPwNow = -2.0f, m_fPwStep = 0.0f;
    float m_fOscFm = 0.0f, m_fFmNow = -2.0f, m_fFmStep = 0.0f;
    float m_fFmFeedback = 0.0f;
    int32_t m_nFmMode = 0;
    bool m_bOscSync = false;

    // Envelopes (the stored copies keep the parameter values)
    float m_fAmpAttack = 0.0f, m_fAmpDecay = 0.0f, m_fAmpSustain = 0.0f, m_fAmpRelease = 0.0f;
    float m_fFltAttack = 0.0f, m_fFltDecay = 0.0f, m_fFltSustain = 0.0f, m_fFltRelease = 0.0f;
    float m_fAmpParam[4] = {}, m_fFltParam[4] = {};
    float m_fModAttack = 0.0f, m_fModDecay = 0.0f, m_fModSustain = 0.0f, m_fModRelease = 0.0f;

    // Filter
    float m_fFilterKeytrack = 0.0f;
    float m_fCutoff = 0.5f, m_fCutoffNow = -1.5f, m_fCutoffStep = 0.0f;
    float m_fResonance = 0.0f, m_fFilterEnvAmt = 0.5f, m_fFilterOffset = 0.0f;
    int32_t m_nFilterType = 0;

    // LFOs (index 0..2 = LFO 1..3)
    int32_t m_nLfoShape[3] = {};
    float m_fLfoRate[3] = {};
    float m_fLfoFreq[3] = {};
    float m_fLfoSawExp[3] = {1.0f, 1.0f, 1.0f};
    float m_fLfoSinExp[3] = {1.0f, 1.0f, 1.0f};
    float m_fLfoSkew[3] = {0.5f, 0.5f, 0.5f};
    float m_fLfoGlide[3] = {};
    float m_fLfoFade[3] = {};
    std::atomic<bool> m_bLfoSync[3]{};  // the editor reads these three for its texts
    bool m_bLfoReset[3] = {};
    std::vector<float> m_pLfoTab[3]; // 2,049 each

    // Unison, volume, glide
    bool m_bUnisonOn[8] = {};
    bool m_bUnison = false;
    float m_fUnisonSpread = 0.0f;
    int32_t m_nVoiceDetune = 0;
    std::atomic<int32_t> m_nVoices{1};
    float m_fVolume = 1.0f;
    float m_fMainGain = -1.0f;
    float m_fDcA1 = 0.0f, m_fDcB0 = 1.0f;
    float m_fDcState[2][2] = {}; // per channel: previous input, previous output
    float m_fGlide = 0.0f, m_fGlideCoef = 1.0f, m_fGlideOffset = 0.0f;
    bool m_bGlide = false;

    // Controllers
    double m_dModWheel = 0.0, m_dModWheelTarget = 0.0, m_dModWheelSmooth = 0.1;
    double m_dPitchWheel = 0.0;
    int32_t m_iBendTarget = 0, m_iBendSmooth = 0, m_iBend = 0, m_iBendSmoothK = 16;
    int32_t m_nBendUp = 2, m_nBendDown = 2;
    double m_dBreath = 0.0, m_dFoot = 0.0, m_dExpression = 0.0, m_dAftertouch = 0.0;
    bool m_bPedalUp = true;
    bool m_bCurveOn[3] = {}; // wheel, velocity, breath response curves
    double m_dCurve[3][3] = {}; // per curve: x, (1 - x) / x, x / (1 - x)

    // Modulation matrix
    int32_t m_nModSrc[kNumMod] = {};
    double m_dModAmt[kNumMod] = {};
    int32_t m_nModDst[kNumMod] = {};
    int32_t m_nModVoices[kNumMod] = {}; // voice-group id, -1 for an unknown one
    int32_t m_nModMask[kNumMod] = {}; // voiceMASK of the slot's group, 0 for an unknown group

    // Arpeggiator
    bool m_bArpOn = false, m_bArpSync = false;
    int32_t m_nArpMode = 0;
    float m_fArpRate = 0.0f;
    double m_dArpHz = 0.1;
    float m_fArpVelMix = 0.0f;
    int32_t m_nArpGateOffset = 0;
    float m_fArpSwing = 0.5f;
    float m_fArpStep[32] = {}, m_fArpFinger[32] = {};
    uint8_t m_nArpSteps = 1;
    std::vector<float> m_pArpNoteTab, m_pArpFingerTab; // 1,024 each
    double m_dArpPos = 0.0;
    int32_t m_nArpStartFrame = -1;
    uint32_t m_nArpTick = 0;
    uint8_t m_nArpHeldVel[128] = {};
    int32_t m_nArpLastNote = -1, m_nArpLastNote2 = -1;
    float m_fArpNoteOut = 0.0f, m_fArpVelOut = 0.5f;
    int32_t m_nArpStepShown = 0;

    // Notes and voices
    int32_t m_nPolyphony = 12;
    bool m_bMono = false;
    bool m_bRetrigger = true, m_bNotePlayed = false, m_bKeyDown = false;
    int32_t m_nLastNote = -1;
    uint8_t m_bMonoHeld[128] = {};
    VoiceSlot m_voices[kMaxVoices];
    int32_t m_nSlicePos = 0;

    // Tables
    float m_fTanhTab[4097] = {};
    std::vector<float> m_pEnvCoefTab, m_pEnvStepTab; // 1,025 each
    std::vector<float> m_fPwFreq, m_fPwFreq9;      // 2,254 each, per instance (rate-dependent)
    std::vector<float> m_fPwFreqComb;              // 2,049
    int32_t m_nMaxCutoffIdx = 2046;
    float m_fCombScale = 1.0f;
    float m_fCombMod = 0.0f; // "LFO 3*Comb" sum of the voice rendered last
    float m_fVoicePhaseIncPerHz = 4294967296.0f / 5000.0f;
    int32_t m_nSpikeLen = 0;
    std::vector<float> m_fSpikeSoft, m_fSpikeHard; // 8,192 each
    const int16_t* m_pWaveRecords[71][8] = {};

    // Scratch and per-frame buffers
    std::vector<float> m_fScratchA, m_fScratchB, m_fFilterFm; // 64 each
    std::vector<float> m_pArpNote, m_pArpVel, m_fFrameBufA, m_fFrameBufB; // 8,192 each

private:
    bool applyToOwnRecord() const { return m_pPlugin == nullptr; }
    int currentProgram();
    void setParameterThroughPlugin(int index, float v);
    float getParameterThroughPlugin(int index);

    uint32_t m_nRandState = 1;
};
