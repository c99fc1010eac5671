/*
 * Checks the ring modulator, which scales its input by one minus carrier times depth, and the base
 * class it shares with other effects. The depth is not applied at once but glides to its target
 * sample by sample, so the tests either count steps or track the same glide beside the effect. A
 * separate sine at the same rate and frequency stands for the carrier.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sulvex/effect/dsp/CFXRingMod.h"
#include "sulvex/effect/dsp/CSineOSC.h"

using DSP::FX::CFXRingMod;

TEST(RingMod, DepthGlidesTowardsTarget) {
    CFXRingMod ring;
    ring.setSampleRate(44100.f);
    ring.setParameter(CFXRingMod::kDepth, 1.f);
    float l = 0.f, r = 0.f;
    // Each step closes 0.5 % of the gap, and 0.995 to the power 139 is about 0.498, so the depth
    // is half way. A stereo pair counts as one step; two would give about 0.75.
    for (int i = 0; i < 139; ++i) {
        l = r = 1.f;
        ring.processReplace(l, r);
    }
    EXPECT_NEAR(ring.smoothedDepth(), 0.5f, 0.005f);
}

TEST(RingMod, MultipliesByOneMinusCarrierTimesDepth) {
    CFXRingMod ring;
    ring.setSampleRate(48000.f);
    ring.setParameter(CFXRingMod::kFrequency, 440.f);
    ring.setParameter(CFXRingMod::kDepth, 0.8f);
    DSP::Generators::CSineOSC carrier;
    carrier.setSampleRate(48000.0);
    carrier.setFrequency(440.0);
    float depth = 0.f;
    for (int i = 0; i < 2000; ++i) {
        // The depth steps before it is used, so the first sample already has 0.004. Rounding to
        // float on each pass matches the stored depth and keeps 2000 steps from drifting apart.
        depth = std::min(1.f, std::max(-1.f, static_cast<float>(depth + (0.8f - depth) * 0.005 + 1e-19)));
        const float expected = (1.f - carrier.getSample_float() * depth) * 0.25f;
        float in = 0.25f, out = 0.f;
        ring.process(in, out);
        ASSERT_FLOAT_EQ(out, expected) << i;
    }
}

TEST(RingMod, ZeroDepthPassesInputUnchanged) {
    CFXRingMod ring;
    ring.setSampleRate(44100.f);
    for (int i = 0; i < 500; ++i) {
        float x = std::sin(0.01f * i);
        const float in = x;
        ring.processReplace(x);
        // Exact equality holds because the 1e-19 added per step leaves the depth near 2e-17 at
        // most, too small to move the factor off 1.
        ASSERT_EQ(x, in) << i;
    }
}

TEST(RingMod, ParameterLimits) {
    const struct {
        int index;
        float value;
        float frequency;
        float depth;
    } cases[] = {
        {0, 20000.f, 16000.f, 0.f}, {0, 0.5f, 1.f, 0.f},  {0, 440.f, 440.f, 0.f},
        {1, 2.f, 2000.f, 1.f},      {1, -3.f, 2000.f, -1.f}, {5, 9.f, 2000.f, 0.f},
    };
    for (const auto& c : cases) {
        CFXRingMod ring;
        ring.setParameter(c.index, c.value);
        EXPECT_FLOAT_EQ(ring.frequency(), c.frequency) << c.index << " " << c.value;
        EXPECT_FLOAT_EQ(ring.targetDepth(), c.depth) << c.index << " " << c.value;
    }
}

namespace {
struct Passive : DSP::CDspBaseObject {
    void setSampleRate(float fs) override { m_sampleRate = fs; }
    void reset() override {}
};
}  // namespace

TEST(DspBaseObject, DefaultProcessLeavesSamplesAlone) {
    Passive p;
    float x = 0.75f, l = 0.1f, r = -0.2f;
    p.processReplace(x);
    p.processReplace(l, r);
    EXPECT_EQ(x, 0.75f);
    EXPECT_EQ(l, 0.1f);
    EXPECT_EQ(r, -0.2f);
    EXPECT_EQ(p.getLatencySamples(), 0);
}
