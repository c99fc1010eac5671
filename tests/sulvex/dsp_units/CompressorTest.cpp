/*
 * Checks the compressor's derived values through its accessors, with no audio processed. Each test
 * builds its own objects, so no state passes between tests, but within a test the setters build on
 * one another. The last test covers the starting values of two simpler units and a reset.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sulvex/effect/dsp/CFXCompressor.h"
#include "sulvex/effect/dsp/CFXProcessorBase.h"

TEST(FXCompressor, ConstructedSettings) {
    CFXCompressor c;
    EXPECT_FLOAT_EQ(c.attackMs(), 1.f);
    EXPECT_FLOAT_EQ(c.releaseMs(), 100.f);
    EXPECT_FLOAT_EQ(c.reciprocal(), 0.0001f);
    EXPECT_FLOAT_EQ(c.parameter0(), 1.f);
    EXPECT_FLOAT_EQ(c.state(0), 1.f);
    EXPECT_FLOAT_EQ(c.state(1), 1.f);
    EXPECT_FLOAT_EQ(c.factor(0), 0.5f);
    EXPECT_NE(c.workBuffer(), nullptr);
    // Half the way to the target in the attack and release times.
    EXPECT_NEAR(std::pow(1.0 - c.attackCoefficient(), 44.1), 0.5, 1e-4);
    // The release coefficient is itself the share of the distance left after one sample, whereas
    // for the attack that share is one minus the coefficient. At 44.1 kHz, 100 ms is 4410 samples.
    EXPECT_NEAR(std::pow(c.releaseCoefficient(), 4410.0), 0.5, 1e-3);
}

TEST(FXCompressor, LookAheadSizes) {
    const struct {
        float rate;
        float ms;
        int n;
        long delay;
    } cases[] = {{44100.f, 2.f, 89, 88}, {48000.f, 2.f, 97, 96}, {96000.f, 5.f, 481, 480}};
    for (const auto& c : cases) {
        CFXCompressor comp;
        comp.setSampleRate(c.rate);
        // The compressor's own rate setter leaves delay 0 unchanged, so it needs the rate directly
        // before the look-ahead is set.
        comp.delay(0).setSampleRate(c.rate);
        comp.setLookAhead(c.ms);
        // The length is the delay plus one: 2 ms at 44.1 kHz is 88.2 samples, giving a delay of 88
        // and a length of 89.
        EXPECT_EQ(comp.lookAheadLength(), c.n) << c.rate;
        EXPECT_EQ(comp.levelDetection().getBufferSize(), c.n) << c.rate;
        EXPECT_EQ(comp.delay(0).getDelayTimeSamples(), c.delay) << c.rate;
        EXPECT_EQ(comp.delay(1).getDelayTimeSamples(), c.delay) << c.rate;
    }
}

TEST(FXCompressor, ParameterTable) {
    CFXCompressor c;
    c.setParameter(1, 10.f);
    EXPECT_FLOAT_EQ(c.reciprocal(), 0.0001f);
    c.setParameter(1, 4.f);
    // 4 gives 1/4, but 10 gives 0.0001 rather than 0.1.
    EXPECT_FLOAT_EQ(c.reciprocal(), 0.25f);
    c.setParameter(6, 0.3f);
    EXPECT_FLOAT_EQ(c.factor(0), 0.3f);
    EXPECT_FLOAT_EQ(c.factor(1), 0.7f);
    c.setParameter(2, 0.f);
    c.setParameter(3, 0.f);
    EXPECT_FLOAT_EQ(c.attackCoefficient(), 1.f);
    EXPECT_FLOAT_EQ(c.releaseCoefficient(), 1.f);
    c.setParameter(7, 0.4f);
    EXPECT_FALSE(c.flag());
    c.setParameter(7, 0.5f);
    // The switch point 0.5 itself counts as on.
    EXPECT_TRUE(c.flag());
    c.setParameter(5, 99.f);  // ignored
    c.setParameter(8, 99.f);
    EXPECT_FLOAT_EQ(c.parameter0(), 1.f);
    EXPECT_FLOAT_EQ(c.parameter4(), 1.f);
}

TEST(FXCompressor, OnlySecondDelayFollowsRate) {
    CFXCompressor c;
    c.setSampleRate(88200.f);
    EXPECT_EQ(c.delay(0).getDelayTimeSamples(), 88);
    EXPECT_EQ(c.delay(1).getDelayTimeSamples(), 176);
}

TEST(FXUnits, InertUnitDefaults) {
    DSP::FX::CDistortion dist;
    const float expected[6] = {0.f, 10.f, 1.f, 0.f, 0.43f, 1.f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(dist.m_settings[i], expected[i]);
    DSP::FX::CRateReduction rr;
    // A nonzero value first, so that the zero afterwards must come from the reset.
    rr.m_state[1] = 5;
    rr.reset();
    EXPECT_EQ(rr.m_state[1], 0);
    EXPECT_FLOAT_EQ(rr.m_factors[0], 1.f);
}
