/*
 * Checks how the engine is set up, without rendering audio: the factory bank and wavetables it
 * starts with, the field each parameter lands in, program selection and reset. The tests read and
 * write the engine's members directly. One table of rows serves two tests: the first sends every
 * row and reads its field, the second only reads the fields to show that ignored indices left them
 * alone. For program selection a recording link closes the loop: the engine calls its
 * setParameter, which stores the value in the record and calls ProcessEvent back on the engine.
 */
#include "sarn/engine/FactoryData.h"
#include "sarn/engine/SarnEngine.h"
#include "sarn/fx/FxDelay.h"
#include "sarn/fx/FxReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// No program is selected here, so the fields hold what construction, the rate and Reset leave in
// them.
std::unique_ptr<SarnEngine> makeEngine(float fs = 44100.0f)
{
    auto e = std::make_unique<SarnEngine>();
    e->SetSamplingFrequency(fs);
    e->Reset();
    return e;
}

TEST(FactoryBank, SortedPerBankWithDashNamesLastAndNoPlus)
{
    // Neither a rate nor a reset is needed: the constructor alone has to leave the bank filled and
    // sorted.
    auto e = std::make_unique<SarnEngine>();
    const preset* bank = e->GetSoundBank();
    // The third bank is sorted only over its first 117 records; the other 128 - 117 = 11 keep
    // their factory order.
    const int sorted[3] = {128, 128, 117};
    for (int b = 0; b < 3; ++b) {
        // Starting at 1 compares neighbours within a bank only. The last record of one bank and
        // the first of the next have no set order.
        for (int k = 1; k < sorted[b]; ++k) {
            const preset& prev = bank[b * 128 + k - 1];
            const preset& cur = bank[b * 128 + k];
            // Zero is allowed, so equal names may stand side by side.
            EXPECT_LE(SarnEngine::comparefn(&prev, &cur), 0)
                << "bank " << b << ": \"" << prev.name << "\" before \"" << cur.name << "\"";
            // Once a name starts with a dash, no other kind may follow it in the sorted part.
            EXPECT_FALSE(prev.name[0] == '-' && cur.name[0] != '-') << "bank " << b << " at " << k;
        }
    }
    for (int i = 0; i < kNumPrograms; ++i) {
        EXPECT_NE(bank[i].name[0], '+') << "record " << i;
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(bank[i].param[323 + k], static_cast<float>(k));
    }
    // The factory data does carry "+" names, and the third bank's last eleven keep their order.
    int plus = 0;
    // Counting the raw data shows that the check for "+" above has something to catch; without
    // such names it would pass for a bank copied unchanged.
    for (int i = 0; i < kNumPrograms; ++i)
        plus += g_presets[i].name[0] == '+';
    EXPECT_GT(plus, 0);
    // 373 is 2 * 128 + 117, the first record behind the sorted part of the third bank.
    for (int i = 373; i < kNumPrograms; ++i)
        EXPECT_STREQ(bank[i].name, g_presets[i].name);
    EXPECT_STREQ(bank[0].name, "ARP Crystal Steps");
}

TEST(FactoryBank, EveryPatchIsItsOwnSound)
{
    auto e = std::make_unique<SarnEngine>();
    std::set<std::string> names;
    std::set<std::vector<float>> sounds;
    for (int i = 0; i < kNumPrograms; ++i) {
        const preset& p = e->GetSoundBank()[i];
        // insert() reports false in its second member when the name is already in the set, so the
        // message names the later of the two records.
        EXPECT_TRUE(names.insert(p.name).second) << "duplicate name " << p.name;
        EXPECT_TRUE(sounds.insert(std::vector<float>(p.param, p.param + kNumPatchParams)).second)
            << "duplicate sound " << p.name;
        // Besides being unusable as parameters, NaN values would upset the ordering by which the
        // set of sounds finds duplicates.
        for (int k = 0; k < kNumPatchParams; ++k)
            EXPECT_TRUE(std::isfinite(p.param[k]));
        // The category follows the prefix.
        if (std::strncmp(p.name, "PAD ", 4) == 0) {
            // The name still carries its prefix at this point: building the bank does not strip
            // it, SortFactoryIntoCats does.
            EXPECT_EQ(p.param[322], 8.0f) << p.name;
        }
    }
    for (int i = 0; i < kNumArpPresets; ++i)
        EXPECT_GE(arppresets[i].param[320], 0.0f);
    EXPECT_STREQ(arppresets[0].name, "User Pattern");
    EXPECT_STREQ(arppresets[20].name, "Vel Rise");
}

