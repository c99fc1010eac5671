#include "pravex/fx/dsp/CPhaserCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kRate = 48000.f;

// Pole coefficient of a one-pole at the voltage's frequency (13.75 * 2^(10 v) Hz) and rate.
double PoleFor(double volts, double rate) { return std::exp(-2.0 * kPi * 13.75 * std::pow(2.0, 10.0 * volts) / rate); }

TEST(CPhaserCore, StageVoltagesSpreadAroundTheCentre)
{
    const struct {
        float center, offset, spread;
        double left[3], right[3];
    } cases[] = {
        {1.5f, 0.f, 0.f, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},         // 440 Hz
        {1.5f, 0.f, 0.1f, {0.4, 0.5, 0.6}, {0.4, 0.5, 0.6}},        // an octave apart
        {1.5f, 0.1f, 0.05f, {0.45, 0.5, 0.55}, {0.55, 0.6, 0.65}},  // right an octave up
        {0.7f, 0.f, 0.f, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},         // clamped at 0 V, 13.75 Hz
        {1.1f, -0.3f, 0.2f, {0.0, 0.1, 0.3}, {0.0, 0.0, 0.0}},
        {NAN, 0.f, 0.f, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        CPhaserCore core;
        core.Setup(kRate);
        ASSERT_EQ(core.GetStageCount(), 3);
        core.SetStageVoltages(c.center, c.offset, c.spread);
        for (int i = 0; i < 3; ++i) {
            const CPhaserStage& s = core.GetStage(i);
            EXPECT_NEAR(s.gL, PoleFor(c.left[i], 2.0 * kRate), 2e-4) << "centre " << c.center << " stage " << i;
            EXPECT_NEAR(s.gR, PoleFor(c.right[i], 2.0 * kRate), 2e-4) << "centre " << c.center << " stage " << i;
            EXPECT_EQ(s.a.c[0], s.gR);
            EXPECT_EQ(s.a.c[1], s.gL);
            EXPECT_EQ(s.b.c[2], s.gR);
            EXPECT_EQ(s.b.c[3], s.gL);
        }
    }
}

TEST(CPhaserCore, SetupPlacesEveryStageAt440Hz)
{
    CPhaserCore core;
    core.Setup(44100.f);
    EXPECT_FLOAT_EQ(core.GetProcessRate(), 88200.f);
    for (int i = 0; i < core.GetStageCount(); ++i)
        EXPECT_NEAR(core.GetStage(i).gL, PoleFor(0.5, 88200.0), 2e-4);
}

TEST(CPhaserCore, MixAndFeedbackGains)
{
    const struct {
        float depth, width, feedback;
        float W, X, G;
    } cases[] = {
        {1.f, 0.f, 0.f, 0.5f, 0.5f, 0.5f},      // width 0: mono wet
        {1.f, 1.f, 0.f, 1.f, 0.f, 0.5f},        // full width: no cross
        {1.f, 1.f, 0.9f, 1.f, 0.f, 0.275f},
        {0.5f, -1.f, 0.f, 0.25f, 0.25f, 0.75f}, // width clamped to 0
        {0.5f, 3.f, 0.4f, 0.5f, 0.f, 0.6f},     // width clamped to 1
        {0.f, 0.5f, 0.f, 0.f, 0.f, 1.f},        // dry only
    };
    for (const auto& c : cases) {
        CPhaserCore core;
        core.Setup(kRate);
        core.SetFeedback(c.feedback);
        core.SetMix(c.depth, c.width);
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_FLOAT_EQ(core.W[lane], c.W) << c.depth << " " << c.width;
            EXPECT_FLOAT_EQ(core.X[lane], c.X) << c.depth << " " << c.width;
            EXPECT_FLOAT_EQ(core.G[lane], c.G) << c.depth << " " << c.width << " " << c.feedback;
        }
    }
}

// Analytic response of the core for the same signal on both channels, no feedback, full depth
// and width: each section is 0.5 * (1 + HP * chain), where the chain of allpasses runs at twice
// the rate on the held input and its second output is taken; the two sections multiply.
double ModelDb(const CPhaserCore& core, double hz)
{
    using C = std::complex<double>;
    const double omega = 2.0 * kPi * hz / kRate;
    auto chain = [&](double theta) {
        C h = 1.0;
        const C z1 = std::polar(1.0, -theta);
        for (int i = 0; i < core.GetStageCount(); ++i) {
            const double c = core.GetStage(i).gL;
            const C a = (z1 - c) / (1.0 - c * z1);
            h *= a * a;
        }
        return h;
    };
    const double theta = 0.5 * omega;
    const C e = std::polar(1.0, theta);
    const C held = chain(theta) * (1.0 + e) * 0.5 + chain(theta + kPi) * (1.0 - e) * 0.5;
    const double b = std::exp(-2.0 * kPi * 40.0 / kRate);
    const C z1 = std::polar(1.0, -omega);
    const C hp = 0.5 * (1.0 + b) * (1.0 - z1) / (1.0 - b * z1);
    const C section = 0.5 * (1.0 + hp * held);
    return 20.0 * std::log10(std::norm(section));
}

