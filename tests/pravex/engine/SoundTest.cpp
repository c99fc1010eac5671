// The whole patch rendering the clean sine patch: pitch, sustain level, attack time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EngineRig.h"

namespace {

struct PitchCase {
    float rate;
    int note;
    double hz;
};

TEST(PatchSound, CleanSinePitchOnTheLookupGrid)
{
    const PitchCase cases[] = {{44100.f, 69, 439.899}, {48000.f, 69, 439.956},
                               {44100.f, 60, 261.566}};
    for (const PitchCase& c : cases) {
        EngineRig rig(c.rate);
        rig.CleanSine();
        rig.SendAll();
        rig.Render(EngineRig::kBlock);
        rig.Midi(0, 0x90, c.note, 100);
        const int frames = int(c.rate * 0.6f);
        rig.Render(frames);
        const size_t from = size_t(c.rate * 0.1f);
        EXPECT_NEAR(MeasureFrequency(rig.left, from, rig.left.size(), c.rate), c.hz, 0.01)
            << "note " << c.note << " at " << c.rate;
        EXPECT_GT(PeakOf(rig.left, from, rig.left.size()), 0.1f);
    }
}

// Steady level after the attack and decay, relative to a full-sustain note.
float SustainPeak(float sustain)
{
    EngineRig rig;
    rig.CleanSine();
    rig.plugin.values[3] = sustain;
    rig.SendAll();
    rig.Midi(0, 0x90, 69, 127);
    rig.Render(int(0.3f * 44100.f));
    return PeakOf(rig.left, size_t(0.2f * 44100.f), rig.left.size());
}

TEST(PatchSound, SustainLevelIsSquaredThroughOscillatorAndFilterGain)
{
    const float full = SustainPeak(1.f);
    ASSERT_GT(full, 0.1f);
    for (float s : {0.5f, 0.25f})
        EXPECT_NEAR(SustainPeak(s) / full, s * s, 0.01f) << "sustain " << s;
}

TEST(PatchSound, AttackHalfPeaksAfterItsSegmentTime)
{
    EngineRig rig;
    rig.CleanSine();
    rig.plugin.values[0] = 0.5f;   // attack (2^5 - 0.99) x 30 / 1024 s
    rig.plugin.values[1] = 0.3f;   // decay
    rig.plugin.values[3] = 0.25f;  // sustain
    rig.SendAll();
    rig.Midi(0, 0x90, 69, 127);
    rig.Render(int(1.2f * 44100.f));
    size_t at = 0;
    for (size_t i = 0; i < rig.left.size(); ++i)
        if (std::fabs(rig.left[i]) > std::fabs(rig.left[at]))
            at = i;
    EXPECT_NEAR(double(at) / 44100.0, 0.9085, 0.003);
}

// Pitch routing heard at the output: note 69 against the clean sine's 439.899 Hz.
TEST(PatchSound, PitchRoutesShiftTheNote)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> params;
        double ratio;
    };
    const Case cases[] = {
        {"octave 1.0", {{85, 1.f}}, 8.0},
        {"octave 0.0", {{85, 0.f}}, 0.125},
        {"note 1.0", {{84, 1.f}}, std::pow(2.0, 7.0 / 12.0)},
        {"note 0.0", {{84, 0.f}}, std::pow(2.0, -7.0 / 12.0)},
        {"fine 1.0", {{82, 1.f}}, std::pow(2.0, 1.0 / 12.0)},
        {"bend range 1.0, bend 1.0", {{138, 1.f}, {137, 1.f}}, 4.0},
        {"bend range 0.0, bend 0.0", {{138, 0.f}, {137, 0.f}}, std::pow(2.0, -1.0 / 12.0)},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        rig.CleanSine();
        for (auto [index, value] : c.params)
            rig.plugin.values[index] = value;
        rig.SendAll();
        rig.Render(EngineRig::kBlock * 8);  // the pitch knobs settle
        rig.left.clear();
        rig.Midi(0, 0x90, 69, 100);
        rig.Render(int(0.5f * 44100.f));
        const double hz = MeasureFrequency(rig.left, 4410, rig.left.size(), 44100.0);
        EXPECT_NEAR(hz / 439.899, c.ratio, c.ratio * 1e-3) << c.what;
    }
}

// Changing the bend range while the wheel is bent moves the sounding pitch at once.
TEST(PatchSound, BendRangeChangeAppliesToTheHeldBend)
{
    EngineRig rig;
    rig.CleanSine();
    rig.plugin.values[137] = 1.f;
    rig.plugin.values[138] = 0.f;  // 1 semitone
    rig.SendAll();
    rig.Midi(0, 0x90, 69, 100);
    rig.Render(int(0.3f * 44100.f));
    const double before = MeasureFrequency(rig.left, 4410, rig.left.size(), 44100.0);
    rig.left.clear();
    rig.Param(0, 138, 11.5f / 24.f);  // 12 semitones
    rig.Render(int(0.6f * 44100.f));
    const double after = MeasureFrequency(rig.left, int(0.4f * 44100.f), rig.left.size(), 44100.0);
    EXPECT_NEAR(before / 439.899, std::pow(2.0, 1.0 / 12.0), 2e-3);
    EXPECT_NEAR(after / 439.899, 2.0, 2e-3);
}

// The full patch with every effect on: finite, bounded and audible output, whatever the
// slices the host cuts. As the render slicing does, every event is delivered before the slice
// that holds its frame: key k starts in block k, at the first frame of the slice holding frame
// 3k of the block.
TEST(PatchSound, RichPatchStaysFiniteAndBounded)
{
    for (int slice : {128, 37, 1}) {
        EngineRig rig;
        rig.RichPatch();
        rig.SendAll();
        rig.engine->SetTempo(0, 120.f);
        float* l = nullptr;
        float* r = nullptr;
        float peak = 0.f;
        bool finite = true;
        const int blocks = slice == 1 ? 40 : 120;
        for (int b = 0; b < blocks; ++b) {
            for (int start = 0; start < EngineRig::kBlock; start += slice) {
                const int frames = std::min(slice, EngineRig::kBlock - start);
                if (b < 20 && start <= 3 * b && 3 * b < start + frames)
                    rig.Midi(start, 0x90, 40 + 3 * b, 30 + 4 * b);
                rig.engine->Process(start, frames);
            }
            rig.engine->GetOutputBuffers(&l, &r);
            for (int i = 0; i < EngineRig::kBlock; ++i) {
                finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
                peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
            }
        }
        EXPECT_TRUE(finite) << "slice " << slice;
        EXPECT_GT(peak, 0.05f) << "slice " << slice;
        EXPECT_LT(peak, 16.f) << "slice " << slice;
    }
}

}  // namespace
