// The effect section in the block tail. The voice renderer is not part of these tests: a test
// tone goes straight into the main pair that FinishBlock receives from the slices.
#include "sarn/engine/SarnEngine.h"
#include "sarn/fx/FxDelay.h"
#include "sarn/fx/FxReverb.h"
#include "sarn/fx/FxVintagePhaser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Double precision keeps the phase in tone() and level() accurate over tens of thousands of
// samples; the result is narrowed to float only at the end.
constexpr double kPi = 3.14159265358979323846;
// The engine, the test tones and the level measurement share this one rate. It makes 441 Hz
// exactly 100 samples long, which several windows below rely on.
constexpr float kFs = 44100.0f;

// An engine at 44.1 kHz playing the Init Patch from record 0, every effect off.
std::unique_ptr<SarnEngine> makeEngine()
{
    auto e = std::make_unique<SarnEngine>();
    // The rate comes before the program because a rate change puts the reverb back to Room; in the
    // other order it would undo the record's reverb type.
    e->SetSamplingFrequency(kFs);
    // The record is filled before PresetSelected(0) below, which sends the record's values to the
    // engine. A change made to the record afterwards reaches no engine field by itself.
    e->GetSoundBank()[0] = initpatch;
    for (int k = 0; k < 6; ++k)
        e->GetSoundBank()[0].param[323 + k] = static_cast<float>(k);
    e->PresetSelected(0);
    return e;
}

// Both channels must have the same length: run() and allFinite() take their sample count from l
// alone.
struct Stereo {
    std::vector<float> l, r;
};

// With silentFrom at its default of -1 the tone runs to the end. Otherwise samples from that index
// on are exactly zero, so whatever is heard there comes from an effect's memory.
Stereo tone(double hz, double amp, int n, int silentFrom = -1)
{
    Stereo s{std::vector<float>(n), std::vector<float>(n)};
    for (int i = 0; i < n; ++i) {
        const float v = (silentFrom >= 0 && i >= silentFrom) ? 0.0f : static_cast<float>(amp * std::sin(2.0 * kPi * hz * i / kFs));
        s.l[i] = v;
        s.r[i] = v;
    }
    return s;
}

// Runs the main pair (and an optional aux pair) through FinishBlock in blocks.
Stereo run(SarnEngine& e, const Stereo& in, int block = 512, const Stereo* aux = nullptr)
{
    // FinishBlock works in place, so it gets a copy. The caller's input stays intact and can be
    // run again for a dry and wet comparison.
    Stereo out = in;
    const int n = static_cast<int>(in.l.size());
    std::vector<float> zl(block, 0.0f), zr(block, 0.0f);
    for (int p = 0; p < n; p += block) {
        // The last block is cut to what is left: 3000 samples in blocks of 700 give four full
        // blocks and one of 200.
        const int k = std::min(block, n - p);
        float* o[2] = {out.l.data() + p, out.r.data() + p};
        // The aux pair is made anew for each block, at that block's length. Without an aux input
        // it stays zero, so nothing is added to the main pair.
        std::vector<float> al(zl.begin(), zl.begin() + k), ar(zr.begin(), zr.begin() + k);
        if (aux) {
            std::copy(aux->l.begin() + p, aux->l.begin() + p + k, al.begin());
            std::copy(aux->r.begin() + p, aux->r.begin() + p + k, ar.begin());
        }
        float* a[2] = {al.data(), ar.data()};
        e.FinishBlock(k, o, a);
    }
    return out;
}

// Level of the component at hz over x[from, to) (Goertzel), as an amplitude.
double level(const std::vector<float>& x, double hz, int from, int to)
{
    // The window should span whole periods of hz, or other components leak into the reading. For
    // 441 Hz over 4400 samples, 44 periods, a tone of amplitude 0.5 gives a magnitude of 0.5 *
    // 4400 / 2 = 1100, which the final factor 2 / 4400 turns back into 0.5.
    const double w = 2.0 * kPi * hz / kFs, c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = from; i < to; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    return 2.0 * std::sqrt(re * re + im * im) / (to - from);
}

// Needs to > from, since the sum is divided by the window's length.
double rms(const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / (to - from));
}

void allFinite(const Stereo& s)
{
    for (size_t i = 0; i < s.l.size(); ++i) {
        ASSERT_TRUE(std::isfinite(s.l[i])) << i;
        ASSERT_TRUE(std::isfinite(s.r[i])) << i;
    }
}

