// SarnWyx's notes across switches of their path and of the equaliser's form, on both faces (the
// VST 2 plug-in driven directly, and the same plug-in inside its Audio Unit wrapper): a key
// released after Mono Mode or Arp On changed still ends its note, the arpeggiator's notes end
// with the last key's release at any rate, and an EQ band that changes type or jumps to a
// frequency extreme plays no louder than the settings it passes through.
#include "sarn/auwrapper/Sarn.h"
#include "SarnComponent.h"
#include "sarn/engine/Patch.h"
#include "tests/sarn/plugin/VstMidi.h"

#include <AudioToolbox/AudioToolboxStandIn.h>
#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/MusicDevice.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
int at(double seconds) { return static_cast<int>(seconds * kRate); }

// What happens at a frame: a MIDI message {status, d1, d2}, or a parameter set to a value.
struct Action {
    int frame;
    bool midi;
    int a, b, c; // MIDI: status, d1, d2; parameter: index, -, -
    float value = 0.0f;
};
Action key(double s, int note, bool down) { return {at(s), true, down ? 0x90 : 0x80, note, down ? 100 : 0}; }
Action param(double s, int index, float v) { return {at(s), false, index, 0, 0, v}; }

VstIntPtr silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

class Face {
public:
    virtual ~Face() = default;
    virtual VstSynth& synth() = 0;
    virtual void midi(const std::vector<std::array<int, 4>>& block) = 0;
    // A parameter as a host sets it (the editor's own call for those the host does not see).
    virtual void set(int index, float v) = 0;
    // n frames; the larger magnitude of the two channels per frame.
    virtual std::vector<float> render(int n) = 0;

