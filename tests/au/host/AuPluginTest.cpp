// The host's Audio Unit driver on the fixtures: what info reports, renders with MIDI and
// automation at their frames, state round trips and refusals, and the host callbacks.
#include "host/au/AuPlugin.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/RenderSession.h"
#include "platform/sdk/au/AUEffectBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using host::AudioBuffer;
using host::HostError;
using host::RenderSettings;
using host::au::AuPlugin;

// Loads fixture bundles through AuPlugin, the way the host does, and checks what it reports, saves
// and refuses, and what host::renderPlugin makes of it. A fixture's module is found by its name
// inside its bundle. The transport test has no bundle: it registers an effect defined here and
// hands its component to AuPlugin. MIDI and automation positions in RenderSettings count from the
// start of the render, not of a block, so the tests index the output with the same numbers.
std::string binary(const char* name) {
    return std::string(PLUGINS_BUNDLE_DIR) + "/" + name + ".bundle/Contents/MacOS/" + name + ".so";
}

void noStep() {}

TEST(AuPlugin, InfoListsParametersWithUnitsRangesAndTexts) {
    AuPlugin plugin(binary("TestGainAU"));
    const host::PluginInfo info = plugin.info();
    EXPECT_EQ(info.name, "TestGain");
    EXPECT_EQ(info.vendor, "Test");
    EXPECT_EQ(info.version, 0x10000);
    EXPECT_FALSE(info.instrument);
    EXPECT_EQ(info.inputs, 2);
    EXPECT_EQ(info.outputs, 2);
    EXPECT_EQ(info.latency, 0);
    EXPECT_TRUE(info.hasEditor);  // its Carbon view
    EXPECT_EQ(plugin.parameterIds(), (std::vector<int>{0, 1}));
    const auto gain = plugin.parameter(0);
    // The lines below dereference the result, so the test has to stop here if it is empty.
    ASSERT_TRUE(gain);
    EXPECT_EQ(gain->name, "Gain");
    EXPECT_EQ(gain->label, "dB");
    EXPECT_EQ(gain->min, -60.0);
    EXPECT_EQ(gain->max, 12.0);
    EXPECT_EQ(gain->defaultValue, 0.0);
    EXPECT_EQ(gain->text, "+0.00 dB");
    ASSERT_TRUE(plugin.setParameter(0, -6.0));
    EXPECT_EQ(plugin.parameter(0)->text, "-6.00 dB");
    EXPECT_EQ(plugin.parameter(1)->label, "on/off");
    // Unknown ids give an empty result or false and don't throw.
    EXPECT_FALSE(plugin.parameter(2));
    EXPECT_FALSE(plugin.setParameter(-1, 0.0));

    EXPECT_EQ(plugin.programCount(), 2);
    EXPECT_EQ(plugin.programName(1), "Quiet");
    EXPECT_EQ(plugin.currentProgram(), 0);
    ASSERT_TRUE(plugin.setProgram(1));
    EXPECT_EQ(plugin.currentProgram(), 1);
    // Choosing a program replaces the -6 dB set by hand above.
    EXPECT_EQ(plugin.parameter(0)->value, -12.0);
    EXPECT_FALSE(plugin.setProgram(2));

    AuPlugin synth(binary("TestSynth"));
    EXPECT_TRUE(synth.info().instrument);
    EXPECT_EQ(synth.info().inputs, 0);
    EXPECT_EQ(synth.parameter(1)->label, "cents");
    EXPECT_EQ(synth.programCount(), 0);
}

TEST(AuPlugin, BundlesWithoutComponentsAreRefused) {
    // The query answers false for a path that can't be loaded, where the constructor throws.
    EXPECT_FALSE(AuPlugin::offersAudioUnit("/nonexistent/Contents/MacOS/X.so"));
    EXPECT_TRUE(AuPlugin::offersAudioUnit(binary("TestSynth")));
    EXPECT_THROW(AuPlugin("/nonexistent/Contents/MacOS/X.so"), HostError);
}

