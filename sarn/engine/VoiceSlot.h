#pragma once

#include <cstdint>

// The state of one of the engine's 72 voice slots: set up at note start, advanced by the voice
// renderer, cleared by the engine's reset.
struct VoiceSlot {
    uint32_t m_bActive = 0;
    uint32_t m_bReleased = 0;
    uint32_t m_nAge = 0;
    float m_fPitch = 0.0f; // 1/128 semitone
    uint8_t m_nNote = 0, m_nVelocity = 0;
    int32_t m_nLayer = 0;
    int32_t m_nFilterType = 0;
    float m_fRandom = 0.0f;

    uint32_t m_dwOscPhase[3] = {};
    uint32_t m_dwFatPhase[12] = {};
    uint32_t m_dwFmPhase = 0;
    uint32_t m_dwLfoPhase[3] = {};
    uint32_t m_dwCombLfoPhase = 0;
    float m_fSahValue[3] = {};
    float m_fSahSmooth[3] = {};
    uint8_t m_bOneShotDone = 0;
    uint8_t m_bSyncing = 0;

    uint8_t m_nAmpStage = 0, m_nFltStage = 0, m_nModStage = 0;
    float m_fAmpEnv = 0.0f, m_fFltEnv = 0.0f, m_fModEnv = 0.0f;

    float m_fPrevGainL = -1.0f, m_fPrevGainR = -1.0f, m_fPrevSend = 0.0f;
    float m_fPrevInc1 = -1.0f, m_fPrevInc2 = -1.0f;
    float m_fPrevCutoff = -1000.0f, m_fPrevMix = -1000.0f, m_fPrevOsc3 = -1000.0f;
    float m_fPrevFm = -1000.0f, m_fPrevRing = -1000.0f;

    float m_fFilterState[20] = {};
    float m_fNoiseState[4] = {};
    int32_t m_nBlepPos = 0;
    float m_fBlepRing[64] = {};
    float m_fCombBuf[256] = {};
    int32_t m_nCombPos = 0;

    // Clears what the engine's reset clears: activity, envelopes, LFO and filter states, the
    // comb line; the oscillator phases are set by the caller.
    void clear();
};
