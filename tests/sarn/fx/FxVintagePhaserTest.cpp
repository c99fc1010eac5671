/*
 * Measures the phaser from its output: sines find the notches, noise checks stability, and a
 * square wave fills the state before Reset. configure writes the slots, process runs a Stereo
 * buffer through in place, and sineLevel reports the level that remains of one frequency.
 * modelNotch computes independently where a chain of all-passes cancels its input, so the expected
 * frequencies do not come from the effect itself. An instance keeps its state between calls, so
 * tests that measure two frequencies use two instances.
 */
#include "sarn/fx/FxVintagePhaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Both channels start silent. The effect writes its result over them, so a test that needs the
// input afterwards has to copy the object first.
struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n) : l(n, 0.0f), r(n, 0.0f) {}
    float* ptrs[2] = {};
    float** buf()
    {
        ptrs[0] = l.data();
        ptrs[1] = r.data();
        return ptrs;
    }
};

void process(FxVintagePhaser& fx, Stereo& s)
{
    const size_t block = 256;
    float* p[2];
    for (size_t i = 0; i < s.l.size(); i += block) {
        p[0] = s.l.data() + i;
        p[1] = s.r.data() + i;
        fx.ProcessInsert(static_cast<unsigned>(std::min(block, s.l.size() - i)), p);
    }
}

// Steady-state peak of a sine of f Hz through the effect (both channels fed).
double sineLevel(FxVintagePhaser& fx, double f, double fs)
{
    // Half a second of tone, of which only the second half is measured, after the filters have
    // settled. Earlier state in fx would be part of the result, so pass a freshly configured
    // instance.
    const size_t n = static_cast<size_t>(fs / 2);
    Stereo s(n);
    for (size_t i = 0; i < n; ++i)
        s.l[i] = s.r[i] = static_cast<float>(std::sin(2 * kPi * f * i / fs));
    process(fx, s);
    double peak = 0;
    for (size_t i = n / 2; i < n; ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(s.l[i])));
    return peak;
}

// Lowest notch of x + AP^stages for first-order all-passes (a - z^-1) / (1 - a z^-1) with
// a = exp(-2 pi fc / fs): the naive reference of the phaser at a fixed sweep.
double modelNotch(double fc, double fs, int stages)
{
    const double a = std::exp(-2 * kPi * fc / fs);
    double best = 1e9, bestF = 0;
    // The scan moves in steps of 0.5 Hz, so the result is a grid point near a null and not the
    // exact null. This is one reason why the tests ask for a level below 0.03 and not for zero.
    for (double f = 5; f < fs / 2; f += 0.5) {
        const std::complex<double> z1 = std::polar(1.0, -2 * kPi * f / fs);
        // At 0 Hz a stage equals -1, and an even number of stages multiplies to 1, so the sum with
        // the input starts near 2 and drops as the phase turns.
        const std::complex<double> h = std::pow((a - z1) / (1.0 - a * z1), stages);
        const double m = std::abs(1.0 + h);
        if (m < best) {
            best = m;
            bestF = f;
        }
        if (best < 1e-3 && m > 0.5)
            break; // past the lowest notch
    }
    return bestF;
}

void configure(FxVintagePhaser& fx, double fs, float type, float freq, float depth, float fbk,
               float amt)
{
    // The rate comes first, then the slots: 5 type, 1 frequency, 2 feedback, 3 amount, 4 depth, 0
    // sweep rate. Reset is not called, so the effect starts from its constructed state.
    fx.SetSamplingFrequency(fs);
    fx.ProcessParam(5, type);
    fx.ProcessParam(1, freq);
    fx.ProcessParam(4, depth);
    fx.ProcessParam(2, fbk);
    fx.ProcessParam(3, amt);
    fx.ProcessParam(0, 0.5f);
}

} // namespace

TEST(FxVintagePhaser, TypeParameterSelectsMode)
{
    struct Case {
        float v;
        int mode;
    };
    // 0.66 must select mode 4 although 6 * 0.66 is 3.96, so simply cutting 6 v to an integer would
    // not pass. The top value 1.0 has to stay on the last mode, 6.
    for (const Case& c : {Case{0.0f, 0}, Case{0.2f, 1}, Case{0.34f, 2}, Case{0.5f, 3},
                          Case{0.66f, 4}, Case{0.82f, 5}, Case{1.0f, 6}}) {
        FxVintagePhaser fx;
        fx.ProcessParam(5, c.v);
        EXPECT_EQ(fx.mode(), c.mode) << c.v;
    }
    FxVintagePhaser fx;
    fx.ProcessParam(5, 1.0f);
    fx.ProcessParam(6, 0.0f); // ignored
    EXPECT_EQ(fx.mode(), 6);
}

