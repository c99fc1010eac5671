#include "sulvex/effect/dsp/TEQFilter.h"

#include "SineMeter.h"
#include "sulvex/DoubleButterworth.h"
#include "sulvex/PlainPeakSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <complex>
#include <vector>

using filtertest::kPi;
using filtertest::measureAmplitude;
using filtertest::toDb;

namespace {

// Analogue cookbook prototypes evaluated at s = j*Omega, where Omega is the prewarped frequency
// tan(pi f / fs) / tan(pi f0 / fs) that the bilinear transform maps onto f.
double cookbookMagnitude(int type, double Q, double gainDb, double f, double f0, double fs)
{
    const double omega = std::tan(kPi * f / fs) / std::tan(kPi * f0 / fs);
    const std::complex<double> s(0.0, omega);
    const double A = std::pow(10.0, gainDb / 40.0);
    const std::complex<double> den = s * s + s / Q + 1.0;
    std::complex<double> h;
    switch (type) {
    case 0: h = 1.0 / den; break;
    case 1: h = s * s / den; break;
    case 2: h = s / den; break;
    case 3: h = (s / Q) / den; break;
    case 4: h = (s * s + 1.0) / den; break;
    case 5: h = (s * s - s / Q + 1.0) / den; break;
    case 6: h = (s * s + s * (A / Q) + 1.0) / (s * s + s / (A * Q) + 1.0); break;
    case 7:
        h = A * (s * s + (std::sqrt(A) / Q) * s + A) / (A * s * s + (std::sqrt(A) / Q) * s + 1.0);
        break;
    case 8:
        h = A * (A * s * s + (std::sqrt(A) / Q) * s + 1.0) / (s * s + (std::sqrt(A) / Q) * s + A);
        break;
    }
    return std::abs(h);
}

double measure(TEQFilter& filter, double f)
{
    filter.reset();
    std::vector<float> right;
    return measureAmplitude(
        [&](float* buffer, int frames) {
            right.assign(buffer, buffer + frames);
            float* in[2] = {buffer, right.data()};
            filter.process(in, in, frames);
        },
        f, filter.sampleRate);
}

struct TypeCase {
    int type;
    float q;
    float gainDb;
};

} // namespace

TEST(TEQFilter, LevelsAtCentreAndOneAndTwoOctavesAwayMatchTheCookbookPrototypes)
{
    const TypeCase cases[] = {
        {0, 0.7071f, 0.f}, {0, 4.f, 0.f},  {1, 0.7071f, 0.f}, {1, 2.f, 0.f},
        {2, 2.f, 0.f},     {3, 1.5f, 0.f}, {4, 0.7f, 0.f},    {5, 0.7f, 0.f},
        {6, 1.f, 12.f},    {6, 3.f, -9.f}, {7, 0.7071f, 9.f}, {7, 1.f, -12.f},
        {8, 0.7071f, 9.f}, {8, 1.f, -12.f},
    };
    const double f0 = 1000.0;
    const double probes[] = {f0 / 4, f0 / 2, f0, f0 * 2, f0 * 4};
    for (const TypeCase& c : cases) {
        TEQFilter filter;
        filter.CalcFilterCoeffs(c.type, static_cast<float>(f0), c.q, c.gainDb, false);
        for (double f : probes) {
            const double expected = cookbookMagnitude(c.type, c.q, c.gainDb, f, f0, 44100.0);
            const double measured = measure(filter, f);
            if (expected < 1e-3) {
                EXPECT_LT(toDb(measured), -50.0) << "type " << c.type << " at " << f << " Hz";
            } else {
                EXPECT_NEAR(toDb(measured), toDb(expected), 0.02)
                    << "type " << c.type << " Q " << c.q << " gain " << c.gainDb << " at " << f
                    << " Hz";
            }
        }
    }
}