    // `total` frames in blocks of `block`: each block's parameters before it, its MIDI with it.
    std::vector<float> play(const std::vector<Action>& actions, int block, int total)
    {
        std::vector<float> all;
        for (int b = 0; b < total; b += block) {
            const int n = std::min(block, total - b);
            std::vector<std::array<int, 4>> events;
            for (const Action& x : actions) {
                if (x.frame < b || x.frame >= b + n)
                    continue;
                if (x.midi)
                    events.push_back({x.a, x.b, x.c, x.frame - b});
                else
                    set(x.a, x.value);
            }
            if (!events.empty())
                midi(events);
            const std::vector<float> out = render(n);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

    // Notes at full level from their first frame while held, ended at once when released: the
    // attack and release 0, sustain 1, the effect units and the arpeggiator off.
    void quickPatch()
    {
        for (int i : {18, 21})
            set(i, 0.0f);
        set(20, 1.0f);
        for (int i = sarnparam::kPhaserOn; i <= sarnparam::kEq2On; ++i)
            set(i, 0.0f);
        set(sarnparam::kArpOn, 0.0f);
        settle();
    }
    void settle()
    {
        for (int done = 0; done < 1024; done += m_block)
            render(m_block);
    }

protected:
    explicit Face(int block) : m_block(block) {}
    int m_block;
};

class VstFace final : public Face {
public:
    explicit VstFace(int declared) : Face(declared), m_synth(&silentHost)
    {
        m_synth.setSampleRate(static_cast<float>(kRate));
        m_synth.setBlockSize(declared);
        m_synth.setProgram(0);
    }
    VstSynth& synth() override { return m_synth; }
    void midi(const std::vector<std::array<int, 4>>& block) override { sendVstMidi(m_synth, block); }
    void set(int index, float v) override { m_synth.setParameter(index, v); }
    std::vector<float> render(int n) override
    {
        std::vector<float> l(static_cast<size_t>(n), 1.0f), r(static_cast<size_t>(n), 1.0f);
        float* out[2] = {l.data(), r.data()};
        m_synth.processReplacing(nullptr, out, n);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = std::max(std::fabs(l[i]), std::fabs(r[i]));
        return l;
    }

private:
    VstSynth m_synth;
};

class AuFace final : public Face {
public:
    explicit AuFace(int declared) : Face(declared)
    {
        EXPECT_EQ(OpenAComponent(sarnComponent(), &m_unit), noErr);
        const UInt32 frames = static_cast<UInt32>(declared);
        EXPECT_EQ(AudioUnitSetProperty(m_unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                       &frames, sizeof frames),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(m_unit), noErr);
    }
    ~AuFace() override { CloseComponent(m_unit); }
    VstSynth& synth() override { return *static_cast<Sarn*>(GetComponentInstanceStorage(m_unit))->plugin(); }
    void midi(const std::vector<std::array<int, 4>>& block) override
    {
        for (const auto& m : block)
            MusicDeviceMIDIEvent(m_unit, static_cast<UInt32>(m[0]), static_cast<UInt32>(m[1]),
                                 static_cast<UInt32>(m[2]), static_cast<UInt32>(m[3]));
    }
    void set(int index, float v) override
    {
        if (index < kNumHostParams)
            EXPECT_EQ(AudioUnitSetParameter(m_unit, static_cast<AudioUnitParameterID>(index), kAudioUnitScope_Global,
                                            0, v, 0),
                      noErr);
        else
            synth().setParameter(index, v);
    }
    std::vector<float> render(int n) override
    {
        std::vector<float> l(static_cast<size_t>(n), 1.0f), r(static_cast<size_t>(n), 1.0f);
        std::vector<AudioBuffer> storage(3);
        auto& list = *reinterpret_cast<AudioBufferList*>(storage.data());
        list.mNumberBuffers = 2;
        list.mBuffers[0] = {1, static_cast<UInt32>(n) * 4, l.data()};
        list.mBuffers[1] = {1, static_cast<UInt32>(n) * 4, r.data()};
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp ts{};
        ts.mSampleTime = m_sampleTime;
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        EXPECT_EQ(AudioUnitRender(m_unit, &flags, &ts, 0, static_cast<UInt32>(n), &list), noErr);
        m_sampleTime += n;
        const auto* pl = static_cast<const float*>(list.mBuffers[0].mData);
        const auto* pr = static_cast<const float*>(list.mBuffers[1].mData);
        std::vector<float> out(static_cast<size_t>(n));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = std::max(std::fabs(pl[i]), std::fabs(pr[i]));
        return out;
    }

private:
    AudioUnit m_unit = nullptr;
    Float64 m_sampleTime = 0;
};

enum class FaceKind { Vst2, AudioUnit };
const char* nameOf(FaceKind f) { return f == FaceKind::Vst2 ? "VST 2" : "Audio Unit"; }
std::unique_ptr<Face> makeFace(FaceKind f, int block)
{
    if (f == FaceKind::Vst2)
        return std::make_unique<VstFace>(block);
    return std::make_unique<AuFace>(block);
}
constexpr FaceKind kFaces[] = {FaceKind::Vst2, FaceKind::AudioUnit};

float peakIn(const std::vector<float>& out, int from, int to)
{
    float peak = 0.0f;
    for (int i = std::max(from, 0); i < to && i < static_cast<int>(out.size()); ++i)
        peak = std::max(peak, out[static_cast<size_t>(i)]);
    return peak;
}

// A note ended with release 0 has died this long after its release.
constexpr int kDecay = 2048;
constexpr float kSilent = 1e-4f;
constexpr float kHeard = 1e-2f;

} // namespace

// The first factory patch plays its keys through the arpeggiator (a pattern of transposed steps,
// synchronised): Arp Rate set to exactly 0 while a chord is held makes each step a dotted half
// note, and the step sounding when the last key goes up ends with that release, not 1.5 s
// later at the next step. With the arpeggiator off the rate changes nothing. The patch's own
// settings but amplitude sustain 1, release 0 and no delay or reverb.
TEST(SarnSwitches, ArpRateSetToZeroInsideHeldNotesLetsTheirReleasesEndThem)
{
    struct Case {
        const char* what;
        bool arpOff;
    };
    const Case cases[] = {{"the patch's arpeggiator", false}, {"the arpeggiator off", true}};
    const std::vector<Action> actions = {
        key(0.1, 60, true),     key(0.1, 64, true),  key(0.1, 67, true), key(0.3, 72, true),
        param(0.7, 71, 0.0f),   key(1.1, 60, false), key(1.1, 64, false), key(1.1, 67, false),
        key(1.2, 72, false),
    };
    for (const Case& c : cases)
        for (FaceKind f : kFaces)
            for (int block : {64, 512}) {
                SCOPED_TRACE(testing::Message() << c.what << ", " << nameOf(f) << ", blocks of " << block);
                std::unique_ptr<Face> face = makeFace(f, block);
                for (auto [index, v] : {std::pair{20, 1.0f}, {21, 0.0f}, {88, 0.0f}, {94, 0.0f}, {71, 0.5247f}})
                    face->set(index, v);
                if (c.arpOff)
                    face->set(sarnparam::kArpOn, 0.0f);
                face->settle();
                const std::vector<float> out = face->play(actions, block, at(1.8));
                EXPECT_GT(peakIn(out, at(0.8), at(1.1)), kHeard);
                EXPECT_LT(peakIn(out, at(1.2) + kDecay, at(1.8)), kSilent);
            }
}

// Keys pressed on one path of the notes (mono legato, the poly voices, the arpeggiator) and
// released on another still end what they started, and nothing they left behind plays later.
TEST(SarnSwitches, AKeyHeldAcrossAMonoOrArpSwitchLeavesNoNoteAfterItsRelease)
{
    using namespace sarnparam;
    struct Case {
        const char* what;
        std::vector<Action> actions;
        double heardFrom, heardTo, silentFrom; // seconds
    };
    const Case cases[] = {
        {"Mono Mode off with a mono key held, then a mono note",
         {param(0.0, kMonoMode, 1.0f), key(0.1, 50, true), param(0.3, kMonoMode, 0.0f), key(0.4, 50, false),
          param(0.5, kMonoMode, 1.0f), key(0.6, 60, true), key(0.9, 60, false)},
         0.65, 0.9, 0.9},
        {"Arp On with a mono key held, then a mono note",
         {param(0.0, kMonoMode, 1.0f), key(0.1, 50, true), param(0.3, kArpOn, 1.0f), key(0.4, 50, false),
          param(0.5, kArpOn, 0.0f), key(0.6, 60, true), key(0.9, 60, false)},
         0.65, 0.9, 0.9},
        {"Mono Mode on with poly keys held, released in mono mode",
         {key(0.1, 55, true), key(0.2, 57, true), key(0.3, 57, false), param(0.4, kMonoMode, 1.0f),
          key(0.5, 55, false)},
         0.15, 0.3, 0.5},
        {"Arp Off with an arpeggiated key held, then Arp On again",
         {param(0.0, kArpOn, 1.0f), key(0.1, 60, true), param(0.4, kArpOn, 0.0f), key(0.5, 60, false),
          param(0.6, kArpOn, 1.0f)},
         0.1, 0.4, 0.5},
    };
    for (const Case& c : cases)
        for (FaceKind f : kFaces) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << nameOf(f));
            std::unique_ptr<Face> face = makeFace(f, 512);
            face->quickPatch();
            const std::vector<float> out = face->play(c.actions, 512, at(1.5));
            EXPECT_GT(peakIn(out, at(c.heardFrom), at(c.heardTo)), kHeard);
            EXPECT_LT(peakIn(out, at(c.silentFrom) + kDecay, at(1.5)), kSilent);
        }
}

