// SarnWyx's notes on both of its faces: the VST 2 plug-in driven directly, and the same plug-in
// inside its Audio Unit wrapper (MIDI through the wrapper's ring). Each case runs on both, with
// the editor's keyboard ring beside the host's MIDI: where each entry plays, and releases that
// find a ring or the note queue full.
#include "sarn/auwrapper/Sarn.h"
#include "SarnComponent.h"
#include "tests/sarn/plugin/VstMidi.h"

#include <AudioToolbox/AudioToolboxStandIn.h>
#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/MusicDevice.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Racing.h"

namespace {

// One MIDI message as a host sends it: {status, d1, d2, frame}, and one block's messages.
using Message = std::array<int, 4>;
using Block = std::vector<Message>;
Message on(int frame, int key = 60) { return {0x90, key, 100, frame}; }
Message off(int frame, int key = 60) { return {0x80, key, 0, frame}; }
// Releases of a silent key on the block's first frame: they fill the note queue without a sound.
Block fillers(int n) { return Block(static_cast<size_t>(n), Message{0x80, 10, 0, 0}); }

// The latest frame of an event in blocks of `host` frames.
int lastFrame(const std::vector<Block>& blocks, int host)
{
    int last = 0;
    for (size_t b = 0; b < blocks.size(); ++b)
        for (const auto& e : blocks[b])
            last = std::max(last, static_cast<int>(b) * host + e[3]);
    return last;
}

float peakIn(const std::vector<float>& out, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to && i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    return peak;
}

// The first frame at or after `from` that is heard.
size_t firstHeard(const std::vector<float>& out, size_t from = 0)
{
    for (size_t i = from; i < out.size(); ++i)
        if (std::fabs(out[i]) > 1e-3f)
            return i;
    return out.size();
}

VstIntPtr silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A face of the instrument, set up with a patch whose notes sound at full level from their first
// frame while held and end at once when released (attack and release 0, sustain 1, the effect
// units and the arpeggiator off), its declared block `declared`.
class Face {
public:
    virtual ~Face() = default;
    virtual VstSynth& synth() = 0;
    // The host's MIDI for the next render.
    virtual void midi(const Block& block) = 0;
    // Renders n frames (left channel).
    virtual std::vector<float> render(int n) = 0;
    // Messages dropped by the wrapper and the plug-in.
    virtual int32_t dropped() = 0;