TEST(FactoryBank, SortIntoCategoriesMovesThePrefix)
{
    auto e = std::make_unique<SarnEngine>();
    preset* bank = e->GetSoundBank();
    // The stored category 5 disagrees with the prefix, so the 2 expected below can only come from
    // the name.
    std::strcpy(bank[0].name, "BAS Deep One");
    bank[0].param[322] = 5.0f;
    // Begins with the same letters as a prefix, but not as a separate word. Such a name must stay
    // whole and, with false, keep its category 7.
    std::strcpy(bank[1].name, "Bassline");
    bank[1].param[322] = 7.0f;
    std::strcpy(bank[2].name, "EFX Zap");
    e->SortFactoryIntoCats(false);
    EXPECT_STREQ(bank[0].name, "Deep One");
    EXPECT_EQ(bank[0].param[322], 2.0f);
    EXPECT_STREQ(bank[1].name, "Bassline");
    EXPECT_EQ(bank[1].param[322], 7.0f);
    EXPECT_STREQ(bank[2].name, "Zap");
    EXPECT_EQ(bank[2].param[322], 10.0f);
    // With true, a record whose name has no known prefix loses its category: "Bassline" falls from
    // 7 to 0.
    e->SortFactoryIntoCats(true);
    EXPECT_EQ(bank[1].param[322], 0.0f);
}

TEST(FactoryData, WavetablesArePreparedOnce)
{
    auto a = std::make_unique<SarnEngine>();
    auto b = std::make_unique<SarnEngine>();
    // Waveform 0 band 0 is a saw-like cycle normalised to 30,000 with its guard point.
    const int16_t* w0 = a->m_pWaveRecords[0][0];
    int peak = 0;
    for (int j = 0; j < 2048; ++j)
        peak = std::max(peak, std::abs(static_cast<int>(w0[j])));
    EXPECT_EQ(peak, 30000);
    // The sample behind the 2048 of a cycle repeats the first one, so interpolation from the last
    // sample can read its neighbour without wrapping the index.
    EXPECT_EQ(w0[2048], w0[0]);
    // Equal pointers, not just equal samples: both engines use the same prepared tables, so a
    // write through one would change the sound of the other.
    EXPECT_EQ(b->m_pWaveRecords[0][0], w0);
    // Entry 70 points at the samples of waveform 69, the highest one parameter 4 selects. Reading
    // one entry further than that still finds valid data.
    EXPECT_EQ(a->m_pWaveRecords[70][3], a->m_pWaveRecords[69][3]);
    EXPECT_EQ(a->m_pWaveRecords[1][0] - w0, kWaveformSamples);
    // Band-limited tables: the plain ramp at the bottom, fewer harmonics at the top.
    EXPECT_EQ(g_vcoSaw[0], 0);
    // The cycle starts at 0, jumps to the bottom and climbs to the top at 2047, so the ramp's jump
    // lies at the start of the table.
    EXPECT_EQ(g_vcoSaw[1], -32767);
    EXPECT_EQ(g_vcoSaw[2047], 32767);
    // Table 155 fills entries 317440 to 319487; this is the entry right behind it.
    EXPECT_EQ(g_vcoSaw[156 * 2048], 0);
    // The fundamental of a full-scale saw has an amplitude of 2 / pi * 32767, about 20860. A peak
    // below 22000 therefore means that hardly any harmonics are left in the top table.
    EXPECT_LT(*std::max_element(g_vcoSaw + 155 * 2048, g_vcoSaw + 156 * 2048), 22000);
    EXPECT_FLOAT_EQ(g_fStepResidual[0], 1.0f);
    EXPECT_FLOAT_EQ(g_fStepResidual[128 * 32], g_fStepResidual[1]);
}

// One ProcessEvent row: index, value, and what the field holds afterwards.
struct Row {
    int index;
    float v;
    // A function instead of a member pointer, so that ints, floats, array elements and atomics can
    // all be read as one double.
    std::function<double(const SarnEngine&)> field;
    double expected;
};

