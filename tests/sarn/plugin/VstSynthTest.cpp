// The VST 2 instrument of SarnWyx, driven as a host drives it: identity, programs, MIDI timing
// and controllers, the bank chunk and its refusals, the patch and bank files, the MIDI map file.
#include "sarn/plugin/VstSynth.h"
#include "tests/Racing.h"
#include "tests/sarn/plugin/VstMidi.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Racing.h"

namespace fs = std::filesystem;

namespace {

// What the fake host was last sent: an automated index and a controller message.
int g_automated = -1;
uint8_t g_sent[3] = {};

VstIntPtr fakeHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float)
{
    if (opcode == audioMasterAutomate)
        g_automated = index;
    if (opcode == audioMasterProcessEvents && ptr) {
        const auto* list = static_cast<const VstEvents*>(ptr);
        const auto* e = reinterpret_cast<const VstMidiEvent*>(list->events[0]);
        for (int k = 0; k < 3; ++k)
            g_sent[k] = static_cast<uint8_t>(e->midiData[k]);
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

int32_t wordAt(const std::vector<uint8_t>& c, int k)
{
    int32_t v;
    std::memcpy(&v, c.data() + 4 * k, 4);
    return v;
}

void setWord(std::vector<uint8_t>& c, int k, int32_t v) { std::memcpy(c.data() + 4 * k, &v, 4); }

void setRecordParam(std::vector<uint8_t>& c, int record, int i, float v)
{
    std::memcpy(c.data() + 40 + record * 1840 + 512 + 4 * i, &v, 4);
}

uint32_t readBE(const std::vector<uint8_t>& f, size_t at)
{
    return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
}

std::vector<uint8_t> readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

float peakIn(const std::vector<float>& out, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to && i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    return peak;
}

// One host block's MIDI: {status, d1, d2, frame} each.
using Block = std::vector<std::array<int, 4>>;
std::array<int, 4> on(int frame) { return {0x90, 60, 100, frame}; }
std::array<int, 4> off(int frame) { return {0x80, 60, 0, frame}; }
// Releases of a silent key on the block's first frame: they fill the note queue without a sound.
Block fillers(int n) { return Block(static_cast<size_t>(n), std::array<int, 4>{0x80, 10, 0, 0}); }

class SynthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("sarn-plugin-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        setenv("PLUGIN_FS_ROOT", root.c_str(), 1);
        synth = std::make_unique<VstSynth>(&fakeHost);
        synth->setSampleRate(44100.0f);
        synth->setBlockSize(512);
        synth->setProgram(0);
    }
    void TearDown() override
    {
        synth.reset();
        fs::remove_all(root);
        unsetenv("PLUGIN_FS_ROOT");
    }

    std::vector<uint8_t> chunk()
    {
        void* data = nullptr;
        const VstInt32 n = synth->getChunk(&data, false);
        return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
    }

    void midi(std::initializer_list<std::array<int, 4>> events) // {status, d1, d2, frame}
    {
        midi(std::vector<std::array<int, 4>>(events));
    }
    void midi(const std::vector<std::array<int, 4>>& events) { EXPECT_EQ(sendVstMidi(*synth, events), 1); }

    void render(int n)
    {
        left.assign(static_cast<size_t>(n), 1.0f);
        right.assign(static_cast<size_t>(n), 1.0f);
        float* out[2] = {left.data(), right.data()};
        synth->processReplacing(nullptr, out, n);
    }

    // A chord held for 10 blocks of 512 frames and released for 10 more; both channels.
    std::vector<float> playChord()
    {
        std::vector<float> all;
        midi({{0x90, 60, 100, 0}, {0x90, 64, 90, 17}, {0x90, 67, 80, 300}});
        for (int b = 0; b < 20; ++b) {
            if (b == 10)
                midi({{0x80, 60, 0, 0}, {0x80, 64, 0, 5}, {0x80, 67, 0, 100}});
            render(512);
            all.insert(all.end(), left.begin(), left.end());
            all.insert(all.end(), right.begin(), right.end());
        }
        return all;
    }

    // A patch that sounds from its first frame: attack 0, the effect units off.
    void attackZeroPatch()
    {
        synth->setParameter(18, 0.0f);
        for (int i = 116; i <= 121; ++i)
            synth->setParameter(i, 0.0f);
        synth->setParameter(sarnparam::kArpOn, 0.0f);
        render(512);
        render(512);
    }

    // attackZeroPatch, with notes held at full level (sustain 1) that end at once when released
    // (release 0).
    void quickPatch()
    {
        synth->setParameter(20, 1.0f);
        synth->setParameter(21, 0.0f);
        attackZeroPatch();
    }

    // A new instance playing quickPatch, its declared block `declared` (sub-blocks of at most
    // 8,192 frames).
    void freshQuick(int declared)
    {
        synth = std::make_unique<VstSynth>(&fakeHost);
        synth->setSampleRate(44100.0f);
        synth->setBlockSize(declared);
        quickPatch();
    }

    // A quick instance whose arpeggiator runs free in `mode` (0..1), a step every 441 frames: the
    // key itself, then three rests; one block rendered.
    void freshFreeArpeggio(int declared, float mode)
    {
        freshQuick(declared);
        synth->setParameter(sarnparam::kArpMode, mode);
        synth->setParameter(sarnparam::kArpSync, 0.0f);
        synth->setParameter(71, 1.0f);
        synth->setParameter(72, 0.5f);
        for (int s = 0; s < 32; ++s)
            synth->setParameter(sarnparam::kArpStep + s, s % 4 ? 0.0f : 1.0f / 128.0f);
        synth->setParameter(sarnparam::kArpOn, 1.0f);
        render(512);
    }

    // `total` frames in host blocks of `host` (left channel), block b after blocks[b]'s MIDI.
    std::vector<float> playBlocks(int host, const std::vector<Block>& blocks, int total)
    {
        std::vector<float> all;
        for (int b = 0; b * host < total; ++b) {
            if (static_cast<size_t>(b) < blocks.size() && !blocks[static_cast<size_t>(b)].empty())
                midi(blocks[static_cast<size_t>(b)]);
            render(host);
            all.insert(all.end(), left.begin(), left.end());
        }
        return all;
    }

    // The loudest frame of the next `blocks` blocks of 512 (left channel).
    float peakOver(int blocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            render(512);
            for (float v : left)
                peak = std::max(peak, std::fabs(v));
        }
        return peak;
    }

    fs::path root;
    std::unique_ptr<VstSynth> synth;
    std::vector<float> left, right;
};

TEST_F(SynthTest, ReportsTheInstrumentAndItsPrograms)
{
    AEffect* e = synth->getAeffect();
    EXPECT_EQ(e->numParams, 111);
    EXPECT_EQ(e->numPrograms, 384);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, 0x53525758);
    EXPECT_TRUE(e->flags & effFlagsIsSynth);
    EXPECT_TRUE(e->flags & effFlagsProgramChunks);

    char receive[] = "receiveVstMidiEvent", send[] = "sendVstMidiEvent";
    EXPECT_EQ(synth->canDo(receive), 1);
    EXPECT_EQ(synth->canDo(send), -1);
    VstPinProperties pin{};
    EXPECT_FALSE(synth->getOutputProperties(2, &pin));
    ASSERT_TRUE(synth->getOutputProperties(0, &pin));
    EXPECT_STREQ(pin.label, "Sarn 1");
    EXPECT_EQ(pin.flags, 3);

    char name[64];
    EXPECT_TRUE(synth->getProgramNameIndexed(0, 383, name));
    EXPECT_FALSE(synth->getProgramNameIndexed(0, 384, name));
    synth->setProgram(384);
    EXPECT_EQ(synth->getProgram(), 0);
    synth->setProgram(200);
    EXPECT_EQ(synth->getProgram(), 200);
    EXPECT_EQ(synth->bankIndex(), 1);

    synth->getParameterName(28, name);
    EXPECT_STREQ(name, "Filter Cutoff");
    synth->getParameterName(111, name);
    EXPECT_STREQ(name, "");
}