TEST(EffectSection, AllUnitsOffIsBitIdenticalToNoChain)
{
    auto e = makeEngine();
    // Settings and a scrambled order do nothing while every switch is off.
    const float order[6] = {5, 3, 1, 0, 2, 4};
    for (int k = 0; k < 6; ++k)
        e->GetSoundBank()[0].param[323 + k] = order[k];
    for (int i : {80, 83, 85, 88, 91, 94, 97, 99, 100, 101, 104, 106, 109})
        e->ProcessEvent(i, 0.8f);
    const Stereo in = tone(440.0, 0.4, 3000);
    const Stereo aux = tone(660.0, 0.2, 3000);
    const Stereo out = run(*e, in, 700, &aux);
    const float g = e->m_fVolume;
    // The comparison is exact, not within a tolerance: with all switches off, the output must be
    // the plain sum of main and aux times the volume, with no filter or ramp touching it.
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(out.l[i], (in.l[i] + aux.l[i]) * g) << i;
        ASSERT_EQ(out.r[i], (in.r[i] + aux.r[i]) * g) << i;
    }
}

TEST(EffectSection, DistortionAloneAddsHarmonics)
{
    auto e = makeEngine();
    const Stereo in = tone(441.0, 0.5, 8820);
    // The dry reference comes from the same engine before any switch is turned on, so both runs
    // share the volume setting.
    const Stereo dry = run(*e, in);
    e->ProcessEvent(97, 0.0f);  // LP+Crunch
    e->ProcessEvent(98, 1.0f);  // tone filter off
    e->ProcessEvent(99, 0.6f);
    e->ProcessEvent(100, 1.0f); // fully wet
    e->ProcessEvent(119, 1.0f);
    const Stereo wet = run(*e, in);
    allFinite(wet);
    // Whole periods of 441 Hz (100 samples) after the tone filter has settled.
    const double f1 = level(dry.l, 441.0, 4400, 8800);
    // 1323 Hz is the third harmonic of 441 Hz. The dry tone must have almost none of it, and the
    // wet level is compared with the wet fundamental, so a mere gain change cannot pass.
    EXPECT_LT(level(dry.l, 1323.0, 4400, 8800), 1e-4 * f1);
    EXPECT_GT(level(wet.l, 1323.0, 4400, 8800), 0.05 * level(wet.l, 441.0, 4400, 8800));
}

TEST(EffectSection, EqAloneChangesTheBandLevel)
{
    auto e = makeEngine();
    const Stereo in = tone(1000.0, 0.25, 8820);
    const Stereo dry = run(*e, in);
    e->ProcessEvent(101, 0.0f);          // peaking
    // The scale 10 * 1000^v Hz gives 10 * 100 = 1000 Hz at two thirds, right on the test tone,
    // where a peaking band shows its full gain.
    e->ProcessEvent(102, 2.0f / 3.0f);   // 1 kHz
    e->ProcessEvent(103, 0.5f);          // Q 1
    e->ProcessEvent(104, 1.0f);          // +10 dB
    e->ProcessEvent(120, 1.0f);
    const Stereo eq1 = run(*e, in);
    // A gain of +10 dB is 10^(10/20) = 3.1623. The window of 4410 samples holds 100 whole periods
    // of 1 kHz and leaves the first 0.1 s for the filter to settle.
    EXPECT_NEAR(level(eq1.l, 1000.0, 4410, 8820) / level(dry.l, 1000.0, 4410, 8820), 3.1623, 0.05);
    // The second band answers to its own switch and fields.
    e->ProcessEvent(120, 0.0f);
    e->ProcessEvent(106, 0.0f);
    e->ProcessEvent(107, 2.0f / 3.0f);
    e->ProcessEvent(108, 0.5f);
    e->ProcessEvent(109, 0.0f); // -10 dB
    e->ProcessEvent(121, 1.0f);
    const Stereo eq2 = run(*e, in);
    EXPECT_NEAR(level(eq2.l, 1000.0, 4410, 8820) / level(dry.l, 1000.0, 4410, 8820), 0.31623, 0.01);
}