double MeasuredDb(float center, float spread, double hz)
{
    CPhaserCore core;
    core.Setup(kRate);
    core.SetStageVoltages(center, 0.f, spread);
    core.SetMix(1.f, 1.f);
    const int settle = 12000, measure = 24000;
    double in2 = 0.0, out2 = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const float x = float(std::sin(2.0 * kPi * hz * n / kRate));
        float l, r;
        core.ProcessFrame(x, x, l, r);
        if (n >= settle) {
            in2 += double(x) * x;
            out2 += double(l) * l;
        }
    }
    return 10.0 * std::log10(out2 / in2);
}

// The notches sit where the model puts them and are deep; between notches the level is the
// model's.
TEST(CPhaserCore, NotchesWhereTheAllpassChainCancelsTheDry)
{
    const struct {
        float center, spread;
    } cases[] = {{1.5f, 0.f}, {1.5f, 0.1f}, {1.2f, 0.15f}};
    for (const auto& c : cases) {
        CPhaserCore core;
        core.Setup(kRate);
        core.SetStageVoltages(c.center, 0.f, c.spread);
        // Scan the model on a fine log grid for its local minima.
        std::vector<double> notches;
        const int points = 4000;
        double prev2 = 0.0, prev1 = 0.0;
        for (int k = 0; k < points; ++k) {
            const double hz = 30.0 * std::pow(18000.0 / 30.0, double(k) / (points - 1));
            const double db = ModelDb(core, hz);
            if (k >= 2 && prev1 < prev2 && prev1 < db && prev1 < -20.0)
                notches.push_back(30.0 * std::pow(18000.0 / 30.0, double(k - 1) / (points - 1)));
            prev2 = prev1;
            prev1 = db;
        }
        ASSERT_GE(notches.size(), 2u) << "centre " << c.center;
        for (size_t i = 0; i < notches.size(); ++i) {
            EXPECT_LT(MeasuredDb(c.center, c.spread, notches[i]), -30.0)
                << "notch at " << notches[i] << " Hz, centre " << c.center;
            if (i + 1 < notches.size()) {
                const double mid = std::sqrt(notches[i] * notches[i + 1]);
                EXPECT_NEAR(MeasuredDb(c.center, c.spread, mid), ModelDb(core, mid), 0.5)
                    << "between notches at " << mid << " Hz, centre " << c.center;
            }
        }
    }
}

// Clearing keeps the coefficients: a cleared core answers an impulse exactly like a fresh one.
TEST(CPhaserCore, ResetClearsMemoriesAndKeepsCoefficients)
{
    CPhaserCore used, fresh;
    for (CPhaserCore* core : {&used, &fresh}) {
        core->Setup(kRate);
        core->SetStageVoltages(1.3f, 0.05f, 0.12f);
        core->SetFeedback(0.7f);
        core->SetMix(0.8f, 0.6f);
    }
    uint32_t seed = 1;
    for (int n = 0; n < 5000; ++n) {
        seed = seed * 1103515245u + 12345u;
        const float x = float(int32_t(seed)) * (1.f / 2147483648.f);
        float l, r;
        used.ProcessFrame(x, -x, l, r);
    }
    used.Reset();
    for (int n = 0; n < 2000; ++n) {
        const float x = n == 0 ? 1.f : 0.f;
        float l1, r1, l2, r2;
        used.ProcessFrame(x, 0.5f * x, l1, r1);
        fresh.ProcessFrame(x, 0.5f * x, l2, r2);
        ASSERT_EQ(l1, l2) << "frame " << n;
        ASSERT_EQ(r1, r2) << "frame " << n;
    }
}

// Loud noise, maximum feedback and a fast sweeping centre at several rates stay finite and
// bounded, and the ring-out decays to silence.
TEST(CPhaserCore, OutputStaysFiniteAndDecays)
{
    for (float rate : {22050.f, 44100.f, 96000.f, 192000.f}) {
        CPhaserCore core;
        core.Setup(rate);
        core.SetFeedback(0.9f);
        core.SetMix(1.f, 0.3f);
        uint32_t seed = 7;
        float peak = 0.f;
        const int frames = int(rate);
        for (int n = 0; n < frames; ++n) {
            if (n % 8 == 0) {
                const float lfo = float(std::sin(2.0 * kPi * 3.0 * n / rate));
                core.SetStageVoltages(1.0f + 0.9f * (lfo + 1.f), 0.2f * lfo, 0.15f);
            }
            seed = seed * 1103515245u + 12345u;
            const float x = float(int32_t(seed)) * (1.f / 2147483648.f);
            float l, r;
            core.ProcessFrame(x, x, l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << rate << " Hz, frame " << n;
            peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
        }
        EXPECT_LT(peak, 8.f) << rate << " Hz";
        float last = 1.f;
        for (int n = 0; n < int(rate); ++n) {
            float l, r;
            core.ProcessFrame(0.f, 0.f, l, r);
            last = std::max(std::fabs(l), std::fabs(r));
        }
        EXPECT_LT(last, 1e-6f) << rate << " Hz";
    }
}

}  // namespace
