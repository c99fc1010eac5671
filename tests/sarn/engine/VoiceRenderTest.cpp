// The voice renderer through the engine, as the block loop drives it. Oscillator phases are
// random at reset, so sounds are compared by pitch and by steady RMS.
#include "sarn/engine/SarnEngine.h"
#include "sarn/engine/VoiceRender.h"
#include "sarn/engine/SarnHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using sarntest::makeEngine;
using sarntest::Player;
using sarntest::QueuedNote;
using sarntest::set;

// Fundamental from the rising zero crossings of x[from, to) (with hysteresis), in Hz.
double pitchOf(const std::vector<float>& x, int from, int to, double fs)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    const float low = -0.3f * peak;
    bool armed = false;
    double first = -1.0, last = -1.0;
    int count = 0;
    for (int i = from + 1; i < to; ++i) {
        if (x[i] < low)
            armed = true;
        if (armed && x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = (i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++count;
            armed = false;
        }
    }
    return count > 1 ? (count - 1) * fs / (last - first) : 0.0;
}

double rms(const std::vector<float>& x, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / (to - from));
}

// One note held from frame 0 with the Init Patch and the given changes; the left channel.
std::vector<float> hold(int note, int velocity, int frames, const std::vector<std::pair<int, float>>& params = {},
                        float fs = 44100.0f)
{
    auto e = makeEngine(fs);
    for (const auto& p : params)
        set(*e, p.first, p.second);
    Player player(*e);
    std::vector<float> L, R;
    player.render(frames, L, R, {{0, note, velocity}});
    return L;
}

TEST(VoiceRender, InitPatchPitch)
{
    struct Case {
        int note;
        std::vector<std::pair<int, float>> params;
        double hz;
    } cases[] = {
        {60, {}, 261.626},
        {72, {}, 523.251},
        {60, {{1, 0.75f}}, 261.626 * std::pow(2.0, 18.0 / 12.0)}, // Osc 1 Coarse +18 semitones
        {60, {{2, 1.0f}}, 261.626 * std::pow(2.0, 0.5 / 12.0)},   // Osc 1 Fine applies +50 cents
        {60, {{2, 0.0f}}, 261.626 * std::pow(2.0, -0.5 / 12.0)},
    };
    for (const Case& c : cases) {
        const std::vector<float> x = hold(c.note, 100, 12000, c.params);
        EXPECT_NEAR(pitchOf(x, 1000, 12000, 44100.0), c.hz, 0.3) << "note " << c.note;
    }
    // The same at 96 kHz.
    const std::vector<float> x = hold(60, 100, 24000, {}, 96000.0f);
    EXPECT_NEAR(pitchOf(x, 2000, 24000, 96000.0), 261.626, 0.3);
}

TEST(VoiceRender, VelocityAndVolumeScaleTheLevel)
{
    // Init Patch slot 1 routes Velocity to Volume at full amount: level (2 * velocity / 128)^2.
    const double loud = rms(hold(60, 127, 4096), 2048, 4096);
    const double soft = rms(hold(60, 64, 4096), 2048, 4096);
    EXPECT_NEAR(loud / soft, std::pow(0.9922 / 0.5, 2.0), 0.01 * std::pow(0.9922 / 0.5, 2.0));
    const double half = rms(hold(60, 100, 4096, {{74, 0.5f}}), 2048, 4096);
    const double quarter = rms(hold(60, 100, 4096, {{74, 0.25f}}), 2048, 4096);
    EXPECT_NEAR(half / quarter, 4.0, 0.04);
    EXPECT_GT(quarter, 0.01);
}

TEST(VoiceRender, SilenceWithoutNotes)
{
    auto e = makeEngine();
    Player player(*e);
    std::vector<float> L, R;
    player.render(3000, L, R);
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(L[i] == 0.0f && R[i] == 0.0f) << i;
    // A slice with no voice overwrites garbage, returns 0 and moves the frame position.
    std::vector<float> buf(4 * 64, 7.0f);
    float* main[2] = {buf.data(), buf.data() + 64};
    float* aux[2] = {buf.data() + 128, buf.data() + 192};
    e->BeginBlock(100);
    EXPECT_EQ(e->RenderSlice(40, main, aux, 0), 0);
    EXPECT_EQ(e->m_nSlicePos, 40);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(buf[c * 64 + i], 0.0f);
    EXPECT_EQ(buf[40], 7.0f);
}