    // `total` frames in host blocks of `host`, block b after blocks[b]'s MIDI.
    std::vector<float> play(int host, const std::vector<Block>& blocks, int total)
    {
        std::vector<float> all;
        for (int b = 0; b * host < total; ++b) {
            if (static_cast<size_t>(b) < blocks.size() && !blocks[static_cast<size_t>(b)].empty())
                midi(blocks[static_cast<size_t>(b)]);
            const std::vector<float> out = render(host);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

protected:
    void quickPatch()
    {
        for (int i : {18, 21, 116, 117, 118, 119, 120, 121, static_cast<int>(sarnparam::kArpOn)})
            synth().setParameter(i, 0.0f);
        synth().setParameter(20, 1.0f);
        render(512);
        render(512);
    }
};

class VstFace final : public Face {
public:
    explicit VstFace(int declared) : m_synth(&silentHost)
    {
        m_synth.setSampleRate(44100.0f);
        m_synth.setBlockSize(declared);
        m_synth.setProgram(0);
        quickPatch();
    }
    VstSynth& synth() override { return m_synth; }
    void midi(const Block& block) override { sendVstMidi(m_synth, block); }
    std::vector<float> render(int n) override
    {
        std::vector<float> l(static_cast<size_t>(n), 1.0f), r(static_cast<size_t>(n), 1.0f);
        float* out[2] = {l.data(), r.data()};
        m_synth.processReplacing(nullptr, out, n);
        return l;
    }
    int32_t dropped() override { return m_synth.droppedEvents(); }

private:
    VstSynth m_synth;
};

class AuFace final : public Face {
public:
    explicit AuFace(int declared)
    {
        EXPECT_EQ(OpenAComponent(sarnComponent(), &m_unit), noErr);
        const UInt32 frames = static_cast<UInt32>(declared);
        EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                       &frames, sizeof frames),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(m_unit), noErr);
        quickPatch();
    }
    ~AuFace() override { CloseComponent(m_unit); }
    Sarn& sarn() { return *static_cast<Sarn*>(GetComponentInstanceStorage(m_unit)); }
    VstSynth& synth() override { return *sarn().plugin(); }
    void midi(const Block& block) override
    {
        for (const Message& m : block)
            MusicDeviceMIDIEvent(m_unit, static_cast<UInt32>(m[0]), static_cast<UInt32>(m[1]),
                                 static_cast<UInt32>(m[2]), static_cast<UInt32>(m[3]));
    }
    std::vector<float> render(int n) override { return renderUnit(m_unit, static_cast<UInt32>(n), m_sampleTime); }
    int32_t dropped() override { return sarn().droppedEvents() + synth().droppedEvents(); }

private:
    AudioUnit m_unit = nullptr;
    Float64 m_sampleTime = 0;
};

enum class FaceKind { Vst2, AudioUnit };
const char* nameOf(FaceKind f) { return f == FaceKind::Vst2 ? "VST 2" : "Audio Unit"; }
// An Audio Unit host never renders more than the frames per slice it declared, so that face
// declares at least the host's block.
std::unique_ptr<Face> makeFace(FaceKind f, int declared, int host = 0)
{
    if (f == FaceKind::Vst2)
        return std::make_unique<VstFace>(declared);
    return std::make_unique<AuFace>(std::max(declared, host));
}
constexpr FaceKind kFaces[] = {FaceKind::Vst2, FaceKind::AudioUnit};

// A note-off that finds the note queue full (behind 255 releases of a silent key) goes out after
// every entry that came before it and never before its own frame: the render is the one the same
// notes give with room in the queue (254 releases ahead), whatever the host's block and the
// declared one (the sub-block). It ends only the note-ons that came before it: when the key is
// struck again and held before the kept note-on plays, the kept note lasts as long as the later
// one (the key's voices are one), as if its release had not come. Only a release whose frame has
// passed before its note-on plays is lengthened, to the last frame of the sub-block that plays
// the note-on. Nothing is dropped.
TEST(SarnFaces, AReleaseThatFindsTheQueueFullWaitsForItsNoteOnAndItsOwnFrame)
{
    struct Case {
        const char* what;
        int declared, host;
        std::vector<Block> flooded, alone; // MIDI block by block; alone empty: as flooded
    };
    const Case cases[] = {
        {"a note-off just after its note-on", 512, 512, {{on(0), off(10)}}, {}},
        {"a note-off in a later sub-block", 16384, 16384, {{on(100), off(12000)}}, {}},
        {"a note-on on a sub-block's last frame", 24576, 24576, {{on(8191), off(9000)}}, {}},
        {"a note-on on the block's last frame", 512, 512, {{on(511), off(900)}}, {}},
        {"a note kept for the next block", 512, 512, {{on(600), off(700)}}, {}},
        {"sub-blocks of 512 in a host block of 24,576", 512, 24576, {{on(20000), off(20100)}}, {}},
        {"the key struck and released again before the kept note-on plays", 512, 512,
         {{on(1200), off(1300)}, {on(50), off(60)}}, {}},
        {"a release whose frame passes before its note-on plays", 512, 512, {{on(600), off(550)}},
         {{on(600), off(1023)}}},
        {"the key struck again after the kept note-on plays", 512, 512,
         {{on(600), off(700)}, {on(200)}, {}, {}, {}, {}, {off(0)}}, {}},
        {"the key struck again and held before the kept note-on plays", 512, 512,
         {{on(1200), off(1300)}, {on(50)}, {}, {}, {}, {}, {off(0)}}, {{on(1200)}, {on(50)}, {}, {}, {}, {}, {off(0)}}},
    };
    for (const FaceKind f : kFaces)
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(f)) + ", " + c.what);
        const int total = lastFrame(c.flooded, c.host) + 32768;
        int32_t dropped = 0;
        auto play = [&](int ahead, std::vector<Block> blocks) {
            auto face = makeFace(f, c.declared, c.host);
            Block first = fillers(ahead);
            first.insert(first.end(), blocks[0].begin(), blocks[0].end());
            blocks[0] = first;
            std::vector<float> out = face->play(c.host, blocks, total);
            dropped = face->dropped();
            return out;
        };
        const std::vector<float> expected = play(VstSynth::kQueueCapacity - 2, c.alone.empty() ? c.flooded : c.alone);
        const std::vector<float> flooded = play(VstSynth::kQueueCapacity - 1, c.flooded);
        EXPECT_EQ(dropped, 0);
        const size_t start = static_cast<size_t>(c.flooded[0][0][3]);
        ASSERT_GT(peakIn(expected, start, start + 64), 1e-3f) << "the note sounds";
        ASSERT_LT(peakIn(expected, expected.size() - 4096, expected.size()), 1e-6f) << "and ends";
        size_t same = 0;
        while (same < flooded.size() && same < expected.size() && flooded[same] == expected[same])
            ++same;
        EXPECT_EQ(same, flooded.size()) << "the flooded render differs from frame " << same;
    }
}