TEST_F(SynthTest, AutomationTellsTheHostAndSendsTheAssignedController)
{
    g_automated = -1;
    synth->setParameterAutomated(28, 1.0f);
    EXPECT_EQ(g_automated, 28);
    EXPECT_EQ(g_sent[0], 0xB0);
    EXPECT_EQ(g_sent[1], 74);
    EXPECT_EQ(g_sent[2], 127);

    g_automated = -1;
    synth->setParameterAutomated(113, 1.0f); // "mWheel": above the host's 111, controller 1
    EXPECT_EQ(g_automated, -1);
    EXPECT_EQ(g_sent[1], 1);
    EXPECT_EQ(g_sent[2], 127);
}

TEST_F(SynthTest, NoteTimingIsExactToTheFrame)
{
    attackZeroPatch();
    midi({{0x90, 60, 100, 100}});
    render(150);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f) << "frame " << i;
    float peak = 0.0f;
    for (int i = 100; i < 150; ++i)
        peak = std::max(peak, std::fabs(left[static_cast<size_t>(i)]));
    EXPECT_GT(peak, 1e-4f);
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(std::isfinite(left[static_cast<size_t>(i)]) && std::isfinite(right[static_cast<size_t>(i)]));
}

TEST_F(SynthTest, ANoteBeyondTheBlockLandsInTheNext)
{
    attackZeroPatch();
    midi({{0x90, 60, 100, 600}});
    render(512);
    for (float v : left)
        ASSERT_EQ(v, 0.0f);
    render(512);
    for (int i = 0; i < 88; ++i)
        ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f) << "frame " << i;
    EXPECT_NE(left[100], 0.0f);
}

TEST_F(SynthTest, ArpeggiatorRestartInALaterSubBlockLandsOnItsFrame)
{
    // The declared block is 512 frames: a host block of 1,024 runs as two sub-blocks.
    attackZeroPatch();
    synth->setParameter(sarnparam::kArpMode, 0.0f);
    synth->setParameter(sarnparam::kArpSync, 0.0f);
    for (int s = 0; s < 32; ++s)
        synth->setParameter(sarnparam::kArpStep + s, 1.0f / 128.0f);
    synth->setParameter(sarnparam::kArpOn, 1.0f);
    render(512);
    for (int restart : {700, 1000}) {
        SCOPED_TRACE(restart);
        midi({{0x90, 60, 100, restart}});
        render(1024);
        for (int i = 0; i < restart; ++i)
            ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f) << "frame " << i;
        float peak = 0.0f;
        for (int i = restart; i < restart + 24; ++i)
            peak = std::max(peak, std::fabs(left[static_cast<size_t>(i)]));
        EXPECT_GT(peak, 1e-4f);
        midi({{0x80, 60, 0, 0}, {0xB0, 123, 0, 0}});
        render(512);
    }
}

