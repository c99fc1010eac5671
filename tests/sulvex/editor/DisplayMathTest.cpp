#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sulvex/editor/CFFTRenderer.h"
#include "sulvex/editor/SulvexDisplayMath.h"

using FFTRENDERER::CFFTRenderer;
using Sulvex::FilterCurves;
using Sulvex::MeterChannel;
using Sulvex::PeakEQ;
using Sulvex::VuBar;
using Sulvex::VuSegment;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Bilinear-warped frequency ratio of a digital filter at 44.1 kHz.
double warpedRatio(double f, double fc) { return std::tan(kPi * f / 44100.0) / std::tan(kPi * fc / 44100.0); }

// Level in dB of one Butterworth pass of order n at a (warped) ratio f/fc, low-pass form.
double butterDb(double ratio, int order) { return -10.0 * std::log10(1.0 + std::pow(ratio, 2.0 * order)); }

TEST(DisplayMath, CurveLevelsBySlopeResonanceAndWidth) {
    FilterCurves curves(225);
    std::vector<double> out;
    // The curves sample exactly the plot frequencies; probe at chosen frequencies through a
    // one-point set by choosing the closest plot point and comparing with the model there.
    struct Case {
        bool lowPass;
        double cutoff, resonance, width;
        int slope;
    };
    const Case cases[] = {
        {true, 1000, 0, 1.0, 12},  {true, 1000, 0, 1.0, 24},  {true, 1000, 0, 1.0, 48},
        {true, 1000, 0, 1.0, 96},  {false, 1000, 0, 1.0, 12}, {false, 1000, 0, 1.0, 96},
        {true, 1000, 1, 0.54, 24}, {true, 1000, 1, 1.5, 24},  {true, 2000, 0.5, 1.0, 48},
        {false, 300, 1, 1.0, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lowPass << " " << c.cutoff << " res " << c.resonance << " w "
                                        << c.width << " slope " << c.slope);
        curves.plotFilters(c.lowPass, c.cutoff, c.resonance, c.width, c.slope, out, false);
        ASSERT_EQ(out.size(), 225u);
        // Accumulating adds the same curve to what the array holds.
        std::vector<double> twice = out;
        curves.plotFilters(c.lowPass, c.cutoff, c.resonance, c.width, c.slope, twice, true);
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] > -90.0) {  // the filter's response floor lies at -200 dB
                ASSERT_NEAR(twice[i], 2.0 * out[i], 1e-9 * std::max(1.0, std::fabs(out[i]))) << "point " << i;
            }
        }
        const PeakEQ peak = PeakEQ::calcEQCoeff(c.cutoff, c.width, c.resonance);
        const int order = c.slope / 12;
        for (int i = 0; i < curves.size(); ++i) {
            const double f = curves.frequencies()[i];
            const double ratio = c.lowPass ? warpedRatio(f, c.cutoff) : warpedRatio(c.cutoff, f);
            // Two passes in series, plus the resonance peak.
            const double expected = 2.0 * butterDb(ratio, order) + peak.magnitudeDb(f);
            if (expected < -60.0) continue;
            EXPECT_NEAR(out[i], expected, 0.2 + 0.01 * std::fabs(expected)) << "at " << f << " Hz";
        }
    }
}

TEST(DisplayMath, ResonancePeakHeightAndBandwidth) {
    struct Case {
        double f, width, resonance, probe, expectedDb;
    };
    const Case cases[] = {
        {1000, 1.0, 1.0, 1000, 24.0},
        {1000, 1.0, 1.0, 1000 * std::pow(2.0, 0.5), 12.0},  // band edges at half the gain in dB
        {1000, 0.54, 1.0, 1000 * std::pow(2.0, 0.27), 12.0},
        {1000, 1.0, 0.5, 1000, 12.0},
        {1000, 1.0, 0.0, 1000, 0.0},
        {50, 1.0, 1.0, 50, 10.8},  // fades out below 100 Hz
        {3, 1.0, 1.0, 3, 0.0},
        {3, 1.0, 1.0, 1000, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f << " Hz w " << c.width << " res " << c.resonance);
        EXPECT_NEAR(PeakEQ::calcEQCoeff(c.f, c.width, c.resonance).magnitudeDb(c.probe), c.expectedDb, 0.15);
    }
    // Frequencies beyond the biquad's range stay finite.
    for (double f : {38400.0, 45000.0, 60000.0}) {
        const PeakEQ p = PeakEQ::calcEQCoeff(f, 1.5, 1.0);
        EXPECT_TRUE(std::isfinite(p.magnitudeDb(1000.0)));
    }
}