TEST(AuPlugin, SynthRendersMidiNotesAtTheirFrames) {
    AuPlugin plugin(binary("TestSynth"));
    RenderSettings s;
    s.sampleRate = 48000;
    s.blockSize = 256;
    s.frames = 48000 / 2;
    // Neither event falls on a block edge: with 256-frame blocks, 1000 is frame 232 of block 3 and
    // 9000 is frame 40 of block 35.
    s.midi.push_back({1000, {0x90, 69, 127}, 3});
    s.midi.push_back({9000, {0x80, 69, 0}, 3});
    const AudioBuffer out = host::renderPlugin(plugin, s, noStep);
    ASSERT_EQ(out.channelCount(), 2u);
    const std::vector<float>& left = out.channels[0];
    int first = -1, last = -1;
    for (size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) > 1e-6f) {
            if (first < 0) first = int(i);
            last = int(i);
        }
    }
    // The voice starts at phase 0: its first sample is 0.
    EXPECT_EQ(first, 1001);
    // The note-off at 9000 silences that very frame, so 8999 is the last to sound.
    EXPECT_EQ(last, 8999);
    int crossings = 0;
    for (int i = 1001; i < 9000; ++i)
        if (left[size_t(i) - 1] < 0 && left[size_t(i)] >= 0) ++crossings;
    // 8000 sounding frames hold 73.3 periods of 440 Hz. The margin of 2 covers the partial periods
    // at the ends.
    EXPECT_NEAR(crossings, 440.0 * 8000 / 48000, 2);
    EXPECT_EQ(out.channels[1], left);
}

std::vector<float> renderGain(AuPlugin& plugin, const std::vector<host::AutomationPoint>& automation) {
    AudioBuffer input(2, 4096, 44100);
    for (auto& c : input.channels) std::fill(c.begin(), c.end(), 0.5f);
    RenderSettings s;
    s.blockSize = 512;
    s.frames = 4096;
    s.input = &input;
    s.automation = automation;
    return host::renderPlugin(plugin, s, noStep).channels[1];
}

TEST(AuPlugin, AutomationAppliesAtItsFrames) {
    AuPlugin plugin(binary("TestGainAU"));
    // Mutes at 700 and unmutes at 2100, both inside a 512-frame block (frame 188 of block 1, frame
    // 52 of block 4), so changes applied only at block starts would fail.
    const std::vector<float> out = renderGain(plugin, {{700, 1, 1.0}, {2100, 1, 0.0}});
    EXPECT_FLOAT_EQ(out[699], 0.5f);
    EXPECT_EQ(out[700], 0.0f);
    EXPECT_EQ(out[2099], 0.0f);
    EXPECT_FLOAT_EQ(out[2100], 0.5f);
    EXPECT_FLOAT_EQ(out[4095], 0.5f);
}

TEST(AuPlugin, StateRoundTripGivesIdenticalOutput) {
    std::vector<uint8_t> state;
    std::vector<float> first;
    {
        AuPlugin plugin(binary("TestGainAU"));
        // Not the default, so a load that did nothing would show in the comparisons below.
        ASSERT_TRUE(plugin.setParameter(0, -7.5));
        state = plugin.saveState();
        first = renderGain(plugin, {});
    }
    const std::string xml(state.begin(), state.end());
    EXPECT_NE(xml.find("<key>manufacturer</key>"), std::string::npos);
    AuPlugin plugin(binary("TestGainAU"));
    plugin.loadState(state);
    // Compared byte for byte, so saving has to write equal settings in the same way each time.
    EXPECT_EQ(plugin.saveState(), state);
    EXPECT_EQ(renderGain(plugin, {}), first);

    EXPECT_THROW(plugin.loadState({}), HostError);
    const std::string junk = "<plist><dict><key>version</key>";
    EXPECT_THROW(plugin.loadState(std::vector<uint8_t>(junk.begin(), junk.end())), HostError);
    // Another component's state is refused with the unit's own error.
    AuPlugin synth(binary("TestSynth"));
    try {
        synth.loadState(state);
        FAIL() << "the synth took the gain's state";
    } catch (const HostError& e) {
        // -10851 is kAudioUnitErr_InvalidPropertyValue. The exception's text has to carry the
        // unit's number.
        EXPECT_NE(std::string(e.what()).find("-10851"), std::string::npos) << e.what();
    }
    // Truncated states are refused without a crash, and change nothing.
    for (size_t n = 1; n < state.size(); n += 97) {
        EXPECT_THROW(plugin.loadState(std::vector<uint8_t>(state.begin(), state.begin() + long(n))),
                     HostError);
    }
    EXPECT_EQ(plugin.saveState(), state);
}