TEST(TEQFilter, GainAtTheCentreForEachType)
{
    // Type, width (Q), gain in dB, expected gain at the centre in dB.
    struct Case {
        int type;
        float q;
        float gainDb;
        double centreDb;
    } cases[] = {
        {0, 2.f, 0.f, toDb(2.0)},  {1, 2.f, 0.f, toDb(2.0)}, {2, 3.f, 0.f, toDb(3.0)},
        {3, 3.f, 0.f, 0.0},        {5, 1.f, 0.f, 0.0},       {6, 1.f, 15.f, 15.0},
        {7, 0.7f, 10.f, 5.0},      {8, 0.7f, -10.f, -5.0},
    };
    for (const Case& c : cases) {
        TEQFilter filter;
        filter.CalcFilterCoeffs(c.type, 2000.f, c.q, c.gainDb, false);
        EXPECT_NEAR(toDb(measure(filter, 2000.0)), c.centreDb, 0.02) << "type " << c.type;
    }
    TEQFilter notch;
    notch.CalcFilterCoeffs(4, 2000.f, 1.f, 0.f, false);
    EXPECT_LT(toDb(measure(notch, 2000.0)), -50.0);
}

TEST(TEQFilter, PeakInBandwidthModeReachesItsGainAtTheCentre)
{
    const struct {
        float gainDb;
        float octaves;
        float centre;
        float sampleRate;
    } cases[] = {{24.f, 1.f, 1000.f, 44100.f},
                 {12.f, 0.3f, 5000.f, 48000.f},
                 {-18.f, 2.f, 200.f, 96000.f}};
    for (const auto& c : cases) {
        TEQFilter filter;
        filter.sampleRate = c.sampleRate;
        filter.CalcFilterCoeffs(6, c.centre, c.octaves, c.gainDb, true);
        EXPECT_NEAR(toDb(measure(filter, c.centre)), c.gainDb, 0.05) << c.gainDb << " dB";
        // Two octaves away the peak has mostly gone.
        EXPECT_LT(std::fabs(toDb(measure(filter, c.centre * 4.0))), std::fabs(c.gainDb) * 0.5);
    }
}

TEST(TEQFilter, FlatPeakGivesItsInputWithTheOffsetInEveryForm)
{
    // The resonance peaks as the effect sets them at 0 dB (bandwidth mode, 0.2 octave) at 5 Hz,
    // where the high-pass section parks its peak, and at 1 kHz: the coefficients are flat, and
    // every form (one section, two in series, runs of one to many frames) gives each input
    // sample plus the 1e-23 offset, exactly, and keeps the last inputs and outputs as memory.
    const float frequencies[] = {0.001f, 5.f, 1000.f};
    for (const float hz : frequencies) {
        TEQFilter flat;
        flat.sampleRate = 44100.f;
        flat.CalcFilterCoeffs(TEQFilter::kPeaking, 1000.f, 0.2f, 0.f, true);
        flat.setFreq(hz);
        ASSERT_EQ(flat.b0, 1.f) << hz << " Hz";
        ASSERT_EQ(flat.b1, flat.a1) << hz << " Hz";
        ASSERT_EQ(flat.b2, flat.a2) << hz << " Hz";
        ASSERT_TRUE(flat.isFlat());

        const int n = 3000;
        std::vector<float> in[2] = {std::vector<float>(n), std::vector<float>(n)};
        uint32_t seed = 3;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // A 2 kHz sine at -12 dB, then noise at a level the offset changes, then silence.
            const float noise = static_cast<float>(seed >> 8) / 8388608.f - 1.f;
            in[0][static_cast<size_t>(i)] = i < 2000 ? static_cast<float>(0.25 * std::sin(2.0 * kPi * 2000.0 * i / 44100.0))
                                            : i < 2500 ? 1e-18f * noise : 0.f;
            in[1][static_cast<size_t>(i)] = i < 2000 ? noise : 1e-16f * noise;
        }
        auto offset = [](float x) { return static_cast<float>(static_cast<double>(x) + 1e-23); };

        std::vector<float> single[2] = {in[0], in[1]}, series[2] = {in[0], in[1]};
        TEQFilter a = flat, b = flat, c = flat;
        for (int pos = 0, piece = 1; pos < n; pos += piece, piece = piece * 5 % 101 + 1) {
            const int frames = std::min(piece, n - pos);
            float* s[2] = {single[0].data() + pos, single[1].data() + pos};
            float* t[2] = {series[0].data() + pos, series[1].data() + pos};
            a.process(s, s, frames);
            TEQFilter::processSeries(b, c, t, frames);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i) {
                const float x = in[ch][static_cast<size_t>(i)];
                ASSERT_EQ(single[ch][static_cast<size_t>(i)], offset(x)) << hz << " Hz, channel " << ch << ", frame " << i;
                ASSERT_EQ(series[ch][static_cast<size_t>(i)], offset(offset(x)))
                    << hz << " Hz, two in series, channel " << ch << ", frame " << i;
            }
        // The memory holds the last two inputs and outputs, as the recursion would leave it.
        const float lastL = in[0][n - 1], beforeL = in[0][n - 2], lastR = in[1][n - 1], beforeR = in[1][n - 2];
        EXPECT_EQ(a.lx1, lastL);
        EXPECT_EQ(a.lx2, beforeL);
        EXPECT_EQ(a.ly1, offset(lastL));
        EXPECT_EQ(a.ly2, offset(beforeL));
        EXPECT_EQ(a.rx1, lastR);
        EXPECT_EQ(a.ry2, offset(beforeR));
        EXPECT_EQ(c.lx1, offset(lastL));
        EXPECT_EQ(c.ly1, offset(offset(lastL)));
        EXPECT_EQ(c.rx2, offset(beforeR));
        EXPECT_EQ(c.ry2, offset(offset(beforeR)));
    }
}