std::vector<Row> dispatchRows()
{
    // Conversions worth knowing: sustain is squared (0.5 gives 0.25), coarse tune is 72 * (v -
    // 0.5) (0.75 gives 18), matrix amounts are 2v - 1 (0.75 gives 0.5) and polyphony is 64v + 8.
    // List choices beyond their range fall back to 0, as mode 9 or source 99 do, while scaled
    // values stop at the nearest end, as 1e30 does at wave 69.
    return {
        {0, 1.0f, [](const SarnEngine& s) { return s.m_nOsc1Shape; }, 3},
        {5, 0.5f, [](const SarnEngine& s) { return s.m_nOsc2Shape; }, 1},
        {1, 0.75f, [](const SarnEngine& s) { return s.m_iOsc1Coarse; }, 18},
        {6, 0.0f, [](const SarnEngine& s) { return s.m_iOsc2Coarse; }, -36},
        {2, 1.0f, [](const SarnEngine& s) { return s.m_iOsc1Fine; }, 64},
        {7, 0.5f, [](const SarnEngine& s) { return s.m_iOsc2Fine; }, 0},
        {3, 1.0f, [](const SarnEngine& s) { return s.m_fOsc1Fat; }, 1.01},
        {3, 1.0f, [](const SarnEngine& s) { return s.m_bOsc1Fat; }, 128},
        {8, 0.5f, [](const SarnEngine& s) { return s.m_bOsc2Fat; }, 64},
        {4, 1.0f, [](const SarnEngine& s) { return s.m_nOsc1Wave; }, 69},
        {9, 0.1f, [](const SarnEngine& s) { return s.m_nOsc2Wave; }, 12},
        {10, 1.0f, [](const SarnEngine& s) { return s.m_nOsc3Shape; }, 2},
        {11, 0.3f, [](const SarnEngine& s) { return s.m_fOsc3Level; }, 0.3},
        {12, 0.4f, [](const SarnEngine& s) { return s.m_fOscMix; }, 0.4},
        {13, 0.6f, [](const SarnEngine& s) { return s.m_fNoiseColour; }, 0.6},
        {14, 0.2f, [](const SarnEngine& s) { return s.m_fNoiseLevel; }, 0.2},
        {15, 0.7f, [](const SarnEngine& s) { return s.m_fRingMod; }, 0.7},
        {16, 0.25f, [](const SarnEngine& s) { return s.m_fPulseWidth; }, 0.25},
        {17, 0.5f, [](const SarnEngine& s) { return s.m_fOscFm; }, 2.0},
        {18, 0.1f, [](const SarnEngine& s) { return s.m_fAmpAttack; }, 0.1},
        {19, 0.2f, [](const SarnEngine& s) { return s.m_fAmpDecay; }, 0.2},
        {20, 0.5f, [](const SarnEngine& s) { return s.m_fAmpSustain; }, 0.25},
        {20, 0.5f, [](const SarnEngine& s) { return s.m_fAmpParam[2]; }, 0.5},
        {21, 0.3f, [](const SarnEngine& s) { return s.m_fAmpRelease; }, 0.3},
        {22, 0.1f, [](const SarnEngine& s) { return s.m_fFltAttack; }, 0.1},
        {23, 0.2f, [](const SarnEngine& s) { return s.m_fFltDecay; }, 0.2},
        {24, 0.6f, [](const SarnEngine& s) { return s.m_fFltSustain; }, 0.36},
        {25, 0.3f, [](const SarnEngine& s) { return s.m_fFltRelease; }, 0.3},
        {26, 0.4f, [](const SarnEngine& s) { return s.m_fFilterKeytrack; }, 0.4},
        {28, 0.8f, [](const SarnEngine& s) { return s.m_fCutoff; }, 0.8},
        {29, 0.5f, [](const SarnEngine& s) { return s.m_fResonance; }, 0.5},
        {30, 0.2f, [](const SarnEngine& s) { return s.m_fFilterEnvAmt; }, 0.2},
        {31, 0.9f, [](const SarnEngine& s) { return s.m_fFilterOffset; }, 0.9},
        {32, 1.0f, [](const SarnEngine& s) { return s.m_bOscSync; }, 1},
        {33, 0.5f, [](const SarnEngine& s) { return s.m_nLfoShape[0]; }, 1},
        {42, 1.0f, [](const SarnEngine& s) { return s.m_nLfoShape[1]; }, 3},
        {52, 0.0f, [](const SarnEngine& s) { return s.m_fLfoFreq[2]; }, 0.1},
        {35, 1.0f, [](const SarnEngine& s) { return s.m_fLfoSawExp[0]; }, 4.0},
        {44, 0.0f, [](const SarnEngine& s) { return s.m_fLfoSinExp[1]; }, 0.5},
        {36, 1.0f, [](const SarnEngine& s) { return s.m_fLfoFade[0]; }, 10.0},
        {45, 0.0f, [](const SarnEngine& s) { return s.m_fLfoFade[1]; }, 0.0},
        {55, 1.0f, [](const SarnEngine& s) { return s.m_bLfoSync[2].load(); }, 1},
        {38, 0.5f, [](const SarnEngine& s) { return s.m_bLfoReset[0]; }, 1},
        {47, 0.3f, [](const SarnEngine& s) { return s.m_bLfoReset[1]; }, 0},
        {57, 0.1f, [](const SarnEngine& s) { return s.m_fModAttack; }, 0.1},
        {59, 0.5f, [](const SarnEngine& s) { return s.m_fModSustain; }, 0.25},
        {61, 0.4f, [](const SarnEngine& s) { return s.m_fFmFeedback; }, 0.4},
        {63, 1.0f, [](const SarnEngine& s) { return s.m_bUnisonOn[1]; }, 1},
        {63, 1.0f, [](const SarnEngine& s) { return s.m_bUnison; }, 1},
        {70, 0.3f, [](const SarnEngine& s) { return s.m_fArpVelMix; }, 0.3},
        {71, 1.0f, [](const SarnEngine& s) { return s.m_dArpHz; }, 100.0},
        {72, 1.0f, [](const SarnEngine& s) { return s.m_nArpGateOffset; }, 31},
        {73, 0.7f, [](const SarnEngine& s) { return s.m_fArpSwing; }, 0.7},
        {74, 0.5f, [](const SarnEngine& s) { return s.m_fVolume; }, 1.0},
        {75, 0.6f, [](const SarnEngine& s) { return s.m_fUnisonSpread; }, 0.6},
        {76, 1.0f, [](const SarnEngine& s) { return s.m_nVoiceDetune; }, 64},
        {77, 1.0f, [](const SarnEngine& s) { return s.m_nVoices.load(); }, 8},
        {77, 0.1f, [](const SarnEngine& s) { return s.m_nVoices.load(); }, 1},
        {78, 0.5f, [](const SarnEngine& s) { return s.m_bGlide; }, 1},
        {97, 1.0f, [](const SarnEngine& s) { return s.m_distEq.m_nDistType.load(); }, 8},
        {98, 0.3f, [](const SarnEngine& s) { return s.m_distEq.m_fDistColour; }, 0.3},
        {99, 0.4f, [](const SarnEngine& s) { return s.m_distEq.m_fDistDrive; }, 0.4},
        {100, 0.6f, [](const SarnEngine& s) { return s.m_distEq.m_fDistAmt; }, 0.6},
        {101, 1.0f, [](const SarnEngine& s) { return s.m_distEq.m_nEqType[0]; }, 2},
        {106, 0.5f, [](const SarnEngine& s) { return s.m_distEq.m_nEqType[1]; }, 1},
        {102, 0.5f, [](const SarnEngine& s) { return s.m_distEq.m_fEqFreq[0]; }, 316.2278},
        {108, 1.0f, [](const SarnEngine& s) { return s.m_distEq.m_fEqQ[1]; }, 10.0},
        {104, 1.0f, [](const SarnEngine& s) { return s.m_distEq.m_fEqGain[0]; }, 3.162278},
        {109, 0.5f, [](const SarnEngine& s) { return s.m_distEq.m_fEqGain[1]; }, 1.0},
        {111, 2.0f, [](const SarnEngine& s) { return s.m_nFmMode; }, 2},
        {111, 7.0f, [](const SarnEngine& s) { return s.m_nFmMode; }, 0},
        {113, 0.5f, [](const SarnEngine& s) { return s.m_dModWheelTarget; }, 0.5},
        {114, 1.0f, [](const SarnEngine& s) { return s.m_bArpSync; }, 1},
        {115, 1.0f, [](const SarnEngine& s) { return s.m_bArpOn; }, 1},
        {116, 1.0f, [](const SarnEngine& s) { return s.m_bFxOn[0]; }, 1},
        {121, 1.0f, [](const SarnEngine& s) { return s.m_bFxOn[5]; }, 1},
        {125, 6.0f, [](const SarnEngine& s) { return s.m_nArpMode; }, 6},
        {125, 9.0f, [](const SarnEngine& s) { return s.m_nArpMode; }, 0},
        {126, 17.0f, [](const SarnEngine& s) { return s.m_nFilterType; }, 17},
        {126, 111.0f, [](const SarnEngine& s) { return s.m_nFilterType; }, 0},
        {127, 1.0f, [](const SarnEngine& s) { return s.m_bMono; }, 1},
        {128, 13.0f, [](const SarnEngine& s) { return s.m_nModSrc[0]; }, 13},
        {151, 99.0f, [](const SarnEngine& s) { return s.m_nModSrc[23]; }, 0},
        {160, 0.0f, [](const SarnEngine& s) { return s.m_dModAmt[0]; }, -1.0},
        {183, 0.75f, [](const SarnEngine& s) { return s.m_dModAmt[23]; }, 0.5},
        {192, 5.0f, [](const SarnEngine& s) { return s.m_nModDst[0]; }, 5},
        {193, 40.0f, [](const SarnEngine& s) { return s.m_nModDst[1]; }, 0},
        {224, 25.0f, [](const SarnEngine& s) { return s.m_nModMask[0]; }, 0x55},
        {225, 30.0f, [](const SarnEngine& s) { return s.m_nModMask[1]; }, 0},
        {256, 0.5f, [](const SarnEngine& s) { return s.m_fArpStep[0]; }, 0.5},
        {319, 0.25f, [](const SarnEngine& s) { return s.m_fArpFinger[31]; }, 0.25},
        {320, 1.0f, [](const SarnEngine& s) { return s.m_nArpSteps; }, 32},
        {321, 1.0f, [](const SarnEngine& s) { return s.m_nPolyphony; }, 72},
        {321, 0.0f, [](const SarnEngine& s) { return s.m_nPolyphony; }, 8},
        {346, 1.0f, [](const SarnEngine& s) { return s.m_dPitchWheel; }, 1.0},
        {346, 0.0f, [](const SarnEngine& s) { return s.m_iBendTarget; }, -8192},
        // Values from a damaged chunk select nothing.
        {0, std::nanf(""), [](const SarnEngine& s) { return s.m_nOsc1Shape; }, 0},
        {4, 1e30f, [](const SarnEngine& s) { return s.m_nOsc1Wave; }, 69},
        {321, -1e30f, [](const SarnEngine& s) { return s.m_nPolyphony; }, 8},
    };
}