// An EQ band (gain +10 dB, Q 10) under a held chord switches its type, or jumps between its
// frequency extremes (10 Hz and 10 kHz), between two blocks: from the switch on it plays no
// louder than the louder of the two settings held from the start, within 3 dB.
TEST(SarnSwitches, EqSwitchesPlayWithinTheLevelsOfTheSettingsTheyJoin)
{
    using namespace sarnparam;
    const float kTypes[] = {0.0f, 0.5f, 1.0f}; // peaking, low shelf, high shelf
    const int kSwitch = at(0.25), kTotal = at(0.6);
    auto render = [&](int band, float typeA, float freqA, float typeB, float freqB) {
        VstFace face(512);
        face.quickPatch();
        const int base = band == 0 ? 101 : 106;
        face.set(band == 0 ? kEq1On : kEq2On, 1.0f);
        face.set(base + 2, 1.0f); // Q 10
        face.set(base + 3, 1.0f); // +10 dB
        const std::vector<Action> actions = {
            param(0.0, base, typeA), param(0.0, base + 1, freqA),          key(0.0, 36, true),
            key(0.0, 48, true),      key(0.0, 60, true),                   {kSwitch, false, base, 0, 0, typeB},
            {kSwitch, false, base + 1, 0, 0, freqB},
        };
        return peakIn(face.play(actions, 512, kTotal), kSwitch, kTotal);
    };
    std::map<std::tuple<int, float, float>, float> held;
    auto heldPeak = [&](int band, float type, float freq) {
        const auto k = std::make_tuple(band, type, freq);
        if (!held.count(k))
            held[k] = render(band, type, freq, type, freq);
        return held[k];
    };
    for (int band : {0, 1})
        for (float typeA : kTypes)
            for (float typeB : kTypes)
                for (auto [freqA, freqB] : {std::pair{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}}) {
                    if ((typeA == typeB) == (freqA == freqB))
                        continue; // a type switch at one extreme, or a jump between the extremes
                    SCOPED_TRACE(testing::Message() << "EQ-" << band + 1 << " type " << typeA << " -> " << typeB
                                                    << ", frequency " << freqA << " -> " << freqB);
                    const float bound = std::max(heldPeak(band, typeA, freqA), heldPeak(band, typeB, freqB));
                    ASSERT_GT(bound, kHeard);
                    EXPECT_LT(render(band, typeA, freqA, typeB, freqB), 1.41f * bound);
                }
}