TEST(VoiceRender, MainStageIsAGainRampOrWithSyncAnEightHertzDcBlocker)
{
    for (bool sync : {false, true}) {
        auto e = makeEngine();
        set(*e, 74, 0.5f); // gain 1
        set(*e, 32, sync ? 1.0f : 0.0f);
        std::vector<float> l(2000, 1.0f), r(2000, 1.0f);
        float* out[2] = {l.data(), r.data()};
        e->ApplyMainVOlume(2000, out);
        if (!sync) {
            EXPECT_EQ(l[0], 1.0f);
            EXPECT_EQ(l[1999], 1.0f);
            continue;
        }
        // A constant decays as exp(-2 pi 8 t): to 1/e after 1 / (16 pi) s.
        const int tau = static_cast<int>(44100.0 / (16.0 * 3.14159265358979));
        EXPECT_NEAR(l[0], 1.0f, 1e-3);
        EXPECT_NEAR(l[tau], std::exp(-1.0), 0.02);
        EXPECT_NEAR(r[2 * tau], std::exp(-2.0), 0.02);
    }
}

TEST(VoiceRender, HeldVoiceKeepsItsSlotAndReleasedVoiceDies)
{
    auto e = makeEngine();
    Player player(*e);
    std::vector<float> L, R;
    player.render(44100, L, R, {{0, 60, 100}});
    EXPECT_EQ(e->m_voices[0].m_bActive, 1u);
    EXPECT_EQ(e->m_voices[0].m_nAge, 44100u);
    player.render(4096, L, R, {{0, 60, 0}});
    EXPECT_EQ(e->m_voices[0].m_bActive, 0u);
    EXPECT_EQ(e->m_voices[0].m_fAmpEnv, 0.0f);
    EXPECT_EQ(L[4095], 0.0f);
    // With sustain 0 the voice dies by its decay alone.
    set(*e, 20, 0.0f);
    set(*e, 19, 0.0f);
    player.render(4096, L, R, {{0, 64, 100}});
    EXPECT_EQ(e->m_voices[0].m_bActive, 0u);
}

TEST(VoiceRender, UnisonLayersAndTheirSwitches)
{
    // Four layers, 16 voices of polyphony: four notes take all 16 slots.
    auto e = makeEngine();
    set(*e, 77, 3.0f * 18.0f / 128.0f + 0.001f);
    set(*e, 321, 8.0f / 64.0f + 0.001f);
    ASSERT_EQ(e->m_nVoices, 4);
    ASSERT_EQ(e->m_nPolyphony, 16);
    Player player(*e);
    std::vector<float> L, R;
    player.render(2048, L, R, {{0, 48, 100}, {0, 55, 100}, {0, 60, 100}, {0, 64, 100}});
    int active = 0;
    for (const VoiceSlot& v : e->m_voices)
        active += v.m_bActive != 0;
    EXPECT_EQ(active, 16);
    const double all = rms(L, 1024, 2048);
    EXPECT_GT(all, 0.01);
    // Only layer 3's switch on: the other layers still run, silently.
    set(*e, 64, 1.0f);
    player.render(2048, L, R);
    const double one = rms(L, 1024, 2048);
    EXPECT_LT(one, 0.7 * all);
    EXPECT_GT(one, 0.05 * all);
    active = 0;
    for (const VoiceSlot& v : e->m_voices)
        active += v.m_bActive != 0;
    EXPECT_EQ(active, 16);
}

TEST(VoiceRender, LoweringPolyFreezesHigherSlots)
{
    auto e = makeEngine();
    Player player(*e);
    std::vector<float> L, R;
    std::vector<QueuedNote> notes;
    for (int k = 0; k < 10; ++k)
        notes.push_back({0, 50 + k, 100});
    player.render(512, L, R, notes);
    ASSERT_EQ(e->m_voices[9].m_bActive, 1u);
    set(*e, 321, 0.0f); // 8 voices
    const uint32_t age = e->m_voices[9].m_nAge;
    player.render(512, L, R, {{0, 59, 0}});
    EXPECT_EQ(e->m_voices[9].m_bActive, 1u);
    EXPECT_EQ(e->m_voices[9].m_bReleased, 1u);
    EXPECT_EQ(e->m_voices[9].m_nAge, age); // neither rendered nor freed
    set(*e, 321, 4.0f / 64.0f + 0.001f);
    player.render(4096, L, R);
    EXPECT_EQ(e->m_voices[9].m_bActive, 0u);
}

TEST(VoiceRender, MonoGlideMovesThePitchOverTheGlideTime)
{
    auto e = makeEngine();
    set(*e, 127, 1.0f);  // mono
    set(*e, 78, 0.5f);   // glide about 31.6 ms to a tenth
    Player player(*e);
    std::vector<float> L, R;
    player.render(8192, L, R, {{0, 60, 100}, {4096, 72, 100}});
    EXPECT_NEAR(pitchOf(L, 1000, 4096, 44100.0), 261.626, 0.3);
    const double early = pitchOf(L, 4096, 4096 + 600, 44100.0);
    EXPECT_GT(early, 270.0);
    EXPECT_LT(early, 500.0);
    player.render(8192, L, R);
    EXPECT_NEAR(pitchOf(L, 0, 8192, 44100.0), 523.251, 0.3);
    int active = 0;
    for (const VoiceSlot& v : e->m_voices)
        active += v.m_bActive != 0;
    EXPECT_EQ(active, 1);
}

