// The modulation matrix on one voice, the envelopes' rules and oscillator edge cases.
#include "sarn/engine/SarnHarness.h"
#include "sarn/engine/VoiceRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace sarnvoice;
using sarntest::makeEngine;
using sarntest::Player;
using sarntest::set;

// Slot s (0..23): source, bipolar amount, destination, voice group.
void slot(SarnEngine& e, int s, int src, double amount, int dst, int group = 0)
{
    set(e, 128 + s, static_cast<float>(src));
    set(e, 160 + s, static_cast<float>((amount + 1.0) / 2.0));
    set(e, 192 + s, static_cast<float>(dst));
    set(e, 224 + s, static_cast<float>(group));
}

VoiceMod evaluate(SarnEngine& e, VoiceSlot& v, const LfoValues& l = {})
{
    VoiceMod m;
    EvaluateVoiceMatrix(e, v, l, m);
    return m;
}

TEST(ModMatrix, AmountSlotsScaleOtherSlots)
{
    auto e = makeEngine();
    slot(*e, 0, 0, 0.5, 63);   // "---" -> MM Amount 3
    slot(*e, 2, 7, 0.8, 3);    // Const -> Volume
    slot(*e, 1, 13, 0.5, 65);  // LFO 1 -> MM Amount 5, positive amount
    slot(*e, 3, 13, -0.5, 66); // LFO 1 -> MM Amount 6, negative amount
    slot(*e, 4, 7, 0.4, 3);
    slot(*e, 5, 7, 0.4, 3);
    VoiceSlot v;
    LfoValues l;
    l.raw[0] = -0.6f;
    const VoiceMod m = evaluate(*e, v, l);
    EXPECT_NEAR(m.amount[2], 0.8 * 0.5, 1e-6);
    EXPECT_NEAR(m.amount[4], 0.4 * 0.5 * 0.6, 1e-6);   // the magnitude: the sign stays
    EXPECT_NEAR(m.amount[5], 0.4 * -0.5 * -0.6, 1e-6); // the sign passes through
    // Pass 2: the "---" slot does nothing; the volume sum uses the scaled amounts.
    EXPECT_NEAR(m.volume, 0.4 + 0.12 + 0.12, 1e-6);
}

TEST(ModMatrix, FilterTypeAtNoteStartOnly)
{
    const struct {
        double av;
        int type;
    } cases[] = {{0.5, 5}, {0.72, 15}, {0.99, 15}, {0.0, 0}, {-0.5, 0}, {0.04, 0}, {0.08, 1}};
    for (const auto& c : cases) {
        auto e = makeEngine();
        slot(*e, 0, 7, c.av, 13);
        VoiceSlot v;
        v.m_nFilterType = 3;
        evaluate(*e, v);
        EXPECT_EQ(v.m_nFilterType, c.type) << c.av;
        v.m_nAge = 64;
        v.m_nFilterType = 3;
        evaluate(*e, v);
        EXPECT_EQ(v.m_nFilterType, 3);
    }
}

TEST(ModMatrix, MasksKeyTrackAndCurves)
{
    auto e = makeEngine();
    slot(*e, 0, 1, 1.0, 3);        // Velocity -> Volume, all layers
    slot(*e, 1, 7, 0.25, 53, 2);   // Osc 1 KeyTrk, layer 2 only
    slot(*e, 2, 7, 0.75, 53, 2);   // visited first, overridden by slot 1
    slot(*e, 3, 7, -0.5, 95);      // Velocity Curve x = 0.25 (global only)
    VoiceSlot v;
    v.m_nVelocity = 32;
    v.m_nLayer = 0;
    VoiceMod m = evaluate(*e, v);
    EXPECT_EQ(m.keyTrack1, 1024); // layer 1 is not in slot 1's group
    EXPECT_NEAR(m.volume, 2.0 * 0.25 - 1.0, 1e-9);
    e->EvaluateMM();
    ASSERT_TRUE(e->m_bCurveOn[1]);
    v.m_nLayer = 1;
    m = evaluate(*e, v);
    EXPECT_EQ(m.keyTrack1, 256);
    EXPECT_NEAR(m.volume, 2.0 * 0.75 - 1.0, 1e-9); // velocity 32 -> 0.75 through the curve
    // Selecting a program clears the curves.
    e->PresetSelected(0);
    EXPECT_FALSE(e->m_bCurveOn[1]);
}

TEST(ModMatrix, GlobalSlotsSetTheDelayLfo)
{
    auto e = makeEngine();
    set(*e, 43, 0.0f); // LFO 2 Rate 0.1 Hz
    slot(*e, 0, 7, 0.5, 35);  // LFO 2 Rate + 0.5
    slot(*e, 1, 7, 0.5, 46);  // depth v * a^4
    slot(*e, 2, 7, 0.25, 44); // phase at a note-on
    e->m_bNotePlayed = true;
    e->EvaluateMM();
    EXPECT_NEAR(e->m_fLfoFreq[1], e->calcExpScale(0.5f, 0.1f, 100.0f), 1e-3);
    EXPECT_NEAR(e->m_globLfo.depth, 0.0625, 1e-6);
    EXPECT_EQ(e->m_globLfo.phase, 0x40000000u);
    EXPECT_EQ(e->m_globLfo.increment, static_cast<int32_t>(e->m_fVoicePhaseIncPerHz * e->m_fLfoFreq[1]));
    EXPECT_FALSE(e->m_bNotePlayed);
}

