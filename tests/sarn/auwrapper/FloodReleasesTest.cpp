// SarnWyx's Audio Unit face: a key released again and again while the wrapper's ring is full,
// then struck again: the releases that found the ring full end the notes struck before them,
// never the re-strike.
#include "SarnComponent.h"
#include "sarn/plugin/VstSynth.h"

#include <AudioUnit/MusicDevice.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

float peakOf(const std::vector<float>& out)
{
    float peak = 0.0f;
    for (float s : out)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

}  // namespace

// The ring filled with a controller that drives nothing, then keys each struck and released
// `releases` times at `frame` (the strikes find the ring full and are dropped; the releases are
// kept); a re-strike of one of them in the next block sounds until its own release.
TEST(SarnFloodReleases, AReStrikeAfterAKeyReleasedPastAFullRingSoundsUntilItsOwnRelease)
{
    struct Case {
        int keys;
        int releases;
        int frame;
        int restrike;  // frame of the re-strike, in the block after the flood's
    };
    for (const Case c : {Case{52, 5, 0, 10}, Case{52, 5, 300, 10}, Case{4, 9, 500, 0}, Case{52, 4, 0, 10}}) {
        SCOPED_TRACE(std::to_string(c.keys) + " keys released " + std::to_string(c.releases) + " times at frame " +
                     std::to_string(c.frame));
        AudioUnit unit = nullptr;
        ASSERT_EQ(OpenAComponent(sarnComponent(), &unit), noErr);
        const UInt32 frames = 512;
        ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                       &frames, sizeof frames),
                  noErr);
        ASSERT_EQ(AudioUnitInitialize(unit), noErr);
        Sarn& sarn = *static_cast<Sarn*>(GetComponentInstanceStorage(unit));
        VstSynth& synth = *sarn.plugin();
        // Notes at full level from their first frame while held, ended at once when released.
        for (int i : {18, 21, 116, 117, 118, 119, 120, 121, static_cast<int>(sarnparam::kArpOn)})
            synth.setParameter(i, 0.0f);
        synth.setParameter(20, 1.0f);
        Float64 time = 0;
        renderUnit(unit, frames, time);
        const int32_t dropped = sarn.droppedEvents();
        for (UInt32 i = 0; i < Sarn::kRingSize; ++i)
            MusicDeviceMIDIEvent(unit, 0xB0, 3, i % 128, 0);
        for (int k = 0; k < c.keys; ++k)
            for (int r = 0; r < c.releases; ++r) {
                MusicDeviceMIDIEvent(unit, 0x90, UInt32(40 + k), 100, UInt32(c.frame));
                MusicDeviceMIDIEvent(unit, 0x80, UInt32(40 + k), 0, UInt32(c.frame));
            }
        // Every strike of the flood was dropped: the ring was full for every release.
        ASSERT_EQ(sarn.droppedEvents() - dropped, c.keys * c.releases);
        renderUnit(unit, frames, time);
        const UInt32 key = UInt32(40 + c.keys - 1);
        MusicDeviceMIDIEvent(unit, 0x90, key, 100, UInt32(c.restrike));
        std::vector<float> first = renderUnit(unit, frames, time);
        float sounding = peakOf(std::vector<float>(first.begin() + c.restrike + 64, first.end()));
        for (int block = 0; block < 6; ++block)
            sounding = std::min(sounding, peakOf(renderUnit(unit, frames, time)));
        MusicDeviceMIDIEvent(unit, 0x80, key, 0, 0);
        for (int block = 0; block < 20; ++block)
            renderUnit(unit, frames, time);
        const float after = peakOf(renderUnit(unit, frames, time));
        EXPECT_GT(sounding, 1e-3f) << "the re-strike sounds until its own release";
        EXPECT_LT(after, 1e-4f) << "and ends with it";
        CloseComponent(unit);
    }
}
