/*
 * Tests a crossover filter made of two identical Butterworth cascades in series, and its stereo
 * pair. The setters choose type, slope, cutoff and sample rate; a change leads to a new design or
 * to a copy from a table indexed by the cutoff divided by 8. The tests follow that path through
 * the design counter, the table's valid flags and the cascade coefficients. Processing then glides
 * the running coefficients towards the designed ones, and a buffer reset ends the glide at once.
 * Expected levels come from an analytic formula, checked against both the computed response and
 * sines sent through the filter.
 */
#include "sulvex/effect/dsp/Buttwerworth.h"
#include "sulvex/effect/dsp/InfiniteImpulseResponseDesigner.h"

#include "SineMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Arbel::Buttwerworth;
using Arbel::ButtwerworthStereo;
using filtertest::kPi;
using filtertest::toDb;

namespace {

// Each order adds 12 dB per octave over the two cascades together, so these slopes are orders 1,
// 2, 4 and 8. The last one is the highest that a filter built with a maximum of 8 can take.
constexpr int kSlopes[] = {12, 24, 48, 96};

// Two Butterworth filters of order N in series, prewarped.
double analyticDb(int type, int N, double f, double fc, double fs)
{
    // The tangents are the frequency warping of the bilinear transform. With them the ratio holds
    // for the digital filter up to Nyquist, and it is 1 at f = fc for any sample rate.
    double omega = std::tan(kPi * f / fs) / std::tan(kPi * fc / fs);
    // A high-pass mirrors the low-pass around the cutoff: a ratio of 0.5 turns into 2.
    if (type == 1)
        omega = 1.0 / omega;
    // At the cutoff omega is 1 whatever N is, so the result is 2 * -10 * log10(2) = -6.0206 dB,
    // the figure that several tests use directly.
    return 2.0 * (-10.0 * std::log10(1.0 + std::pow(omega, 2 * N)));
}

double responseDb(const Buttwerworth& filter, double f)
{
    double m = 0.0;
    // The two flags ask for decibels and for overwriting, so the starting value of m does not
    // enter the result.
    filter.getMagnitudeResponse(&f, &m, 1, true, false);
    return m;
}

double measuredDb(Buttwerworth& filter, double f)
{
    // Without the reset, the tail of an earlier tone or a glide still under way would leak into
    // the measurement. After it the sine meets the designed coefficients from the first sample.
    filter.resetBuffers();
    return toDb(filtertest::measureAmplitude(
        [&](float* buffer, int frames) { filter.processBuffer(buffer, buffer, frames); }, f,
        filter.getSampleRate()));
}

// Compares the designed coefficients, not the gliding ones, and does so exactly: equality is
// expected where a set was copied or computed from the same inputs. The second cascade is not
// looked at here; the table test compares it with the first.
bool coefficientsEqual(const Buttwerworth& a, const Buttwerworth& b)
{
    const auto& x = a.firstCascade();
    const auto& y = b.firstCascade();
    if (x.getNumStages() != y.getNumStages())
        return false;
    for (int s = 0; s < x.getNumStages(); ++s)
        if (x.b0()[s] != y.b0()[s] || x.b1()[s] != y.b1()[s] || x.b2()[s] != y.b2()[s] ||
            x.a1()[s] != y.a1()[s] || x.a2()[s] != y.a2()[s])
            return false;
    return true;
}

} // namespace

TEST(Buttwerworth, Defaults)
{
    Buttwerworth filter(8);
    EXPECT_EQ(filter.getMaxOrder(), 8);
    EXPECT_EQ(filter.getOrder(), 2);
    EXPECT_EQ(filter.getType(), 0);
    EXPECT_EQ(filter.getSampleRate(), 44100.0);
    EXPECT_EQ(filter.getCutoff(), 1000.0);
    EXPECT_EQ(filter.firstCascade().getMaxNumStages(), 4);
    EXPECT_EQ(filter.firstCascade().getNumStages(), 1);
    // Construction runs one design, so the later tests take the counter's current value as a
    // baseline instead of assuming zero.
    EXPECT_EQ(filter.getDesignCount(), 1);
    EXPECT_NEAR(responseDb(filter, 1000.0), -6.0206, 1e-3);  // two -3 dB cascades

    // The maximum order is clamped to 1..12, and the starting order is 2 or the maximum if that is
    // smaller. So 3 starts at order 2, -5 gives maximum 1 and order 1, and 100 gives maximum 12
    // and order 2.
    const struct {
        int maxOrder;
        int clampedMax;
        int order;
    } cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 2}, {0, 1, 1}, {-5, 1, 1}, {12, 12, 2}, {100, 12, 2}};
    for (const auto& c : cases) {
        Buttwerworth f(c.maxOrder);
        EXPECT_EQ(f.getMaxOrder(), c.clampedMax) << c.maxOrder;
        EXPECT_EQ(f.getOrder(), c.order) << c.maxOrder;
        EXPECT_NEAR(responseDb(f, 1000.0), analyticDb(0, c.order, 1000.0, 1000.0, 44100.0), 1e-6);
    }
}