// Largest magnitude in dB of x after a double-precision Butterworth high-pass of order
// 2 * sections at hz.
double peakAboveDb(const std::vector<double>& in, double hz, double rate, int sections)
{
    double peak = 0.0;
    for (double v : sulvex_test::doubleButterworth(in, sulvex_test::Pass::High, hz, rate, sections))
        peak = std::max(peak, std::fabs(v));
    return toDb(peak + 1e-300);
}

TEST(TEQFilter, ResonanceReturningToZeroFollowsTheRecursionInDoublePrecision)
{
    // A resonance peak as the effect runs it (bandwidth mode, 1 octave, 2 ms slices): at the
    // high-pass section's default cutoff (parked at 5 Hz, gain 8.4 dB at resonance 1) and at
    // 1 kHz (24 dB). Resonance 1 for 0.3 s, then back towards 0 by 10.5 % a slice until the
    // coefficients are flat. Against the same coefficients run through the recursion in double
    // precision, the output differs above 6 kHz by no more than -100 dBFS: no step where the
    // peak turns flat.
    struct Case {
        float frequency, lowFactor;
    };
    const Case cases[] = {{0.001f, 0.35f}, {1000.f, 1.f}};
    constexpr double kRate = 44100.0;
    constexpr int kSlice = 88;
    const int n = static_cast<int>(1.5 * kRate);
    for (const Case& c : cases) {
        TEQFilter peak;
        peak.CalcFilterCoeffs(TEQFilter::kPeaking, 1000.f, 1.f, 0.f, true);
        peak.setFreq(c.frequency);
        std::vector<float> io[2] = {std::vector<float>(n), std::vector<float>(n)};
        uint32_t seed = 5;
        for (auto& channel : io)
            for (float& v : channel) {
                seed = seed * 1664525u + 1013904223u;
                v = 0.25f * (static_cast<float>(seed >> 8) / 8388608.f - 1.f);
            }
        // The cookbook recursion in double precision, with the 1e-23 offset.
        std::vector<double> reference[2] = {std::vector<double>(io[0].begin(), io[0].end()),
                                            std::vector<double>(io[1].begin(), io[1].end())};
        double memory[2][4] = {};
        float resonance = 1.f;
        int flatFrom = -1;
        for (int pos = 0; pos < n; pos += kSlice) {
            if (pos >= static_cast<int>(0.3 * kRate))
                resonance += (0.f - resonance) * 0.105f;
            peak.gain = c.lowFactor * (24.f * resonance);
            peak.CalcFilterCoeffs();
            if (flatFrom < 0 && peak.isFlat())
                flatFrom = pos;
            const int frames = std::min(kSlice, n - pos);
            for (int ch = 0; ch < 2; ++ch) {
                double& x1 = memory[ch][0], &x2 = memory[ch][1], &y1 = memory[ch][2], &y2 = memory[ch][3];
                for (int i = pos; i < pos + frames; ++i) {
                    double& v = reference[ch][static_cast<size_t>(i)];
                    const double y = peak.b0 * v + peak.b1 * x1 + peak.b2 * x2 - peak.a1 * y1 - peak.a2 * y2 + 1e-23;
                    x2 = x1;
                    x1 = v;
                    y2 = y1;
                    y1 = y;
                    v = y;
                }
            }
            float* p[2] = {io[0].data() + pos, io[1].data() + pos};
            peak.process(p, p, frames);
        }
        ASSERT_GT(flatFrom, 0) << c.frequency << " Hz: the peak never turned flat";
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<double> difference(static_cast<size_t>(n));
            for (size_t i = 0; i < difference.size(); ++i)
                difference[i] = io[ch][i] - reference[ch][i];
            EXPECT_LT(peakAboveDb(difference, 6000.0, kRate, 8), -100.0)
                << c.frequency << " Hz, channel " << ch << ", flat from frame " << flatFrom;
        }
    }
}