TEST(ProcessEvent, EveryRowLandsInItsField)
{
    auto e = makeEngine();
    for (const Row& r : dispatchRows()) {
        // All rows run on one engine and each is read right after its event, because later rows
        // overwrite some fields: parameter 77 gives 8 voices and then 1.
        e->ProcessEvent(r.index, r.v);
        // The tolerance is relative for large values and absolute for small ones: 316.2278 may be
        // off by about 0.03, while anything up to 1 may be off by 0.0001.
        EXPECT_NEAR(r.field(*e), r.expected, 1e-4 * std::max(1.0, std::fabs(r.expected)))
            << "ProcessEvent(" << r.index << ", " << r.v << ")";
    }
}

TEST(ProcessEvent, TablesFollowTheirParameters)
{
    auto e = makeEngine();
    // LFO 1 square with skew 0: eight high entries.
    e->ProcessEvent(35, 0.0f);
    e->ProcessEvent(33, 0.5f);
    int high = 0;
    for (int j = 0; j < 2048; ++j)
        high += e->m_pLfoTab[0][j] > 0.0f;
    EXPECT_EQ(high, 8);
    // LFO 2 square at skew 1: +1 up to 1,983, then the up ramp from -1.
    e->ProcessEvent(44, 1.0f);
    e->ProcessEvent(42, 0.5f);
    EXPECT_EQ(e->m_pLfoTab[1][1983], 1.0f);
    EXPECT_EQ(e->m_pLfoTab[1][1984], -1.0f);
    // The ramp fills the last 64 entries, 1984 to 2047, in steps of 1/32. Its last entry is 63
    // steps above -1, which is 0.96875, so it never quite reaches +1.
    EXPECT_FLOAT_EQ(e->m_pLfoTab[1][2047], -1.0f + 63.0f / 32.0f);
    // Synced rates: 0 is eight dotted bars, 1 a thirty-second triplet (120 bpm).
    e->ProcessEvent(37, 1.0f);
    e->ProcessEvent(34, 0.0f);
    // At 120 bpm a bar of four beats lasts 2 s, eight bars 16 s and eight dotted bars 24 s, hence
    // 1/24 Hz.
    EXPECT_NEAR(e->m_fLfoFreq[0], 1.0 / 24.0, 1e-6);
    e->ProcessEvent(34, 1.0f);
    // A thirty-second lasts 0.5 / 8 = 0.0625 s, its triplet two thirds of that, 1/24 s, hence 24
    // Hz.
    EXPECT_NEAR(e->m_fLfoFreq[0], 24.0, 1e-4);
    // Swing 1.0 delays the third step of four by 24 ticks.
    e->ProcessEvent(258, 0.3f);
    e->ProcessEvent(73, 1.0f);
    EXPECT_EQ(e->m_pArpNoteTab[64 + 24], 0.3f);
    // The step's old place now holds 1.0, the value of a tie, so nothing new starts before the
    // delayed step.
    EXPECT_EQ(e->m_pArpNoteTab[64], 1.0f);
}

