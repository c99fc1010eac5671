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

namespace {

// The largest magnitude of the render, in dBFS: `seconds` in blocks of `block` frames at 44.1
// kHz, the transport playing at 120 beats per minute, each block given the MIDI and the
// parameter changes that fall in it.
double peakDbfs(host::Api api, const host::MidiSequence& notes, const std::vector<host::AutomationPoint>& points,
                double seconds, int block)
{
    const double rate = 44100.0;
    std::unique_ptr<host::Plugin> plugin =
        host::loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/SarnWyx.bundle", api);
    plugin->prepare(rate, block);
    host::TransportState transport;
    transport.playing = true;
    transport.changed = true;
    std::vector<float> l(static_cast<size_t>(block)), r(static_cast<size_t>(block));
    float* outs[2] = {l.data(), r.data()};
    size_t nextMidi = 0, nextPoint = 0;
    float peak = 0.0f;
    const int64_t total = static_cast<int64_t>(seconds * rate);
    for (int64_t start = 0; start < total; start += block) {
        const int n = static_cast<int>(std::min<int64_t>(block, total - start));
        std::vector<host::MidiEvent> midi;
        for (; nextMidi < notes.events.size() && notes.events[nextMidi].frame < start + n; ++nextMidi) {
            const host::TimedMidiEvent& e = notes.events[nextMidi];
            host::MidiEvent m;
            m.frame = static_cast<int>(std::max<int64_t>(e.frame - start, 0));
            m.size = e.size;
            std::copy(e.bytes, e.bytes + 3, m.bytes);
            midi.push_back(m);
        }
        std::vector<host::ParameterChange> changes;
        for (; nextPoint < points.size() && points[nextPoint].frame < start + n; ++nextPoint) {
            host::ParameterChange c;
            c.frame = static_cast<int>(std::max<int64_t>(points[nextPoint].frame - start, 0));
            c.id = points[nextPoint].id;
            c.value = points[nextPoint].value;
            changes.push_back(c);
        }
        transport.samplePosition = start;
        plugin->setTransport(transport);
        transport.changed = false;
        host::ProcessBlock pb;
        pb.outputs = outs;
        pb.numOutputs = 2;
        pb.frames = n;
        pb.midi = midi.data();
        pb.midiCount = midi.size();
        pb.changes = changes.data();
        pb.changeCount = changes.size();
        plugin->process(pb);
        for (int i = 0; i < n; ++i)
            peak = std::max({peak, std::fabs(l[static_cast<size_t>(i)]), std::fabs(r[static_cast<size_t>(i)])});
    }
    plugin->release();
    EXPECT_TRUE(std::isfinite(peak));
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
