/*
 * Tests a stereo reverb core with a pre-delay followed by eight combs and four allpasses per side.
 * Render sends a zero-padded signal through a single Process call, and the tests check lengths,
 * gains, the arrival of the first reflection, decay time and the clearing of the tail. The core
 * takes its sample rate in the constructor, and settings are made before rendering.
 */
#include "pravex/fx/dsp/CReverbCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Out {
    std::vector<float> l, r;
};

Out Render(CReverbCore& core, const std::vector<float>& inL, const std::vector<float>& inR, size_t frames)
{
    std::vector<float> xl(frames, 0.f), xr(frames, 0.f);
    std::copy(inL.begin(), inL.begin() + std::min(inL.size(), frames), xl.begin());
    std::copy(inR.begin(), inR.begin() + std::min(inR.size(), frames), xr.begin());
    Out o{std::vector<float>(frames), std::vector<float>(frames)};
    core.Process(xl.data(), xr.data(), o.l.data(), o.r.data(), static_cast<int>(frames));
    return o;
}

TEST(CReverbCore, PrimeLengthsAndBufferSizes)
{
    CReverbCore core(44100.f);
    // Index 0 is the left side and 1 the right. The two sides have different lengths, so the same
    // input gives a different tail on each.
    const int combL[] = {701, 913, 1009, 1233, 1301, 1554, 1601, 1878};
    const int combR[] = {751, 853, 1081, 1151, 1393, 1451, 1715, 1753};
    const int apL[] = {251, 517, 601, 944};
    const int apR[] = {301, 431, 721, 787};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(core.GetCombLength(0, i), combL[i]) << i;
        EXPECT_EQ(core.GetCombLength(1, i), combR[i]) << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(core.GetAllpassLength(0, i), apL[i]) << i;
        EXPECT_EQ(core.GetAllpassLength(1, i), apR[i]) << i;
    }
    // The default feedback equals that of room size 0.5 in the table of the next test.
    EXPECT_NEAR(core.GetCombFeedback(), 0.873f, 1e-3f);
    EXPECT_FLOAT_EQ(core.GetCombDamp(), 0.2f);

    // Each size is the smallest power of two above 0.2 s, the longest pre-delay tested in full:
    // 0.2 x 44100 = 8820 frames needs 16384, while 0.2 x 32000 = 6400 fits in 8192.
    const struct {
        float rate;
        int size;
    } sizes[] = {{22050.f, 8192}, {32000.f, 8192}, {44100.f, 16384}, {48000.f, 16384}, {96000.f, 32768}, {192000.f, 65536}};
    for (const auto& s : sizes) EXPECT_EQ(CReverbCore(s.rate).GetPreDelaySize(), s.size) << s.rate;
}

TEST(CReverbCore, RoomSizeAndMixGains)
{
    CReverbCore core(44100.f);
    // Feedback rises quickly at first and flattens towards 1 without reaching it: the first
    // quarter adds 0.7, the last only 0.0455. Staying below 1 in magnitude is what lets the combs
    // decay.
    const struct {
        float size, feedback;
    } rooms[] = {{0.f, -0.002f}, {0.25f, 0.698f}, {0.5f, 0.873f}, {0.75f, 0.9525f}, {1.f, 0.998f}};
    for (const auto& r : rooms) {
        core.SetRoomSize(r.size);
        EXPECT_NEAR(core.GetCombFeedback(), r.feedback, 1e-4f) << r.size;
    }
    // wet is 1 - dry; wet1 is wet x (1 + width) / 2 and wet2 is wet x (1 - width) / 2. Width 0.5
    // with full wet gives 0.75 and 0.25.
    const struct {
        float dryWet, width, dry, wet1, wet2;
    } mixes[] = {
        {0.f, 1.f, 0.99956906f, 0.00043094f, 0.f},
        {0.f, 0.f, 0.99956906f, 0.5f * 0.00043094f, 0.5f * 0.00043094f},
        {1.f, 1.f, 0.f, 1.f, 0.f},
        {1.f, 0.f, 0.f, 0.5f, 0.5f},
        {3.f, 0.5f, 0.f, 0.75f, 0.25f},  // clamped mix
        {0.5f, 1.f, 0.70840955f, 0.29159045f, 0.f},
    };
    for (const auto& m : mixes) {
        core.SetDryWet(m.dryWet);
        core.SetWidth(m.width);
        EXPECT_FLOAT_EQ(core.GetDry(), m.dry) << m.dryWet << " " << m.width;
        EXPECT_NEAR(core.GetWet1(), m.wet1, 1e-7f) << m.dryWet << " " << m.width;
        EXPECT_NEAR(core.GetWet2(), m.wet2, 1e-7f) << m.dryWet << " " << m.width;
    }
}

