// The SarnWyx bundle loaded as a host loads it, rendered block by block as plughost renders:
// notes and random jumps of every parameter, among them the equaliser's types and frequencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/lib/Automation.h"
#include "host/lib/MidiFile.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/RenderSession.h"

namespace {

// The largest magnitude of the render, in dBFS: `seconds` in blocks of `block` frames at 44.1
// kHz, rendered as plughost renders (the transport playing at 120 beats per minute, each block
// given the MIDI and the parameter changes that fall in it).
double peakDbfs(host::Api api, const host::MidiSequence& notes, const std::vector<host::AutomationPoint>& points,
                double seconds, int block)
{
    std::unique_ptr<host::Plugin> plugin =
        host::loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/SarnWyx.bundle", api);
    host::RenderSettings settings;
    settings.sampleRate = 44100.0;
    settings.blockSize = block;
    settings.frames = static_cast<int64_t>(seconds * settings.sampleRate);
    settings.midi = notes.events;
    settings.automation = points;
    settings.playing = true;
    const host::AudioBuffer out = host::renderPlugin(*plugin, settings);
    float peak = 0.0f;
    bool finite = true;
    for (const std::vector<float>& channel : out.channels)
        for (float v : channel) {
            finite = finite && std::isfinite(v);
            peak = std::max(peak, std::fabs(v));
        }
    EXPECT_TRUE(finite);
    return 20.0 * std::log10(std::max(peak, 1e-10f));
}

} // namespace

// Eight seconds of notes under random jumps of every parameter, the equaliser's type and
// frequency among them (a band switched between its peaking and shelf forms, and its frequency
// between 10 Hz and 10 kHz): on both interfaces the output stays below +40 dBFS (the settings
// it passes through, held, play far below that).
TEST(SarnBundle, EqualiserUnderRandomAutomationStaysBounded)
{
    const std::string dir = std::string(PLUGINS_SOURCE_DIR) + "/tests/sarn/bundle/fixtures/";
    const host::MidiSequence notes = host::readMidiFile(dir + "eq-notes.mid", 44100.0);
    const std::vector<host::AutomationPoint> points = host::readAutomationFile(dir + "eq-automation.txt");
    ASSERT_FALSE(notes.events.empty());
    ASSERT_GT(points.size(), 4000u);
    for (host::Api api : {host::Api::Vst2, host::Api::AudioUnit}) {
        SCOPED_TRACE(host::apiName(api));
        EXPECT_LT(peakDbfs(api, notes, points, 8.0, 512), 40.0);
    }
}
