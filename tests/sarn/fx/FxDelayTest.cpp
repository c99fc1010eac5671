/*
 * Checks the delay effect from outside: parameters go in by slot, audio runs through
 * ProcessInsert, and the tests compare output frames or reported tap lengths with worked numbers.
 * makeDelay builds a configured effect, run feeds it in blocks and hands back the processed
 * channels, and impulse supplies the simplest input. State stays in the effect between runs, so a
 * test can call run twice on one instance to see what the first call left behind. Expected
 * positions follow from tempo and rate: at 120 BPM and 44100 Hz one beat is 22050 samples.
 */
#include "sarn/fx/FxDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Type slot values: int(128 v) / 16 selects the type.
float typeValue(int type)
{
    // The extra 1 keeps the value off the lower edge of its range: type 6 gives 97 / 128, and
    // int(97) / 16 is 6 again.
    return (type * 16 + 1) / 128.0f;
}

std::unique_ptr<FxDelay> makeDelay(double fs, int type, float stepsL, float stepsR, float fbk,
                                   float colour = 0.5f)
{
    // The rate is set and the state reset before the slots are written. The array index is the
    // slot number, so fbk lands in slots 1 and 4 and colour in slot 6; reordering the array would
    // silently change which parameter a test controls.
    auto fx = std::make_unique<FxDelay>();
    fx->SetSamplingFrequency(fs);
    fx->Reset();
    const float values[8] = {typeValue(type), fbk, stepsL, stepsR, fbk, 1.0f, colour, 1.0f};
    for (int i = 0; i < 8; ++i)
        fx->ProcessParam(i, values[i]);
    return fx;
}

struct Out {
    std::vector<float> l, r;
};

Out run(FxDelay& fx, std::vector<float> l, std::vector<float> r, float tempo = 120.0f,
        globLfo* lfo = nullptr)
{
    // The vectors are taken by value and processed in place, so the caller's input survives for
    // comparison. The last block may be short: 1000 samples go out as three blocks of 256 and one
    // of 232. The loop counts on l alone, so r must be at least as long.
    for (size_t i = 0; i < l.size(); i += 256) {
        float* buf[2] = {l.data() + i, r.data() + i};
        fx.ProcessInsert(static_cast<unsigned>(std::min<size_t>(256, l.size() - i)), buf, tempo, lfo);
    }
    return {l, r};
}

std::vector<float> impulse(size_t n, float v = 1.0f)
{
    std::vector<float> x(n, 0.0f);
    // Needs n of at least 1, as the first sample is written without a check.
    x[0] = v;
    return x;
}

} // namespace

TEST(FxDelay, TapLengthsInSamples)
{
    struct Case {
        double fs;
        float tempo, steps;
        int32_t len;
    };
    // Fractions are cut, not rounded: "1/64T" is 1/24 beat, 22050 / 24 = 918.75, and the expected
    // length is 918. At 30 BPM a beat is 88200 samples, so six beats would need 529200, far above
    // the limit of 262142.
    const Case cases[] = {
        {44100, 120, 0.36f, 22050},  // "1/4"
        {44100, 120, 0.0f, 132300},  // "1/1*"
        {44100, 120, 1.0f, 918},     // "1/64T"
        {48000, 90, 0.36f, 32000},
        {44100, 30, 0.0f, 262142},   // held at the line's end
        {192000, 60, 0.05f, 262142},
        {44100, 0, 0.36f, 22050},    // no usable tempo: 120
    };
    for (const Case& c : cases) {
        auto fx = makeDelay(c.fs, 0, c.steps, c.steps, 0.0f);
        std::vector<float> z(16, 0.0f);
        // The tempo arrives with ProcessInsert, so a short silent block has to run before the
        // lengths are read.
        run(*fx, z, z, c.tempo);
        EXPECT_EQ(fx->lengthL(), c.len) << c.fs << " " << c.tempo << " " << c.steps;
        EXPECT_EQ(fx->lengthR(), c.len) << c.fs << " " << c.tempo << " " << c.steps;
    }
}

