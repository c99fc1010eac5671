#pragma once

#include "sarn/engine/Module.h"

#include <cstdint>
#include <vector>

#include "sarn/fx/ZeroedLine.h"

// Stereo reverb with five tails behind one input stage (mono sum, type-dependent low-pass,
// low-cut, predelay line carrying the early-reflection taps) and one output stage (two modulated
// all-passes and a wet/dry mix): "Diffuse-1" 64 damped combs, "Diffuse-2" a 16-line Hadamard
// feedback delay network, "Room" measured reflections and random taps before 32 combs, "Hall"
// and "Cathedral" tabulated early taps before the 64 combs. Delay lengths are primes derived from
// the sampling frequency. The unit goes idle once its input has been silent for the decay time.
//
// All memory is allocated in the constructor and at SetSamplingFrequency. ProcessInsert runs on
// the audio thread; ProcessParam, SetSamplingFrequency and Reset rebuild tables in place and must
// not overlap it.
class FxReverb : public Module {
public:
    enum Type { kDiffuse1, kDiffuse2, kRoom, kHall, kCathedral };

    FxReverb();
    ~FxReverb() override = default;

    virtual void SetSamplingFrequency(double fs);
    // Clears every buffer and state; the unit is idle until non-silent input arrives.
    virtual void Reset();
    // Maps the lines in before the first render (set-up thread, not during ProcessInsert).
    void CommitBuffers();
    // 0 type, 1 decay, 2 damping, 4 predelay, 5 low cut, 8 amount; v in 0..1; others ignored.
    virtual void ProcessParam(int index, float v);
    virtual void ProcessInsert(unsigned int n, float** buf);

    // The first prime not below n among the first 3,000 (the largest when none is).
    static int findSuitablePrime(int n);

    int32_t type() const { return m_nType; }
    int32_t predelay() const { return m_nPredelay; }
    int32_t combLength(int i) const { return m_nCombLen[i]; }
    int32_t fdnLength(int k) const { return m_nFdnLen[k]; }
    int32_t allpassLength(int i) const { return m_nApLen[i]; }
    bool idle() const { return m_fWetNow < 0.0f; }

private:
    void InitDelays();
    void InitFilters(float T);
    void BuildPredelayTable();
    void calculatePdsRoom();
    float tapBehind(int32_t pos, uint32_t mask) const;
    float allpass(int which, int length, float g, int i, float f, float in);

    int32_t m_nType = -1;
    int32_t m_nPredelay = 0;
    int32_t m_nTapCountL = 0, m_nTapCountR = 0;
    int32_t m_nScatterCount = 0;
    int32_t m_nTailOffset = 0;
    [[maybe_unused]] int32_t m_nFdnLines = 16; // the network's size: the Hadamard tail has 16 lines
    int32_t m_nPrevRead = -1;
    float m_fFdnOutGain = 1.0f / 16.0f;
    float m_fDamp = 0.75f;
    float m_fFdnDamp = 1.0f;
    float m_fWetNow = -1.0f;
    float m_fDecay = 2.0f;
    float m_fWet = 0.0f;
    ZeroedLine m_pCombMem;
    float m_fFdnCoef[16] = {};
    float m_fFdnGain[16] = {};
    int32_t m_nFdnLen[16] = {};
    float* m_pFdnLine[16] = {};
    int32_t m_nSilentCount = 10000000;
    int32_t m_nScatterPos[128] = {};
    float m_fScatterGain[128] = {};
    // Sized for the right-output offset at the current rate (at least 256).
    std::vector<float> m_fOffsetBuf;
    uint32_t m_nLfoPhase = 0;
    int32_t m_nOffsetPos = 0;
    int32_t m_nTapPosL[128] = {}, m_nTapPosR[128] = {};
    float m_fTapGainL[128] = {}, m_fTapGainR[128] = {};
    uint32_t m_nTapWrite = 0;
    float* m_pCombLine[64] = {};
    int32_t m_nCombLen[64] = {};
    int32_t m_nCombIdx[64] = {};
    std::vector<float> m_pAllpass[2];
    int32_t m_nApPos[2] = {0, 0};
    int32_t m_nApLen[4] = {};
    float m_fCombFb[64] = {};
    float m_fCombState[64] = {};
    float m_fLocutB0 = 1.0f, m_fLocutA1 = 0.0f;
    ZeroedLine m_pTapBuf;
    float m_fRateScale = 1.0f;
    float m_fLpIn = 0.0f, m_fLpOut = 0.0f, m_fLcIn = 0.0f, m_fLcOut = 0.0f;
};