TEST(ProcessEvent, MonoOffReleasesOnlyWithoutArp)
{
    auto e = makeEngine();
    e->ProcessEvent(127, 1.0f);
    // The voice is marked active by hand; no note is needed to see whether leaving mono mode
    // releases it.
    e->m_voices[3].m_bActive = 1;
    e->ProcessEvent(127, 0.0f);
    EXPECT_EQ(e->m_voices[3].m_bReleased, 1u);
    // The flag set by the first half is cleared, or the second half could not tell whether the
    // voice was released again.
    e->m_voices[3].m_bReleased = 0;
    e->ProcessEvent(115, 1.0f);
    e->ProcessEvent(127, 1.0f);
    e->ProcessEvent(127, 0.0f);
    EXPECT_EQ(e->m_voices[3].m_bReleased, 0u);
}

TEST(ProcessEvent, IgnoredIndicesChangeNothing)
{
    auto a = makeEngine();
    auto b = makeEngine();
    // Sent to a only, with b as the control. The matrix blocks start 32 apart but have 24 slots,
    // so 152 to 159 and the like are gaps, tested at both ends. 345 and 347 are the neighbours of
    // the pitch wheel at 346, and 400 and -1 lie outside every range.
    for (int i : {27, 39, 40, 41, 48, 49, 50, 105, 110, 112, 122, 123, 124, 152, 159, 184, 191,
                  216, 223, 248, 255, 322, 323, 328, 329, 345, 347, 400, -1})
        a->ProcessEvent(i, 0.77f);
    // Every field the dispatch writes holds what it held.
    for (const Row& r : dispatchRows())
        EXPECT_EQ(r.field(*a), r.field(*b)) << "field of parameter " << r.index;
}