TEST(TEQFilter, SetFreqLimitsTheFrequency)
{
    TEQFilter a, b;
    a.CalcFilterCoeffs(6, 100.f, 1.f, 6.f, true);
    b.CalcFilterCoeffs(6, 5.f, 1.f, 6.f, true);
    a.setFreq(0.5f);
    EXPECT_EQ(a.frequency, 1.f);
    EXPECT_EQ(a.b0, b.b0);  // below 5 Hz the design uses 5 Hz
    EXPECT_EQ(a.a1, b.a1);
    a.setFreq(std::nanf(""));
    EXPECT_EQ(a.frequency, 1.f);

    a.setFreq(30000.f);
    EXPECT_EQ(a.frequency, 22050.f);
    b.CalcFilterCoeffs(6, 20000.f, 1.f, 6.f, true);
    EXPECT_EQ(a.b0, b.b0);  // above 20 kHz the design uses 20 kHz
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
}

TEST(TEQFilter, CentreStaysBelowNyquistSoEveryRateGivesFiniteOutput)
{
    const float rates[] = {22050.f, 32000.f, 44100.f, 48000.f, 88200.f, 96000.f};
    for (float fs : rates) {
        for (int type = 0; type <= 8; ++type) {
            TEQFilter filter;
            filter.sampleRate = fs;
            filter.CalcFilterCoeffs(type, 22050.f, 1.5f, 18.f, true);
            ASSERT_TRUE(std::isfinite(filter.b0) && std::isfinite(filter.b1) &&
                        std::isfinite(filter.b2) && std::isfinite(filter.a1) &&
                        std::isfinite(filter.a2))
                << fs << " Hz type " << type;
            std::vector<float> left(4096), right(4096);
            unsigned seed = 1;
            for (size_t i = 0; i < left.size(); ++i) {
                seed = seed * 1103515245u + 12345u;
                left[i] = right[i] = static_cast<float>((seed >> 8) & 0xffff) / 32768.f - 1.f;
            }
            float* io[2] = {left.data(), right.data()};
            for (int block = 0; block < 20; ++block)
                filter.process(io, io, 4096);
            for (float v : left)
                ASSERT_TRUE(std::isfinite(v)) << fs << " Hz type " << type;
        }
    }
    // At 44.1 and 48 kHz the 20 kHz limit is the lower one, as before.
    for (float fs : {44100.f, 48000.f}) {
        TEQFilter high, limit;
        high.sampleRate = limit.sampleRate = fs;
        high.CalcFilterCoeffs(6, 22050.f, 1.f, 12.f, true);
        limit.CalcFilterCoeffs(6, 20000.f, 1.f, 12.f, true);
        EXPECT_EQ(high.b0, limit.b0);
        EXPECT_EQ(high.a1, limit.a1);
    }
    // At 22.05 kHz the centre is held at 0.49 of the rate.
    TEQFilter low, limit;
    low.sampleRate = limit.sampleRate = 22050.f;
    low.CalcFilterCoeffs(6, 22050.f, 1.f, 12.f, true);
    limit.CalcFilterCoeffs(6, 0.49f * 22050.f, 1.f, 12.f, true);
    EXPECT_NEAR(low.a1, limit.a1, 1e-6f);
    EXPECT_NEAR(low.b0, limit.b0, 1e-6f);
}

