/*
 * Verifies the conversion and filter-design helpers that Module offers to the effects, most of
 * them against closed formulas. A module is given a sampling frequency first, since decay rates
 * and filter coefficients depend on it; the static helpers need no instance. Filter tests take the
 * coefficients a helper returns and either evaluate the transfer function directly, as mag1 does,
 * or run a sine through the difference equation, as peakingLevel does. The last tests cover the
 * resampling of 16-bit excitation data into a fixed-size float buffer.
 */
#include "sarn/engine/Module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

Module moduleAt(float fs)
{
    Module m;
    m.SetSamplingFrequency(fs);
    return m;
}

// Magnitude of a first-order section b0 + b1 z^-1 over 1 + a1 z^-1 at f Hz.
double mag1(double b0, double b1, double a1, double f, double fs)
{
    // z1 is z^-1 on the unit circle at this frequency. a1 enters the denominator with a plus sign,
    // so in the difference equation it is subtracted; a helper returning the opposite sign would
    // fail the checks at 0 Hz and Nyquist.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
    return std::abs((b0 + b1 * z1) / (1.0 + a1 * z1));
}

// Runs a sine through the peaking filter and returns its steady-state peak level.
double peakingLevel(const Module& m, double fc, double gain, double q, double f)
{
    float b0, a1, b2, a2;
    // Four coefficients are enough for this second-order section because the numerator's middle
    // one equals a1. That is why the loop below applies a1 to x1 - y1 in a single term.
    m.calcPeaking(fc, gain, q, &b0, &a1, &b2, &a2);
    const double fs = m.m_dSamplingFrequency;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, peak = 0;
    const int n = static_cast<int>(fs);
    for (int i = 0; i < n; ++i) {
        const double x = std::sin(2.0 * kPi * f * i / fs);
        const double y = b0 * x + a1 * (x1 - y1) + b2 * x2 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        // One second is run and the second half measured, which leaves time to settle and still
        // gives ten cycles at 20 Hz, the lowest frequency tested.
        if (i > n / 2)
            peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

} // namespace

TEST(Module, SamplingFrequencyAndPhaseIncrement)
{
    const Module m = moduleAt(44100.0f);
    EXPECT_EQ(m.m_dSamplingFrequency, 44100.0);
    // A 32-bit phase covers one cycle in 2^32 steps, so 1 Hz at 44100 Hz advances it by about
    // 97391.5 per sample.
    EXPECT_FLOAT_EQ(m.m_fPhaseIncPerHz, 4294967296.0f / 44100.0f);
}

TEST(Module, ConversionTable)
{
    struct Case {
        const char* what;
        float got;
        double want;
    };
    const Module m = moduleAt(48000.0f);
    // The expected values are worked by hand. Halfway on an exponential scale is the geometric
    // mean, sqrt(200 * 5000) = 1000. At 48000 Hz 10 ms are 480 samples, so a linear decay moves 1
    // / 480 per sample, and an exponential one multiplies by the 480th root of its target level.
    const Case cases[] = {
        {"expScale 0", Module::calcExpScale(0.0f, 200.0f, 5000.0f), 200.0},
        {"expScale 1", Module::calcExpScale(1.0f, 200.0f, 5000.0f), 5000.0},
        {"expScale 0.5", Module::calcExpScale(0.5f, 200.0f, 5000.0f), 1000.0},
        {"gain 0.5", Module::calcGain(0.5f, 10.0f), 1.0},
        {"gain 0", Module::calcGain(0.0f, 10.0f), std::pow(10.0, -0.5)},
        {"gain 1", Module::calcGain(1.0f, 10.0f), std::pow(10.0, 0.5)},
        {"gain dB", Module::calcGain(-6.0f), std::pow(10.0, -0.3)},
        {"db2lin", Module::calcDb2Lin(20.0f), 10.0},
        {"pitch -1", Module::calcPitch(-1.0f, 2.0f, 1.0f), 0.25},
        {"pitch 1", Module::calcPitch(1.0f, 2.0f, 1.0f), 2.0},
        {"lin2db 0", Module::calcLin2Db(0.0f, -96.0f), -96.0},
        {"lin2db 1", Module::calcLin2Db(1.0f, -96.0f), 0.0},
        {"lin2db 10", Module::calcLin2Db(10.0f, -96.0f), 20.0},
        {"linDecay 10 ms", m.calcLinDecay(10.0f), 1.0 / 480.0},
        {"dblLinDecay", m.calcDblLinDecay(1.0f, 1.0f, 10.0f), 1.0 / 480.0},
        {"dblLinDecay2", m.calcDblLinDecay2(1.0f, 1.0f, 10.0f, 3.0f), 3.0 / 480.0},
        {"expDecay", m.calcExpDecay(10.0f, 0.1f), std::pow(0.1, 1.0 / 480.0)},
        {"dblExpDecay", m.calcDblExpDecay(0.0f, 10.0f, 100.0f, 0.1f), std::pow(0.1, 1.0 / 480.0)},
        {"dblExpDecay2", m.calcDblExpDecay2(0.0f, 10.0f, 100.0f, 2.0f, 0.1f),
         std::pow(0.1, 2.0 / 480.0)},
    };
    // The tolerance is relative for values above 1 and absolute below: 5000 may be off by 0.05,
    // and 1 / 480 by 0.00001.
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-5 * std::max(1.0, std::fabs(c.want))) << c.what;
    EXPECT_DOUBLE_EQ(Module::calcExpScale(0.5, 200.0, 5000.0), 1000.0);
}

