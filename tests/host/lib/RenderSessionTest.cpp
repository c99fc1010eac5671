// The render session and the VST 2 driver's events and transport, with a plug-in linked into the
// test (built on the SDK stand-in) that records what it receives.
#include <gtest/gtest.h>

#include <smf.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <thread>

#include "host/lib/MidiFile.h"
#include "host/lib/RenderCommand.h"
#include "host/lib/RenderSession.h"
#include "host/vst2/Vst2Plugin.h"
#include "platform/sdk/vst2/audioeffectx.h"

using namespace host;

namespace {

struct Received {
    int64_t frame;  // from the start of the render
    uint8_t bytes[3];
};

class RecordingEffect : public AudioEffectX {
public:
    explicit RecordingEffect(audioMasterCallback master) : AudioEffectX(master, 1, 1) {
        setNumInputs(2);
        setNumOutputs(2);
        isSynth(true);
    }
    VstInt32 processEvents(VstEvents* events) override {
        for (VstInt32 i = 0; i < events->numEvents; ++i) {
            const VstMidiEvent* e = reinterpret_cast<const VstMidiEvent*>(events->events[i]);
            EXPECT_EQ(e->type, kVstMidiType);
            EXPECT_EQ(e->byteSize, int(sizeof(VstMidiEvent)));
            Received r{position + e->deltaFrames,
                       {uint8_t(e->midiData[0]), uint8_t(e->midiData[1]), uint8_t(e->midiData[2])}};
            received.push_back(r);
        }
        return 1;
    }
    void processReplacing(float** in, float** out, VstInt32 frames) override {
        const VstTimeInfo* t = getTimeInfo(kVstTempoValid | kVstPpqPosValid);
        if (t) times.push_back(*t);
        for (VstInt32 c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i) out[c][i] = in[c][i];
        position += frames;
    }
    void setParameter(VstInt32, float v) override { value = v; }
    float getParameter(VstInt32) override { return value; }

    int64_t position = 0;
    float value = 0.5f;
    std::vector<Received> received;
    std::vector<VstTimeInfo> times;
};

RecordingEffect* lastEffect = nullptr;

AEffect* recordingEntry(audioMasterCallback master) {
    if (!master(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) return nullptr;
    lastEffect = new RecordingEffect(master);
    return lastEffect->getAeffect();
}

// A file at 96 pulses a quarter: 120 bpm, then 240 bpm from pulse 96 (0.5 s).
std::string writeMidiFile(const std::string& path) {
    smf_t* smf = smf_new();
    EXPECT_EQ(smf_set_ppqn(smf, 96), 0);
    smf_track_t* track = smf_track_new();
    smf_add_track(smf, track);
    auto add = [&](int pulses, std::vector<uint8_t> bytes) {
        smf_event_t* e = smf_event_new_from_pointer(bytes.data(), int(bytes.size()));
        smf_track_add_event_pulses(track, e, pulses);
    };
    add(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});   // 500000 us a quarter
    add(96, {0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90});  // 250000 us a quarter
    add(48, {0x90, 60, 100});                        // 0.25 s
    add(96, {0xB0, 7, 90});                          // 0.5 s
    add(144, {0xE0, 0, 64});                         // 0.5 + 0.125 s
    add(192, {0x80, 60, 0});                         // 0.75 s
    add(192, {0xC0, 5});                             // same frame, after the note off
    EXPECT_EQ(smf_save(smf, path.c_str()), 0);
    smf_delete(smf);
    return path;
}

}  // namespace

TEST(RenderSession, MidiFileEventsArriveAtTheirFramesThroughTheTempoMap) {
    const std::string path = writeMidiFile(std::string(PLUGINS_BINARY_DIR) + "/tests/host/tempo.mid");
    const MidiSequence sequence = readMidiFile(path, 44100.0);
    ASSERT_EQ(sequence.events.size(), 5u);
    EXPECT_NEAR(sequence.lengthSeconds, 0.75, 1e-6);

    for (int block : {1, 64, 512, 4096}) {
        vst2::Vst2Plugin plugin(&recordingEntry, "recording");
        RenderSettings s;
        s.blockSize = block;
        s.frames = 44100;
        s.midi = sequence.events;
        renderPlugin(plugin, s);
        const std::vector<Received>& got = lastEffect->received;
        ASSERT_EQ(got.size(), 5u) << "block " << block;
        const int64_t frames[] = {11025, 22050, 27563, 33075, 33075};
        const uint8_t status[] = {0x90, 0xB0, 0xE0, 0x80, 0xC0};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(got[i].frame, frames[i]) << "block " << block << " event " << i;
            EXPECT_EQ(got[i].bytes[0], status[i]) << "block " << block << " event " << i;
        }
        EXPECT_EQ(got[0].bytes[1], 60);
        EXPECT_EQ(got[0].bytes[2], 100);
        EXPECT_EQ(got[4].bytes[1], 5);
        EXPECT_EQ(got[4].bytes[2], 0);
    }
}