TEST_F(SynthTest, VelocityZeroReleasesAndController123Silences)
{
    attackZeroPatch();
    midi({{0x90, 60, 100, 0}});
    render(256);
    int active = 0, released = 0;
    midi({{0x90, 60, 0, 0}});
    render(64);
    for (const VoiceSlot& v : synth->engine().m_voices) {
        active += v.m_bActive ? 1 : 0;
        released += (v.m_bActive && v.m_bReleased) ? 1 : 0;
    }
    EXPECT_EQ(active, released) << "every sounding voice is released by the velocity-0 note-on";

    midi({{0x90, 64, 100, 0}});
    render(256);
    midi({{0xB0, 123, 0, 0}});
    render(256);
    for (float v : left)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(SynthTest, LiveNotesAndAFloodedQueueStillRelease)
{
    attackZeroPatch();
    synth->AddLiveNote(0x90, 60, 0, 100);
    render(64);
    EXPECT_NE(left[10], 0.0f) << "a live note sounds from the start of the next block";
    synth->AddLiveNote(0x80, 60, 0, 0);
    render(64);

    // 300 note-ons overflow the queue of 256: the 44 beyond it are dropped and counted; all 300
    // releases arrive.
    std::vector<VstMidiEvent> evs(300);
    std::vector<uint8_t> storage(sizeof(VstEvents) + evs.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = 300;
    for (int k = 0; k < 300; ++k) {
        VstMidiEvent& m = evs[static_cast<size_t>(k)];
        m.type = kVstMidiType;
        m.byteSize = 24;
        m.midiData[0] = static_cast<char>(0x90);
        m.midiData[1] = static_cast<char>(k % 128);
        m.midiData[2] = 100;
        list->events[k] = reinterpret_cast<VstEvent*>(&m);
    }
    synth->processEvents(list);
    render(64);
    for (auto& m : evs)
        m.midiData[0] = static_cast<char>(0x80);
    synth->processEvents(list);
    render(64);
    render(64);
    EXPECT_EQ(synth->droppedEvents(), 44);
    for (const VoiceSlot& v : synth->engine().m_voices)
        EXPECT_TRUE(!v.m_bActive || v.m_bReleased);
}

TEST_F(SynthTest, ControllersMoveMappedParametersAndSelectBanks)
{
    midi({{0xB0, 74, 0, 0}});
    EXPECT_EQ(synth->getParameter(28), 0.0f);
    midi({{0xB0, 74, 127, 0}});
    EXPECT_EQ(synth->getParameter(28), 1.0f);

    synth->setProgram(5);
    midi({{0xB0, 0, 2, 0}});
    EXPECT_EQ(synth->getProgram(), 261);
    midi({{0xB0, 0, 3, 0}});
    EXPECT_EQ(synth->getProgram(), 261);

    midi({{0xB0, 64, 63, 0}});
    EXPECT_TRUE(synth->engine().m_bPedalUp);
    midi({{0xB0, 64, 64, 0}});
    EXPECT_FALSE(synth->engine().m_bPedalUp);

    midi({{0xE0, 0, 64, 0}});
    EXPECT_EQ(synth->engine().m_dPitchWheel, 0.0);
}

TEST_F(SynthTest, LearnedControllerIsWrittenToTheMapFile)
{
    synth->setMidiLearnTarget(28);
    midi({{0xB0, 1, 10, 0}}); // controllers 0 and 1 cannot be learned
    EXPECT_EQ(synth->midiMap()[1], 113);
    midi({{0xB0, 21, 127, 0}});
    EXPECT_EQ(synth->midiMap()[21], 28);
    EXPECT_EQ(synth->getParameter(28), 1.0f);
    synth->setMidiMapDirty(true);

    const fs::path folder = root / "Library/Application Support/Meridel Audio";
    fs::create_directories(folder);
    synth.reset();
    const std::vector<uint8_t> map = readFile(folder / "SarnMIDIMap");
    ASSERT_EQ(map.size(), 128u);
    EXPECT_EQ(map[21], 28);
    EXPECT_EQ(map[1], 113);
    EXPECT_EQ(map[74], 28);
    EXPECT_EQ(map[0], 255);

    // A new instance reads it back.
    synth = std::make_unique<VstSynth>(&fakeHost);
    EXPECT_EQ(synth->midiMap()[21], 28);
}

// The audio thread learns controllers while the editor forgets them and automation reads the
// map on the main thread: no entry is torn, and when both stop, the parameter-to-controller map
// is the one the controller map gives.
TEST_F(SynthTest, LearningWhileTheMapIsRebuiltElsewhereEndsConsistent)
{
    std::atomic<bool> done{false};
    // Only the audio thread's messages put a parameter into the controller map (a forget puts
    // "none"), so an entry that holds another parameter after a message than before it was
    // learned by that message. Whether any learned entry outlives the forgets that follow depends
    // on how the threads are scheduled; that some learning met the rebuilds must not: the
    // messages go on past their 1,500 until one was learned (the main thread arms a target at
    // every turn), within the round's bound.
    int learnedWhileRacing = 0;
    std::thread audio([&] {
        const auto bound = std::chrono::steady_clock::now() + racing::kRoundBound;
        for (int k = 0; k < 1500 || (learnedWhileRacing == 0 && std::chrono::steady_clock::now() < bound);
             ++k) {
            int c = 2 + (k * 7) % 120; // controllers 2..121 except bank select and the pedal
            if (c == 64)
                c = 65;
            const uint8_t before = synth->midiMap()[static_cast<size_t>(c)];
            midi({{0xB0, c, k % 128, 0}});
            const uint8_t after = synth->midiMap()[static_cast<size_t>(c)];
            learnedWhileRacing += after != 255 && after != before;
            if (k % 50 == 0)
                render(64);
        }
        done = true;
    });
    for (int k = 0; !done; ++k) {
        synth->setMidiLearnTarget(k % 111);
        synth->ForgetController((k * 13) % 111);
        synth->setParameterAutomated((k * 5) % 111, 0.5f);
    }
    audio.join();

    const std::array<uint8_t, 128> map = synth->midiMap();
    std::array<uint8_t, kNumPatchParams> expected;
    expected.fill(255);
    for (int c = 0; c <= 126; ++c)
        if (map[static_cast<size_t>(c)] != 255)
            expected[map[static_cast<size_t>(c)]] = static_cast<uint8_t>(c);
    EXPECT_EQ(synth->ctlMap(), expected);
    EXPECT_GT(learnedWhileRacing, 0);
}

TEST_F(SynthTest, ChunkRoundTripsAndSelectsTheSavedProgram)
{
    synth->setProgram(130);
    synth->setParameter(28, 0.25f);
    const std::vector<uint8_t> saved = chunk();
    ASSERT_EQ(saved.size(), 235560u);
    EXPECT_EQ(wordAt(saved, 0), 329);
    EXPECT_EQ(wordAt(saved, 1), 128);
    EXPECT_EQ(wordAt(saved, 2), 130);
    EXPECT_EQ(wordAt(saved, 6), 16);
    EXPECT_EQ(wordAt(saved, 7), 1);

    VstSynth other(&fakeHost);
    other.setSampleRate(44100.0f);
    std::vector<uint8_t> copy = saved;
    ASSERT_EQ(other.setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false), 235560);
    EXPECT_EQ(other.getProgram(), 130);
    EXPECT_EQ(other.getParameter(28), 0.25f);
    void* again = nullptr;
    ASSERT_EQ(other.getChunk(&again, false), 235560);
    const auto* b = static_cast<const uint8_t*>(again);
    // Loads clear Voice 1..8 (62..69) and may set Arp Sync (114): every other byte is kept.
    for (int r = 0; r < 128; ++r)
        for (int i = 0; i < 332; ++i) {
            if ((i >= 62 && i <= 69) || i == 114)
                continue;
            const size_t at = 40 + static_cast<size_t>(r) * 1840 + 512 + 4 * static_cast<size_t>(i);
            ASSERT_EQ(std::memcmp(saved.data() + at, b + at, 4), 0) << "record " << r << " param " << i;
        }
    EXPECT_EQ(std::memcmp(saved.data(), b, 40), 0);
}

TEST_F(SynthTest, StateAfterRandomEditsComesBackExceptTheVoiceSwitches)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int i = 0; i < kNumHostParams; ++i)
        synth->setParameter(i, value(rng));
    render(256);
    const std::vector<uint8_t> saved = chunk();
    for (int i = 0; i < kNumHostParams; ++i)
        synth->setParameter(i, value(rng));
    std::vector<uint8_t> copy = saved;
    ASSERT_EQ(synth->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false), 235560);
    const std::vector<uint8_t> again = chunk();
    ASSERT_EQ(again.size(), saved.size());
    for (size_t at = 0; at < saved.size(); at += 4) {
        if (at >= 40) {
            const size_t inRecord = (at - 40) % 1840;
            const int i = inRecord >= 512 ? static_cast<int>((inRecord - 512) / 4) : -1;
            if ((i >= 62 && i <= 69) || i == sarnparam::kArpSync)
                continue;
        }
        ASSERT_EQ(std::memcmp(saved.data() + at, again.data() + at, 4), 0) << "byte " << at;
    }
}

// The oscillator phases (drawn at every reset and note-on), the per-voice random values and the
// noise come from the engine's own generator, so one instance playing a state a second time
// sounds different. With the validator's seed two new instances that load the same state replay
// the same audio, and save the same bytes.
TEST_F(SynthTest, TheSameStateLoadedTwiceReplaysAlikeUnderTheTestSeed)
{
    // Program 0 runs its arpeggiator into the delay; 58 has the phaser on. Both get noise and an
    // edited filter, so that every random source is heard.
    for (const int program : {0, 58}) {
        synth->setProgram(program);
        synth->setParameter(14, 0.6f);
        synth->setParameter(28, 0.4f);
        const std::vector<uint8_t> saved = chunk();

        // The same instance, played twice from the same state, does not repeat itself.
        std::vector<float> plays[2];
        for (std::vector<float>& played : plays) {
            std::vector<uint8_t> copy = saved;
            ASSERT_EQ(synth->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false), 235560);
            synth->setSampleRate(44100.0f);
            played = playChord();
        }
        EXPECT_NE(plays[0], plays[1]) << "program " << program;

        std::unique_ptr<VstSynth> original = std::move(synth);
        setenv("PLUGIN_TEST_SEED", "4711", 1);
        std::vector<float> renders[2];
        std::vector<uint8_t> states[2];
        for (int k = 0; k < 2; ++k) {
            synth = std::make_unique<VstSynth>(&fakeHost);
            std::vector<uint8_t> copy = saved;
            ASSERT_EQ(synth->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false), 235560);
            synth->setSampleRate(44100.0f);
            synth->setBlockSize(512);
            states[k] = chunk();
            renders[k] = playChord();
        }
        unsetenv("PLUGIN_TEST_SEED");
        synth = std::move(original);

        EXPECT_EQ(states[0], states[1]) << "program " << program;
        // A loaded state saves as it was loaded, apart from what a load resets (voice switches).
        std::vector<uint8_t> again = states[0];
        ASSERT_EQ(synth->setChunk(again.data(), static_cast<VstInt32>(again.size()), false), 235560);
        EXPECT_EQ(chunk(), states[0]) << "program " << program;
        ASSERT_EQ(renders[0].size(), renders[1].size());
        double peak = 0.0, difference = 0.0;
        for (size_t i = 0; i < renders[0].size(); ++i) {
            peak = std::max(peak, double(std::fabs(renders[0][i])));
            difference = std::max(difference, double(std::fabs(renders[0][i] - renders[1][i])));
        }
        EXPECT_GT(peak, 0.01) << "program " << program << " is silent";
        EXPECT_EQ(difference, 0.0) << "program " << program;
    }
}