// Two releases of key 60 find the note queue full behind 255 releases of a silent key, with a
// note-on between them that is dropped: the first ends the note at its own frame, the second
// (much later) ends nothing more, so the note is not held on to the second's frame.
TEST(SarnFaces, TwoPendingReleasesOfAKeyEachKeepTheirOwnFrame)
{
    for (const FaceKind f : kFaces) {
        SCOPED_TRACE(nameOf(f));
        auto face = makeFace(f, 24576);
        Block block = fillers(VstSynth::kQueueCapacity - 1);
        for (const Message& m : {on(100), off(200), on(10000), off(20000)})
            block.push_back(m);
        const std::vector<float> out = face->play(24576, {block}, 2 * 24576);
        EXPECT_GT(peakIn(out, 100, 200), 1e-3f) << "the note sounds";
        EXPECT_LT(peakIn(out, 1000, out.size()), 1e-6f) << "and ends at its own release, not the later one";
        EXPECT_EQ(face->dropped(), 1) << "the note-on that found the queue full";
    }
}

// Every entry plays at its own frame, whatever came before it in the list: a keyboard note taken
// behind a host event later in the block plays from the block's start; notes of a later block
// sent behind a release kept for a later frame than theirs play at their own frames. Each gives
// what the same notes give sent each in the block where it falls and in frame order.
TEST(SarnFaces, EveryEntryPlaysAtItsOwnFrame)
{
    struct Case {
        const char* what;
        int host;
        std::vector<Block> blocks, inOrder;
        bool keyboard; // a keyboard note-on of key 64 before the first block
        size_t heard;  // where the first note is heard
    };
    const Case cases[] = {
        {"a keyboard note behind a host event at 8000", 8192, {{off(8000, 10)}}, {{off(8000, 10)}}, true, 0},
        {"a keyboard note behind a host event at 300", 512, {{off(300, 10)}}, {{off(300, 10)}}, true, 0},
        {"two short notes behind a release kept for a later frame", 512,
         {{on(0), off(1300), on(1024, 62), off(1034, 62), on(1124, 62), off(1134, 62)}},
         {{on(0)}, {}, {on(0, 62), off(10, 62), on(100, 62), off(110, 62), off(276)}}, false, 0},
    };
    for (const FaceKind f : kFaces)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(f)) + ", " + c.what);
            auto play = [&](const std::vector<Block>& blocks) {
                auto face = makeFace(f, c.host);
                if (c.keyboard)
                    face->synth().AddLiveNote(0x90, 64, 0, 100);
                return face->play(c.host, blocks, 4 * c.host);
            };
            const std::vector<float> expected = play(c.inOrder), out = play(c.blocks);
            // A note's level rises across the renderer's first slice: heard within a few frames.
            EXPECT_LT(firstHeard(expected), c.heard + 8);
            EXPECT_LT(firstHeard(out), c.heard + 8);
            if (!c.keyboard) {
                EXPECT_GT(peakIn(expected, 1024, 1034), 1e-3f);
                EXPECT_GT(peakIn(expected, 1124, 1134), 1e-3f);
            }
            size_t same = 0;
            while (same < out.size() && out[same] == expected[same])
                ++same;
            EXPECT_EQ(same, out.size()) << "differs from frame " << same;
        }
}