TEST(Buttwerworth, CutoffIsWholeHertzWithinTheRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Cutoffs are clamped to 10..22000 Hz and cut down to whole hertz, not rounded: 999.99 is
    // stored as 999. NaN passes no ordinary range comparison, so it has its own row and must end
    // at the lower limit.
    const struct {
        double given;
        double stored;
    } cases[] = {{5.0, 10.0},     {22050.0, 22000.0}, {1000.5, 1000.0}, {999.99, 999.0},
                 {10.0, 10.0},    {-3.0, 10.0},       {inf, 22000.0},   {-inf, 10.0},
                 {std::nan(""), 10.0}};
    for (const auto& c : cases) {
        Buttwerworth filter(8);
        filter.setCrossoverFrequency(c.given);
        EXPECT_EQ(filter.getCutoff(), c.stored) << c.given;
    }
}

TEST(Buttwerworth, TableReusesTheFirstDesignOfEachEightHertzBand)
{
    Buttwerworth filter(8);
    filter.setSlope(48);
    filter.setCrossoverFrequency(1000.0);
    // Read after the slope and cutoff are set, so the differences below count just the designs
    // caused by the cutoffs that follow.
    const long designs = filter.getDesignCount();
    Buttwerworth at1000(8);
    at1000.setSlope(48);
    at1000.setCrossoverFrequency(1000.0);

    // In integer division 1007 / 8 and 1000 / 8 are both 125, so this is a table hit. The cutoff
    // reads back as 1007 although the coefficients are those designed for 1000 Hz.
    filter.setCrossoverFrequency(1007.0);
    EXPECT_EQ(filter.getDesignCount(), designs);
    EXPECT_EQ(filter.getCutoff(), 1007.0);
    EXPECT_TRUE(coefficientsEqual(filter, at1000));

    // 1008 / 8 is 126, a band without a design so far, hence exactly one more design.
    filter.setCrossoverFrequency(1008.0);
    EXPECT_EQ(filter.getDesignCount(), designs + 1);
    EXPECT_FALSE(coefficientsEqual(filter, at1000));
    EXPECT_TRUE(filter.isTableEntryValid(1000 / 8));
    EXPECT_TRUE(filter.isTableEntryValid(1008 / 8));

    // Going back to the first band copies, designs nothing, and restores the same set.
    filter.setCrossoverFrequency(1003.0);
    EXPECT_EQ(filter.getDesignCount(), designs + 1);
    EXPECT_TRUE(coefficientsEqual(filter, at1000));
    // Both cascades always hold the same designed coefficients.
    const auto& a = filter.firstCascade();
    const auto& b = filter.secondCascade();
    ASSERT_EQ(a.getNumStages(), b.getNumStages());
    for (int s = 0; s < a.getNumStages(); ++s) {
        EXPECT_EQ(a.b0()[s], b.b0()[s]);
        EXPECT_EQ(a.a2()[s], b.a2()[s]);
    }
    // A glide across many bands designs each band once.
    Buttwerworth glide(8);
    const long before = glide.getDesignCount();
    for (int round = 0; round < 3; ++round)
        for (double f = 2000.0; f < 2400.0; f += 1.0)
            glide.setCrossoverFrequency(f);
    // The cutoffs run from 2000 to 2399 Hz, which are bands 250 to 299, so 50 designs. The second
    // and third rounds must be served from the table alone.
    EXPECT_EQ(glide.getDesignCount() - before, 50);
}

