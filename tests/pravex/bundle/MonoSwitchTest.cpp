// Pravex1Demo's keys across a switch of Mono Legato, played through the bundle as a host plays
// it: a key pressed in one mode and released in the other still ends the note it sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/lib/PluginLoader.h"
#include "host/lib/RenderSession.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 256;
int at(double seconds) { return static_cast<int>(seconds * kRate); }

constexpr int kMonoLegato = 80;

// A key at a frame, or a parameter set to a value at a frame.
struct Action {
    int frame;
    bool midi;
    int a;       // MIDI: the key; parameter: its index
    double value; // MIDI: 1 down, 0 up; parameter: the value
};
Action key(double s, int note, bool down) { return {at(s), true, note, down ? 1.0 : 0.0}; }
Action param(double s, int index, double v) { return {at(s), false, index, v}; }

// Notes at full level from their first frame while held and ended at once when released (both
// amplitude envelopes attack 0, sustain 1, release 0), no effects, no arpeggiator.
std::unique_ptr<host::Plugin> quickInstrument()
{
    const std::string path = std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle";
    std::unique_ptr<host::Plugin> plugin = host::loadPlugin(path, host::Api::AudioUnit);
    for (int id : {0, 2, 4, 6})
        EXPECT_TRUE(plugin->setParameter(id, 0.0));
    for (int id : {3, 7})
        EXPECT_TRUE(plugin->setParameter(id, 1.0));
    for (int id = 217; id <= 224; ++id) // the arpeggiator and the effect switches
        EXPECT_TRUE(plugin->setParameter(id, 0.0));
    return plugin;
}

// Plays the actions in blocks of kBlock frames, as plughost renders: the larger magnitude of the
// two channels per frame.
std::vector<float> play(host::Plugin& plugin, const std::vector<Action>& actions, int total)
{
    host::RenderSettings settings;
    settings.sampleRate = kRate;
    settings.blockSize = kBlock;
    settings.frames = total;
    for (const Action& x : actions) {
        if (x.midi) {
            const bool down = x.value > 0.0;
            settings.midi.push_back(
                {x.frame, {uint8_t(down ? 0x90 : 0x80), uint8_t(x.a), uint8_t(down ? 100 : 0)}, 3});
        } else {
            settings.automation.push_back({x.frame, x.a, x.value});
        }
    }
    const auto byFrame = [](const auto& a, const auto& b) { return a.frame < b.frame; };
    std::stable_sort(settings.midi.begin(), settings.midi.end(), byFrame);
    std::stable_sort(settings.automation.begin(), settings.automation.end(), byFrame);
    const host::AudioBuffer out = host::renderPlugin(plugin, settings);
    std::vector<float> all(out.frames(), 0.0f);
    for (const std::vector<float>& channel : out.channels)
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = std::max(all[i], std::fabs(channel[i]));
    return all;
}

float peakIn(const std::vector<float>& out, int from, int to)
{
    float peak = 0.0f;
    for (int i = std::max(from, 0); i < to && i < static_cast<int>(out.size()); ++i)
        peak = std::max(peak, out[size_t(i)]);
    return peak;
}

// A released note (release 0) has died this long after its release.
constexpr int kDecay = 2048;
constexpr float kSilent = 1e-4f; // -80 dBFS
constexpr float kHeard = 1e-2f;

}  // namespace

// A key that mono legato returned to, or that it plays when the mode changes, ends its voice with
// its release in the other mode; so does a key held across two switches.
TEST(MonoSwitch, AKeyReleasedAfterMonoLegatoChangedEndsItsNote)
{
    struct Case {
        const char* what;
        std::vector<Action> actions;
        double heardFrom, heardTo, silentFrom; // seconds
    };
    const Case cases[] = {
        {"mono back to the first key, then poly",
         {param(0.0, kMonoLegato, 1.0), key(0.1, 60, true), key(0.2, 67, true), key(0.3, 67, false),
          param(0.4, kMonoLegato, 0.0), key(0.5, 60, false)},
         0.3, 0.5, 0.5},
        {"mono on the newest key, then poly",
         {param(0.0, kMonoLegato, 1.0), key(0.1, 60, true), key(0.2, 67, true), param(0.3, kMonoLegato, 0.0),
          key(0.4, 60, false), key(0.5, 67, false)},
         0.3, 0.5, 0.5},
        {"poly keys, then mono, back to the first key, then poly",
         {key(0.1, 60, true), key(0.15, 64, true), param(0.2, kMonoLegato, 1.0), key(0.25, 67, true),
          key(0.3, 67, false), param(0.4, kMonoLegato, 0.0), key(0.45, 60, false), key(0.5, 64, false)},
         0.3, 0.45, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<host::Plugin> plugin = quickInstrument();
        const std::vector<float> out = play(*plugin, c.actions, at(1.2));
        EXPECT_GT(peakIn(out, at(c.heardFrom), at(c.heardTo)), kHeard);
        const float after = peakIn(out, at(c.silentFrom) + kDecay, at(1.2));
        EXPECT_LT(after, kSilent) << "peak after the last release: " << 20.0 * std::log10(std::max(after, 1e-12f))
                                  << " dBFS";
    }
}