TEST_F(SynthTest, HostileChunksAreRefusedAndChangeNothing)
{
    synth->setProgram(7);
    const std::vector<uint8_t> before = chunk();
    struct Case {
        const char* what;
        int64_t size;
        int word;
        int32_t value;
    };
    const Case cases[] = {
        {"shorter than the header", 39, -1, 0},
        {"no records", 235560, 1, 0},
        {"negative count", 235560, 1, -5},
        {"more than 384 records", 235560, 1, 385},
        {"huge count", 235560, 1, 0x7FFFFFFF},
        {"truncated records", 235559, -1, 0},
        {"count past the bytes", 235560, 1, 129},
        {"oldest layout as a bank", 235560, 0, 258},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = before;
        if (c.word >= 0)
            setWord(bad, c.word, c.value);
        EXPECT_EQ(synth->setChunk(bad.data(), static_cast<VstInt32>(c.size), false), 0) << c.what;
        EXPECT_EQ(chunk(), before) << c.what;
        EXPECT_EQ(synth->getProgram(), 7) << c.what;
    }

    // Random bytes: refused or accepted, never a crash or a read past the end.
    std::mt19937 rng(1234);
    for (int k = 0; k < 20; ++k) {
        std::vector<uint8_t> junk(static_cast<size_t>(rng() % 4096));
        for (auto& x : junk)
            x = static_cast<uint8_t>(rng());
        if (!junk.empty())
            synth->setChunk(junk.data(), static_cast<VstInt32>(junk.size()), k % 2 == 0);
    }

    // Bank word 7 outside 0..2 loads at record 0; a program beyond 383 wraps.
    std::vector<uint8_t> odd = before;
    setWord(odd, 7, 3);
    setWord(odd, 2, -1);
    EXPECT_EQ(synth->setChunk(odd.data(), static_cast<VstInt32>(odd.size()), false), 235560);
    EXPECT_EQ(synth->getProgram(), 383);
}

TEST_F(SynthTest, AbsurdKnobValuesFromAChunkOrTheHostStillPlayFinite)
{
    // A finite value far out of a knob's range overflows a square or an exponential scale into
    // infinity unless it is bounded: the volume, the distortion's drive and colour (with a
    // distortion that uses them switched on), the filter and the glide.
    using namespace sarnparam;
    for (const int index : {kVolume, kDistDrive, kDistColour, 28, 29, 71, 78, kEq1Type + 1}) {
        for (const float absurd : {1.4e25f, -3.0e30f}) {
            SCOPED_TRACE(testing::Message() << "parameter " << index << " = " << absurd);
            std::vector<uint8_t> c = chunk();
            setRecordParam(c, 0, kDistOn, 1.0f);
            setRecordParam(c, 0, kDistType, 0.0f); // crunch: both its gains scale with the drive
            setRecordParam(c, 0, index, absurd);
            ASSERT_EQ(synth->setChunk(c.data(), static_cast<VstInt32>(c.size()), false), static_cast<VstInt32>(c.size()));
            for (float v : playChord())
                ASSERT_TRUE(std::isfinite(v));
            synth->setParameter(index, -absurd);
            for (float v : playChord())
                ASSERT_TRUE(std::isfinite(v));
        }
    }
}

TEST_F(SynthTest, OlderFormatsAreUpgradedOnLoad)
{
    std::vector<uint8_t> c = chunk();
    setWord(c, 6, 12);
    setWord(c, 2, 3);
    setRecordParam(c, 3, sarnparam::kOsc1Wave, 62.0f / 128.0f);
    setRecordParam(c, 3, sarnparam::kOsc2Wave, 25.0f / 128.0f);
    ASSERT_EQ(synth->setChunk(c.data(), static_cast<VstInt32>(c.size()), false), 235560);
    EXPECT_EQ(synth->getParameter(sarnparam::kOsc1Wave), 67.0f / 128.0f);
    EXPECT_EQ(synth->getParameter(sarnparam::kOsc2Wave), 0.3359375f);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(synth->getParameter(sarnparam::kFxOrder + k), static_cast<float>(k));

    // Engine version 14 switches smoothing off; 16 keeps it.
    std::vector<uint8_t> d = chunk();
    setWord(d, 8, 16);
    synth->setChunk(d.data(), static_cast<VstInt32>(d.size()), false);
    EXPECT_NE(synth->engine().m_iBendSmoothK, 128);
    setWord(d, 8, 14);
    synth->setChunk(d.data(), static_cast<VstInt32>(d.size()), false);
    EXPECT_EQ(synth->engine().m_iBendSmoothK, 128);
    EXPECT_EQ(synth->engine().m_dModWheelSmooth, 1.0);
}

TEST_F(SynthTest, PatchLoadsUpgradeEachOlderFormatStep)
{
    // Each step of a patch load's upgrade: a record of the format just below the step's version,
    // and the same record at that version, which the step leaves alone. The values are chosen so
    // that no other step touches the parameters a case checks.
    using P = std::pair<int, float>;
    struct Case {
        const char* what;
        int below; // the step applies to formats below this one
        std::vector<P> old;
        std::vector<P> upgraded;
    };
    const float g = 0.5f; // 1 / (3 x RM + 1) for RM = 1/3
    const Case cases[] = {
        {"ring modulator share", 4, {{15, 1.0f / 3.0f}, {11, 0.8f}, {14, 0.6f}, {74, 0.5f}},
         {{15, 1.0f - g}, {11, 0.8f * g}, {14, 0.6f * g}, {74, 0.5f / std::sqrt(g)}}},
        {"sync, mod envelope, sine LFO skews, arpeggiator sync", 5,
         {{32, 1.0f}, {57, 0.7f}, {58, 0.7f}, {59, 0.7f}, {60, 0.7f},
          {33, 0.7f}, {35, 0.9f}, {36, 0.3f}, {42, 0.2f}, {44, 0.9f}, {51, 0.7f}, {53, 0.1f}, {54, 0.3f},
          {115, 0.0f}, {114, 0.0f}},
         {{32, 0.0f}, {57, 0.0f}, {58, 0.5f}, {59, 0.0f}, {60, 0.5f},
          {35, 0.5f}, {36, 0.3f}, {44, 0.9f}, {53, 0.5f}, {54, 0.3f}, {114, 1.0f}}},
        {"right delay rate from the left", 8, {{89, 0.3f}, {90, 0.8f}}, {{90, 0.3f}}},
        {"polyphony halved", 9, {{321, 0.6f}}, {{321, 0.3f}}},
        {"filter-type slot amounts widened", 11,
         {{192, 13.0f}, {160, 0.6f}, {193, 5.0f}, {161, 0.6f}},
         {{160, (0.6f - 0.5f) * 8.0f + 0.500001f}, {161, 0.6f}}},
        {"an FM 1 slot gets an FM Depth slot", 12,
         {{192, 30.0f}, {160, 0.6f}, {193, 0.0f}, {129, 0.0f}, {161, 0.5f}, {17, 0.4f}},
         {{193, 91.0f}, {129, 7.0f}, {161, 0.5f + 0.5f * 0.4f}, {17, 0.25f}, {192, 30.0f}}},
        {"Osc FM without an FM 1 slot", 12, {{17, 0.4f}}, {{17, 0.1f}}},
        {"waves renumbered", 13, {{4, 62.0f / 128.0f}, {9, 25.0f / 128.0f}},
         {{4, 67.0f / 128.0f}, {9, 0.3359375f}}},
        {"pulse width and Fat amounts curved", 14,
         {{192, 25.0f}, {160, 0.75f}, {193, 49.0f}, {161, 0.25f}, {194, 5.0f}, {162, 0.75f}},
         {{160, 0.625f}, {161, 0.375f}, {162, 0.75f}}},
        {"effect order", 16, {{323, 5.0f}, {324, 4.0f}, {325, 3.0f}, {326, 2.0f}, {327, 1.0f}, {328, 0.0f}},
         {{323, 0.0f}, {324, 1.0f}, {325, 2.0f}, {326, 3.0f}, {327, 4.0f}, {328, 5.0f}}},
    };
    synth->setProgram(10);
    const std::vector<uint8_t> base = chunk();
    for (const Case& c : cases) {
        for (const int version : {c.below - 1, c.below}) {
            SCOPED_TRACE(testing::Message() << c.what << ", format " << version);
            // The patch to load is record 3 of the chunk (word 2), into the current program 10.
            std::vector<uint8_t> fixture = base;
            setWord(fixture, 2, 3);
            setWord(fixture, 6, version);
            for (const auto& [i, v] : c.old)
                setRecordParam(fixture, 3, i, v);
            ASSERT_EQ(synth->setChunk(fixture.data(), static_cast<VstInt32>(fixture.size()), true), 235560);
            ASSERT_EQ(synth->getProgram(), 10);
            const std::vector<P>& expected = version < c.below ? c.upgraded : c.old;
            for (const auto& [i, v] : expected)
                EXPECT_NEAR(synth->getParameter(i), v, 1e-6f) << "parameter " << i;
        }
    }
}