TEST(Buttwerworth, ClearingRules)
{
    Buttwerworth filter(8);
    filter.setCrossoverFrequency(500.0);
    filter.setCrossoverFrequency(2000.0);
    // Bands 62 (500 Hz) and 250 (2000 Hz) are filled at this point; the steps below watch which of
    // them survive each setter.
    ASSERT_TRUE(filter.isTableEntryValid(500 / 8));

    // The current slope changes nothing.
    const long designs = filter.getDesignCount();
    filter.setSlope(24);
    EXPECT_EQ(filter.getDesignCount(), designs);
    EXPECT_TRUE(filter.isTableEntryValid(500 / 8));

    // A slope beyond maxOrder keeps the order but clears the table and redesigns.
    filter.setSlope(120);
    // 120 / 12 is order 10, above the maximum of 8, so order 2 stays. The redesign is made for the
    // current cutoff of 2000 Hz, which is why that band is valid again while the one for 500 Hz is
    // not.
    EXPECT_EQ(filter.getOrder(), 2);
    EXPECT_EQ(filter.getDesignCount(), designs + 1);
    EXPECT_FALSE(filter.isTableEntryValid(500 / 8));
    EXPECT_TRUE(filter.isTableEntryValid(2000 / 8));

    // The type clears always, also when unchanged.
    filter.setCrossoverFrequency(500.0);
    // The cutoff was moved to 500 Hz first, so band 250 is not the current one and a redesign
    // cannot fill it again. Its flag therefore shows the clearing itself.
    filter.setType(0);
    EXPECT_FALSE(filter.isTableEntryValid(2000 / 8));

    // A new sample rate clears and redesigns; the same or an invalid rate does nothing.
    filter.setCrossoverFrequency(2000.0);
    // A fresh filter with default type, slope and rate is the reference: after all the clearing,
    // the reused filter must arrive at exactly the same coefficients.
    Buttwerworth at44(8);
    at44.setCrossoverFrequency(2000.0);
    EXPECT_TRUE(coefficientsEqual(filter, at44));
    const long count = filter.getDesignCount();
    for (double rate : {44100.0, 0.0, -48000.0, std::nan("")})
        filter.setSampleRate(rate);
    EXPECT_EQ(filter.getDesignCount(), count);
    filter.setSampleRate(48000.0);
    EXPECT_EQ(filter.getDesignCount(), count + 1);
    EXPECT_FALSE(filter.isTableEntryValid(500 / 8));
    EXPECT_FALSE(coefficientsEqual(filter, at44));
    // The level at the cutoff is still -6 dB after the change of rate, which holds only if the new
    // design was warped for 48000 Hz.
    EXPECT_NEAR(responseDb(filter, 2000.0), -6.0206, 1e-3);
}

TEST(Buttwerworth, SlopesSetTheOrderAndTheStages)
{
    // The order is slope / 12 in integer division, so 23 still gives order 1. The stages are
    // (order + 1) / 2: order 3 needs one second-order section and one first-order section.
    const struct {
        int slope;
        int order;
        int stages;
    } cases[] = {{12, 1, 1}, {24, 2, 1}, {36, 3, 2}, {48, 4, 2}, {96, 8, 4}, {23, 1, 1}};
    for (const auto& c : cases) {
        Buttwerworth filter(8);
        filter.setSlope(c.slope);
        EXPECT_EQ(filter.getOrder(), c.order) << c.slope;
        EXPECT_EQ(filter.firstCascade().getNumStages(), c.stages) << c.slope;
        EXPECT_EQ(filter.secondCascade().getNumStages(), c.stages) << c.slope;
    }
    Buttwerworth first(8);
    first.setSlope(12);
    EXPECT_EQ(first.firstCascade().a2()[0], 0.0);  // one first-order section
    EXPECT_EQ(first.firstCascade().b2()[0], 0.0);
    // An odd maxOrder has room for the first-order section of its highest order.
    for (int maxOrder : {1, 3, 5}) {
        // With maxOrder 5 the slope is 60 and three stages are needed. Room for 5 / 2 = 2 stages
        // would lose the first-order section, and the response check below would miss its target.
        Buttwerworth odd(maxOrder);
        odd.setSlope(12 * maxOrder);
        EXPECT_EQ(odd.getOrder(), maxOrder);
        EXPECT_EQ(odd.firstCascade().getNumStages(), (maxOrder + 1) / 2);
        for (double f : {500.0, 1000.0, 2000.0})
            EXPECT_NEAR(responseDb(odd, f), analyticDb(0, maxOrder, f, 1000.0, 44100.0), 1e-6)
                << "maxOrder " << maxOrder << " at " << f;
    }
    Buttwerworth highest(12);
    highest.setSlope(144);
    EXPECT_EQ(highest.getOrder(), 12);
    EXPECT_EQ(highest.firstCascade().getNumStages(), 6);
    EXPECT_NEAR(responseDb(highest, 1000.0), -6.0206, 1e-3);
}