TEST(EffectSection, DelayAloneRepeatsAnImpulseAtItsTime)
{
    auto e = makeEngine();
    e->SetTempo(120.0);
    e->ProcessEvent(85, 0.0f);  // Simple
    e->ProcessEvent(86, 0.5f);  // neutral colour
    e->ProcessEvent(87, 0.0f);  // no feedback
    e->ProcessEvent(88, 1.0f);  // wet only
    e->ProcessEvent(89, 0.36f); // 1/4: 22,050 samples at 120 bpm
    e->ProcessEvent(90, 0.36f);
    e->ProcessEvent(117, 1.0f);
    Stereo in{std::vector<float>(23000, 0.0f), std::vector<float>(23000, 0.0f)};
    // The impulse sits at sample 0, so the index of the output's peak is the delay time itself. At
    // 120 bpm a quarter lasts 44100 * 60 / 120 = 22050 samples, and the buffer ends before a
    // second repeat could arrive.
    in.l[0] = in.r[0] = 1.0f;
    const Stereo out = run(*e, in);
    // Peaks are compared by magnitude, so a repeat with inverted sign would be found too.
    const auto peak = std::max_element(out.l.begin(), out.l.end(),
                                       [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    const long at = peak - out.l.begin();
    EXPECT_NEAR(at, 22050, 1);
    EXPECT_NEAR(std::fabs(*peak), e->m_fVolume, 0.05 * e->m_fVolume);
    EXPECT_LT(rms(out.l, 0, 22000), 1e-6);
}

TEST(EffectSection, ReverbAloneLeavesATail)
{
    auto e = makeEngine();
    const int burst = 4410, n = 22050;
    const Stereo in = tone(300.0, 0.5, n, burst);
    const Stereo dry = run(*e, in);
    // The dry signal must be exactly zero after the burst; the tail measured below can then only
    // come from the reverb.
    EXPECT_EQ(rms(dry.l, burst, n), 0.0);
    e->ProcessEvent(91, 0.8f); // Hall
    e->ProcessEvent(93, 0.6f);
    e->ProcessEvent(94, 0.8f);
    e->ProcessEvent(118, 1.0f);
    const Stereo wet = run(*e, in);
    allFinite(wet);
    // Measuring starts 0.1 s after the burst has ended. Only a minimum level is asked for, as the
    // taps differ from one instance to the next.
    EXPECT_GT(rms(wet.l, burst + 4410, n), 1e-3);
    EXPECT_GT(rms(wet.r, burst + 4410, n), 1e-3);
}

TEST(EffectSection, PhaserAloneMovesNotches)
{
    auto e = makeEngine();
    e->ProcessEvent(79, 0.0f); // 4-stage
    e->ProcessEvent(80, 0.5f); // 1 Hz
    e->ProcessEvent(81, 0.5f); // around 1 kHz
    e->ProcessEvent(82, 0.0f);
    e->ProcessEvent(83, 1.0f); // input plus the all-pass chain
    e->ProcessEvent(84, 1.0f);
    e->ProcessEvent(116, 1.0f);
    // One second is one full cycle of the 1 Hz sweep. The loop skips the first 2205 samples and
    // reads 19 windows of 2205, each 50 whole periods of the tone, so the level varies with the
    // notches and not with where a window cuts the wave.
    const int n = 44100;
    const Stereo out = run(*e, tone(1000.0, 0.3, n));
    allFinite(out);
    double lo = 1e9, hi = 0.0;
    for (int w = 2205; w + 2205 <= n; w += 2205) {
        const double r = rms(out.l, w, w + 2205);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GT(hi, 3.0 * lo) << "a fixed tone rises and falls as the notches sweep past";
}

TEST(EffectSection, OrderOfDistortionAndDelayMatters)
{
    // Each order gets a fresh engine, so no delay memory or ramp from one rendering reaches the
    // other.
    auto render = [](bool distortionFirst) {
        auto e = makeEngine();
        e->ProcessEvent(97, 0.25f); // LP+Toxic
        e->ProcessEvent(98, 1.0f);
        e->ProcessEvent(99, 0.8f);
        e->ProcessEvent(100, 1.0f);
        e->ProcessEvent(85, 0.0f);
        e->ProcessEvent(86, 0.5f);
        e->ProcessEvent(87, 0.5f);
        e->ProcessEvent(88, 0.5f);
        e->ProcessEvent(89, 0.9f); // short repeats
        e->ProcessEvent(90, 0.9f);
        e->ProcessEvent(119, 1.0f);
        e->ProcessEvent(117, 1.0f);
        // The order is written straight into the selected record; ProcessEvent does not carry it
        // to the chain. The slots become 0, 4, 2, 3, 1, 5 or 4, 0, 2, 3, 1, 5, so each unit still
        // appears once and only the distortion and delay trade places.
        float* order = &e->GetSoundBank()[0].param[323];
        order[0] = distortionFirst ? 0.0f : 4.0f;
        order[1] = distortionFirst ? 4.0f : 0.0f;
        order[4] = 1.0f; // the delay's own slot now names EQ-1 (off)
        return run(*e, tone(220.0, 0.6, 8000, 2000));
    };
    const Stereo a = render(true), b = render(false);
    allFinite(a);
    allFinite(b);
    double diff = 0.0;
    for (size_t i = 0; i < a.l.size(); ++i)
        diff = std::max(diff, static_cast<double>(std::fabs(a.l[i] - b.l[i])));
    EXPECT_GT(diff, 0.01);
}

TEST(EffectSection, OrderSlotsOutsideTheUnitsOrRepeatedAreSkipped)
{
    auto e = makeEngine();
    e->ProcessEvent(100, 1.0f);
    e->ProcessEvent(99, 1.0f);
    e->ProcessEvent(119, 1.0f);
    float* order = &e->GetSoundBank()[0].param[323];
    // No entry yields 0, the distortion's number: 2.2 counts as 2 and the first four name no unit.
    // Converting NaN or 1e30 to int is undefined in C++, so such values have to be sorted out
    // while still floats.
    const float slots[6] = {-1.0f, 6.0f, std::nanf(""), 1e30f, 2.2f, 1.0f};
    std::copy(slots, slots + 6, order);
    const Stereo in = tone(441.0, 0.5, 2048);
    const Stereo out = run(*e, in);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(out.l[i], in.l[i] * e->m_fVolume) << "no slot names the distortion";
    // The distortion named twice still runs once per block: its ramp reaches the target.
    order[0] = 0.0f;
    // The fraction is dropped, so 0.2 names unit 0 again and the first two slots now both name the
    // distortion.
    order[1] = 0.2f;
    run(*e, in);
    EXPECT_EQ(e->m_distEq.m_fDistWetNow, 1.0f);
}

// Effect units that record the parameter slots the engine sends them.
struct SpyDelay : FxDelay {
    std::vector<std::pair<int, float>> calls;
    void ProcessParam(int index, float v) override
    {
        // The call is recorded and then passed on, so the unit still behaves like the real one.
        calls.push_back({index, v});
        FxDelay::ProcessParam(index, v);
    }
};

struct SpyReverb : FxReverb {
    std::vector<std::pair<int, float>> calls;
    void ProcessParam(int index, float v) override
    {
        calls.push_back({index, v});
        FxReverb::ProcessParam(index, v);
    }
};

TEST(EffectSection, ParameterRouting)
{
    auto e = makeEngine();
    auto delay = std::make_unique<SpyDelay>();
    auto reverb = std::make_unique<SpyReverb>();
    // The raw pointers are taken before the move, since the unique_ptrs are empty afterwards. The
    // engine owns the spies from then on.
    SpyDelay* d = delay.get();
    SpyReverb* r = reverb.get();
    e->m_pDelay = std::move(delay);
    e->m_pReverb = std::move(reverb);
    e->SetSamplingFrequency(kFs);
    // Only the reverb's list is cleared after the rate change. The count of two below therefore
    // also requires that the rate change sent the delay no parameter.
    r->calls.clear();

    e->ProcessEvent(87, 0.3f);
    // One feedback parameter drives both delay lines, slots 1 and 4, in that order.
    ASSERT_EQ(d->calls.size(), 2u);
    EXPECT_EQ(d->calls[0], std::make_pair(1, 0.3f));
    EXPECT_EQ(d->calls[1], std::make_pair(4, 0.3f));
    d->calls.clear();
    // Pairs of engine parameter and first delay slot. Only the first call is compared, because
    // parameter 87 makes two.
    const int delayRows[6][2] = {{85, 0}, {86, 6}, {88, 7}, {89, 2}, {90, 3}, {87, 1}};
    for (const auto& row : delayRows) {
        d->calls.clear();
        e->ProcessEvent(row[0], 0.25f);
        ASSERT_FALSE(d->calls.empty());
        EXPECT_EQ(d->calls[0].first, row[1]) << "parameter " << row[0];
    }
    const int reverbRows[6][2] = {{91, 0}, {92, 2}, {93, 1}, {94, 8}, {95, 4}, {96, 5}};
    for (const auto& row : reverbRows) {
        r->calls.clear();
        e->ProcessEvent(row[0], 0.25f);
        ASSERT_EQ(r->calls.size(), 1u);
        EXPECT_EQ(r->calls[0].first, row[1]) << "parameter " << row[0];
    }
    d->calls.clear();
    r->calls.clear();
    for (int i : {105, 110, 323, 324, 325, 326, 327, 328})
        e->ProcessEvent(i, 3.0f);
    EXPECT_TRUE(d->calls.empty());
    EXPECT_TRUE(r->calls.empty());
    // This destroys the spies, so d and r must not be used from here on.
    e->m_pDelay.reset(new FxDelay);
    e->m_pReverb.reset(new FxReverb);
}

TEST(EffectSection, ReservedAndOrderParametersChangeNoUnitsSound)
{
    // Phaser, distortion, both EQ bands and the delay on; the reverb's taps are drawn at random
    // per instance, so its routing is checked by the spy above.
    auto setup = [] {
        auto e = makeEngine();
        for (int i : {116, 117, 119, 120, 121})
            e->ProcessEvent(i, 1.0f);
        e->ProcessEvent(83, 0.5f);
        e->ProcessEvent(87, 0.4f);
        e->ProcessEvent(89, 0.8f);
        e->ProcessEvent(90, 0.7f);
        e->ProcessEvent(100, 0.5f);
        e->ProcessEvent(104, 0.8f);
        e->ProcessEvent(109, 0.3f);
        return e;
    };
    auto a = setup();
    auto b = setup();
    // Only b gets these events; a is the control. Had ProcessEvent written 0.9 into the order
    // slots, all six would name the same unit and the outputs would part.
    for (int i : {105, 110, 323, 324, 325, 326, 327, 328})
        b->ProcessEvent(i, 0.9f);
    const Stereo in = tone(330.0, 0.5, 6000, 3000);
    const Stereo oa = run(*a, in), ob = run(*b, in);
    for (size_t i = 0; i < oa.l.size(); ++i) {
        ASSERT_EQ(oa.l[i], ob.l[i]) << i;
        ASSERT_EQ(oa.r[i], ob.r[i]) << i;
    }
}

TEST(EffectSection, ReverbIsRoomAfterARateChange)
{
    auto e = makeEngine();
    e->ProcessEvent(91, 1.0f);
    EXPECT_EQ(e->m_pReverb->type(), FxReverb::kCathedral);
    // A rate change discards the chosen type, so parameter 91 must be sent again afterwards to get
    // Cathedral back.
    e->SetSamplingFrequency(48000.0f);
    EXPECT_EQ(e->m_pReverb->type(), FxReverb::kRoom);
}

TEST(EffectSection, EveryUnitOnStaysFiniteAtAnyBlockSize)
{
    auto e = makeEngine();
    for (int i = 116; i <= 121; ++i)
        e->ProcessEvent(i, 1.0f);
    for (int i = 79; i <= 109; ++i)
        e->ProcessEvent(i, 1.0f);
    e->SetTempo(-5.0); // a host without a tempo
    const Stereo in = tone(100.0, 1.0, 9000);
    // One engine runs all three sizes, so tails carry over from pass to pass. Blocks of 63 and
    // 4096 do not divide 9000, which also tests short last blocks of 54 and 808.
    for (int block : {1, 63, 4096}) {
        const Stereo out = run(*e, in, block);
        allFinite(out);
        // The bound catches feedback that grows while its values are still finite.
        EXPECT_LT(*std::max_element(out.l.begin(), out.l.end()), 100.0f);
    }
}

} // namespace

namespace {

TEST(EffectSection, DelaySlotAndTypeNames)
{
    FxDelay delay;
    const char* slots[8] = {"Type", "Feedbk 1", "Steps 1", "Steps 2", "Feedbk 2", "Pan 2", "Color", "Dry/Wet"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(delay.ctlInf()[i].name, slots[i]);
        // Reading the text at byte 40 pins the record's layout: the name must be stored inline at
        // that offset, not behind a pointer.
        EXPECT_STREQ(reinterpret_cast<const char*>(&delay.ctlInf()[i]) + 40, slots[i]);
    }
    // The patch's delay-type texts name the same types.
    for (int t = 0; t < 9; ++t)
        EXPECT_STREQ(g_fxDelayTypeNames[t], fxTypes[t].text);
}

} // namespace