// An arpeggiator key whose note-on lies beyond its host block starts the clock at that note's
// own frame in the block where it falls: the arpeggio is first heard there, as it is when the key
// comes in that block at that frame.
TEST(SarnFaces, AnArpeggiatorKeyBeyondItsBlockStartsAtItsOwnFrame)
{
    struct Case {
        int host, frame;
    };
    for (const FaceKind f : kFaces)
        for (const Case c : {Case{512, 600}, Case{8192, 9000}, Case{24576, 30000}}) {
            SCOPED_TRACE(std::string(nameOf(f)) + ", blocks of " + std::to_string(c.host) + ", the key at " +
                         std::to_string(c.frame));
            auto play = [&](bool inItsBlock) {
                auto face = makeFace(f, c.host);
                VstSynth& s = face->synth();
                // Simple mode, a free-running step every 441 frames, each playing the key.
                s.setParameter(sarnparam::kArpMode, 0.0f);
                s.setParameter(sarnparam::kArpSync, 0.0f);
                s.setParameter(71, 1.0f);
                s.setParameter(72, 0.5f);
                for (int step = 0; step < 32; ++step)
                    s.setParameter(sarnparam::kArpStep + step, 1.0f / 128.0f);
                s.setParameter(sarnparam::kArpOn, 1.0f);
                face->render(512);
                std::vector<Block> blocks(static_cast<size_t>(c.frame / c.host + 1));
                if (inItsBlock)
                    blocks.back().push_back(on(c.frame % c.host));
                else
                    blocks.front().push_back(on(c.frame));
                return face->play(c.host, blocks, (c.frame / c.host + 2) * c.host);
            };
            const std::vector<float> expected = play(true), out = play(false);
            const size_t start = firstHeard(expected);
            EXPECT_NEAR(static_cast<double>(start), static_cast<double>(c.frame), 16.0);
            EXPECT_EQ(firstHeard(out), start) << "the arpeggio starts at the key's frame";
        }
}

// A sender released together with a render meets a ring that is full: key 60 sounds, and the
// ring holds it and fillers up to its capacity. The sender releases key 60 and strikes it again
// (repeating the strike until the ring has room for it); the re-strike's own release comes only
// after two more renders. Whether the release found the ring full or not, it ends only the first
// note: the re-strike sounds until its own release. Through the wrapper's ring and through the
// editor's keyboard ring, on both faces; counted over rounds, until enough releases found the
// ring full, or a bound on rounds.
TEST(SarnFaces, AReStrikeAfterAReleaseThatFoundTheRingFullSoundsUntilItsOwnRelease)
{
    enum class Ring { Host, Keyboard };
    struct Case {
        FaceKind face;
        Ring ring;
    };
    constexpr int kFullRounds = 200, kRounds = 2000, kBlock = 512;
    for (const Case c : {Case{FaceKind::AudioUnit, Ring::Host}, Case{FaceKind::AudioUnit, Ring::Keyboard},
                         Case{FaceKind::Vst2, Ring::Keyboard}}) {
        SCOPED_TRACE(std::string(nameOf(c.face)) + (c.ring == Ring::Host ? ", the host's ring" : ", the keyboard ring"));
        auto face = makeFace(c.face, kBlock);
        VstSynth& synth = face->synth();
        auto send = [&](int status, int key) {
            if (c.ring == Ring::Host)
                face->midi({{status, key, status == 0x90 ? 100 : 0, 0}});
            else
                synth.AddLiveNote(status, key, 0, status == 0x90 ? 100 : 0);
        };
        // The filler of the host's ring drives nothing (controller 3); of the keyboard's, it
        // releases a silent key.
        auto fill = [&] {
            const int room = c.ring == Ring::Host ? static_cast<int>(Sarn::kRingSize) : VstSynth::kLiveCapacity;
            send(0x90, 60);
            for (int k = 1; k < room; ++k) {
                if (c.ring == Ring::Host)
                    face->midi({{0xB0, 3, k % 128, 0}});
                else
                    synth.AddLiveNote(0x80, 10, 0, 0);
            }
        };
        std::vector<float> first;
        racing::RoundThreads threads({[&](int) { first = face->render(kBlock); },
                                      [&](int) {
                                          send(0x80, 60);
                                          for (;;) {
                                              const int32_t before = face->dropped();
                                              send(0x90, 60);
                                              if (face->dropped() == before)
                                                  break;
                                          }
                                      }});
        int cut = 0, hanging = 0, full = 0, round = 0;
        for (; round < kRounds && full < kFullRounds; ++round) {
            fill();
            const int32_t dropped = face->dropped();
            threads.run(round, "a render and a sender");
            // A re-strike that found the ring full came after a release that found it full too
            // (the render had taken nothing yet).
            full += face->dropped() != dropped;
            face->render(kBlock);
            const std::vector<float> third = face->render(kBlock);
            cut += peakIn(third, kBlock - 64, kBlock) < 1e-3f;
            send(0x80, 60);
            face->render(kBlock);
            const std::vector<float> after = face->render(kBlock);
            hanging += peakIn(after, 0, kBlock) > 1e-6f;
        }
        EXPECT_EQ(cut, 0) << "rounds of " << round << " (" << full << " whose release found the ring full) whose "
                          << "re-strike was ended by the earlier release";
        EXPECT_EQ(hanging, 0) << "rounds of " << round << " whose note never ended";
    }
}

} // namespace