TEST(DisplayMath, SlopeValuesAndCurveScale) {
    EXPECT_EQ(Sulvex::slopeFromValue(1), 12);
    EXPECT_EQ(Sulvex::slopeFromValue(2), 24);
    EXPECT_EQ(Sulvex::slopeFromValue(2.95), 48);
    EXPECT_EQ(Sulvex::slopeFromValue(4), 96);
    EXPECT_EQ(Sulvex::slopeFromValue(0), 12);
    EXPECT_EQ(Sulvex::slopeFromValue(9), 96);
    EXPECT_FLOAT_EQ(Sulvex::curveY(20, 69.5, 114), 69.5f);
    EXPECT_NEAR(Sulvex::curveY(-39, 69.5, 114), 183.5f, 1e-3);
    EXPECT_NEAR(Sulvex::sumDb(-6, -3), -9.0f, 1e-4);
}

TEST(DisplayMath, VuSegmentLitForALevel) {
    // The editor's bars: 114 high, 57 segments; 0 dB mark at index 50.
    struct Case {
        float level, hold;
        int topLit;  // highest lit index without the hold
        bool over;
    };
    const Case cases[] = {
        {-380, -11111, -1, false}, {-7, -7, 43, false}, {0, 0, 50, false},
        {-20, -20, 30, false},     {3, 3, 53, true},    {6.5f, 6.5f, 56, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const VuBar bar(114, c.level, c.hold);
        EXPECT_EQ(bar.segments, 57);
        EXPECT_EQ(bar.zeroIndex, 50);
        EXPECT_EQ(bar.over, c.over);
        for (int i = 0; i < 57; ++i) {
            const VuSegment s = bar.segment(i);
            if (i <= c.topLit)
                EXPECT_EQ(s, (c.over && i > 50) ? VuSegment::Over : VuSegment::Lit) << i;
            else
                EXPECT_EQ(s, i == 50 ? VuSegment::ZeroMark : VuSegment::Unlit) << i;
        }
    }
    // Only the hold above the mark still turns the segments above it red.
    const VuBar held(114, -20, 3);
    EXPECT_TRUE(held.over);
    EXPECT_EQ(held.segment(held.holdIndex), VuSegment::Over);
    EXPECT_EQ(held.segment(30), VuSegment::Lit);
}

TEST(DisplayMath, PeakHoldStaysThenFallsOnTheClock) {
    MeterChannel m;
    long now = 10000;
    m.feed(1.0f, now);  // 0 dB
    EXPECT_NEAR(m.levelDb(), 0.0f, 1e-3);
    EXPECT_NEAR(m.holdDb(), 0.0f, 1e-3);
    // Silence: the level falls 1 % of the gap per slice (3000 slices at the same tick take it
    // below -200 dB); the hold stays for a second, then falls 2 dB per 60 ms.
    for (int k = 0; k < 3000; ++k) m.feed(0.0f, now);
    EXPECT_LT(m.levelDb(), -200.0f);
    EXPECT_NEAR(m.holdDb(), 0.0f, 1e-3);
    struct Step {
        long at;
        float hold;
    };
    const Step steps[] = {{10500, 0.0f},  {11000, 0.0f},  {11060, 0.0f},
                          {11120, -2.0f}, {11240, -6.0f}, {11600, -18.0f}};
    for (const Step& s : steps) {
        m.feed(0.0f, s.at);
        EXPECT_NEAR(m.holdDb(), s.hold, 1e-3) << "at " << s.at;
    }
    // Down to the floor, not below.
    for (long t = 11600; t < 16000; t += 60) m.feed(0.0f, t);
    EXPECT_FLOAT_EQ(m.holdDb(), MeterChannel::kFallFloorDb);
    // A new peak resets it at once.
    m.feed(0.5f, 16060);
    EXPECT_NEAR(m.holdDb(), -6.0206f, 1e-3);
    EXPECT_NEAR(m.levelDb(), -6.0206f, 1e-3);
    // Reset clears the level, keeps the hold.
    m.reset();
    EXPECT_FLOAT_EQ(m.levelDb(), -990.0f);
    EXPECT_NEAR(m.holdDb(), -6.0206f, 1e-3);
    // Non-finite input reads as silence.
    m.feed(NAN, 16100);
    EXPECT_TRUE(std::isfinite(m.levelDb()));
}

TEST(DisplayMath, RedrawPaceOncePerFrameInterval) {
    Sulvex::RedrawPacer pacer;
    EXPECT_TRUE(pacer.due(1000));
    EXPECT_FALSE(pacer.due(1016));  // two idle calls 16 ms apart redraw once
    EXPECT_FALSE(pacer.due(1032));
    EXPECT_TRUE(pacer.due(1033));
    EXPECT_TRUE(pacer.due(1066));
    EXPECT_TRUE(pacer.due(1100));
    // Across the clock's wrap.
    Sulvex::RedrawPacer wrap;
    EXPECT_TRUE(wrap.due(static_cast<long>(0xFFFFFFF0u)));
    EXPECT_FALSE(wrap.due(5));
    EXPECT_TRUE(wrap.due(40));
}

TEST(Analyser, FrequencyAtAPointAndGrid) {
    EXPECT_NEAR(CFFTRenderer::getFreqFromPoint(0, 225), 25.0f, 1e-3);
    EXPECT_NEAR(CFFTRenderer::getFreqFromPoint(225, 225), 18000.0f, 0.5f);
    EXPECT_NEAR(CFFTRenderer::getFreqFromPoint(112.5f, 225), 25.0 * std::sqrt(720.0), 0.1);
    // Major lines and level lines of the editor's 451 x 114 plot.
    const double majors[] = {25, 50, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    const double xs[] = {0.5, 47.5, 110.5, 157.5, 204.5, 252.5, 299.5, 347.5, 394.5, 441.5};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(std::floor(CFFTRenderer::gridX(majors[i], 450)) + 0.5, xs[i]) << majors[i];
    const double levels[] = {8, 6, 3, 0, -2, -4, -6, -8, -12, -24};
    const double ys[] = {6.5, 13.5, 25.5, 38.5, 47.5, 55.5, 63.5, 71.5, 83.5, 105.5};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(std::floor(CFFTRenderer::gridLevelY(levels[i], 114, 113)) + 0.5, ys[i]) << levels[i];
}

struct AnalyserFixture : testing::Test {
    CFFTRenderer analyser;
    std::vector<float> left = std::vector<float>(CFFTRenderer::kLength), right = left;
    void SetUp() override { analyser.setEnabled(true); }
    void feedSine(double hz, double amplitude, double& phase) {
        for (int j = 0; j < CFFTRenderer::kLength; ++j) {
            left[j] = right[j] = static_cast<float>(amplitude * std::sin(phase));
            phase += 2.0 * kPi * hz / 44100.0;
        }
        analyser.copyData(left.data(), right.data(), CFFTRenderer::kLength);
    }
};

TEST_F(AnalyserFixture, OneAnalysisPerFrameOnlyWhenEnabled) {
    analyser.setEnabled(false);
    double phase = 0;
    feedSine(1000, 0.5, phase);
    EXPECT_EQ(analyser.analyses(), 0);
    analyser.setEnabled(true);
    // In slices of 100: an analysis at each 2048th sample.
    for (int k = 0; k < 41; ++k) analyser.copyData(left.data(), right.data(), 100);
    EXPECT_EQ(analyser.analyses(), 2);
    analyser.copyData(left.data(), right.data(), 0);
    analyser.copyData(nullptr, right.data(), 10);
    EXPECT_EQ(analyser.analyses(), 2);
}

TEST_F(AnalyserFixture, SteadySineReadsSteadilyThenFallsTowardTheFloor) {
    // 1 kHz at 44.1 kHz lies at bin 46.4.
    double phase = 0;
    feedSine(1000, 0.5, phase);
    const int bin = static_cast<int>(std::lround(1000.0 / (44100.0 / 2048)));
    const float first = analyser.spectrumAt(bin);
    EXPECT_GT(first, -30.0f);  // the rise is taken in one analysis
    for (int k = 0; k < 6; ++k) {
        feedSine(1000, 0.5, phase);
        EXPECT_NEAR(analyser.spectrumAt(bin), first, 0.5f);
    }
    // Far from the tone the spectrum sits at the floor.
    EXPECT_FLOAT_EQ(analyser.spectrumAt(700), CFFTRenderer::kFloorDb);
    // Silence: each analysis closes 30 % of the gap to the floor.
    float expected = analyser.spectrumAt(bin);
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    for (int k = 0; k < 5; ++k) {
        analyser.copyData(left.data(), right.data(), CFFTRenderer::kLength);
        expected += (CFFTRenderer::kFloorDb - expected) * 0.3f;
        EXPECT_NEAR(analyser.spectrumAt(bin), expected, 1e-3) << k;
    }
    // Reset clears it.
    analyser.reset();
    EXPECT_FLOAT_EQ(analyser.spectrumAt(bin), CFFTRenderer::kClearedDb);
}

TEST_F(AnalyserFixture, DrawnLevelAtAColumn) {
    double phase = 0;
    feedSine(1000, 0.5, phase);
    // Column of 1 kHz on a 451-wide plot: ln(40)/ln(720) of the width.
    const int x = static_cast<int>(std::lround(451 * std::log(1000.0 / 25) / std::log(720.0)));
    const float atTone = analyser.levelAtColumn(x, 451);
    EXPECT_GT(atTone, 40.0f);
    EXPECT_LE(atTone, 70.0f);
    EXPECT_FLOAT_EQ(analyser.levelAtColumn(450, 451), 0.0f);  // nothing near 18 kHz
    // At a rate whose Nyquist lies below the axis end the top columns read the floor.
    analyser.setSampleRate(22050.0f);
    EXPECT_FLOAT_EQ(analyser.levelAtColumn(450, 451), 0.0f);
    // A cleared spectrum draws at the bottom.
    analyser.reset();
    EXPECT_FLOAT_EQ(analyser.levelAtColumn(x, 451), 0.0f);
}

}  // namespace