TEST(Buttwerworth, ResponseAtTheEdgeAndOneAndTwoOctavesAway)
{
    const double fs = 44100.0, fc = 1000.0;
    const double probes[] = {fc / 4, fc / 2, fc, fc * 2, fc * 4};
    for (int type : {0, 1}) {
        for (int slope : kSlopes) {
            Buttwerworth filter(8);
            filter.setType(type);
            filter.setSlope(slope);
            filter.setCrossoverFrequency(fc);
            const int N = slope / 12;
            for (double f : probes) {
                const double want = analyticDb(type, N, f, fc, fs);
                const auto msg = testing::Message()
                                 << "type " << type << " slope " << slope << " at " << f << " Hz";
                // The response in decibels has a floor of -200, so the expected value is given the
                // same limit.
                EXPECT_NEAR(responseDb(filter, f), std::max(want, -200.0), 1e-6) << msg;
                const double got = measuredDb(filter, f);
                // For slope 96 as a low-pass, 4000 Hz has a warped ratio of about 4.105, which
                // gives about -196 dB. Float samples cannot reproduce such a depth to 0.05 dB, so
                // below -100 dB the measurement just has to be low.
                if (want > -100.0)
                    EXPECT_NEAR(got, want, 0.05) << msg;
                else
                    EXPECT_LT(got, -100.0) << msg;
            }
        }
    }
}

TEST(Buttwerworth, MagnitudeResponseAccumulates)
{
    Buttwerworth filter(8);
    std::vector<double> f = {100.0, 1000.0, 5000.0};
    // The accumulators start at 3 dB and at a factor of 2, so that overwriting, adding and
    // multiplying give different results. Decibels must add to the old value and linear magnitudes
    // must multiply it.
    std::vector<double> db(3), lin(3), acc = {3.0, 3.0, 3.0}, lacc = {2.0, 2.0, 2.0};
    filter.getMagnitudeResponse(f.data(), db.data(), 3, true, false);
    filter.getMagnitudeResponse(f.data(), lin.data(), 3, false, false);
    filter.getMagnitudeResponse(f.data(), acc.data(), 3, true, true);
    filter.getMagnitudeResponse(f.data(), lacc.data(), 3, false, true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(db[i], toDb(lin[i]), 1e-9);
        EXPECT_NEAR(acc[i], db[i] + 3.0, 1e-12);
        EXPECT_NEAR(lacc[i], lin[i] * 2.0, 1e-15);
    }
}

TEST(Buttwerworth, AllPassKeepsTheAmplitude)
{
    for (int slope : kSlopes) {
        Buttwerworth filter(8);
        filter.setType(4);
        filter.setSlope(slope);
        filter.setCrossoverFrequency(2000.0);
        for (double f : {40.0, 500.0, 2000.0, 8000.0, 19000.0}) {
            EXPECT_NEAR(responseDb(filter, f), 0.0, 1e-9) << slope << " at " << f;
            EXPECT_NEAR(measuredDb(filter, f), 0.0, 0.01) << slope << " at " << f;
        }
    }
}

TEST(Buttwerworth, InPlaceEqualsSeparateBuffers)
{
    // The phase is i * i / 30000, a sweep whose speed rises from 0 to 0.2 radians per sample,
    // about 1400 Hz at 44100 Hz.
    std::vector<float> input(3000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(0.01 * i * i / 300.0));
    for (int type : {0, 1, 4}) {
        Buttwerworth a(8), b(8);
        for (Buttwerworth* f : {&a, &b}) {
            f->setType(type);
            f->setSlope(96);
            f->setCrossoverFrequency(3000.0);
        }
        std::vector<float> out(input.size()), io = input;
        for (int start = 0; start < 3000; start += 1000) {
            // A cutoff change mid-way exercises the glide in both.
            if (start == 1000) {
                a.setCrossoverFrequency(500.0);
                b.setCrossoverFrequency(500.0);
            }
            a.processBuffer(input.data() + start, out.data() + start, 1000);
            b.processBuffer(io.data() + start, io.data() + start, 1000);
        }
        // Exact equality is fair because both filters do the same arithmetic. Reading an input
        // sample after its place had been overwritten would change the in-place result alone.
        EXPECT_EQ(out, io) << "type " << type;
        a.processBuffer(input.data(), out.data(), 0);  // zero frames do nothing
    }
}