// A plug-in that records what the engine asks of it.
struct RecordingPlugin : SarnPluginLink {
    // Not owned, and it must be set before the first call, since every parameter access goes
    // through it.
    SarnEngine* engine = nullptr;
    int program = 0;
    std::vector<int> sent;
    // -1 means the engine never reported this slot.
    int slots[6] = {-1, -1, -1, -1, -1, -1};
    void setParameter(int index, float v) override
    {
        sent.push_back(index);
        // The record is written before ProcessEvent runs, so the bank and the engine's fields
        // agree once the call returns. Indices beyond the patch still reach the engine but are not
        // stored.
        if (index < kNumPatchParams)
            engine->GetSoundBank()[program].param[index] = v;
        engine->ProcessEvent(index, v);
    }
    float getParameter(int index) override { return engine->GetSoundBank()[program].param[index]; }
    int32_t getProgram() override { return program; }
    bool isOwnHost() override { return true; }
    void setEffectSlot(int k, int x) override { slots[k] = x; }
    void AddNote(int, int, int, int) override {}
};

TEST(Programs, PresetSelectedSendsEveryValueInOrder)
{
    auto e = makeEngine();
    RecordingPlugin plugin;
    plugin.engine = e.get();
    // Must match the program selected below, because setParameter writes into this record and not
    // into one the engine names.
    plugin.program = 200;
    e->m_pPlugin = &plugin;
    preset& rec = e->GetSoundBank()[200];
    rec.param[4] = 1.0f;
    rec.param[323] = 5.0f;
    rec.param[324] = 9.0f; // no unit: the slot keeps its number
    rec.param[325] = -3.0f;
    // Set beforehand so that its clearing by the program change can be seen.
    e->m_bCurveOn[1] = true;
    e->PresetSelected(200);
    // Exactly the indices 0 to 328 are sent, each once and in ascending order; the pitch wheel at
    // 346 is not part of a program.
    ASSERT_EQ(plugin.sent.size(), 329u);
    for (int i = 0; i < 329; ++i)
        EXPECT_EQ(plugin.sent[i], i);
    EXPECT_EQ(e->m_nOsc1Wave, 69);
    EXPECT_FALSE(e->m_bCurveOn[1]);
    EXPECT_EQ(plugin.slots[0], 5);
    // 9 and -3 name no unit, so the engine makes no call for these slots and the -1 stays.
    EXPECT_EQ(plugin.slots[1], -1);
    EXPECT_EQ(plugin.slots[2], -1);
    EXPECT_EQ(plugin.slots[3], 3);
    // The maker's own host doubles the volume scale.
    e->ProcessEvent(74, 0.5f);
    // The same 0.5 gives 1.0 in the table of rows, where no plug-in is attached.
    EXPECT_FLOAT_EQ(e->m_fVolume, 2.0f);
    // Out-of-range programs are ignored.
    plugin.sent.clear();
    // 384 is the first index behind the bank of 3 * 128 records.
    e->PresetSelected(384);
    e->PresetSelected(-1);
    EXPECT_TRUE(plugin.sent.empty());
    // The plug-in was declared after the engine and is destroyed first, so the engine must let go
    // of it before the test ends.
    e->m_pPlugin = nullptr;
}

