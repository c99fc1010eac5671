// The Audio Unit face of SarnWyx, opened through the component API: parameters, formats, state
// dictionaries and their refusals, MIDI timing through the wrapper's event ring.
#include "sarn/auwrapper/Sarn.h"
#include "SarnComponent.h"
#include "Racing.h"

#include <AudioToolbox/AudioToolboxStandIn.h>
#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/MusicDevice.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class SarnAuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A root that cannot be made (below a device file): no user folder is found, nothing is written.
        setenv("PLUGIN_FS_ROOT", "/dev/null/nonexistent-sarn-au-test", 1);
        ASSERT_EQ(OpenAComponent(sarnComponent(), &unit), noErr);
        ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    }
    void TearDown() override
    {
        if (unit)
            CloseComponent(unit);
        unsetenv("PLUGIN_FS_ROOT");
    }
    Sarn& sarn() { return *static_cast<Sarn*>(GetComponentInstanceStorage(unit)); }

    OSStatus setFormat(AudioUnitScope scope, UInt32 channels)
    {
        AudioStreamBasicDescription f{};
        f.mSampleRate = 44100;
        f.mFormatID = kAudioFormatLinearPCM;
        f.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
        f.mBytesPerPacket = 4;
        f.mFramesPerPacket = 1;
        f.mBytesPerFrame = 4;
        f.mChannelsPerFrame = channels;
        f.mBitsPerChannel = 32;
        return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &f, sizeof(f));
    }

    std::vector<float> render(UInt32 n) { return renderUnit(unit, n, sampleTime); }
    CFMutableDictionaryRef state()
    {
        CFPropertyListRef s = nullptr;
        UInt32 size = sizeof(s);
        EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &s, &size), noErr);
        auto copy = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(s));
        CFRelease(s);
        return copy;
    }
    OSStatus restore(CFPropertyListRef s)
    {
        return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &s, sizeof(s));
    }
    static void setNumber(CFMutableDictionaryRef d, const char* key, SInt32 v)
    {
        CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
        CFDictionarySetValue(d, k, n);
        CFRelease(n);
        CFRelease(k);
    }

    // A patch whose notes sound at full level from their first frame while held and end at once
    // when released: attack and release 0, sustain 1, the effect units and the arpeggiator off.
    void quickPatch()
    {
        for (int i : {18, 21, 116, 117, 118, 119, 120, 121, static_cast<int>(sarnparam::kArpOn)})
            sarn().plugin()->setParameter(i, 0.0f);
        sarn().plugin()->setParameter(20, 1.0f);
        render(512);
        render(512);
    }

    // The loudest frame of the next `blocks` blocks of 512.
    float peakOver(int blocks)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
            for (float v : render(512))
                peak = std::max(peak, std::fabs(v));
        return peak;
    }

    AudioUnit unit = nullptr;
    Float64 sampleTime = 0;
};

float peakIn(const std::vector<float>& out, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(out[i]));
    return peak;
}

