/*
 * Plays sines through one EffectRig at a time and checks the filter chain by the level it gives
 * back, or by the smoothed cutoffs, filter orders and peaks the instance exposes. The slope tests
 * compare measured gains with the closed-form Butterworth response. Settings made through param()
 * show up in the audio path only once slices have been processed, so the tests run a sine between
 * changing a value and reading filter state. Filter and glide state stays in the rig from one sine
 * to the next, which the glide, reset and resonance tests rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "EffectRig.h"
#include "sulvex/DoubleButterworth.h"
#include "sulvex/effect/SulvexParameters.h"

namespace {

using sulvex_test::EffectRig;
using sulvex_test::butterworthTwiceDb;
using sulvex_test::componentDb;
using sulvex_test::levelDb;

constexpr float kAmplitude = 0.25f;
const double kInputDb = 20.0 * std::log10(kAmplitude / std::sqrt(2.0));

// Level of a sine's own frequency at the output relative to the input, after the glides settled
// (a whole number of cycles in the window).
double gainDb(EffectRig& rig, double hz) {
    // Runs 0.6 s and measures only the last 0.2 s, leaving 0.4 s for glides and filter transients.
    // A window of 0.2 s holds whole cycles for multiples of 5 Hz (100 Hz gives 20), so the
    // single-bin DFT does not leak; keep new test frequencies on that grid. The result is relative
    // to kAmplitude, so 0 dB means unity gain.
    const std::vector<float> out = rig.sine(hz, 0.6, kAmplitude);
    return componentDb(out, static_cast<size_t>(0.2 * rig.rate()), hz, rig.rate(), kAmplitude);
}

TEST(FilterChain, DefaultsAreTransparentAndMetered) {
    // A new rig for each tone keeps the meter reading from including an earlier tone. The meter
    // shows peak amplitude, not RMS: it is compared with 0.25 itself.
    for (double hz : {100.0, 1000.0, 8000.0}) {
        EffectRig rig;
        EXPECT_NEAR(gainDb(rig, hz), 0.0, 0.1) << hz;
        float l, r;
        rig.fx->getOutputVU(l, r);
        EXPECT_NEAR(l, kAmplitude, 0.01f);
    }
}

TEST(FilterChain, LowPassSlopesAnOctaveAboveTheCutoff) {
    // 12, 24, 48 and 96 dB per octave: a Butterworth of order 1, 2, 4, 8 run twice.
    struct Case {
        float slopeIndex;
        int order;
    } cases[] = {{1.f, 1}, {2.f, 2}, {3.f, 4}, {4.f, 8}};
    // At 2000 Hz the ratio is 2, so order 2 expects -20 log10(1 + 2^4), about -24.6 dB, and order
    // 8 about -96.3 dB. At 250 Hz the ratio is 0.25 and even order 1 loses only about 0.5 dB,
    // hence the tighter tolerance in the passband.
    for (const Case& c : cases) {
        EffectRig rig;
        rig.param(Sulvex::kLowPassFreq)->setValue(1000.f);
        rig.param(Sulvex::kLowPassSlope)->setValue(c.slopeIndex);
        EXPECT_NEAR(gainDb(rig, 2000.0), butterworthTwiceDb(c.order, 2.0), 1.0) << c.slopeIndex;
        EXPECT_NEAR(gainDb(rig, 250.0), butterworthTwiceDb(c.order, 0.25), 0.2) << c.slopeIndex;
    }
}

TEST(FilterChain, HighPassSlopesAnOctaveBelowTheCutoff) {
    struct Case {
        float slopeIndex;
        int order;
    } cases[] = {{1.f, 1}, {2.f, 2}, {3.f, 4}, {4.f, 8}};
    // The ratio is inverted for a high-pass, cutoff over frequency: 1000 / 500 = 2 in the stopband
    // and 1000 / 4000 = 0.25 in the passband, so both expectations equal those of the low-pass.
    for (const Case& c : cases) {
        EffectRig rig;
        rig.param(Sulvex::kHighPassFreq)->setValue(1000.f);
        rig.param(Sulvex::kHighPassSlope)->setValue(c.slopeIndex);
        EXPECT_NEAR(gainDb(rig, 500.0), butterworthTwiceDb(c.order, 2.0), 1.0) << c.slopeIndex;
        EXPECT_NEAR(gainDb(rig, 4000.0), butterworthTwiceDb(c.order, 0.25), 0.2) << c.slopeIndex;
    }
}

TEST(FilterChain, BandPassAndNotchArrangements) {
    // The one rig goes through band-pass, notch and back, so each stage starts from the values the
    // previous one left. With order 2 sections, 100 Hz lies at ratio 5 below the high-pass edge
    // (about -56 dB) and 16 kHz at ratio 4 above the low-pass edge (about -48 dB), both clear of
    // the -40 dB limit.
    EffectRig band;
    band.param(Sulvex::kLowPassFreq)->setValue(4000.f);
    band.param(Sulvex::kHighPassFreq)->setValue(500.f);
    EXPECT_NEAR(gainDb(band, 1400.0), 0.0, 0.5);
    EXPECT_LT(gainDb(band, 100.0), -40.0);
    EXPECT_LT(gainDb(band, 16000.0), -40.0);

    // The mode switch exchanges the knob positions: the band's edges become the notch's.
    band.param(Sulvex::kFilterMode)->setValue(1.f);
    EXPECT_EQ(band.fx->getFilterMode(), 1);
    // What is exchanged is the normalized position, not the frequency. The expected low-pass value
    // is therefore 500 Hz converted to a position by the high-pass parameter and back to hertz by
    // the low-pass parameter, which need not be 500 Hz.
    EXPECT_NEAR(band.param(Sulvex::kLowPassFreq)->getValue(),
                band.param(Sulvex::kLowPassFreq)->normalizedToValue(
                    band.param(Sulvex::kHighPassFreq)->valueToNormalized(500.f)),
                1.f);
    EXPECT_NEAR(gainDb(band, 100.0), 0.0, 0.5);
    EXPECT_NEAR(gainDb(band, 16000.0), 0.0, 0.5);
    EXPECT_LT(gainDb(band, 1400.0), -20.0);

    // Switching back exchanges the positions again, so both edges must return to where they began,
    // within the rounding of two conversions.
    band.param(Sulvex::kFilterMode)->setValue(0.f);
    EXPECT_NEAR(band.param(Sulvex::kLowPassFreq)->getValue(), 4000.f, 4.f);
    EXPECT_NEAR(band.param(Sulvex::kHighPassFreq)->getValue(), 500.f, 1.f);
}

TEST(FilterChain, InputAndOutputGainInDecibels) {
    struct Case {
        int index;
        float gain;
        double expectedDb;
    } cases[] = {{Sulvex::kInputGain, 0.5f, -6.02}, {Sulvex::kOutputGain, 2.f, 6.02}, {Sulvex::kOutputGain, 0.f, -300.0}};
    for (const Case& c : cases) {
        EffectRig rig;
        rig.param(c.index)->setValue(c.gain);
        // A gain of 0 has no finite level in dB, so that row is only required to fall below -200.
        // The 1e-30 floor in componentDb keeps the logarithm finite: exact silence reads as -600
        // dB.
        if (c.gain > 0.f)
            EXPECT_NEAR(gainDb(rig, 1000.0), c.expectedDb, 0.1) << c.index;
        else
            EXPECT_LT(gainDb(rig, 1000.0), -200.0);
    }
}

TEST(FilterChain, CutoffGlidesPerSlice) {
    struct Case {
        float slopeIndex;
        int slices;
    } cases[] = {{2.f, 15}, {4.f, 124}};
    for (const Case& c : cases) {
        EffectRig rig;
        rig.param(Sulvex::kLowPassSlope)->setValue(c.slopeIndex);
        rig.sine(1000.0, 88.0 / 44100.0);  // the first slice takes the requests
        rig.param(Sulvex::kLowPassFreq)->setValue(1000.f);
        int slices = 0;
        // Each pass sends at most 88 frames, which the rig hands over as a single slice, so the
        // counter equals the number of glide steps. At 44.1 kHz 15 slices last about 30 ms and 124
        // about 247 ms: the glide is much slower at the steepest slope. The limit of 1000 ends the
        // loop if the cutoff never arrives.
        while (std::fabs(rig.fx->getSmoothedLowPassCutoff() - 1000.f) > 1.f && slices < 1000) {
            rig.sine(1000.0, 88.0 / 44100.0);
            ++slices;
        }
        EXPECT_EQ(slices, c.slices) << c.slopeIndex;
    }
}

TEST(FilterChain, ModeNotificationResetsAndSmallMovesAreIgnored) {
    EffectRig rig;
    rig.sine(1000.0, 0.01);
    rig.param(Sulvex::kLowPassFreq)->setValue(1000.f);
    // At 44.1 kHz 0.004 s is 176 frames, or two slices, far fewer than the 15 a glide to 1000 Hz
    // takes at slope 2. The assertion below makes sure the glide is still under way, as otherwise
    // the reset would have nothing to show.
    rig.sine(1000.0, 0.004);  // mid-glide
    ASSERT_GT(rig.fx->getSmoothedLowPassCutoff(), 1001.f);
    rig.param(Sulvex::kFilterMode)->setValue(0.f);  // unchanged mode: the chain still resets
    // One slice is enough here because the reset puts the smoothed cutoff straight on its target;
    // gliding on would leave it above 1000 Hz.
    rig.sine(1000.0, 0.002);
    EXPECT_FLOAT_EQ(rig.fx->getSmoothedLowPassCutoff(), 1000.f);
    EXPECT_EQ(rig.fx->getFilterMode(), 0);

    rig.param(Sulvex::kLowPassFreq)->setValue(1000.9f);  // within 1 Hz: the filters keep their cutoff
    rig.sine(1000.0, 0.01);
    EXPECT_FLOAT_EQ(rig.fx->getSmoothedLowPassCutoff(), 1000.f);
}

TEST(FilterChain, SlopeIndexSelection) {
    struct Case {
        float value;
        int order;
    } cases[] = {{1.f, 1}, {2.f, 2}, {3.f, 4}, {4.f, 8}, {2.95f, 4}};
    // The 2.95 row shows that the index is not simply truncated: 2 would give order 2, while order
    // 4 belongs to index 3. The order is read after some audio, since the slices take up the new
    // slope.
    for (const Case& c : cases) {
        EffectRig rig;
        rig.param(Sulvex::kLowPassSlope)->setValue(c.value);
        rig.sine(1000.0, 0.01);
        EXPECT_EQ(rig.fx->lowPassPair().left.getOrder(), c.order) << c.value;
    }
}

TEST(FilterChain, LinkedCutoffsMoveTogether) {
    EffectRig rig;
    rig.param(Sulvex::kLowPassFreq)->setValue(4000.f);
    rig.param(Sulvex::kHighPassFreq)->setValue(1000.f);
    // The link goes on after both cutoffs are set, when they stand at a ratio of 4. Moving either
    // one then keeps that ratio: 8000 pulls the high-pass to 2000, and 500 on the high-pass pulls
    // the low-pass to 2000. No audio is needed, because the partner moves within setValue.
    rig.param(Sulvex::kLinkFilters)->setValue(1.f);
    rig.param(Sulvex::kLowPassFreq)->setValue(8000.f);
    EXPECT_NEAR(rig.param(Sulvex::kHighPassFreq)->getValue(), 2000.f, 0.01f);
    rig.param(Sulvex::kHighPassFreq)->setValue(500.f);
    EXPECT_NEAR(rig.param(Sulvex::kLowPassFreq)->getValue(), 2000.f, 0.01f);
}

TEST(FilterChain, ResonancePeakOnTheCutoff) {
    EffectRig rig;
    rig.param(Sulvex::kLowPassFreq)->setValue(1000.f);
    rig.param(Sulvex::kLowPassQ)->setValue(1.f);
    rig.sine(1000.0, 0.5);
    EXPECT_NEAR(rig.fx->lowPassPeak().gain, 24.f, 0.01f);
    EXPECT_NEAR(rig.fx->lowPassPeak().width, 1.f, 1e-6f);
    EXPECT_NEAR(rig.fx->lowPassPeak().frequency, 1000.f, 1.f);
}

TEST(FilterChain, APeakAboveEighteenKilohertzSoundsTheSameGlidedToOrLoaded) {
    // The low-pass cutoff (at 192 kHz the high-pass one too) glides to the top of its range with
    // full resonance; a second instance loads the first one's state. The peaks stay where the
    // glide left them (18 kHz at most), and a tone near them comes out the same.
    struct Case {
        float rate;
        double hz;
        bool highPassToo;
    } cases[] = {{44100.f, 17000.0, false}, {192000.f, 19000.0, true}};
    for (const Case& c : cases) {
        EffectRig glided(c.rate), loaded(c.rate);
        std::vector<int> cutoffs = {Sulvex::kLowPassFreq}, resonances = {Sulvex::kLowPassQ, Sulvex::kHighPassQ};
        if (c.highPassToo) cutoffs.push_back(Sulvex::kHighPassFreq);
        // Starting from 8 kHz gives the cutoffs a real distance to glide. The short run in between
        // lets the slices take that value before the resonance and the top cutoff are requested
        // together.
        for (int p : cutoffs) glided.param(p)->setValue(8000.f);
        glided.sine(c.hz, 0.05);
        for (int p : resonances) glided.param(p)->setValue(1.f);
        for (int p : cutoffs) glided.param(p)->setValue(22050.f);
        glided.sine(c.hz, 0.2);
        char* chunk = nullptr;
        const long size = glided.fx->getDataChunk(&chunk);
        ASSERT_GT(size, 0);
        ASSERT_TRUE(loaded.fx->setDataChunk(chunk, size));
        // These gain measurements also push 0.6 s of audio through each instance per call, so the
        // loaded one has processed its new state before its peaks are read below.
        EXPECT_NEAR(gainDb(loaded, c.hz), gainDb(glided, c.hz), 0.1) << c.rate;
        EXPECT_GT(gainDb(glided, c.hz), 10.0) << c.rate;
        EXPECT_FLOAT_EQ(glided.fx->lowPassPeak().frequency, 18000.f) << c.rate;
        EXPECT_FLOAT_EQ(loaded.fx->lowPassPeak().frequency, 18000.f) << c.rate;
        // The high-pass peaks are compared with each other rather than with 18 kHz, because in the
        // first case the high-pass cutoff is left at its default.
        EXPECT_FLOAT_EQ(loaded.fx->highPassPeak().frequency, glided.fx->highPassPeak().frequency) << c.rate;
    }
}

// Largest magnitude in dBFS of x from `from` on, after a double-precision Butterworth high-pass
// of order 16 at hz.
double peakAboveDb(const std::vector<float>& in, double hz, double rate, size_t from) {
    // The analysis runs in double precision so that its own rounding does not mask residue near
    // -100 dBFS. Skipping the samples before `from` happens after filtering, which keeps the
    // start-up transient out of the peak.
    const std::vector<double> x = sulvex_test::doubleButterworth(std::vector<double>(in.begin(), in.end()),
                                                                 sulvex_test::Pass::High, hz, rate, 8);
    double peak = 0.0;
    for (size_t i = from; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
    return 20.0 * std::log10(peak + 1e-300);
}

TEST(FilterChain, HighPassResonanceReturningToZeroAddsNothingAboveTheBand) {
    // A 2 kHz sine at -12 dBFS with the high-pass resonance at 1 (its peak at 5 Hz, the default
    // cutoff), then back to 0 after 0.5 s: the peak glides to flat about 0.16 s later and the
    // output above 6 kHz stays below -100 dBFS. Dropping the deviation the peak's memory still
    // held at that moment would click there (some -45 dBFS).
    EffectRig rig;
    rig.param(Sulvex::kHighPassQ)->setValue(1.f);
    std::vector<float> out = rig.sine(2000.0, 0.5, kAmplitude);
    EXPECT_FALSE(rig.fx->highPassPeak().isFlat());
    rig.param(Sulvex::kHighPassQ)->setValue(0.f);
    // The first run holds exactly 1000 cycles (2000 Hz for 0.5 s), so this one, starting at phase
    // 0, continues the sine without a jump. A length with a partial cycle would put a click of its
    // own into the joined signal.
    const std::vector<float> after = rig.sine(2000.0, 1.0, kAmplitude);
    EXPECT_TRUE(rig.fx->highPassPeak().isFlat());
    out.insert(out.end(), after.begin(), after.end());
    EXPECT_LT(peakAboveDb(out, 6000.0, rig.rate(), static_cast<size_t>(0.1 * rig.rate())), -100.0);
}

TEST(FilterChain, InertParametersLeaveTheOutputBitIdentical) {
    EffectRig reference;
    EffectRig swept;
    reference.param(Sulvex::kLowPassFreq)->setValue(3000.f);
    swept.param(Sulvex::kLowPassFreq)->setValue(3000.f);
    std::vector<float> a, b;
    for (int step = 0; step < 8; ++step) {
        // Indices from 12 up are the parameters that are not automatable. The formula moves each
        // through eighths of its range, differently per step: step 1 with i = 12 gives 19 % 9 = 1,
        // or 0.125. A parameter that begins to affect the sound has to leave this sweep.
        for (int i = 12; i < Sulvex::kNumParameters; ++i)
            swept.param(i)->setValue_Normalized(static_cast<float>((step * 7 + i) % 9) / 8.f);
        swept.fx->getGlobalLimiterProperty()->setValue(step % 2 ? 0.f : 1.f);
        const std::vector<float> x = reference.sine(700.0, 0.05);
        const std::vector<float> y = swept.sine(700.0, 0.05);
        a.insert(a.end(), x.begin(), x.end());
        b.insert(b.end(), y.begin(), y.end());
    }
    ASSERT_EQ(a.size(), b.size());
    // Comparing bytes is stricter than comparing floats: even 0 against -0 would count as a
    // difference. The size assertion above keeps memcmp within both buffers.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
}

TEST(FilterChain, FiniteAtEveryRate) {
    // At 22.05 kHz the default low-pass cutoff of 22050 Hz lies above half the sample rate, so the
    // list also covers a cutoff the design cannot place as requested. The tone scales with the
    // rate and always stays below half of it.
    for (float rate : {22050.f, 32000.f, 44100.f, 48000.f, 88200.f, 96000.f, 192000.f}) {
        for (float resonance : {0.f, 1.f}) {
            EffectRig rig(rate);
            rig.param(Sulvex::kLowPassQ)->setValue(resonance);
            rig.param(Sulvex::kHighPassQ)->setValue(resonance);
            rig.param(Sulvex::kLowPassSlope)->setValue(4.f);
            const std::vector<float> out = rig.sine(rate * 0.2, 0.1);
            bool finite = true;
            for (float v : out) finite = finite && std::isfinite(v);
            EXPECT_TRUE(finite) << rate << " Hz, resonance " << resonance;
        }
    }
}

}  // namespace