TEST(TEQFilter, InPlaceEqualsSeparateBuffers)
{
    std::vector<float> l(777), r(777);
    for (size_t i = 0; i < l.size(); ++i) {
        l[i] = std::sin(0.3f * i);
        r[i] = (i % 7 == 0) ? 1.f : -0.25f;
    }
    TEQFilter a, b;
    a.CalcFilterCoeffs(6, 3000.f, 0.7f, 9.f, true);
    b.CalcFilterCoeffs(6, 3000.f, 0.7f, 9.f, true);
    std::vector<float> inL = l, inR = r, outL(l.size()), outR(l.size());
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    a.process(in, out, 777);
    float* io[2] = {l.data(), r.data()};
    b.process(io, io, 777);
    EXPECT_EQ(outL, l);
    EXPECT_EQ(outR, r);
}

TEST(TEQFilter, SilenceAfterResetGivesTheTinyOffset)
{
    TEQFilter filter;
    filter.CalcFilterCoeffs(6, 1000.f, 1.f, 6.f, true);
    std::vector<float> l(64, 0.3f), r(64, -0.3f);
    float* io[2] = {l.data(), r.data()};
    filter.process(io, io, 64);
    filter.reset();
    std::vector<float> sl(4, 0.f), sr(4, 0.f);
    float* silent[2] = {sl.data(), sr.data()};
    filter.process(silent, silent, 4);
    EXPECT_EQ(sl[0], 1e-23f);
    EXPECT_EQ(sr[0], 1e-23f);
}

TEST(TEQFilter, AllPassKeepsTheAmplitudeAtEveryFrequency)
{
    TEQFilter filter;
    filter.CalcFilterCoeffs(5, 100.f, 10.f, 0.f, true);
    for (double f : {50.0, 100.0, 1000.0, 8000.0, 18000.0})
        EXPECT_NEAR(toDb(measure(filter, f)), 0.0, 0.02) << f << " Hz";
}