// One voice of the Init Patch (with changes) after `frames` frames.
const VoiceSlot& play(SarnEngine& e, int frames, int note = 60)
{
    Player p(e, 64);
    std::vector<float> L, R;
    p.render(frames, L, R, {{0, note, 100}});
    return e.m_voices[0];
}

TEST(Envelopes, AttackFromTheCurrentLevelAndHold)
{
    auto e = makeEngine();
    const float k0 = e->m_pEnvCoefTab[0];
    const VoiceSlot& v = play(*e, 64);
    EXPECT_NEAR(v.m_fAmpEnv, 1.0f - std::pow(k0, 64.0f), 1e-4);
    EXPECT_EQ(v.m_nAmpStage, 0);
    // A stolen voice at 0.5 attacks from there.
    auto s = makeEngine();
    s->m_voices[0].m_fAmpEnv = 0.5f;
    play(*s, 1);
    EXPECT_NEAR(s->m_voices[0].m_fAmpEnv, 1.0f - 0.5f * k0, 1e-5);
    // Sustain 0 and the shortest decay: gone within 1,536 frames unless Amp Hold delays it.
    for (bool hold : {false, true}) {
        auto h = makeEngine();
        set(*h, 20, 0.0f);
        set(*h, 19, 0.0f);
        if (hold)
            slot(*h, 1, 7, 0.5, 31); // 0.05 s = 2,205 frames
        const VoiceSlot& w = play(*h, 1536);
        if (hold)
            EXPECT_GT(w.m_fAmpEnv, 0.85f);
        else
            EXPECT_EQ(w.m_bActive, 0u);
    }
}

TEST(Envelopes, ModEnvelopeRules)
{
    auto e = makeEngine();
    slot(*e, 1, 25, 0.0, 2); // reads Mod Env (Pitch Fine by 0)
    set(*e, 59, 1.0f);       // mod sustain 1.0: the decay ends at once
    set(*e, 60, 1.0f);       // longest mod release: holds
    const VoiceSlot& v = play(*e, 640);
    EXPECT_EQ(v.m_fModEnv, 1.0f);
    EXPECT_EQ(v.m_nModStage, 2);
    e->NoteOff(60, 0, -1);
    Player p(*e, 64);
    std::vector<float> L, R;
    p.render(256, L, R);
    EXPECT_EQ(e->m_voices[0].m_nModStage, 3);
    EXPECT_EQ(e->m_voices[0].m_fModEnv, 1.0f);
}

TEST(Lfos, SampleAndHoldGlideFollowsTheSkew)
{
    for (float skew : {0.0f, 1.0f}) {
        auto e = makeEngine();
        set(*e, 33, 1.0f); // shape 3
        set(*e, 35, skew);
        const VoiceSlot& v = play(*e, 64);
        if (skew == 0.0f)
            EXPECT_NEAR(v.m_fSahSmooth[0], v.m_fSahValue[0], 1e-3 + 1e-3 * std::fabs(v.m_fSahValue[0]));
        else
            EXPECT_LT(std::fabs(v.m_fSahSmooth[0]), 1e-3f);
    }
    // Free slots run their LFO phases while a voice sounds, not while none does.
    auto e = makeEngine();
    const uint32_t before = e->m_voices[5].m_dwLfoPhase[0];
    Player p(*e, 64);
    std::vector<float> L, R;
    p.render(640, L, R);
    EXPECT_EQ(e->m_voices[5].m_dwLfoPhase[0], before);
    p.render(640, L, R, {{0, 60, 100}});
    EXPECT_NE(e->m_voices[5].m_dwLfoPhase[0], before);
}

double rms(const std::vector<float>& x, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / (to - from));
}

TEST(Oscillators, PulseWidthEdgesAreSilent)
{
    for (float pw : {0.0f, 1.0f, 0.5f}) {
        auto e = makeEngine();
        set(*e, 0, 0.34f); // pulse
        set(*e, 16, pw);
        Player p(*e);
        std::vector<float> L, R;
        p.render(2048, L, R, {{0, 60, 100}});
        if (pw == 0.5f)
            EXPECT_GT(rms(L, 1024, 2048), 0.1);
        else
            EXPECT_EQ(rms(L, 0, 2048), 0.0) << pw;
    }
}

TEST(Oscillators, OneShotPlaysOneCyclePerNote)
{
    auto e = makeEngine();
    set(*e, 12, 1.0f);           // oscillator 2 only
    slot(*e, 1, 7, 1.0, 93);     // Osc 2 OneShot
    Player p(*e);
    std::vector<float> L, R;
    p.render(2048, L, R, {{0, 60, 100}}); // one cycle: 169 frames
    EXPECT_GT(rms(L, 0, 160), 0.05);
    EXPECT_LT(rms(L, 400, 2048), 1e-4);
    p.render(1024, L, R, {{0, 60, 0}, {0, 64, 100}});
    EXPECT_GT(rms(L, 0, 120), 0.05);
    EXPECT_LT(rms(L, 500, 1024), 1e-4);
}

} // namespace