TEST(Module, ExpDecayFallsTwentyDecibelsInItsTime)
{
    const Module m = moduleAt(44100.0f);
    const float k = m.calcExpDecay(50.0f, 0.1f);
    double v = 1.0;
    // 2205 samples are 50 ms at 44100 Hz. The product is kept in double, so the error comes mainly
    // from the rounding of the float factor k.
    for (int i = 0; i < 2205; ++i)
        v *= k;
    EXPECT_NEAR(v, 0.1, 1e-3);
}

TEST(Module, LowPassUsesArcTangentWarping)
{
    const Module m = moduleAt(44100.0f);
    struct Case {
        float fc;
        bool lowerThanTangent;
    };
    for (const Case& c : {Case{10000.0f, true}, Case{100.0f, false}}) {
        float a1, b0;
        m.calcLp1(c.fc, &a1, &b0);
        const double fs = 44100.0, K = 2.0 * fs;
        // The reference is the usual bilinear design with tangent prewarping, which places the
        // cutoff exactly. At 10 kHz its b0 is about 0.463, and the helper must come out lower by
        // more than 0.01. At 100 Hz both warpings are almost linear and have to agree.
        const double wTan = 2.0 * fs * std::tan(kPi * c.fc / fs);
        const double b0Tan = wTan / (wTan + K);
        // A larger b0 means a higher cutoff.
        if (c.lowerThanTangent)
            EXPECT_LT(b0, b0Tan - 0.01) << c.fc;
        else
            EXPECT_NEAR(b0, b0Tan, 1e-5) << c.fc;
        // b0 is passed twice because the low-pass has equal numerator coefficients, which puts its
        // zero at Nyquist.
        EXPECT_NEAR(mag1(b0, b0, a1, 0.0, fs), 1.0, 1e-5) << "DC " << c.fc;
        EXPECT_NEAR(mag1(b0, b0, a1, fs / 2, fs), 0.0, 1e-5) << "Nyquist " << c.fc;
    }
}

