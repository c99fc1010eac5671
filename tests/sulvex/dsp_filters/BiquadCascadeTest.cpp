/*
 * Tests a chain of second-order filter stages whose coefficients exist twice: a designed set,
 * written through the array accessors, and a current set used for processing, which follows it
 * sample by sample. A reset makes the current set jump to the design, and otherwise it glides
 * there. The tests also cover how capacity and order determine the stage count, conversion to an
 * all-pass, and copying between cascades of different capacity.
 */
#include "sulvex/effect/dsp/BiquadCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using iir::BiquadCascade;

namespace {

// Writes the designed set only; the current coefficients follow when samples are processed. The
// feedback terms a1 and a2 are subtracted in the recursion.
void setStage(BiquadCascade& c, int s, double b0, double b1, double b2, double a1, double a2)
{
    c.b0()[s] = b0;
    c.b1()[s] = b1;
    c.b2()[s] = b2;
    c.a1()[s] = a1;
    c.a2()[s] = a2;
}

} // namespace

TEST(BiquadCascade, CapacityAndOrder)
{
    const struct {
        int argument;
        int capacity;
    } capacities[] = {{0, 12}, {-3, 12}, {4, 4}, {1, 1}, {30, 30}};
    // An argument of zero or less gives the default capacity of 12. There are 12 more slots than
    // stages, so a capacity of 4 has 16.
    for (const auto& c : capacities) {
        BiquadCascade cascade(c.argument);
        EXPECT_EQ(cascade.getMaxNumStages(), c.capacity) << c.argument;
        EXPECT_EQ(cascade.getNumStages(), c.capacity) << c.argument;
        EXPECT_EQ(cascade.getNumSlots(), c.capacity + 12) << c.argument;
    }
    // On a cascade of capacity 4, starting from 4 stages each time.
    const struct {
        int order;
        int stages;
    } orders[] = {{1, 1}, {2, 1}, {3, 2}, {8, 4}, {7, 4}, {0, 0}, {9, 4}, {-4, 4}, {1000, 4}};
    // Each stage covers two orders, rounded up, so order 7 needs 4 stages. Order 9 would need 5,
    // more than the capacity, and the count is 4; a negative order leaves 4 as well.
    for (const auto& o : orders) {
        BiquadCascade cascade(4);
        cascade.setOrder(o.order);
        EXPECT_EQ(cascade.getNumStages(), o.stages) << "order " << o.order;
    }
}

TEST(BiquadCascade, FreshCascadeIsNeutral)
{
    BiquadCascade cascade(0);
    const double inputs[] = {1.0, -0.5, 0.25, 0.0, 0.75, -1.0};
    for (double x : inputs)
        EXPECT_NEAR(cascade.processSample(x), x, 1e-15);
    // Every slot, also beyond the capacity, starts defined.
    for (int s = 12; s < cascade.getNumSlots(); ++s) {
        EXPECT_EQ(cascade.b0()[s], 0.0);
        EXPECT_EQ(cascade.a1()[s], 0.0);
    }
}

TEST(BiquadCascade, TurnIntoAllpassKeepsThePoles)
{
    // With a2 nonzero the numerator is the denominator reversed: b0 = a2, b1 = a1, b2 = 1. With a2
    // = 0 the stage is first-order and reverses over two terms, so a1 = -0.5 gives -0.5, 1, 0.
    const struct {
        double a1, a2;
        double b0, b1, b2;
    } cases[] = {{-0.5, 0.0, -0.5, 1.0, 0.0}, {-1.2, 0.5, 0.5, -1.2, 1.0}, {0.3, 0.2, 0.2, 0.3, 1.0}};
    BiquadCascade cascade(3);
    for (int s = 0; s < 3; ++s)
        setStage(cascade, s, 0.1, 0.2, 0.1, cases[s].a1, cases[s].a2);
    cascade.turnIntoAllpass();
    for (int s = 0; s < 3; ++s) {
        EXPECT_NEAR(cascade.b0()[s], cases[s].b0, 1e-15) << s;
        EXPECT_NEAR(cascade.b1()[s], cases[s].b1, 1e-15) << s;
        EXPECT_NEAR(cascade.b2()[s], cases[s].b2, 1e-15) << s;
        EXPECT_EQ(cascade.a1()[s], cases[s].a1);
        EXPECT_EQ(cascade.a2()[s], cases[s].a2);
    }
    std::vector<double> f = {10.0, 500.0, 5000.0, 20000.0}, mags(4);
    cascade.getMagnitudeResponse(f.data(), 44100.0, mags.data(), 4, true, false);
    // An all-pass has a gain of 1 at any frequency, which is 0 in decibels.
    for (double m : mags)
        EXPECT_NEAR(m, 0.0, 1e-12);
}