TEST(Buttwerworth, GlideReachesTheNewCutoffAndResetJumps)
{
    Buttwerworth filter(8);
    filter.setSlope(48);
    // Silence is enough here, since the glide advances with the frames processed and not with the
    // signal.
    std::vector<float> block(512, 0.f);
    filter.processBuffer(block.data(), block.data(), 512);
    const double from = filter.getGlidingK();
    EXPECT_DOUBLE_EQ(from, std::tan(M_PI * 1000.0 / 44100.0));
    filter.setCrossoverFrequency(4000.0);
    const double to = std::tan(M_PI * 4000.0 / 44100.0);
    const auto& c = filter.firstCascade();
    // For this low-pass a1 is negative and rises with the cutoff, so after one sample on the way
    // to 4000 Hz it must lie above this value and below the designed one.
    const double before = c.currentA1(0);
    filter.processBuffer(block.data(), block.data(), 1);
    // The design parameter moves 0.4 % of the way per sample; the coefficients are the design's
    // at that point, between the old and the new ones.
    EXPECT_DOUBLE_EQ(filter.getGlidingK(), from + (to - from) * 0.004);
    EXPECT_TRUE(filter.isGliding());
    EXPECT_GT(c.currentA1(0), before);
    EXPECT_LT(c.currentA1(0), c.a1()[0]);
    // Settled within the glide's time constant budget: the designed coefficients themselves.
    for (int i = 0; i < 20; ++i)
        filter.processBuffer(block.data(), block.data(), 512);
    EXPECT_FALSE(filter.isGliding());
    EXPECT_EQ(filter.getGlidingK(), to);
    for (int s = 0; s < c.getNumStages(); ++s) {
        EXPECT_EQ(c.currentA1(s), c.a1()[s]);
        EXPECT_EQ(c.currentB0(s), c.b0()[s]);
    }
    // A sine at the new cutoff sits 6 dB down once the glide has finished.
    EXPECT_NEAR(toDb(filtertest::measureAmplitude(
                    [&](float* b, int n) { filter.processBuffer(b, b, n); }, 4000.0, 44100.0)),
                -6.0206, 0.05);

    filter.setCrossoverFrequency(300.0);
    // The reset must come after the new cutoff: it ends the glide that the cutoff started, so one
    // sample later the running coefficients already equal the designed ones.
    filter.resetBuffers();
    filter.processBuffer(block.data(), block.data(), 1);
    for (int s = 0; s < c.getNumStages(); ++s) {
        EXPECT_EQ(c.currentA1(s), c.a1()[s]);
        EXPECT_EQ(c.currentA2(s), c.a2()[s]);
        EXPECT_EQ(filter.secondCascade().currentB0(s), filter.secondCascade().b0()[s]);
    }
}

TEST(Buttwerworth, EveryFilterOnTheGlideIsTheDesignAtItsCutoff)
{
    // Half way through a glide from near Nyquist to 100 Hz, the current coefficients are the
    // designer's at the cutoff that K stands for: no resonance between the two.
    for (int type : {Buttwerworth::kLowPass, Buttwerworth::kHighPass, Buttwerworth::kAllPass}) {
        Buttwerworth filter(8);
        filter.setType(type);
        filter.setSlope(96);
        filter.setCrossoverFrequency(22000.0);
        std::vector<float> block(700, 0.f);
        filter.processBuffer(block.data(), block.data(), 1);
        filter.setCrossoverFrequency(100.0);
        // K is about 281 at 22000 Hz and 0.007 at 100 Hz. After 700 samples 0.996^700, about 6 %,
        // of that distance is left, so K is near 17, which still stands for a cutoff of about 21.2
        // kHz.
        filter.processBuffer(block.data(), block.data(), 700);
        ASSERT_TRUE(filter.isGliding());
        // Inverts K = tan(pi * f / fs) to find the cutoff at which the reference design has to be
        // made.
        const double hz = std::atan(filter.getGlidingK()) * 44100.0 / M_PI;
        iir::InfiniteImpulseResponseDesigner designer;
        designer.setSampleRate(44100.0);
        designer.setApproximationMethod(1);
        designer.setPrototypeOrder(8);
        designer.setFrequency(hz);
        // The all-pass is compared with a low-pass design because the two share their poles. Their
        // numerators differ, so the b coefficients are skipped for it further down.
        designer.setMode(type == Buttwerworth::kHighPass ? 2 : 1);
        double b0[12], b1[12], b2[12], a1[12], a2[12];
        designer.getBiquadCascadeCoefficients(b0, b1, b2, a1, a2);
        const auto& c = filter.firstCascade();
        for (int s = 0; s < 4; ++s) {
            EXPECT_NEAR(c.currentA1(s), a1[s], 1e-9) << type << " stage " << s;
            EXPECT_NEAR(c.currentA2(s), a2[s], 1e-9) << type << " stage " << s;
            if (type != Buttwerworth::kAllPass) {
                EXPECT_NEAR(c.currentB0(s), b0[s], 1e-9) << type << " stage " << s;
                EXPECT_NEAR(c.currentB1(s), b1[s], 1e-9) << type << " stage " << s;
            }
        }
    }
}