TEST_F(SynthTest, PatchLoadRefusesARecordTheChunkDoesNotHold)
{
    synth->setProgram(10);
    const std::vector<uint8_t> before = chunk();
    struct Case {
        int32_t count, record, version;
    };
    // Word 2 names the record below format 12 or with a count other than 128 (else its low 7 bits).
    for (const Case c : {Case{2, 2, 16}, Case{2, 5, 10}, Case{128, 200, 11}, Case{3, -1, 16}}) {
        std::vector<uint8_t> bad = before;
        setWord(bad, 1, c.count);
        setWord(bad, 2, c.record);
        setWord(bad, 6, c.version);
        const auto size = static_cast<VstInt32>(40 + c.count * 1840);
        EXPECT_EQ(synth->setChunk(bad.data(), size, true), 0) << c.count << " " << c.record;
        EXPECT_EQ(chunk(), before) << c.count << " " << c.record;
    }
    // The last record a chunk holds loads.
    std::vector<uint8_t> last = before;
    setWord(last, 1, 2);
    setWord(last, 2, 1);
    EXPECT_EQ(synth->setChunk(last.data(), 40 + 2 * 1840, true), 235560);
}

TEST_F(SynthTest, AnOldFilterTypeAmountSelectsTheTypeItWasSavedWith)
{
    // A format-10 patch modulates Filter Type from the velocity at amount 0.6; it is widened to
    // 1.300001 on loading (a = 1.600002), so velocity 96 (half scale) gives a x v = 0.8: type 15.
    using namespace sarnparam;
    attackZeroPatch();
    std::vector<uint8_t> c = chunk();
    setWord(c, 2, synth->getProgram() % 128);
    setWord(c, 6, 10);
    const int record = synth->getProgram() % 128;
    for (int k = 0; k < 24; ++k) {
        setRecordParam(c, record, kModSrc + k, 0.0f);
        setRecordParam(c, record, kModDst + k, 0.0f);
    }
    setRecordParam(c, record, kModSrc, 1.0f); // Velocity
    setRecordParam(c, record, kModDst, 13.0f);
    setRecordParam(c, record, kModAmt, 0.6f);
    setRecordParam(c, record, kModVoc, 0.0f);
    setRecordParam(c, record, kFilterType, 0.0f);
    ASSERT_EQ(synth->setChunk(c.data(), static_cast<VstInt32>(c.size()), true), 235560);
    midi({{0x90, 60, 96, 0}});
    render(512);
    const SarnEngine& e = synth->engine();
    int played = 0;
    for (const VoiceSlot& v : e.m_voices)
        if (v.m_bActive) {
            EXPECT_EQ(v.m_nFilterType, 15);
            ++played;
        }
    EXPECT_GT(played, 0);
}