// An effect that reads the host callbacks in render, for the transport test.
class TransportProbe : public AUEffectBase {
public:
    explicit TransportProbe(AudioComponentInstance ci) : AUEffectBase(ci) {}
    // Writes what the host reports into the first six samples of each block's first channel, where
    // the test reads it back as audio. A block therefore needs at least six frames.
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& ts,
                    UInt32 frames) override {
        // All start at zero, so a value the host never supplies comes out as 0.
        Float64 beat = 0, tempo = 0, sample = 0, cs = 0, ce = 0, downBeat = 0;
        Boolean playing = false, changed = false, cycling = false;
        UInt32 toNext = 0, den = 0;
        Float32 num = 0;
        CallHostBeatAndTempo(&beat, &tempo);
        CallHostTransportState(&playing, &changed, &sample, &cycling, &cs, &ce);
        CallHostMusicalTimeLocation(&toNext, &num, &den, &downBeat);
        Float32* out = static_cast<Float32*>(GetOutput(0)->GetBufferList().mBuffers[0].mData);
        for (UInt32 i = 0; i < frames; ++i) out[i] = 0;
        out[0] = Float32(beat);
        out[1] = Float32(tempo);
        out[2] = playing ? 1.0f : 0.0f;
        out[3] = Float32(toNext);
        out[4] = Float32(ts.mSampleTime);
        // The host time differs from run to run, so only its being valid and above zero is passed
        // on.
        out[5] = (ts.mFlags & kAudioTimeStampHostTimeValid) && ts.mHostTime > 0 ? 1.0f : 0.0f;
        return noErr;
    }
};

}  // namespace

// Stands between two unnamed namespaces, at global scope. TransportProbeEntry, registered in the
// test below, comes from it.
COMPONENT_ENTRY(TransportProbe)

namespace {

TEST(AuPlugin, HostCallbacksGiveTempoBeatAndTransport) {
    AudioComponentDescription desc{kAudioUnitType_Effect, FourCharCodeOf("TrPr"),
                                   FourCharCodeOf("Test"), 0, 0};
    // The component returned is given straight to AuPlugin, with no bundle to load.
    AudioComponent component = RegisterComponentEntry(
        &desc, reinterpret_cast<ComponentRoutine>(&TransportProbeEntry), "Test: Probe", 1);
    ASSERT_NE(component, nullptr);
    AuPlugin plugin(component);
    RenderSettings s;
    s.sampleRate = 48000;
    // Makes three blocks, at 0, 1000 and 2000. The last is the one read, since at frame 0 a beat
    // position stuck at zero would look right.
    s.blockSize = 1000;
    s.frames = 3000;
    s.tempo = 90;
    s.playing = true;
    const AudioBuffer out = host::renderPlugin(plugin, s, noStep);
    const std::vector<float>& c = out.channels[0];
    // Block 2 starts at frame 2000: 2000 / 48000 s at 90 bpm = 0.0625 beats.
    EXPECT_FLOAT_EQ(c[2000], 0.0625f);
    EXPECT_EQ(c[2001], 90.0f);
    EXPECT_EQ(c[2002], 1.0f);
    // A beat at 90 bpm lasts 48000 * 60 / 90 = 32000 samples, so from frame 2000 the next one is
    // 30000 away.
    EXPECT_EQ(c[2003], 32000.0f - 2000.0f);  // 32000 samples a beat
    EXPECT_EQ(c[2004], 2000.0f);
    EXPECT_EQ(c[2005], 1.0f);
    UnregisterComponent(component);
}

}  // namespace