TEST(FxDelay, DelayedImpulsesPerType)
{
    // Left "1/64T" = 918 samples, right steps 0.9 (6/64 beat) = 2067 samples at 120 BPM.
    struct Case {
        const char* what;
        int type;
        bool leftIn;
        // A frame of -1 means that no echo is expected on that channel, since the loop index never
        // reaches it.
        int frameL;
        float levelL;
        int frameR;
        float levelR;
    };
    const Case cases[] = {
        {"simple left", 0, true, 918, 1.0f, -1, 0.0f},
        {"simple right", 0, false, -1, 0.0f, 2067, 1.0f},
        {"ping-pong", 1, true, -1, 0.0f, 918, 0.5f},
        {"multi-tap", 6, true, 918, 0.475f, 2067, 0.5f},
    };
    for (const Case& c : cases) {
        auto fx = makeDelay(44100, c.type, 1.0f, 0.9f, 0.0f);
        const std::vector<float> x = impulse(4096), z(4096, 0.0f);
        const Out o = run(*fx, c.leftIn ? x : z, c.leftIn ? z : x);
        // Starts at 1, which leaves out frame 0, where the input impulse itself sits. With
        // feedback at 0 there are no repeats to allow for in the remaining frames.
        for (int i = 1; i < 4096; ++i) {
            const float wantL = i == c.frameL ? c.levelL : 0.0f;
            const float wantR = i == c.frameR ? c.levelR : 0.0f;
            // In the multi-tap case the left channel has two echoes, 0.95 * 0.5 = 0.475 at frame
            // 918 and 0.05 * 0.5 = 0.025 at frame 2067. The table has room for one per channel, so
            // the second is handled here.
            if (c.type == 6 && i == c.frameR)
                EXPECT_NEAR(o.l[i], 0.05f * 0.5f, 1e-5) << c.what; // the small second tap
            else
                EXPECT_NEAR(o.l[i], wantL, 1e-5) << c.what << " left frame " << i;
            EXPECT_NEAR(o.r[i], wantR, 1e-5) << c.what << " right frame " << i;
        }
    }
}

TEST(FxDelay, LfoMovesTheReadPosition)
{
    // With the same value in all entries, the offset does not depend on the phase at which the
    // table is read.
    std::vector<float> table(2049, 1.0f); // held at its peak
    globLfo lfo;
    lfo.table = table.data();
    lfo.depth = 0.5f; // 0.5 * 918 * 0.5 = 229.5 samples later
    lfo.increment = 12345;
    auto fx = makeDelay(44100, 0, 1.0f, 1.0f, 0.0f);
    const Out o = run(*fx, impulse(2048), std::vector<float>(2048, 0.0f), 120.0f, &lfo);
    // The tap moves to 918 + 229.5 = 1147.5, halfway between two frames, so interpolation splits
    // the unit impulse into two halves. Frame 918 must then be empty, which shows that the tap
    // moved and was not doubled.
    EXPECT_NEAR(o.l[1147], 0.5f, 1e-4);
    EXPECT_NEAR(o.l[1148], 0.5f, 1e-4);
    EXPECT_NEAR(o.l[918], 0.0f, 1e-6);
    EXPECT_EQ(lfo.phase, 0u); // the caller's phase is not advanced
}

TEST(FxDelay, ColourFiltersTheEchoes)
{
    // Steady sine through a fully wet delay without feedback: the level of the echoes.
    auto level = [](float colour, double f) {
        auto fx = makeDelay(44100, 0, 1.0f, 1.0f, 0.0f, colour);
        std::vector<float> x(8192);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(std::sin(2 * kPi * f * i / 44100.0));
        const Out o = run(*fx, x, x);
        double peak = 0;
        // The echo starts at frame 918, so by frame 4096 the delay line is filled and the filter's
        // onset has died away. Measuring earlier would mix the start-up into the level.
        for (size_t i = 4096; i < 8192; ++i)
            peak = std::max(peak, static_cast<double>(std::fabs(o.l[i])));
        return peak;
    };
    EXPECT_NEAR(level(0.5f, 5000.0), 1.0, 1e-3);   // centre: unfiltered
    EXPECT_GT(level(0.0f, 50.0), 0.9);             // 200 Hz low-pass
    EXPECT_LT(level(0.0f, 5000.0), 0.1);
    EXPECT_LT(level(0.999f, 1000.0), 0.1);         // high-pass near 15 kHz
    EXPECT_GT(level(0.999f, 20000.0), 0.6);
}