TEST(Programs, ProcessAllParamsReappliesTheCurrentRecord)
{
    auto e = makeEngine();
    // Setting the number alone applies nothing; the values checked below can only have come from
    // ProcessAllParams.
    e->m_nCurProgram = 7;
    e->GetSoundBank()[7].param[321] = 1.0f;
    e->GetSoundBank()[7].param[0] = 1.0f;
    e->ProcessAllParams();
    EXPECT_EQ(e->m_nPolyphony, 72);
    EXPECT_EQ(e->m_nOsc1Shape, 3);
    // Without a plug-in, selecting a program writes its values into that record itself.
    e->PresetSelected(9);
    EXPECT_EQ(e->m_nCurProgram, 9);
    // The expected value is computed from record 9 itself, with the fraction cut off before 8 is
    // added, so the test holds for whatever patch the sort put there.
    EXPECT_EQ(e->m_nPolyphony, static_cast<int>(64 * e->GetSoundBank()[9].param[321]) + 8);
}

TEST(Reset, ClearsPlayingStateAndAllNotesOffReleases)
{
    auto e = makeEngine();
    e->m_voices[2].m_bActive = 1;
    e->m_nArpHeldVel[60] = 100;
    e->m_bKeyDown = true;
    // With false the voice is only released: it stays active so that its release can still sound.
    // The arpeggiator's held keys are forgotten at once.
    e->AllNotesOff(false);
    EXPECT_EQ(e->m_voices[2].m_bReleased, 1u);
    EXPECT_EQ(e->m_voices[2].m_bActive, 1u);
    EXPECT_EQ(e->m_nArpHeldVel[60], 0);
    EXPECT_FALSE(e->m_bKeyDown);
    // This and the next two fields get values a reset has to change; otherwise the checks below
    // could pass without one.
    e->m_distEq.m_fDistDryNow = 0.3f;
    e->m_iBendTarget = 100;
    e->m_nLastNote = 64;
    e->AllNotesOff(true);
    EXPECT_EQ(e->m_voices[2].m_bActive, 0u);
    // -1 here and -2 for the cutoff lie outside the 0 to 1 of their parameters, so they cannot be
    // mistaken for a value reached while playing.
    EXPECT_EQ(e->m_distEq.m_fDistDryNow, -1.0f);
    EXPECT_EQ(e->m_iBendTarget, 0);
    EXPECT_EQ(e->m_nLastNote, -1);
    EXPECT_TRUE(e->m_bRetrigger);
    EXPECT_EQ(e->m_fCutoffNow, -2.0f);
}

} // namespace