TEST(CReverbCore, PreDelayShiftsTheFirstReflection)
{
    // One unit is 10 ms. SetPreDelay returns the requested frames, floored at 0, while GetPreDelay
    // returns what fits the line: 60 units at 22050 Hz ask for 13230 and get 8192 - 1 = 8191.
    const struct {
        float rate, units;
        int requested, inUse;
    } cases[] = {
        {44100.f, 0.f, 0, 0},       {44100.f, 1.f, 441, 441}, {44100.f, 20.f, 8820, 8820},
        {32000.f, 20.f, 6400, 6400}, {22050.f, 60.f, 13230, 8191}, {44100.f, -5.f, 0, 0},
    };
    for (const auto& c : cases) {
        CReverbCore core(c.rate);
        core.SetDryWet(1.f);
        EXPECT_EQ(core.SetPreDelay(c.units), c.requested) << c.rate << " " << c.units;
        EXPECT_EQ(core.GetPreDelay(), c.inUse);
        // The shortest left comb decides when sound first appears on the left: at 44100 Hz with
        // one unit of pre-delay that is 441 + 701 = 1142 frames.
        int shortest = core.GetCombLength(0, 0);
        for (int i = 1; i < 8; ++i) shortest = std::min(shortest, core.GetCombLength(0, i));
        // Ten spare frames after the expected arrival; if nothing is heard, the search runs to the
        // end and the comparison fails.
        const Out o = Render(core, {1.f}, {}, static_cast<size_t>(c.inUse + shortest + 10));
        size_t first = 0;
        while (first < o.l.size() && std::fabs(o.l[first]) < 1e-9f) ++first;
        EXPECT_EQ(static_cast<int>(first), c.inUse + shortest) << c.rate << " " << c.units;
    }
}

// Frames until the wet tail of an impulse stays 60 dB below its loudest 10 ms.
double DecaySeconds(float rate, float size)
{
    // The result is in seconds, in steps of 10 ms. Damping is off so that the comb feedback alone
    // sets the decay. The render lasts 6 s, so a longer tail reads as about 6.
    CReverbCore core(rate);
    core.SetDryWet(1.f);
    core.SetRoomSize(size);
    core.SetDamp(0.f);
    const Out o = Render(core, {1.f}, {1.f}, static_cast<size_t>(rate * 6.f));
    const size_t win = static_cast<size_t>(rate * 0.01f);
    std::vector<double> e;
    for (size_t i = 0; i + win <= o.l.size(); i += win) {
        double s = 0.0;
        for (size_t j = i; j < i + win; ++j) s += static_cast<double>(o.l[j]) * o.l[j];
        e.push_back(s);
    }
    const double peak = *std::max_element(e.begin(), e.end());
    size_t last = 0;
    // The windows hold energies, so 60 dB is a factor of 1e-6. Keeping the last window above that
    // limit means a brief dip does not end the tail early.
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] > peak * 1e-6) last = i;
    return static_cast<double>(last + 1) * 0.01;
}

TEST(CReverbCore, LargerRoomsRingLongerAtEveryRate)
{
    for (float rate : {22050.f, 44100.f, 192000.f}) {
        const double small = DecaySeconds(rate, 0.25f);
        const double medium = DecaySeconds(rate, 0.5f);
        const double large = DecaySeconds(rate, 0.75f);
        EXPECT_LT(small, medium) << rate;
        EXPECT_LT(medium, large) << rate;
        // Rough check of the range: a feedback of 0.873 loses 60 dB in about 51 passes, and in the
        // longest left comb, 1878 frames at 44100 Hz, that takes about 2.2 s.
        EXPECT_GT(medium, 0.5) << rate;
        EXPECT_LT(medium, 3.0) << rate;
        // the comb lengths follow the rate: the same room lasts as long at every rate
        EXPECT_NEAR(medium, DecaySeconds(44100.f, 0.5f), 0.1) << rate;
    }
}

TEST(CReverbCore, TailIsFiniteAndDiesToSilence)
{
    for (float rate : {22050.f, 44100.f, 96000.f, 192000.f}) {
        CReverbCore core(rate);
        core.SetDryWet(0.5f);
        core.SetRoomSize(0.3f);
        core.SetDamp(0.5f);
        core.SetWidth(0.3f);
        std::vector<float> burst(2048);
        for (size_t i = 0; i < burst.size(); ++i) burst[i] = std::sin(0.07f * static_cast<float>(i));
        const Out o = Render(core, burst, burst, static_cast<size_t>(rate * 5.f));
        for (size_t i = 0; i < o.l.size(); ++i) ASSERT_TRUE(std::isfinite(o.l[i]) && std::isfinite(o.r[i])) << rate;
        // The burst ended long before, so the dry path adds nothing and the last sample shows the
        // reverb tail alone.
        EXPECT_LT(std::fabs(o.l.back()), 4.66e-10f) << rate;
        EXPECT_LT(std::fabs(o.r.back()), 4.66e-10f) << rate;
    }
}

TEST(CReverbCore, MuteCutsTheTail)
{
    CReverbCore core(44100.f);
    core.SetDryWet(1.f);
    // 3000 frames exceed the longest comb, 1878, so the sound is circulating in all of them when
    // Mute is called.
    Render(core, {1.f, 0.5f}, {1.f}, 3000);
    core.Mute();
    // Silent input for 4000 frames is over twice the longest comb, long enough for anything left
    // in a comb to come out.
    const Out o = Render(core, {}, {}, 4000);
    for (size_t i = 0; i < o.l.size(); ++i) {
        ASSERT_LT(std::fabs(o.l[i]), 1e-15f) << i;
        ASSERT_LT(std::fabs(o.r[i]), 1e-15f) << i;
    }
}

}  // namespace