TEST(Buttwerworth, StableAndFiniteAtEveryRateAndCutoff)
{
    const double rates[] = {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0};
    // At the lower rates some of these cutoffs lie above Nyquist, for example 16000 Hz at a rate
    // of 22050 Hz. The filter has to stay stable there as well.
    const double cutoffs[] = {10.0, 100.0, 1000.0, 10000.0, 16000.0, 22000.0};
    std::vector<float> noise(2048);
    unsigned seed = 1;
    for (float& v : noise) {
        // Unsigned overflow wraps, so the sequence is the same in each run. The 16 bits taken from
        // it map to -1 up to just below 1.
        seed = seed * 1103515245u + 12345u;
        v = static_cast<float>((seed >> 8) & 0xffff) / 32768.f - 1.f;
    }
    for (double fs : rates) {
        for (int type : {0, 1, 4}) {
            for (int slope : kSlopes) {
                Buttwerworth filter(8);
                filter.setSampleRate(fs);
                filter.setType(type);
                filter.setSlope(slope);
                std::vector<float> out(noise.size());
                for (double fc : cutoffs) {
                    filter.setCrossoverFrequency(fc);
                    const auto& c = filter.firstCascade();
                    for (int s = 0; s < c.getNumStages(); ++s) {
                        // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
                        ASSERT_LT(std::fabs(c.a2()[s]), 1.0);
                        // At 10 Hz the poles sit very near z = 1, where |a1| almost equals 1 + a2;
                        // the small tolerance absorbs rounding there.
                        ASSERT_LT(std::fabs(c.a1()[s]), 1.0 + c.a2()[s] + 1e-12);
                    }
                    // Starts each cutoff from empty delay lines and without a glide, so the bound
                    // of 4 applies to the design itself and not to a transition.
                    filter.resetBuffers();
                    filter.processBuffer(noise.data(), out.data(), 2048);
                    for (float v : out)
                        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.f)
                            << fs << " Hz, type " << type << ", slope " << slope << ", " << fc;
                }
                // Large cutoff jumps while running glide through the coefficients; the
                // transient can be loud but stays finite and dies away.
                for (double fc : {10000.0, 100.0, 22000.0, 10.0}) {
                    filter.setCrossoverFrequency(fc);
                    // Eight blocks are 16384 samples, long enough for the glide to settle before
                    // the next jump.
                    for (int block = 0; block < 8; ++block) {
                        filter.processBuffer(noise.data(), out.data(), 2048);
                        for (float v : out)
                            ASSERT_TRUE(std::isfinite(v)) << fs << " Hz, jump to " << fc;
                    }
                }
                filter.setCrossoverFrequency(1000.0);
                // Each pass overwrites out, so the bound below applies to the last block, after
                // the loud transient has had seven blocks to die away.
                for (int block = 0; block < 8; ++block)
                    filter.processBuffer(noise.data(), out.data(), 2048);
                for (float v : out)
                    ASSERT_LT(std::fabs(v), 4.f) << fs << " Hz after the jumps";
            }
        }
    }
}

TEST(ButtwerworthStereo, BothSidesReceiveTheSameSettings)
{
    ButtwerworthStereo pair(8);
    pair.setSampleRate(48000.0);
    pair.setType(1);
    pair.setSlope(48);
    pair.setCrossoverFrequency(700.0);
    EXPECT_TRUE(coefficientsEqual(pair.left, pair.right));
    EXPECT_EQ(pair.right.getCutoff(), 700.0);
    EXPECT_EQ(pair.right.getSampleRate(), 48000.0);
    std::vector<float> l(256), r(256);
    // Equal input on both sides makes any difference in settings or state show up as unequal
    // output.
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = static_cast<float>(std::sin(0.2 * i));
    // The same pointers serve as input and output, so this also runs the pair in place.
    float* io[2] = {l.data(), r.data()};
    pair.resetBuffers();
    pair.processBuffer(io, io, 256);
    EXPECT_EQ(l, r);
}