// The arpeggiator's notes across a switch of Arp Mode: a key held through the switch ends every
// note the old mode sounded when it is released, and the switch leaves the new mode nothing of
// the old one's bookkeeping that would end a note the new mode starts. A one-step pattern (step
// +0, finger +12: Duophonic plays the key and its octave) at about 6.3 steps a second, the step
// velocity the key's.
namespace {
// Arp Mode `from` from the start, key 60 held at 0.1 s, Arp Mode `to` at 0.3 s (the pattern's
// steps at 0.1 s + 0.158 k: the first after the switch at 0.417 s).
std::vector<Action> arpModeSwitch(int from, int to)
{
    using namespace sarnparam;
    return {
        param(0.0, kArpOn, 1.0f),  param(0.0, kArpSteps, 0.0f),   param(0.0, kArpStep, 1.0f / 128),
        param(0.0, kArpFinger, 13.0f / 128), param(0.0, kArpSync, 0.0f), param(0.0, 71, 0.6f),
        param(0.0, 70, 0.0f),      param(0.0, 72, 0.5f),          param(0.0, kArpSwing, 0.5f),
        param(0.0, kArpMode, static_cast<float>(from)),          key(0.1, 60, true),
        param(0.3, kArpMode, static_cast<float>(to)),
    };
}
} // namespace

TEST(SarnSwitches, AnArpModeSwitchWithAKeyHeldLeavesNoNoteAfterItsRelease)
{
    struct Case {
        int from, to;
        bool playsAfter; // the new mode sounds the key held: One Shot's single pass is over, Voice
                         // 2/4/6/8 plays on unison voices the patch does not have, Modulation none
    };
    // From Duophonic, whose second note the other modes do not end, and into it.
    const Case cases[] = {{6, 0, true},  {6, 1, false}, {6, 2, false}, {6, 3, true}, {6, 4, false},
                          {6, 5, true},  {0, 6, true},  {1, 6, true},  {3, 6, true}, {4, 6, true}};
    for (const Case& c : cases)
        for (FaceKind f : kFaces) {
            SCOPED_TRACE(testing::Message() << "Arp Mode " << c.from << " -> " << c.to << ", " << nameOf(f));
            std::unique_ptr<Face> face = makeFace(f, 512);
            face->quickPatch();
            std::vector<Action> actions = arpModeSwitch(c.from, c.to);
            actions.push_back(key(0.8, 60, false));
            const std::vector<float> out = face->play(actions, 512, at(1.5));
            EXPECT_GT(peakIn(out, at(0.1), at(0.3)), kHeard);
            if (c.playsAfter) {
                EXPECT_GT(peakIn(out, at(0.5), at(0.8)), kHeard);
            }
            const float after = peakIn(out, at(0.8) + kDecay, at(1.5));
            EXPECT_LT(after, kSilent) << "peak after the release: " << 20.0 * std::log10(std::max(after, 1e-12f))
                                      << " dBFS";
        }
}

// Switched to Duophonic, its first step sounds the key and its octave beside nothing the old mode
// sounded but the key Voice 2/4/6/8 passed through: Simple's step note and Chord's notes have
// ended, and where Voice 2/4/6/8's search of the held keys stood ends no note of that number.
TEST(SarnSwitches, DuophonicsFirstStepAfterASwitchSoundsTheKeyAndItsOctave)
{
    struct Case {
        int from;
        int keyVoices; // voices of the key held after the step
    };
    const Case cases[] = {{0, 1}, {1, 2}, {3, 1}};
    for (const Case& c : cases)
        for (FaceKind f : kFaces) {
            SCOPED_TRACE(testing::Message() << "Arp Mode " << c.from << " -> 6, " << nameOf(f));
            std::unique_ptr<Face> face = makeFace(f, 512);
            face->quickPatch();
            face->play(arpModeSwitch(c.from, 6), 512, at(0.45));
            std::map<int, int> sounding; // note -> voices held
            for (const VoiceSlot& v : face->synth().engine().m_voices)
                if (v.m_bActive && !v.m_bReleased)
                    ++sounding[v.m_nNote];
            EXPECT_EQ(sounding[60], c.keyVoices);
            EXPECT_EQ(sounding[72], 1);
            EXPECT_EQ(sounding.size(), 2u);
        }
}