TEST(Module, FirstOrderResponsesAtDcAndNyquist)
{
    const double fs = 48000.0;
    const Module m = moduleAt(48000.0f);
    float a1, b0, b1;
    m.calcHp1(1000.0f, &a1, &b0);
    // The high-pass numerator is b0 and -b0, which cancels at 0 Hz.
    EXPECT_NEAR(mag1(b0, -b0, a1, 0.0, fs), 0.0, 1e-6);
    EXPECT_NEAR(mag1(b0, -b0, a1, fs / 2, fs), 1.0, 1e-5);

    struct Case {
        const char* what;
        bool low;
        float gain;
        double dc, nyquist;
    };
    const Case cases[] = {
        {"lo shelf boost", true, 2.0f, 2.0, 1.0},
        {"lo shelf cut", true, 0.5f, 0.5, 1.0},
        {"hi shelf boost", false, 2.0f, 1.0, 2.0},
        {"hi shelf cut", false, 0.5f, 1.0, 0.5},
    };
    for (const Case& c : cases) {
        if (c.low)
            m.calcLoShelf1(500.0f, c.gain, &a1, &b0, &b1);
        else
            m.calcHiShelf1(500.0f, c.gain, &a1, &b0, &b1);
        // A first-order shelf reaches its gain at one end of the spectrum and 1 at the other.
        // Checking both ends for boost and cut shows a swapped numerator or an inverted gain.
        EXPECT_NEAR(mag1(b0, b1, a1, 0.0, fs), c.dc, 1e-4) << c.what;
        EXPECT_NEAR(mag1(b0, b1, a1, fs / 2, fs), c.nyquist, 1e-4) << c.what;
    }
}

TEST(Module, PeakingGainAtCentreAndFarAway)
{
    const Module m = moduleAt(44100.0f);
    struct Case {
        double fc, gain, q, f, level;
    };
    // The gain is linear, so 0.5 is a cut to half. Gain 1 has to leave the tone alone even at a
    // high q, and 20 Hz lies far enough below a 1000 Hz centre to pass at level 1.
    const Case cases[] = {
        {1000.0, 2.0, 1.0, 1000.0, 2.0},   {1000.0, 2.0, 1.0, 20.0, 1.0},
        {1000.0, 0.5, 2.0, 1000.0, 0.5},   {1000.0, 1.0, 5.0, 1000.0, 1.0},
        {100.0, 3.0, 0.5, 100.0, 3.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(peakingLevel(m, c.fc, c.gain, c.q, c.f), c.level, 0.02 * c.level)
            << "fc " << c.fc << " gain " << c.gain << " at " << c.f;
}

TEST(Module, ResampleExcitationCopiesAtUnitStepAndZeroesTheRest)
{
    std::vector<int16_t> src(102);
    for (int i = 0; i < 102; ++i)
        src[i] = static_cast<int16_t>(i * 300 - 15000);
    // Filled with 7 so that an entry the resampler fails to write stands out; the part after the
    // 100 results must be overwritten with zeros.
    std::vector<float> dst(Module::kExcitationSize, 7.0f);
    Module::ResampleExcitation(src.data(), dst.data(), 1.0, 100);
    for (int i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(dst[i], src[i] / 32768.0f) << i;
    for (int i = 100; i < Module::kExcitationSize; ++i)
        ASSERT_EQ(dst[i], 0.0f) << i;
}

TEST(Module, ResampleExcitationInterpolatesALineAndCapsItsLength)
{
    // A straight line is reproduced exactly by the Hermite interpolation.
    std::vector<int16_t> src(20000);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<int16_t>(i);
    std::vector<float> dst(Module::kExcitationSize, 7.0f);
    Module::ResampleExcitation(src.data(), dst.data(), 0.5, 40);
    // Forty source samples at step 0.5 give 80 outputs, output i lying at source position i / 2.
    // The check starts at position 1, as src[0] has no sample before it for the interpolation to
    // use.
    for (int i = 2; i < 80; ++i)
        ASSERT_NEAR(dst[i], 0.5f * i / 32768.0f, 1e-7) << i;
    EXPECT_EQ(dst[80], 0.0f);

    // More outputs than the destination holds: capped at its size, no overrun under ASan.
    Module::ResampleExcitation(src.data(), dst.data(), 1.0, 9000);
    // The last entry must hold the ramp's value, so the cap has to fall at the very end of the
    // buffer and not before it.
    EXPECT_FLOAT_EQ(dst[Module::kExcitationSize - 1], (Module::kExcitationSize - 1) / 32768.0f);
}