TEST(RenderSession, TransportReportsTempoAndPositionWhilePlaying) {
    for (bool playing : {false, true}) {
        vst2::Vst2Plugin plugin(&recordingEntry, "recording");
        RenderSettings s;
        s.blockSize = 441;
        s.frames = 44100;
        s.tempo = 90.0;
        s.playing = playing;
        renderPlugin(plugin, s);
        const std::vector<VstTimeInfo>& times = lastEffect->times;
        ASSERT_EQ(times.size(), 100u);
        for (size_t b = 0; b < times.size(); ++b) {
            const VstTimeInfo& t = times[b];
            EXPECT_EQ(t.tempo, 90.0);
            EXPECT_EQ(t.sampleRate, 44100.0);
            EXPECT_EQ((t.flags & kVstTransportPlaying) != 0, playing);
            EXPECT_EQ((t.flags & kVstTransportChanged) != 0, b == 0);
            const double position = playing ? double(b) * 441.0 : 0.0;
            EXPECT_EQ(t.samplePos, position);
            EXPECT_NEAR(t.ppqPos, position / 44100.0 * 1.5, 1e-9);
        }
    }
}

TEST(RenderSession, InputIsPassedAndTheTailIsSilentPastTheInput) {
    vst2::Vst2Plugin plugin(&recordingEntry, "recording");
    AudioBuffer input(1, 300, 44100.0);  // mono: feeds both inputs
    for (size_t i = 0; i < 300; ++i) input.channels[0][i] = float(i + 1);
    RenderSettings s;
    s.blockSize = 128;
    s.frames = 500;
    s.input = &input;
    const AudioBuffer out = renderPlugin(plugin, s);
    ASSERT_EQ(out.channelCount(), 2u);
    ASSERT_EQ(out.frames(), 500u);
    for (size_t i = 0; i < 500; ++i) {
        const float expected = i < 300 ? float(i + 1) : 0.0f;
        ASSERT_EQ(out.channels[0][i], expected) << i;
        ASSERT_EQ(out.channels[1][i], expected) << i;
    }
}

TEST(RenderSession, RefusesImpossibleSettings) {
    vst2::Vst2Plugin plugin(&recordingEntry, "recording");
    RenderSettings s;
    s.frames = 10;
    s.blockSize = 0;
    EXPECT_THROW(renderPlugin(plugin, s), HostError);
    s.blockSize = 64;
    s.sampleRate = 0.0;
    EXPECT_THROW(renderPlugin(plugin, s), HostError);
    s.sampleRate = 44100.0;
    s.frames = -1;
    EXPECT_THROW(renderPlugin(plugin, s), HostError);
}

TEST(RenderSession, FlatParameterStateWhenThePluginHasNoChunks) {
    vst2::Vst2Plugin plugin(&recordingEntry, "recording");
    plugin.setParameter(0, 0.25);
    const std::vector<uint8_t> state = plugin.saveState();
    ASSERT_EQ(state.size(), 4u);
    plugin.setParameter(0, 0.75);
    plugin.loadState(state);
    EXPECT_FLOAT_EQ(lastEffect->value, 0.25f);
    EXPECT_THROW(plugin.loadState({1, 2, 3}), HostError);
    const float nan = std::nanf("");
    std::vector<uint8_t> bad(4);
    std::memcpy(bad.data(), &nan, 4);
    EXPECT_THROW(plugin.loadState(bad), HostError);
    EXPECT_FLOAT_EQ(lastEffect->value, 0.25f);
}