// Noise at full scale, at a level where the anti-denormal offset counts, and a decay to silence;
// peaks of 0 dB (the effect's default, flat), +24 dB and -12 dB, and a flat one in series with
// one that is not (either way round); peaks turning flat with a deviation in their memory (which
// then decays to nothing, or is still there when the other turns flat too, or when the peak
// stops being flat): the stereo pass and the two sections in series give every sample of the
// one-channel form.
TEST(TEQFilter, StereoPassesGiveTheOneChannelFormsSamples)
{
    // Gains of the first and second section (dB) from frame 0, from n/4 and from 5n/8 (each at
    // the first call from there on).
    struct Case {
        float frequency, width;
        float gains[3][2];
        float scale;
    };
    const Case cases[] = {
        {18000.f, 0.4f, {{0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}}, 1.f},
        {1000.f, 1.f, {{24.f, -24.f}, {24.f, -24.f}, {24.f, -24.f}}, 1.f},
        {250.f, 0.54f, {{-12.f, 12.f}, {-12.f, 12.f}, {-12.f, 12.f}}, 1e-17f},
        {5000.f, 1.5f, {{6.f, -6.f}, {6.f, -6.f}, {6.f, -6.f}}, 0.f},
        {10.f, 0.2f, {{0.f, 18.f}, {0.f, 18.f}, {0.f, 18.f}}, 1.f},
        {3000.f, 0.2f, {{12.f, 0.f}, {12.f, 0.f}, {12.f, 0.f}}, 1.f},
        {40.f, 0.2f, {{0.f, 9.f}, {0.f, 9.f}, {0.f, 9.f}}, 1e-17f},
        // Turning flat one after the other: at 1 kHz the deviation is gone within the run.
        {1000.f, 1.f, {{24.f, -24.f}, {0.f, -24.f}, {0.f, 0.f}}, 1.f},
        {10.f, 0.2f, {{18.f, 12.f}, {0.f, 12.f}, {0.f, 0.f}}, 1.f},
        {40.f, 0.2f, {{0.f, 0.f}, {12.f, 9.f}, {0.f, 0.f}}, 1e-17f},
        {250.f, 0.54f, {{-12.f, 12.f}, {0.f, 0.f}, {6.f, 0.f}}, 1.f},
    };
    for (const Case& c : cases) {
        TEQFilter first, second;
        const auto design = [&](int phase) {
            first.CalcFilterCoeffs(TEQFilter::kPeaking, c.frequency, c.width, c.gains[phase][0], true);
            second.CalcFilterCoeffs(TEQFilter::kPeaking, c.frequency * 0.5f, c.width, c.gains[phase][1], true);
        };
        design(0);
        TEQFilter seriesFirst = first, seriesSecond = second;
        const int n = 4000;
        const int starts[3] = {0, n / 4, 5 * n / 8};
        // The designs in force at each frame, for the one-channel form.
        std::vector<int> phaseAt(n, 0);
        std::vector<float> in[2] = {std::vector<float>(n), std::vector<float>(n)};
        uint32_t seed = 7;
        for (int i = 0; i < n; ++i)
            for (auto& channel : in) {
                seed = seed * 1664525u + 1013904223u;
                const float fade = i < n / 2 ? 1.f : 0.f;  // then the tail decays into the offset
                channel[static_cast<size_t>(i)] = fade * c.scale * (static_cast<float>(seed >> 8) / 8388608.f - 1.f);
            }
        std::vector<float> single[2] = {in[0], in[1]}, series[2] = {in[0], in[1]};
        // In odd pieces, so that the memory carries from call to call.
        for (int pos = 0, piece = 1, phase = 0; pos < n; pos += piece, piece = piece * 3 % 97 + 1) {
            if (phase < 2 && pos >= starts[phase + 1]) {
                ++phase;
                design(phase);
                for (TEQFilter* f : {&seriesFirst, &seriesSecond}) {
                    const TEQFilter& from = f == &seriesFirst ? first : second;
                    f->b0 = from.b0;
                    f->b1 = from.b1;
                    f->b2 = from.b2;
                    f->a1 = from.a1;
                    f->a2 = from.a2;
                }
            }
            const int frames = std::min(piece, n - pos);
            std::fill(phaseAt.begin() + pos, phaseAt.begin() + pos + frames, phase);
            float* s[2] = {single[0].data() + pos, single[1].data() + pos};
            float* b[2] = {series[0].data() + pos, series[1].data() + pos};
            first.process(s, s, frames);
            TEQFilter::processSeries(seriesFirst, seriesSecond, b, frames);
        }
        TEQFilter designs[3][2];
        for (int phase = 0; phase < 3; ++phase) {
            design(phase);
            designs[phase][0] = first;
            designs[phase][1] = second;
        }
        for (int ch = 0; ch < 2; ++ch) {
            sulvex_test::PlainPeakSection one, a, b;
            for (int i = 0; i < n; ++i) {
                const float x = in[ch][static_cast<size_t>(i)];
                const TEQFilter* d = designs[phaseAt[static_cast<size_t>(i)]];
                ASSERT_EQ(single[ch][static_cast<size_t>(i)], one.run(d[0], x))
                    << "one section at " << c.frequency << " Hz, frame " << i << ", channel " << ch;
                ASSERT_EQ(series[ch][static_cast<size_t>(i)], b.run(d[1], a.run(d[0], x)))
                    << "two in series at " << c.frequency << " Hz, frame " << i << ", channel " << ch;
            }
        }
    }
}