TEST(FxDelay, ColourTurnedToItsCentreAfterAFilterPassesTheEchoesAsTheyAre)
{
    // A loud high tone through the low-pass (left) or high-pass (right), then the knob at its
    // centre: once the line has played out, silence stays silence, and a new tone comes back as
    // it went in (one tap, fully wet, no feedback).
    for (float before : {0.0f, 0.999f}) {
        auto fx = makeDelay(44100, 0, 1.0f, 1.0f, 0.0f, before);
        std::vector<float> tone(4096);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<float>(std::sin(2 * kPi * 15000.0 * i / 44100.0));
        run(*fx, tone, tone);
        fx->ProcessParam(6, 0.5f);
        Out o = run(*fx, std::vector<float>(8192, 0.0f), std::vector<float>(8192, 0.0f));
        // The last of the tone leaves the 918-sample line well before frame 2048. From there the
        // comparison with zero is exact, so even a tiny remainder in the filter state would fail.
        for (size_t i = 2048; i < 8192; ++i)
            ASSERT_TRUE(o.l[i] == 0.0f && o.r[i] == 0.0f) << "colour " << before << ", frame " << i << ": "
                                                          << o.l[i] << " " << o.r[i];
        o = run(*fx, tone, tone);
        const size_t tap = static_cast<size_t>(fx->lengthL());
        ASSERT_GT(tap, 0u);
        for (size_t i = tap; i < tone.size(); ++i) {
            // 15000 / 44100 is 50 / 147, so at multiples of 147 samples the sine should be zero
            // but is computed as a tiny rounding remainder. The effect outputs 0 for those, and
            // the exact comparison needs the same here.
            const float in = std::fabs(tone[i - tap]) < 1e-9f ? 0.0f : tone[i - tap]; // tiny states flush
            ASSERT_EQ(o.l[i], in) << "colour " << before << ", frame " << i;
        }
    }
}

TEST(FxDelay, ResetSilencesTailsAndUnusedSlotsChangeNothing)
{
    auto fx = makeDelay(44100, 0, 1.0f, 1.0f, 0.9f);
    // The first echo falls at frame 918 and feedback is 0.9, so the line still holds plenty of
    // signal when Reset is called.
    run(*fx, impulse(1000), impulse(1000));
    fx->Reset();
    const Out o = run(*fx, std::vector<float>(4096, 0.0f), std::vector<float>(4096, 0.0f));
    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE(o.l[i] == 0.0f && o.r[i] == 0.0f) << i;

    // Two equal instances get the same input, and only b receives the extra writes. Slot 4 goes
    // from 0.6 to 0, so if type 7 used it the outputs would differ; the vectors are compared for
    // exact equality.
    auto a = makeDelay(44100, 7, 1.0f, 0.9f, 0.6f);
    auto b = makeDelay(44100, 7, 1.0f, 0.9f, 0.6f);
    b->ProcessParam(4, 0.0f); // "Feedbk 2"
    b->ProcessParam(5, 0.0f); // "Pan 2"
    b->ProcessParam(9, 0.7f); // no such slot
    const Out oa = run(*a, impulse(4096), impulse(4096));
    const Out ob = run(*b, impulse(4096), impulse(4096));
    EXPECT_EQ(oa.l, ob.l);
    EXPECT_EQ(oa.r, ob.r);
}

TEST(FxDelay, FeedbackDecaysAndStaysFiniteAtEveryRate)
{
    std::vector<float> table(2049);
    for (int j = 0; j < 2049; ++j)
        table[j] = static_cast<float>(0.999 * std::sin(2 * kPi * j / 2048));
    for (double fs : {44100.0, 96000.0, 192000.0}) {
        for (int type : {0, 1, 3, 6, 7, 8}) {
            globLfo lfo;
            lfo.table = table.data();
            lfo.depth = 0.1f;
            // A step of 2^32 * 2 / fs takes a 32-bit phase through two cycles per second when
            // added once a sample; at 44100 Hz that is 194783.
            lfo.increment = static_cast<int32_t>(4294967296.0 * 2.0 / fs);
            auto fx = makeDelay(fs, type, 1.0f, 0.95f, 0.7f, 0.3f);
            const size_t n = static_cast<size_t>(fs);
            const Out o = run(*fx, impulse(n), impulse(n), 120.0f, &lfo);
            double early = 0, late = 0;
            for (size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(o.l[i]) && std::isfinite(o.r[i])) << fs << " " << type;
                // Frames after 3n/4 count as late and all others as early, so the peak of the last
                // quarter second is compared with that of the first three quarters.
                double& e = i < n / 4 ? early : (i > 3 * n / 4 ? late : early);
                e = std::max(e, static_cast<double>(std::fabs(o.l[i]) + std::fabs(o.r[i])));
            }
            EXPECT_LT(late, early) << fs << " type " << type;
            EXPECT_LT(early, 4.0) << fs << " type " << type;
        }
    }
}
