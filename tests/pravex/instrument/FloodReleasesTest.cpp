// A key released again and again while the instrument's ring is full, then struck again: the
// releases that found the ring full end the notes struck before them, never the re-strike.
#include "InstrumentSupport.h"
#include "pravex/shell/instrument/EventQueue.h"
#include "pravex/shell/patch/CPatchBuilder.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace pvtest;

namespace {

struct WithPatch {
    WithPatch() { CVSTEffect::SetPatchBuilder(&CPatchBuilder::Shared()); }
    ~WithPatch() { CVSTEffect::SetPatchBuilder(nullptr); }
};

float Peak(const std::pair<std::vector<float>, std::vector<float>>& out)
{
    float peak = 0.f;
    for (float s : out.first)
        peak = std::max(peak, std::fabs(s));
    for (float s : out.second)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

}  // namespace

// The ring filled with controllers, then keys each struck and released `releases` times (the
// strikes find the ring full and are dropped; the releases are kept), rendered; then the last of
// the keys (whose releases a render takes last) is struck again: it sounds until its own release,
// and is silent after it.
TEST(FloodReleases, AReStrikeAfterAKeyReleasedPastAFullRingSoundsUntilItsOwnRelease)
{
    WithPatch patch;
    struct Case {
        int keys;
        int releases;
        int frame;  // of the flood's releases
    };
    for (const Case c : {Case{52, 5, 0}, Case{52, 5, 300}, Case{8, 7, 0}, Case{100, 6, 200}, Case{52, 4, 0}}) {
        SCOPED_TRACE(std::to_string(c.keys) + " keys released " + std::to_string(c.releases) + " times at frame " +
                     std::to_string(c.frame));
        Instrument pv;
        pv.render(512);
        const uint32_t dropped = pv.fx().Queue().DroppedEvents();
        for (int i = 0; i < CEventQueue::kRingSize; ++i)
            pv.midi(0xB0, 1, UInt32(i % 128), UInt32(i % 400));
        for (int k = 0; k < c.keys; ++k)
            for (int r = 0; r < c.releases; ++r) {
                pv.midi(0x90, UInt32(40 + k % 80), 100, UInt32(c.frame));
                pv.midi(0x80, UInt32(40 + k % 80), 0, UInt32(c.frame));
            }
        // Every strike of the flood was dropped: the ring was full for every release.
        ASSERT_EQ(pv.fx().Queue().DroppedEvents() - dropped, uint32_t(c.keys * c.releases));
        pv.render(512);
        const UInt32 key = UInt32(40 + std::min(c.keys, 80) - 1);
        pv.midi(0x90, key, 100, 10);
        float sounding = 1.f;
        for (int block = 0; block < 8; ++block)
            sounding = std::min(sounding, Peak(pv.render(512)));
        pv.midi(0x80, key, 0, 0);
        for (int block = 0; block < 40; ++block)
            pv.render(512);
        const float after = Peak(pv.render(512));
        EXPECT_GT(sounding, 5e-3f) << "the re-strike sounds until its own release";
        EXPECT_LT(after, 1e-4f) << "and ends with it";
    }
}