TEST(FxVintagePhaser, NotchesSitWhereTheAllPassChainCancels)
{
    // Depth 0 fixes the sweep at the centre: 200 Hz, 1000 Hz and 5000 Hz for Freq 0, 0.5, 1.
    // Dry 0, wet 1: the output is input plus chain, with a notch where the chain is 180 degrees
    // out of phase.
    const double fs = 48000.0;
    struct Case {
        float type;
        int stages;
        float freq;
        double centre;
    };
    const Case cases[] = {
        {0.0f, 4, 0.0f, 200.0},  {0.0f, 4, 0.5f, 1000.0}, {0.0f, 4, 1.0f, 5000.0},
        {0.2f, 6, 0.5f, 1000.0}, {0.34f, 8, 0.5f, 1000.0},
    };
    for (const Case& c : cases) {
        const double notch = modelNotch(c.centre, fs, c.stages);
        FxVintagePhaser fx;
        configure(fx, fs, c.type, c.freq, 0.0f, 0.0f, 1.0f);
        EXPECT_LT(sineLevel(fx, notch, fs), 0.03) << c.stages << " stages at " << notch;
        // A second instance, because the first still carries the state left by the notch tone.
        FxVintagePhaser off;
        configure(off, fs, c.type, c.freq, 0.0f, 0.0f, 1.0f);
        EXPECT_GT(sineLevel(off, notch * 3.0, fs), 0.3) << "away from the notch " << notch;
    }
}

TEST(FxVintagePhaser, ModesZeroAndOneDifferOnlyInTheTappedStage)
{
    const double fs = 44100.0;
    const double notch4 = modelNotch(1000.0, fs, 4);
    FxVintagePhaser m0;
        configure(m0, fs, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f);
    FxVintagePhaser m1;
        configure(m1, fs, 0.2f, 0.5f, 0.0f, 0.0f, 1.0f);
    // Four equal stages cancel the input when, for example, each has turned 45 degrees from its
    // value at 0 Hz, 180 in total. Six such stages stand at 270 degrees, where the sum has a
    // magnitude of about 1.41, so the same tone passes clearly in mode 1.
    EXPECT_LT(sineLevel(m0, notch4, fs), 0.03);
    EXPECT_GT(sineLevel(m1, notch4, fs), 0.3);
}

TEST(FxVintagePhaser, AmountZeroIsTransparent)
{
    for (float type : {0.0f, 0.2f, 0.34f, 0.5f, 0.66f, 0.82f, 1.0f}) {
        FxVintagePhaser fx;
        configure(fx, 44100.0, type, 0.3f, 1.0f, 0.9f, 0.0f);
        Stereo s(2048);
        for (size_t i = 0; i < 2048; ++i) {
            s.l[i] = std::sin(0.05f * i);
            s.r[i] = std::cos(0.031f * i);
        }
        const Stereo in = s;
        process(fx, s);
        // Compares bits, not values within a tolerance: with amount 0 the input must come out
        // untouched in all seven modes, even with full depth and high feedback. Mixing in a wet
        // signal scaled to almost nothing would fail.
        EXPECT_EQ(0, std::memcmp(in.l.data(), s.l.data(), 2048 * sizeof(float))) << type;
        EXPECT_EQ(0, std::memcmp(in.r.data(), s.r.data(), 2048 * sizeof(float))) << type;
    }
}

TEST(FxVintagePhaser, OutputStaysFiniteAtEveryRateAndMode)
{
    for (double fs : {44100.0, 96000.0, 192000.0}) {
        for (float type : {0.0f, 0.34f, 0.5f, 1.0f}) {
            FxVintagePhaser fx;
        configure(fx, fs, type, 1.0f, 1.0f, 1.0f, 1.0f);
            fx.ProcessParam(0, 1.0f); // 20 Hz sweep
            // A quarter of a second holds five full sweeps at 20 Hz, so the filters pass through
            // their whole range several times.
            Stereo s(static_cast<size_t>(fs / 4));
            uint32_t seed = 1;
            for (size_t i = 0; i < s.l.size(); ++i) {
                seed = seed * 1103515245u + 12345u;
                s.l[i] = s.r[i] = static_cast<float>((seed >> 9) & 0xFFFF) / 32768.0f - 1.0f;
            }
            process(fx, s);
            float peak = 0;
            for (size_t i = 0; i < s.l.size(); ++i) {
                ASSERT_TRUE(std::isfinite(s.l[i]) && std::isfinite(s.r[i])) << fs << " " << type;
                peak = std::max(peak, std::fabs(s.l[i]));
            }
            // The input stays within 1, so this wide limit is meant for runaway feedback, not for
            // normal resonance.
            EXPECT_LT(peak, 100.0f) << fs << " " << type;
        }
    }
}

TEST(FxVintagePhaser, ResetSilencesThePhaserButNotARingingChorus)
{
    struct Case {
        float type;
        bool ringsAfterReset;
    };
    for (const Case& c : {Case{0.0f, false}, Case{0.82f, true}}) {
        FxVintagePhaser fx;
        configure(fx, 44100.0, c.type, 0.5f, 0.5f, 0.9f, 1.0f);
        Stereo s(4096);
        for (size_t i = 0; i < 4096; ++i)
            s.l[i] = s.r[i] = (i % 64) < 32 ? 0.5f : -0.5f;
        process(fx, s);
        fx.Reset();
        Stereo quiet(512);
        process(fx, quiet);
        double energy = 0;
        for (float v : quiet.l)
            energy += v * v;
        // Type 0.82 is mode 5, where the sound must carry on through Reset; clearing that state in
        // Reset would break this case. Mode 0 must give exactly zero, not merely a low level.
        if (c.ringsAfterReset)
            EXPECT_GT(energy, 1e-3) << c.type;
        else
            EXPECT_EQ(energy, 0.0) << c.type;
    }
}