TEST(RenderSession, ManyEventsInOneBlockAllArriveInOrder) {
    vst2::Vst2Plugin plugin(&recordingEntry, "recording");
    RenderSettings s;
    s.blockSize = 512;
    s.frames = 1024;
    for (int i = 0; i < 700; ++i) {
        TimedMidiEvent e;
        e.frame = i / 2;
        e.size = 3;
        e.bytes[0] = 0xB0, e.bytes[1] = uint8_t(i % 128), e.bytes[2] = uint8_t(i / 128);
        s.midi.push_back(e);
    }
    renderPlugin(plugin, s);
    const std::vector<Received>& got = lastEffect->received;
    ASSERT_EQ(got.size(), 700u);
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(got[size_t(i)].frame, i / 2) << i;
        ASSERT_EQ(got[size_t(i)].bytes[1], i % 128) << i;
        ASSERT_EQ(got[size_t(i)].bytes[2], i / 128) << i;
    }
}

TEST(RenderSession, MidiFileLengthSetsTheDefaultRenderLength) {
    RenderOptions o;
    o.bundle = std::string(PLUGINS_BUNDLE_DIR) + "/TestGain.bundle";
    o.midiPath = writeMidiFile(std::string(PLUGINS_BINARY_DIR) + "/tests/host/length.mid");
    EXPECT_EQ(runRender(o).frames(), 77175u);  // 0.75 s + 1 s
}

namespace {

// A ramp input, read and written on the thread that called the render, in chunks of whole blocks.
class RampSource : public BlockSource {
public:
    void read(float* const* channels, size_t count, int64_t start, size_t frames) override {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(start, next);
        next = start + int64_t(frames);
        for (size_t c = 0; c < count; ++c)
            for (size_t i = 0; i < frames; ++i) channels[c][i] = float((start + int64_t(i)) % 100000) + float(c) * 0.5f;
    }
    std::thread::id caller = std::this_thread::get_id();
    int64_t next = 0;
};

class CheckingSink : public BlockSink {
public:
    void write(const float* const* channels, size_t count, size_t frames) override {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        ASSERT_EQ(count, 2u);
        largest = std::max(largest, frames);
        for (size_t i = 0; i < frames; ++i, ++at)
            for (size_t c = 0; c < count; ++c)
                if (channels[c][i] != float(at % 100000) + float(c) * 0.5f && wrong++ == 0)
                    ADD_FAILURE() << "frame " << at << " channel " << c << ": " << channels[c][i];
        ++calls;
    }
    std::thread::id caller = std::this_thread::get_id();
    int64_t at = 0;
    size_t largest = 0, calls = 0, wrong = 0;
};

class FailingSink : public BlockSink {
public:
    void write(const float* const*, size_t, size_t) override {
        if (++calls == 2) throw HostError("disk full");
    }
    int calls = 0;
};

}  // namespace

TEST(RenderSession, StreamsInLargeChunksOfWholeBlocksOnTheCallingThread) {
    for (int block : {1, 441, 4096, 65536}) {
        SCOPED_TRACE(block);
        const size_t chunk = streamChunkFrames(block);
        EXPECT_GE(chunk, 32768u);
        EXPECT_EQ(chunk % size_t(block), 0u);
        vst2::Vst2Plugin plugin(&recordingEntry, "recording");
        RampSource source;
        CheckingSink sink;
        RenderSettings s;
        s.blockSize = block;
        s.frames = int64_t(3 * chunk + 777);
        s.source = &source;
        renderPlugin(plugin, s, sink);
        EXPECT_EQ(sink.at, s.frames);
        EXPECT_EQ(source.next, s.frames);
        EXPECT_EQ(sink.largest, chunk);
        EXPECT_EQ(sink.calls, 4u);
        EXPECT_EQ(lastEffect->position, s.frames);  // the plug-in still got every frame
    }
}

TEST(RenderSession, AFailingSinkStopsTheRenderAndIsReported) {
    vst2::Vst2Plugin plugin(&recordingEntry, "recording");
    RampSource source;
    FailingSink sink;
    RenderSettings s;
    s.blockSize = 512;
    s.frames = int64_t(10 * streamChunkFrames(512));
    s.source = &source;
    EXPECT_THROW(renderPlugin(plugin, s, sink), HostError);
    EXPECT_EQ(sink.calls, 2);
    EXPECT_LT(lastEffect->position, s.frames);  // the audio thread stopped early
}