TEST_F(SynthTest, AnAbsurdSlotAmountStillPlaysFinite)
{
    // Slot amounts keep a wider range than the other knobs; 1e30 on every slot, each to another
    // destination (the amount slots scaling each other among them), still plays finite.
    using namespace sarnparam;
    static const int kDestinations[] = {1, 2, 3, 5, 6, 7, 13, 15, 25, 28, 30, 31, 37, 49, 55, 61, 62, 63, 86, 88, 89, 91, 92, 17};
    for (const float absurd : {1e30f, -1e30f}) {
        SCOPED_TRACE(absurd);
        std::vector<uint8_t> c = chunk();
        for (int k = 0; k < 24; ++k) {
            setRecordParam(c, 0, kModSrc + k, k % 2 ? 7.0f : 24.0f); // Const, Voice #
            setRecordParam(c, 0, kModDst + k, static_cast<float>(kDestinations[k]));
            setRecordParam(c, 0, kModAmt + k, absurd);
            setRecordParam(c, 0, kModVoc + k, 0.0f);
        }
        setWord(c, 2, 0);
        ASSERT_EQ(synth->setChunk(c.data(), static_cast<VstInt32>(c.size()), false), static_cast<VstInt32>(c.size()));
        for (float v : playChord())
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(SynthTest, BendRangesUpToTheKnobsRangeComeBackFromAState)
{
    std::vector<uint8_t> c = chunk();
    setWord(c, 4, 64);
    setWord(c, 5, 60);
    ASSERT_EQ(synth->setChunk(c.data(), static_cast<VstInt32>(c.size()), false), 235560);
    EXPECT_EQ(synth->bendUpRange(), 64);
    EXPECT_EQ(synth->bendDownRange(), 60);
    const std::vector<uint8_t> saved = chunk();
    EXPECT_EQ(wordAt(saved, 4), 64);
    EXPECT_EQ(wordAt(saved, 5), 60);
    // A patch load restores them too; beyond the knobs' range they stop at 64.
    setWord(c, 4, 100);
    setWord(c, 5, 17);
    ASSERT_EQ(synth->setChunk(c.data(), static_cast<VstInt32>(c.size()), true), 235560);
    EXPECT_EQ(synth->bendUpRange(), 64);
    EXPECT_EQ(synth->bendDownRange(), 17);
}

namespace {

// A chunk of the oldest layout: a 40-byte header, then records of a 32-byte name and 268 floats
// (the first 258 are parameters), here all 0 except the two EQ gains at their centre.
struct OldestBank {
    OldestBank(int count, int program, int version)
        : bytes(40 + static_cast<size_t>(count) * 1104, 0)
    {
        for (auto [k, v] : {std::pair{0, 258}, {1, count}, {2, program}, {6, version}})
            std::memcpy(bytes.data() + 4 * k, &v, 4);
        for (int r = 0; r < count; ++r) {
            set(r, 104, 0.5f);
            set(r, 109, 0.5f);
        }
    }
    void set(int record, int i, float v)
    {
        std::memcpy(bytes.data() + 40 + static_cast<size_t>(record) * 1104 + 32 + 4 * static_cast<size_t>(i), &v, 4);
    }
    void name(int record, const char* text)
    {
        std::memcpy(bytes.data() + 40 + static_cast<size_t>(record) * 1104, text, std::strlen(text));
    }
    std::vector<uint8_t> bytes;
};

} // namespace

TEST_F(SynthTest, OldestLayoutIsConvertedFieldByField)
{
    using P = std::pair<int, float>;
    struct Case {
        const char* what;
        std::vector<P> old;      // old parameter index -> value
        std::vector<P> expected; // new parameter index -> value after loading
    };
    const float reshaped = 0.5f + std::sqrt(0.5f) / 2.0f;
    const Case cases[] = {
        {"69 copied to 70, the voice switches cleared", {{69, 0.3f}, {62, 1.0f}}, {{70, 0.3f}, {62, 0.0f}, {69, 0.0f}}},
        {"61 to 60 becomes a Const slot on Spike Soft", {{61, 0.4f}},
         {{60, 0.0f}, {61, 0.4f}, {128, 7.0f}, {192, 55.0f}, {160, 0.7f}}},
        {"11 and 12 swapped", {{11, 0.2f}, {12, 0.6f}}, {{11, 0.6f}, {12, 0.2f}}},
        {"pulse-width amount reshaped, the slot moved", {{160, 25.0f}, {144, 0.75f}}, {{192, 25.0f}, {160, reshaped}}},
        {"Fat amount below the centre reshaped", {{161, 49.0f}, {145, 0.25f}}, {{193, 49.0f}, {161, 1.0f - reshaped}}},
        {"81..95 move down one place", {{81, 0.11f}, {90, 0.12f}}, {{80, 0.11f}, {89, 0.12f}}},
        {"effect amounts switch their units on", {{84, 0.5f}, {89, 0.5f}, {104, 0.7f}},
         {{116, 1.0f}, {117, 1.0f}, {120, 1.0f}, {121, 0.0f}, {118, 0.0f}}},
        {"reverb and distortion amounts switch theirs on", {{95, 0.5f}, {100, 0.5f}}, {{118, 1.0f}, {119, 1.0f}}},
        {"dynamic fingerings halved", {{125, 5.0f}, {224, 0.6f}}, {{288, 0.3f}, {115, 1.0f}}},
        {"steps become ties, notes and rests",
         {{125, 1.0f}, {192, 1.0f}, {193, 0.5f}, {194, 0.0f}},
         {{256, 1.0f}, {288, 0.0f}, {257, 1.0f / 128.0f}, {289, 0.5f}, {258, 0.0f}, {290, 0.0f}, {115, 1.0f}}},
        {"filter type 7 becomes 3 with the resonance moved", {{126, 7.0f}, {29, 0.3f}},
         {{126, 3.0f}, {31, 0.3f}, {29, 0.0f}}},
        {"the voice groups of slots 17..32 centred", {}, {{176, 0.5f}, {191, 0.5f}}},
        {"reverb type 2 becomes 0 with its low cut, then 91..100 move up", {{92, 0.5f}, {91, 0.2f}},
         {{91, 0.2f}, {92, 0.0f}, {97, 0.67f}}},
        {"distortion type 4 sets the colour, then moves up", {{97, 1.0f}, {98, 0.2f}}, {{98, 1.0f}, {99, 1.0f}}},
        {"distortion type below 2 clears the drive, then moves up", {{97, 0.25f}, {99, 0.8f}}, {{100, 0.0f}}},
        {"low cut cleared", {{96, 0.8f}}, {{97, 0.0f}}},
        {"phaser type, swing and sync set", {{79, 0.9f}, {73, 0.9f}, {114, 0.0f}},
         {{79, 0.2f}, {73, 0.5f}, {114, 1.0f}}},
    };
    for (const Case& c : cases) {
        OldestBank bank(1, 0, 5);
        bank.name(0, "Old Lead");
        for (const auto& [i, v] : c.old)
            bank.set(0, i, v);
        ASSERT_EQ(synth->setChunk(bank.bytes.data(), static_cast<VstInt32>(bank.bytes.size()), true), 235560)
            << c.what;
        ASSERT_EQ(synth->getProgram(), 0) << c.what;
        for (const auto& [i, v] : c.expected)
            EXPECT_NEAR(synth->record(0).param[i], v, 1e-6f) << c.what << ": parameter " << i;
        EXPECT_STREQ(synth->record(0).name, "Old Lead") << c.what;
        // The rest of the record store is cleared.
        EXPECT_EQ(synth->record(1).name[0], 0) << c.what;
        EXPECT_EQ(synth->record(383).param[28], 0.0f) << c.what;
    }

    // Before format 4 the ring-modulator level is reshaped in the program the load selects only.
    OldestBank bank(2, 1, 3);
    for (int r = 0; r < 2; ++r) {
        bank.set(r, 15, 1.0f / 3.0f);
        bank.set(r, 12, 0.8f); // swapped into 11
        bank.set(r, 14, 0.6f);
        bank.set(r, 74, 0.5f);
    }
    ASSERT_EQ(synth->setChunk(bank.bytes.data(), static_cast<VstInt32>(bank.bytes.size()), true), 235560);
    EXPECT_EQ(synth->getProgram(), 1);
    EXPECT_NEAR(synth->record(1).param[15], 0.5f, 1e-6f);
    EXPECT_NEAR(synth->record(1).param[11], 0.4f, 1e-6f);
    EXPECT_NEAR(synth->record(1).param[14], 0.3f, 1e-6f);
    EXPECT_NEAR(synth->record(1).param[74], 0.5f / std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(synth->record(0).param[15], 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(synth->record(0).param[11], 0.8f, 1e-6f);
}

TEST_F(SynthTest, PatchAndBankFilesHaveTheirHeadersAndForeignIdsAreIgnored)
{
    synth->setProgram(300);
    const std::string fxp = (root / "My Lead.fxp").string();
    const std::string fxb = (root / "bank.fxb").string();
    synth->LoadSave(fxp, 3);
    synth->LoadSave(fxb, 1);
    char name[64];
    synth->getProgramName(name);
    EXPECT_STREQ(name, "My Lead");

    const std::vector<uint8_t> p = readFile(fxp), b = readFile(fxb);
    ASSERT_EQ(p.size(), 60u + 235560u);
    ASSERT_EQ(b.size(), 160u + 235560u);
    EXPECT_EQ(std::memcmp(p.data(), "CcnK", 4), 0);
    EXPECT_EQ(readBE(p, 4), 235560u + 52u);
    EXPECT_EQ(std::memcmp(p.data() + 8, "FPCh", 4), 0);
    EXPECT_EQ(std::memcmp(p.data() + 16, "KWTP", 4), 0);
    EXPECT_EQ(readBE(p, 24), 329u);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 28), "My Lead");
    EXPECT_EQ(readBE(p, 56), 235560u);
    EXPECT_EQ(readBE(b, 4), 235560u + 152u);
    EXPECT_EQ(std::memcmp(b.data() + 8, "FBCh", 4), 0);
    EXPECT_EQ(readBE(b, 24), 128u);
    EXPECT_EQ(readBE(b, 156), 235560u);

    // A patch saved from program 300 loads its record 44 into the current program.
    synth->setProgram(2);
    synth->LoadSave(fxp, 2);
    synth->getProgramName(name);
    EXPECT_STREQ(name, "My Lead");
    EXPECT_EQ(synth->getProgram(), 2);

    // A bank saved from bank 2 and loaded while bank 0 is current goes into bank 0.
    synth->setProgram(300);
    char saved300[64];
    synth->getProgramName(saved300);
    synth->setProgram(5);
    synth->LoadSave(fxb, 0);
    EXPECT_EQ(synth->getProgram(), 5);
    synth->getProgramNameIndexed(0, 300 - 256, name);
    EXPECT_STREQ(name, saved300);

    // Another fx ID changes nothing.
    std::vector<uint8_t> foreign = b;
    std::memcpy(foreign.data() + 16, "ABCD", 4);
    {
        std::ofstream out(root / "foreign.fxb", std::ios::binary);
        out.write(reinterpret_cast<const char*>(foreign.data()), static_cast<std::streamsize>(foreign.size()));
    }
    const std::vector<uint8_t> before = chunk();
    synth->LoadSave((root / "foreign.fxb").string(), 0);
    EXPECT_EQ(chunk(), before);
}

} // namespace

// Holds the instrument's engine as a program or bank load does.
class VstSynthTestAccess {
public:
    static std::mutex& engineMutex(VstSynth& s) { return s.m_engineMutex; }
};

// A key held for the arpeggiator through blocks whose host events (releases of a silent key spread
// over each block, a few or more than the queue holds) land between its steps: the arpeggio plays
// as it plays alone, each note starting and ending on its frame, whatever the host's block and
// the declared one (the sub-block); the key's release, in the middle of a block, ends it.
TEST_F(SynthTest, AnArpeggioPlaysOnItsFramesWhateverTheHostEventsBetweenItsSteps)
{
    struct Case {
        int declared, host, releases; // releases of a silent key in each block up to the key's release
    };
    constexpr int kHeld = 16384; // frames of blocks before the one with the key's release
    const Case cases[] = {{512, 512, 600},   {512, 2048, 600},  {2048, 2048, 600},
                          {8192, 8192, 1},   {8192, 8192, 255}, {8192, 8192, 256}};
    for (const Case c : cases) {
        SCOPED_TRACE("host block " + std::to_string(c.host) + ", declared " + std::to_string(c.declared) + ", " +
                     std::to_string(c.releases) + " releases");
        const int releaseBlock = std::max(2, kHeld / c.host);
        auto play = [&](bool withEvents) {
            freshFreeArpeggio(c.declared, 0.0f);  // Simple mode
            std::vector<Block> blocks(static_cast<size_t>(releaseBlock + 1));
            blocks[0].push_back(on(0));
            for (int b = 0; withEvents && b <= releaseBlock; ++b)
                for (int i = 0; i < c.releases; ++i)
                    blocks[static_cast<size_t>(b)].push_back({0x80, 10, 0, (i + 1) * (c.host - 4) / c.releases});
            Block& last = blocks[static_cast<size_t>(releaseBlock)];
            last.insert(last.begin() + static_cast<long>(last.size() / 2), off(c.host / 2));
            return playBlocks(c.host, blocks, (releaseBlock + 1) * c.host + 32768);
        };
        const std::vector<float> alone = play(false);
        const std::vector<float> among = play(true);
        // The frames at which a note is first heard after a stretch of silence, and at which the
        // silence after it begins.
        auto edges = [&](const std::vector<float>& v) {
            std::vector<size_t> at;
            bool silent = true;
            for (size_t i = 0, quiet = 0; i < v.size(); ++i) {
                const float a = std::fabs(v[i]);
                quiet = a < 1e-4f ? quiet + 1 : 0;
                if (!silent && quiet == 32) {
                    at.push_back(i - 31);
                    silent = true;
                }
                if (silent && a > 1e-3f) {
                    at.push_back(i);
                    silent = false;
                }
            }
            return at;
        };
        // The renderer sets a voice's levels once a slice and ramps them across it, so the slices
        // between the host's events move the frame at which a note's rise crosses the threshold
        // by a few frames, and its fall by up to a slice (64) and a little; a step lasts 441.
        const std::vector<size_t> expected = edges(alone), heard = edges(among);
        ASSERT_GE(expected.size(), 6u);
        EXPECT_EQ(heard.size(), expected.size()) << "a note of the arpeggio was lost";
        for (size_t k = 0; k < std::min(heard.size(), expected.size()); ++k)
            EXPECT_NEAR(static_cast<double>(heard[k]), static_cast<double>(expected[k]), k % 2 ? 96.0 : 16.0)
                << (k % 2 ? "end" : "start") << " of note " << k / 2;
        EXPECT_LT(peakIn(among, static_cast<size_t>(releaseBlock * c.host + c.host / 2) + 22050, among.size()), 1e-6f)
            << "the release ends it";
    }
}

// The arpeggiator plays the keys as they are held at each of its steps, whatever the block: a
// key pressed or released late in a long block changes none of the steps before it in that block.
TEST_F(SynthTest, TheArpeggiatorPlaysTheKeysHeldAtEachStepAtEveryBlockSize)
{
    using Timed = std::array<int, 4>; // {status, key, velocity, frame from the start}
    struct Case {
        const char* what;
        int mode; // 0 Simple (the lowest key), 3 Chord (every held key)
        std::vector<Timed> events;
    };
    // A step every 441 frames from the first key, playing on every fourth (frames 0, 1764,
    // 3528, 5292, 7056, ...); the events fall in the second block of 4,096 frames.
    const Case cases[] = {
        {"a chord released after two steps of the block", 0,
         {{0x90, 60, 100, 0}, {0x90, 64, 100, 0}, {0x90, 67, 100, 0}, {0x80, 60, 0, 7596}, {0x80, 64, 0, 7596},
          {0x80, 67, 0, 7596}}},
        {"a key added after a step of the block", 3, {{0x90, 60, 100, 0}, {0x90, 67, 100, 6596}, {0x80, 60, 0, 9500},
                                                      {0x80, 67, 0, 9500}}},
        {"a key of two released after a step of the block", 3,
         {{0x90, 60, 100, 0}, {0x90, 67, 100, 0}, {0x80, 67, 0, 6596}, {0x80, 60, 0, 9500}}},
        // The first key after a release starts the steps again from its frame (7700, 9464, ...).
        {"a chord released and a new first key after two steps of the block", 0,
         {{0x90, 60, 100, 0}, {0x90, 64, 100, 0}, {0x80, 60, 0, 7596}, {0x80, 64, 0, 7596},
          {0x90, 55, 100, 7700}, {0x80, 55, 0, 10000}}},
    };
    constexpr int kTotal = 3 * 4096;
    constexpr int kStep = 441;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto play = [&](int host) {
            freshFreeArpeggio(host, static_cast<float>(c.mode));
            std::vector<Block> blocks(static_cast<size_t>(kTotal / host));
            for (const Timed& e : c.events)
                blocks[static_cast<size_t>(e[3] / host)].push_back({e[0], e[1], e[2], e[3] % host});
            return playBlocks(host, blocks, kTotal);
        };
        // Both instances draw the same random phases.
        setenv("PLUGIN_TEST_SEED", "4711", 1);
        const std::vector<float> small = play(64), large = play(4096);
        unsetenv("PLUGIN_TEST_SEED");
        ASSERT_EQ(small.size(), large.size());
        // Each playing step's level inside it (slices of 64 frames begin after each note time,
        // so the edges of a note are ramped apart from one block size to another): a second key
        // adds about 5 dB, a step without a key is silent.
        constexpr int kEdge = 64;
        auto rms = [](const std::vector<float>& v, size_t from) {
            double sum = 0.0;
            for (size_t i = from + kEdge; i < from + kStep - kEdge; ++i)
                sum += double(v[i]) * v[i];
            return std::sqrt(sum / (kStep - 2 * kEdge));
        };
        for (size_t w = 0; w + kStep <= small.size(); w += kStep) {
            const double a = rms(small, w), b = rms(large, w);
            if (a < 1e-2 && b < 1e-2)
                continue;
            EXPECT_NEAR(20.0 * std::log10(std::max(b, 1e-9)), 20.0 * std::log10(std::max(a, 1e-9)), 1.0)
                << "the step at frame " << w << " plays at another level in blocks of 4,096 than of 64";
        }
    }
}