namespace {

// One channel of a section in double precision, as a low centre runs with lowCentresInDouble:
// the recursion in double with the design's unrounded quotients, each output rounded to float;
// flat (by the float coefficients), the input plus the deviation taken from the memory, decaying
// through the poles until it and the one before are below 1e-23.
struct DoublePeakSection {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, e1 = 0, e2 = 0;
    bool wasFlat = false;

    float run(const TEQFilter& f, float input) {
        const TEQFilter::Recursion r = f.recursion();
        const double x = input;
        const bool flat = f.isFlat();
        const auto small = [](double a, double b) { return std::fabs(a) < 1e-23f && std::fabs(b) < 1e-23f; };
        if (flat && !wasFlat) {
            e1 = y1 - x1;
            e2 = y2 - x2;
            if (small(e1, e2)) e1 = e2 = 0.0;
        }
        wasFlat = flat;
        double y;
        if (flat) {
            const double e = 0.0 - r.a1 * e1 - r.a2 * e2;
            const bool drop = small(e, e1);
            e2 = drop ? 0.0 : e1;
            e1 = drop ? 0.0 : e;
            y = x + e + 1e-23;
        } else {
            y = r.b0 * x + r.b1 * x1 + r.b2 * x2 - r.a2 * y2 + 1e-23 - r.a1 * y1;
        }
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(y);
    }
};

} // namespace