// The simplified sample loop against the general one: a wave-modulation slot of amount 0 selects
// the general loop without changing the sound.
TEST(VoiceRender, SimplifiedLoopEqualsGeneralLoop)
{
    for (float mix : {0.0f, 0.5f}) {
        std::vector<float> out[2];
        for (int general = 0; general < 2; ++general) {
            auto e = makeEngine();
            set(*e, 12, mix);
            set(*e, 5, 1.0f); // osc 2 a wave
            set(*e, 9, 0.3f);
            set(*e, 3, 0.05f);
            if (general) {
                set(*e, 129, 7.0f);   // Const
                set(*e, 161, 0.5f);   // amount 0
                set(*e, 193, 15.0f);  // Osc 1 Wave
            }
            Player player(*e);
            std::vector<float> R;
            player.render(3000, out[general], R, {{0, 60, 100}, {0, 67, 90}});
        }
        for (int i = 0; i < 3000; ++i) {
            if (mix == 0.0f)
                ASSERT_EQ(out[0][i], out[1][i]) << i;
            else
                ASSERT_NEAR(out[0][i], out[1][i], 2e-3) << i;
        }
    }
}

// Every oscillator path and filter type with hostile settings gives finite, bounded output at
// low and high rates and in one-frame blocks.
TEST(VoiceRender, ExtremeSettingsStayBounded)
{
    struct Setting {
        int index;
        float v;
    };
    const std::vector<std::vector<Setting>> patches = {
        {{32, 1.0f}, {0, 1.0f}, {5, 0.0f}, {6, 1.0f}, {17, 1.0f}, {61, 1.0f}},   // sync, FM mode 0
        {{32, 1.0f}, {5, 0.4f}, {16, 0.3f}, {111, 1.0f}, {17, 1.0f}},            // sync pulse, FM mode 1
        {{5, 1.0f}, {111, 2.0f}, {17, 1.0f}, {61, 1.0f}, {126, 7.0f}, {29, 1.0f}}, // FM mode 2, ladder
        {{0, 0.4f}, {16, 0.0f}, {14, 1.0f}, {11, 1.0f}, {10, 0.6f}, {15, 1.0f}},  // pulse, noise, osc 3, ring
        {{3, 1.0f}, {8, 1.0f}, {0, 1.0f}, {5, 0.4f}, {126, 12.0f}, {28, 0.0f}},   // fat, split
    };
    for (float fs : {8000.0f, 44100.0f, 192000.0f}) {
        for (size_t p = 0; p < patches.size(); ++p) {
            auto e = makeEngine(fs);
            for (const Setting& s : patches[p])
                set(*e, s.index, s.v);
            for (int type = 0; type < 18; ++type) {
                if (p != 2 && type % 3 != static_cast<int>(p % 3))
                    continue; // every type at least once per rate, without rendering all pairs
                e->Reset();
                set(*e, 126, static_cast<float>(type));
                set(*e, 29, 1.0f);
                set(*e, 28, 1.0f);
                set(*e, 26, 1.0f);  // key tracking drives the cutoff index far up
                set(*e, 30, 1.0f);
                set(*e, 31, type % 2 ? 1.0f : 0.0f);
                Player player(*e, type % 5 == 0 ? 1 : 333);
                std::vector<float> L, R;
                player.render(1500, L, R, {{0, 127, 127}, {0, 0, 127}, {700, 127, 0}});
                for (int i = 0; i < 1500; ++i)
                    ASSERT_TRUE(std::isfinite(L[i]) && std::fabs(L[i]) < 100.0f && std::isfinite(R[i]))
                        << "rate " << fs << " patch " << p << " type " << type << " frame " << i << " " << L[i];
            }
        }
    }
}

} // namespace

namespace {

// The noise generator runs only for voices that use noise or oscillator 3; sync alone leaves it.
TEST(VoiceRender, NoiseSeedAdvancesOnlyWhenNoiseOrOscillator3Sound)
{
    struct Case {
        float sync, noise;
        bool advances;
    };
    for (const Case& c : {Case{0.0f, 0.0f, false}, Case{1.0f, 0.0f, false}, Case{1.0f, 0.5f, true}}) {
        auto e = makeEngine();
        set(*e, 11, 0.0f);
        set(*e, 14, c.noise);
        set(*e, 32, c.sync);
        const uint32_t seed = e->m_nNoiseSeed;
        Player player(*e);
        std::vector<float> L, R;
        player.render(1024, L, R, {{0, 60, 100}});
        EXPECT_EQ(e->m_nNoiseSeed != seed, c.advances) << "sync " << c.sync << ", noise " << c.noise;
    }
}

} // namespace