TEST_F(SarnAuTest, ParametersAndFormats)
{
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof(info);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 111, &info, &size),
              -10851);
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 110, &info, &size),
              noErr);
    EXPECT_STREQ(info.name, "Reserved");
    EXPECT_EQ(info.maxValue, 1.0f);

    EXPECT_EQ(AudioUnitSetParameter(unit, 28, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
    AudioUnitParameterValue v = -1;
    EXPECT_EQ(AudioUnitGetParameter(unit, 28, kAudioUnitScope_Global, 0, &v), noErr);
    EXPECT_EQ(v, 0.5f);
    EXPECT_EQ(AudioUnitSetParameter(unit, 111, kAudioUnitScope_Global, 0, 0.5f, 0), -10851);

    AudioUnitUninitialize(unit);
    EXPECT_EQ(setFormat(kAudioUnitScope_Output, 3), -10868);
    EXPECT_EQ(setFormat(kAudioUnitScope_Output, 2), noErr);
}

TEST_F(SarnAuTest, StateVersionsNamesAndHostileData)
{
    CFMutableDictionaryRef s = state();
    EXPECT_EQ(restore(s), noErr);

    setNumber(s, "version", 4097);
    EXPECT_EQ(restore(s), noErr);
    setNumber(s, "version", 1);
    EXPECT_EQ(restore(s), -10851);
    setNumber(s, "version", 0);

    // "Untitled" does not rename the current program.
    char before[64] = {};
    sarn().plugin()->getProgramName(before);
    CFDictionarySetValue(s, CFSTR("name"), CFSTR("Untitled"));
    EXPECT_EQ(restore(s), noErr);
    char after[64] = {};
    sarn().plugin()->getProgramName(after);
    EXPECT_STREQ(after, before);

    // Truncated chunk data is refused and changes nothing.
    AudioUnitSetParameter(unit, 28, kAudioUnitScope_Global, 0, 0.125f, 0);
    const auto data = static_cast<CFDataRef>(CFDictionaryGetValue(s, CFSTR("data")));
    ASSERT_NE(data, nullptr);
    CFDataRef cut = CFDataCreate(nullptr, CFDataGetBytePtr(data), CFDataGetLength(data) - 1);
    CFDictionarySetValue(s, CFSTR("data"), cut);
    CFRelease(cut);
    EXPECT_EQ(restore(s), -10851);
    AudioUnitParameterValue v = -1;
    AudioUnitGetParameter(unit, 28, kAudioUnitScope_Global, 0, &v);
    EXPECT_EQ(v, 0.125f);

    CFDictionarySetValue(s, CFSTR("data"), CFSTR("not data"));
    EXPECT_EQ(restore(s), -1);
    CFRelease(s);
}

TEST_F(SarnAuTest, NotesKeepTheirFrameThroughTheWrapper)
{
    AudioUnitSetParameter(unit, 18, kAudioUnitScope_Global, 0, 0.0f, 0);
    render(512);
    render(512);
    EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x90, 60, 100, 100), noErr);
    const std::vector<float> out = render(150);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f) << "frame " << i;
    float peak = 0.0f;
    for (int i = 100; i < 150; ++i)
        peak = std::max(peak, std::fabs(out[static_cast<size_t>(i)]));
    EXPECT_GT(peak, 1e-4f);
}

// A sender that never stops cannot hold a render: each takes at most what the ring held when it
// began. The sender first starts 48 notes, fills the ring and releases all 128 notes (every
// release finds the ring full): the first render plays the notes and its releases end every one.
// Then, while the renders go on, it keeps starting and releasing notes until told to stop; when it
// stops, nothing sounds.
TEST_F(SarnAuTest, ASenderThatNeverStopsHoldsNoRenderAndLeavesNoNoteOn)
{
    quickPatch();
    std::atomic<bool> filled{false}, endless{false}, stop{false};
    std::atomic<int> pairs{0};
    std::thread sender([&] {
        for (UInt32 note = 36; note < 84; ++note)
            MusicDeviceMIDIEvent(unit, 0x90, note, 100, note);
        for (UInt32 k = 48; k < Sarn::kRingSize; ++k)
            MusicDeviceMIDIEvent(unit, 0xB0, 3, k % 128, 200);
        for (UInt32 note = 0; note < 128; ++note)
            MusicDeviceMIDIEvent(unit, 0x80, note, 0, 300);
        filled = true;
        if (!racing::awaitUntil([&] { return endless.load(); }))
            racing::failStuck("the renders of the full ring");
        for (UInt32 k = 0; !stop.load(); ++k) {
            const UInt32 note = 36 + k % 48;
            MusicDeviceMIDIEvent(unit, 0x90, note, 100, (k * 7) % 500);
            for (int c = 0; c < 40; ++c)
                MusicDeviceMIDIEvent(unit, 0xB0, 3, static_cast<UInt32>(c), 500);
            MusicDeviceMIDIEvent(unit, 0x80, note, 0, 511);
            pairs.fetch_add(1);
        }
    });
    if (!racing::awaitUntil([&] { return filled.load(); }))
        racing::failStuck("a sender filling the ring");
    const std::vector<float> first = render(512);
    EXPECT_EQ(sarn().eventsTaken(), static_cast<int32_t>(Sarn::kRingSize)) << "the full ring";
    EXPECT_GT(peakIn(first, 84, 512), 1e-3f) << "the first render plays the notes";
    peakOver(40); // the release tail
    EXPECT_LT(peakOver(10), 1e-6f) << "and its releases end every one";

    endless = true;
    int32_t most = 0;
    for (int r = 0; r < 300 || pairs.load() < 1000; ++r) {
        render(512);
        most = std::max(most, sarn().eventsTaken());
    }
    stop = true;
    sender.join();
    EXPECT_LE(most, static_cast<int32_t>(Sarn::kEventCapacity));
    EXPECT_GT(sarn().droppedEvents(), 0) << "the sender outran the renders";

    render(512); // what was left in the ring, and the last releases
    EXPECT_LE(sarn().eventsTaken(), static_cast<int32_t>(Sarn::kEventCapacity));
    render(512);
    EXPECT_EQ(sarn().eventsTaken(), 0);
    peakOver(40);
    EXPECT_LT(peakOver(20), 1e-6f) << "every note started was released";
}

