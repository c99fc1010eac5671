// The whole patch rendering the clean sine patch: pitch, sustain level, attack time.
#include <gtest/gtest.h>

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

}  // namespace