// The editor's keyboard plays on a thread released together with a render: 127 releases of a
// silent key, then key 60 and its release, which finds the ring full unless the render took the
// first records meanwhile. The release keeps its place: a render that takes the note-on takes the
// release with it when it was queued (or kept) by then, and plays it on the same frame; one that
// came later goes out at the next render's start. So the note never sounds past the first frames
// of the render after the round (the patch's release tail lasts a few hundred frames), whatever
// the block's length. Counted over rounds.
TEST_F(SynthTest, AKeyboardReleaseThatFindsTheRingFullGoesOutRightAfterItsNoteOn)
{
    constexpr int kRounds = 2000, kTail = 600;
    for (const int host : {512, 24576}) {
        SCOPED_TRACE("blocks of " + std::to_string(host));
        freshQuick(host);
        racing::RoundThreads threads({[&](int) { render(std::min(host, VstSynth::kMaxSubBlock)); },
                                      [&](int) {
                                          for (int k = 1; k < VstSynth::kLiveCapacity; ++k)
                                              synth->AddLiveNote(0x80, 10, 0, 0);
                                          synth->AddLiveNote(0x90, 60, 0, 100);
                                          synth->AddLiveNote(0x80, 60, 0, 0);
                                      }});
        int late = 0, sounding = 0;
        for (int round = 0; round < kRounds; ++round) {
            threads.run(round, "a render and the keyboard");
            std::vector<float> after;
            while (after.size() < 2 * kTail) {
                render(host);
                after.insert(after.end(), left.begin(), left.end());
            }
            late += peakIn(after, kTail, after.size()) > 1e-6f;
            render(512);
            sounding += peakIn(left, 0, left.size()) > 1e-6f;
        }
        EXPECT_EQ(late, 0) << "rounds of " << kRounds << " in which the release went out after a later frame";
        EXPECT_EQ(sounding, 0) << "rounds of " << kRounds << " that left the note sounding";
        EXPECT_EQ(synth->droppedEvents(), 0);
    }
}