// A second instance of the component, made ready as the fixture's: frames per slice, a patch
// whose notes sound at full level from their first frame and end at once when released.
struct ExtraUnit {
    explicit ExtraUnit(UInt32 maxFrames)
    {
        EXPECT_EQ(OpenAComponent(sarnComponent(), &unit), noErr);
        EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                       &maxFrames, sizeof maxFrames),
                  noErr);
        EXPECT_EQ(AudioUnitInitialize(unit), noErr);
        for (int i : {18, 21, 116, 117, 118, 119, 120, 121, static_cast<int>(sarnparam::kArpOn)})
            sarn().plugin()->setParameter(i, 0.0f);
        sarn().plugin()->setParameter(20, 1.0f);
        render(512);
        render(512);
    }
    ~ExtraUnit() { CloseComponent(unit); }
    Sarn& sarn() { return *static_cast<Sarn*>(GetComponentInstanceStorage(unit)); }
    std::vector<float> render(UInt32 n) { return renderUnit(unit, n, sampleTime); }
    // Renders `total` frames in blocks of `block` (left channel).
    std::vector<float> play(UInt32 block, UInt32 total)
    {
        std::vector<float> all;
        for (UInt32 done = 0; done < total; done += block) {
            const std::vector<float> out = render(block);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

    // One MIDI message as a host sends it, and the messages of one render.
    struct Message {
        UInt32 status, d1, d2, frame;
    };
    using Round = std::vector<Message>;
    // Sends rounds[r] before render r; then `total` frames in renders of `block` (left channel).
    std::vector<float> playRounds(const std::vector<Round>& rounds, UInt32 block, UInt32 total)
    {
        std::vector<float> all;
        for (size_t r = 0; all.size() < total; ++r) {
            if (r < rounds.size())
                for (const Message& m : rounds[r])
                    MusicDeviceMIDIEvent(unit, m.status, m.d1, m.d2, m.frame);
            const std::vector<float> out = render(block);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

    AudioUnit unit = nullptr;
    Float64 sampleTime = 0;
};

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

ExtraUnit::Message noteOn(UInt32 frame) { return {0x90, 60, 100, frame}; }
ExtraUnit::Message noteOff(UInt32 frame) { return {0x80, 60, 0, frame}; }
// n releases of a silent key: they fill the plug-in's note queue (256) without a sound.
ExtraUnit::Round releases(UInt32 n) { return ExtraUnit::Round(n, ExtraUnit::Message{0x80, 10, 0, 0}); }
// n messages of controller 3, which drives nothing: they fill the wrapper's ring (1,024).
ExtraUnit::Round controllers(UInt32 n)
{
    ExtraUnit::Round round;
    for (UInt32 k = 0; k < n; ++k)
        round.push_back({0xB0, 3, k % 128, 0});
    return round;
}
ExtraUnit::Round joined(std::initializer_list<ExtraUnit::Round> parts)
{
    ExtraUnit::Round all;
    for (const ExtraUnit::Round& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Through the Audio Unit face: a note whose note-off finds the wrapper's ring full (and the
// plug-in's note queue too) keeps the place and the frame it would have had, so it sounds from its
// note-on and ends at its own frame, as the same notes with room everywhere give it; a note-on of
// the key that plays before a kept note-on leaves the kept note's release in place. Nothing is
// dropped but the controllers beyond the ring. Counted over the cases. (The note queue's own
// rows run on both faces in SarnFaces; a sender racing the render, in its re-strike case.)
TEST_F(SarnAuTest, AReleaseThatFindsTheRingOrTheQueueFullWaitsForItsNoteOnAndItsOwnFrame)
{
    using Round = ExtraUnit::Round;
    struct Case {
        const char* what;
        UInt32 block;
        std::vector<Round> flooded, alone;
        int drops = 0; // controllers that find the ring full
    };
    const UInt32 queue = VstSynth::kQueueCapacity, ring = Sarn::kRingSize;
    const Case cases[] = {
        {"ring full, the note-on early in the render", 24576,
         {joined({{noteOn(100)}, controllers(ring - 1), {noteOff(200)}})},
         {joined({{noteOn(100)}, controllers(ring - 2), {noteOff(200)}})}},
        {"ring full, a note-on on a sub-block's last frame", 24576,
         {joined({{noteOn(8191)}, controllers(ring - 1), {noteOff(9000)}})},
         {joined({{noteOn(8191)}, controllers(ring - 2), {noteOff(9000)}})}},
        {"ring full, the note-on kept for the next render", 512,
         {joined({{noteOn(600)}, controllers(ring - 1), {noteOff(700)}})},
         {joined({{noteOn(600)}, controllers(ring - 2), {noteOff(700)}})}},
        {"ring full, the key struck and released again before the kept note-on plays", 512,
         {joined({{noteOn(1200)}, controllers(ring - 1), {noteOff(1300)}}), {noteOn(50), noteOff(60)}},
         {joined({{noteOn(1200)}, controllers(ring - 2), {noteOff(1300)}}), {noteOn(50), noteOff(60)}}},
        {"ring and queue full", 24576,
         {joined({releases(queue - 1), {noteOn(100)}, controllers(ring - queue), {noteOff(200)}})},
         {joined({releases(queue - 2), {noteOn(100)}, controllers(ring - queue), {noteOff(200)}})}},
        {"ring full, the controllers beyond it dropped", 512,
         {joined({controllers(1000), {noteOn(400)}, controllers(100), {noteOff(460)}})},
         {joined({controllers(1000), {noteOn(400)}, controllers(22), {noteOff(460)}})}, 77},
    };
    int differing = 0, dropped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UInt32 total = (2 * c.block + 32768 + c.block - 1) / c.block * c.block;
        ExtraUnit reference(c.block), flooded(c.block);
        const std::vector<float> expected = reference.playRounds(c.alone, c.block, total);
        const std::vector<float> out = flooded.playRounds(c.flooded, c.block, total);
        ASSERT_EQ(reference.sarn().droppedEvents() + reference.sarn().plugin()->droppedEvents(), 0);
        UInt32 start = 0;
        for (auto m = c.flooded[0].rbegin(); m != c.flooded[0].rend(); ++m)
            if (m->status == 0x90)
                start = m->frame;
        ASSERT_GT(peakIn(expected, start, start + 64), 1e-3f) << "the note sounds";
        ASSERT_LT(peakIn(expected, expected.size() - 4096, expected.size()), 1e-6f) << "and ends";
        const size_t same = firstDifference(out, expected);
        EXPECT_EQ(same, out.size()) << "the flooded render differs from frame " << same;
        differing += same != out.size();
        dropped += flooded.sarn().droppedEvents() + flooded.sarn().plugin()->droppedEvents() - c.drops;
    }
    EXPECT_EQ(differing, 0) << "cases unlike the same notes with room";
    EXPECT_EQ(dropped, 0) << "messages dropped beyond the controllers that found the ring full";
}

OSStatus beatAndTempo(void*, Float64* beat, Float64* tempo)
{
    *beat = 8.5;
    *tempo = 140.0;
    return noErr;
}

OSStatus cyclingTransport(void*, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                          Float64* start, Float64* end)
{
    *playing = true;
    *changed = false;
    *sample = 0.0;
    *cycling = true;
    *start = 4.0;
    *end = 12.0;
    return noErr;
}

TEST_F(SarnAuTest, TimeInfoCarriesWhatTheHostsCallbacksGive)
{
    // Without callbacks: the rate and the position only, no flags, the time signature unset.
    const VstTimeInfo* t = sarn().fillTimeInfo(kVstTempoValid | kVstBarsValid | kVstTimeSigValid);
    EXPECT_EQ(t->sampleRate, 44100.0);
    EXPECT_EQ(t->flags, 0);
    EXPECT_EQ(t->timeSigNumerator, 0);
    EXPECT_EQ(t->timeSigDenominator, 0);

    HostCallbackInfo callbacks{};
    callbacks.beatAndTempoProc = &beatAndTempo;
    callbacks.transportStateProc = &cyclingTransport;
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &callbacks,
                                   sizeof callbacks),
              noErr);
    t = sarn().fillTimeInfo(kVstTempoValid);
    EXPECT_EQ(t->flags, 0x600 | kVstTransportPlaying | kVstTransportCycleActive);
    EXPECT_EQ(t->tempo, 140.0);
    EXPECT_EQ(t->ppqPos, 8.5);
    EXPECT_EQ(t->cycleStartPos, 4.0);
    EXPECT_EQ(t->cycleEndPos, 12.0);
    // The tempo is read only when asked for.
    t = sarn().fillTimeInfo(0);
    EXPECT_EQ(t->flags, kVstTransportPlaying | kVstTransportCycleActive);
    EXPECT_EQ(t->tempo, 0.0);
}

// Counts the present-preset changes and reads the current program's name at the first of them.
struct PresetWatch {
    Sarn* sarn = nullptr;
    int changes = 0;
    std::string programName;
    static void listener(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
    {
        auto* w = static_cast<PresetWatch*>(user);
        if (w->changes++ == 0) {
            char name[64] = {};
            w->sarn->plugin()->getProgramName(name);
            w->programName = name;
        }
    }
};

TEST_F(SarnAuTest, RestoredStateSetsThePresentPresetBeforeTheProgramName)
{
    CFMutableDictionaryRef s = state();
    char original[64] = {};
    sarn().plugin()->getProgramName(original);
    PresetWatch watch;
    watch.sarn = &sarn();
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAudioUnitProperty_PresentPreset, &PresetWatch::listener, &watch),
              noErr);
    CFDictionarySetValue(s, CFSTR("name"), CFSTR("Restored Lead"));
    ASSERT_EQ(restore(s), noErr);
    EXPECT_EQ(watch.changes, 1);
    EXPECT_EQ(watch.programName, original);
    char name[64] = {};
    sarn().plugin()->getProgramName(name);
    EXPECT_STREQ(name, "Restored Lead");
    AUPreset present{};
    UInt32 size = sizeof present;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &present, &size),
              noErr);
    EXPECT_EQ(present.presetNumber, -1);
    char shown[64] = {};
    CFStringGetCString(present.presetName, shown, sizeof shown, kCFStringEncodingUTF8);
    EXPECT_STREQ(shown, "Restored Lead");
    CFRelease(present.presetName);

    // A refused state leaves the present preset alone.
    CFDictionarySetValue(s, CFSTR("name"), CFSTR("Refused"));
    CFDictionarySetValue(s, CFSTR("data"), CFSTR("not data"));
    EXPECT_EQ(restore(s), -1);
    EXPECT_EQ(watch.changes, 1);
    AudioUnitRemovePropertyListenerWithUserData(unit, kAudioUnitProperty_PresentPreset, &PresetWatch::listener, &watch);
    CFRelease(s);
}

} // namespace

TEST_F(SarnAuTest, HostCallbackAnswersOnlyItsOwnOpcodes)
{
    AEffect* effect = sarn().plugin()->getAeffect();
    EXPECT_EQ(Sarn::VST2AUAudioMasterCallback(effect, audioMasterVersion, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(Sarn::VST2AUAudioMasterCallback(effect, audioMasterUpdateDisplay, 0, 0, nullptr, 0), 1);
    char vendor[256] = "unchanged";
    EXPECT_EQ(Sarn::VST2AUAudioMasterCallback(effect, audioMasterGetVendorString, 0, 0, vendor, 0), 0);
    EXPECT_STREQ(vendor, "unchanged");
    // The test program names no version of its own: the product is "AUVST" and the process name.
    char product[256] = {};
    EXPECT_EQ(Sarn::VST2AUAudioMasterCallback(effect, audioMasterGetProductString, 0, 0, product, 0), 1);
    EXPECT_EQ(std::string(product), std::string("AUVST ") + program_invocation_short_name);
    // The wrapper idles the editor from its own timer.
    EXPECT_TRUE(sarn().idleFlag());
    EXPECT_TRUE(sarn().hasIdleTimer());
}