TEST(TEQFilter, LowCentresRunInDoublePrecisionWhereTheOwnerAsksForIt)
{
    // A peak near 5 Hz (where the effect's high-pass section parks it) at several rates: with
    // lowCentresInDouble its recursion has its poles inside the unit circle and follows the
    // double-precision recursion sample for sample, alone and second in series after a section
    // above the bound; turning flat, its deviation decays in double precision too; moved above
    // the bound, it goes on in single precision from its memory rounded to float.
    struct Case {
        float rate, centre, width, gain;
    };
    const Case cases[] = {{192000.f, 1.f, 1.f, 2.1f}, {96000.f, 5.f, 0.54f, 8.4f}, {44100.f, 5.f, 1.5f, 4.2f},
                          {192000.f, 150.f, 1.f, 24.f}};
    for (const Case& c : cases) {
        TEQFilter peak;
        peak.lowCentresInDouble = true;
        peak.sampleRate = c.rate;
        peak.CalcFilterCoeffs(TEQFilter::kPeaking, 1000.f, c.width, c.gain, true);
        TEQFilter plain = peak;
        plain.lowCentresInDouble = false;
        EXPECT_FALSE(peak.runsInDouble()) << "1 kHz at " << c.rate;
        peak.setFreq(c.centre);
        plain.setFreq(c.centre);
        ASSERT_TRUE(peak.runsInDouble()) << c.centre << " Hz at " << c.rate;
        EXPECT_FALSE(plain.runsInDouble());
        EXPECT_EQ(plain.recursion().a1, plain.a1);
        EXPECT_NE(peak.recursion().a1, static_cast<double>(peak.a1));
        const TEQFilter::Recursion r = peak.recursion();
        EXPECT_LT(r.a2, 1.0);  // complex poles of radius sqrt(a2)
        EXPECT_LT(r.a1 * r.a1, 4.0 * r.a2);

        TEQFilter first, second = peak;
        first.sampleRate = c.rate;
        first.CalcFilterCoeffs(TEQFilter::kPeaking, 2000.f, 1.f, 12.f, true);
        first.lowCentresInDouble = true;  // above the bound: single precision all the same
        ASSERT_FALSE(first.runsInDouble());

        const int n = static_cast<int>(0.6 * c.rate);
        std::vector<float> in[2] = {std::vector<float>(n), std::vector<float>(n)};
        uint32_t seed = 9;
        for (int i = 0; i < n; ++i)
            for (auto& channel : in) {
                seed = seed * 1664525u + 1013904223u;
                channel[static_cast<size_t>(i)] = 0.25f * (static_cast<float>(seed >> 8) / 8388608.f - 1.f);
            }
        // Phase 0: as set; from n/3 the gain 0 (flat); from 2n/3 at 1 kHz with the gain again.
        const int starts[3] = {0, n / 3, 2 * n / 3};
        const auto design = [&](TEQFilter& f, int phase) {
            f.gain = phase == 1 ? 0.f : c.gain;
            f.CalcFilterCoeffs();
            if (phase == 2)
                f.setFreq(1000.f);
        };
        std::vector<int> phaseAt(static_cast<size_t>(n));
        std::vector<float> single[2] = {in[0], in[1]}, series[2] = {in[0], in[1]};
        for (int pos = 0, piece = 1, phase = 0; pos < n; pos += piece, piece = piece * 7 % 389 + 1) {
            if (phase < 2 && pos >= starts[phase + 1]) {
                ++phase;
                design(peak, phase);
                design(second, phase);
            }
            const int frames = std::min(piece, n - pos);
            std::fill(phaseAt.begin() + pos, phaseAt.begin() + pos + frames, phase);
            float* s[2] = {single[0].data() + pos, single[1].data() + pos};
            float* b[2] = {series[0].data() + pos, series[1].data() + pos};
            peak.process(s, s, frames);
            TEQFilter::processSeries(first, second, b, frames);
        }
        EXPECT_FALSE(peak.runsInDouble());

        TEQFilter designs[3];
        for (int phase = 0; phase < 3; ++phase) {
            designs[phase] = peak;
            designs[phase].setFreq(c.centre);
            design(designs[phase], phase);
        }
        for (int ch = 0; ch < 2; ++ch) {
            DoublePeakSection wide, wideSeries;
            sulvex_test::PlainPeakSection leading, narrow, narrowSeries;
            bool handed = false;
            for (int i = 0; i < n; ++i) {
                const int phase = phaseAt[static_cast<size_t>(i)];
                const float x = in[ch][static_cast<size_t>(i)];
                const float lead = leading.run(first, x);
                float expected, expectedSeries;
                if (phase < 2) {
                    expected = wide.run(designs[phase], x);
                    expectedSeries = wideSeries.run(designs[phase], lead);
                } else {
                    if (!handed) {
                        // The memory as it goes back into single precision.
                        for (auto p : {std::make_pair(&wide, &narrow), std::make_pair(&wideSeries, &narrowSeries)}) {
                            p.second->x1 = static_cast<float>(p.first->x1);
                            p.second->x2 = static_cast<float>(p.first->x2);
                            p.second->y1 = static_cast<float>(p.first->y1);
                            p.second->y2 = static_cast<float>(p.first->y2);
                        }
                        handed = true;
                    }
                    expected = narrow.run(designs[2], x);
                    expectedSeries = narrowSeries.run(designs[2], lead);
                }
                ASSERT_EQ(single[ch][static_cast<size_t>(i)], expected)
                    << c.centre << " Hz at " << c.rate << ", phase " << phase << ", frame " << i << ", channel " << ch;
                ASSERT_EQ(series[ch][static_cast<size_t>(i)], expectedSeries)
                    << "in series, " << c.centre << " Hz at " << c.rate << ", phase " << phase << ", frame " << i
                    << ", channel " << ch;
            }
        }
    }
}