// A block of 24,576 frames (sub-blocks of 8,192) floods the queue: 255 releases of a silent key, then
// note 60 at 20,000 and its release at 20,100, which finds the queue full. The editor's keyboard,
// on a thread released together with the render, strikes and releases key 60, which plays at the
// start of the sub-block that takes it (before the kept note-on, or in the next block): the kept
// note still sounds from its note-on to its own release, and ends by the keyboard's release at the
// latest (a keyboard note-on taken by a sub-block whose release waits for a later one comes after
// the kept release, so it holds the key on until its own release). Counted over rounds.
TEST_F(SynthTest, AKeyboardNoteBeforeAKeptNoteOnLeavesThatNotesReleaseInPlace)
{
    constexpr int kRounds = 2000, kBlock = 24576;
    freshQuick(kBlock);
    racing::RoundThreads threads({[&](int) { render(kBlock); },
                                  [&](int) {
                                      synth->AddLiveNote(0x90, 60, 0, 100);
                                      synth->AddLiveNote(0x80, 60, 0, 0);
                                  }});
    int cut = 0, sounding = 0;
    for (int round = 0; round < kRounds; ++round) {
        Block flood = fillers(VstSynth::kQueueCapacity - 1);
        flood.push_back(on(20000));
        flood.push_back(off(20100));
        midi(flood);
        threads.run(round, "a render and the keyboard");
        cut += peakIn(left, 20000, 20100) < 1e-3f;
        render(kBlock);
        render(512);
        sounding += peakIn(left, 0, left.size()) > 1e-6f;
    }
    EXPECT_EQ(cut, 0) << "rounds of " << kRounds << " in which the kept note did not sound to its release";
    EXPECT_EQ(sounding, 0) << "rounds of " << kRounds << " whose kept note never ended";
    // A keyboard note-on taken by the first sub-block finds the queue full and is dropped.
    EXPECT_LE(synth->droppedEvents(), kRounds);
}

// While a load holds the engine, the block's notes, controllers and other messages are dropped and
// counted; its releases are kept and end their notes once the engine is free again, with the
// arpeggiator on too (which then stops playing the released key).
TEST_F(SynthTest, EventsMetByALoadHoldingTheEngineAreCountedAndItsReleasesKept)
{
    for (const bool arp : {false, true}) {
        SCOPED_TRACE(arp ? "arpeggiator on" : "arpeggiator off");
        synth->setProgram(0);
        quickPatch();
        synth->setParameter(sarnparam::kArpOn, arp ? 1.0f : 0.0f);
        render(512);
        const int32_t dropped = synth->droppedEvents();
        midi({{0x90, 61, 100, 0}});
        ASSERT_GT(peakOver(8), 1e-3f);
        const float cutoff = synth->getParameter(28);
        {
            std::lock_guard<std::mutex> load(VstSynthTestAccess::engineMutex(*synth));
            std::thread audio([&] {
                midi({{0x90, 60, 100, 0}, {0xB0, 74, 127, 0}, {0x80, 61, 0, 0}, {0xE0, 0, 80, 0}, {0xC0, 5, 0, 0}});
                render(512);
            });
            audio.join();
            for (float v : left)
                ASSERT_EQ(v, 0.0f) << "silence while the engine is held";
        }
        EXPECT_EQ(synth->droppedEvents() - dropped, 4);
        EXPECT_EQ(synth->getProgram(), 0);
        EXPECT_EQ(synth->getParameter(28), cutoff);
        peakOver(40);
        EXPECT_LT(peakOver(10), 1e-6f) << "the kept release ends note 61, note 60 never started";
    }
}

// The editor's keyboard plays from another thread, faster than the blocks take its notes: every
// note it starts it releases (most releases find the ring full), and when it stops nothing sounds,
// with the arpeggiator off and on.
TEST_F(SynthTest, LiveNotesFromAnotherThreadAllEnd)
{
    for (const bool arp : {false, true}) {
        SCOPED_TRACE(arp ? "arpeggiator on" : "arpeggiator off");
        quickPatch();
        synth->setParameter(sarnparam::kArpOn, arp ? 1.0f : 0.0f);
        render(512);
        const int32_t dropped = synth->droppedEvents();
        std::atomic<bool> stop{false};
        std::atomic<int> pairs{0};
        std::thread keyboard([&] {
            for (int k = 0; !stop.load(); ++k) {
                synth->AddLiveNote(0x90, 36 + k % 48, 0, 100);
                synth->AddLiveNote(0x80, 36 + k % 48, 0, 0);
                pairs.fetch_add(1);
            }
        });
        for (int b = 0; b < 400 || pairs.load() < 20000; ++b)
            render(64);
        stop = true;
        keyboard.join();
        EXPECT_GT(synth->droppedEvents(), dropped) << "the keyboard outran the blocks";
        peakOver(40);
        EXPECT_LT(peakOver(10), 1e-6f);
    }
}