TEST(BiquadCascade, ResetJumpsAndOtherwiseTheCoefficientsGlide)
{
    BiquadCascade cascade(2);
    setStage(cascade, 0, 0.2, 0.4, 0.2, -0.6, 0.3);
    setStage(cascade, 1, 0.5, 0.0, 0.0, -0.5, 0.0);
    cascade.reset();
    cascade.processSample(1.0);
    EXPECT_FALSE(cascade.getJumpFlag());
    for (int s = 0; s < 2; ++s) {
        // Exact equality holds because the values are taken over whole after a reset; a glide step
        // would leave a difference.
        EXPECT_EQ(cascade.currentB0(s), cascade.b0()[s]);
        EXPECT_EQ(cascade.currentA1(s), cascade.a1()[s]);
        EXPECT_EQ(cascade.currentA2(s), cascade.a2()[s]);
    }
    // A step of the designed set: the current one moves 0.4 % of the distance per sample.
    const double oldA1 = cascade.a1()[0];
    const double oldB0 = cascade.b0()[0];
    setStage(cascade, 0, 0.3, 0.6, 0.3, -1.0, 0.5);
    cascade.processSample(0.0);
    // For a1 this is -0.6 + (-0.4) * 0.004 = -0.6016, and for b0 it is 0.2004.
    EXPECT_NEAR(cascade.currentA1(0), oldA1 + (-1.0 - oldA1) * 0.004, 1e-15);
    EXPECT_NEAR(cascade.currentB0(0), oldB0 + (0.3 - oldB0) * 0.004, 1e-15);
    // Time constant 250 samples: after 5000 more the remaining distance is e^-20 of the step.
    for (int i = 0; i < 5000; ++i)
        cascade.processSample(0.0);
    EXPECT_NEAR(cascade.currentA1(0), -1.0, 1e-8);
    EXPECT_NEAR(cascade.currentA2(0), 0.5, 1e-8);
    EXPECT_NEAR(cascade.currentB1(0), 0.6, 1e-8);

    // The response after a reset is the designed filter's impulse response from sample 0.
    BiquadCascade direct(1);
    setStage(direct, 0, 0.3, 0.6, 0.3, -1.0, 0.5);
    direct.reset();
    const double y0 = direct.processSample(1.0);
    const double y1 = direct.processSample(0.0);
    EXPECT_NEAR(y0, 0.3, 1e-15);
    // The second output is b1 times the earlier input minus a1 times the earlier output: 0.6 + 0.3
    // = 0.9.
    EXPECT_NEAR(y1, 0.6 - (-1.0) * 0.3, 1e-15);
}

TEST(BiquadCascade, CopySettingsIsBoundedByBothCascades)
{
    BiquadCascade big(8), small(3);
    for (int s = 0; s < 8; ++s)
        setStage(big, s, s + 1.0, 0.1 * s, 0.0, -0.01 * s, 0.0);
    small.setOrder(4);  // 2 stages
    // A stage count that does not fit is refused, yet coefficients are still copied for the two
    // stages in use here.
    small.copySettingsFrom(&big);
    EXPECT_EQ(small.getNumStages(), 2);  // 8 stages do not fit: the count stays
    EXPECT_EQ(small.b0()[0], 1.0);
    EXPECT_EQ(small.b0()[1], 2.0);
    EXPECT_EQ(small.b0()[2], 1.0);  // not copied: still neutral

    big.setOrder(5);  // 3 stages fit
    small.copySettingsFrom(&big);
    EXPECT_EQ(small.getNumStages(), 3);
    EXPECT_EQ(small.b0()[2], 3.0);
    EXPECT_EQ(small.b1()[2], 0.2);

    small.copySettingsFrom(&small);
    EXPECT_EQ(small.b0()[2], 3.0);

    // A large cascade copying from a small one reads only the small one's slots.
    BiquadCascade huge(40), tiny(1);
    // tiny has 1 + 12 = 13 slots, so a loop over the 40 stages of huge would run past their end.
    huge.copySettingsFrom(&tiny);
    EXPECT_EQ(huge.getNumStages(), 1);
    EXPECT_EQ(huge.b0()[0], 1.0);
}
