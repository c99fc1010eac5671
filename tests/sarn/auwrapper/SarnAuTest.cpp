// The Audio Unit face of SarnWyx, opened through the component API: parameters, formats, state
// dictionaries and their refusals, MIDI timing through the wrapper's event ring.
#include "sarn/auwrapper/Sarn.h"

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

Component sarnComponent()
{
    static Component component = [] {
        ComponentDescription desc{kAudioUnitType_MusicDevice, FourCharCodeOf("SRWX"), FourCharCodeOf("Mrdl"), 0, 0};
        return RegisterComponentEntry(&desc, reinterpret_cast<ComponentRoutine>(&SarnDispatch), "Meridel Audio: Sarn",
                                      0x00010501);
    }();
    return component;
}

// Renders n frames of u (left channel), its clock at sampleTime.
std::vector<float> renderUnit(AudioUnit u, UInt32 n, Float64& sampleTime)
{
    std::vector<float> l(n, 1.0f), r(n, 1.0f);
    std::vector<AudioBuffer> storage(3);
    auto& list = *reinterpret_cast<AudioBufferList*>(storage.data());
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, n * 4, l.data()};
    list.mBuffers[1] = {1, n * 4, r.data()};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts{};
    ts.mSampleTime = sampleTime;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    EXPECT_EQ(AudioUnitRender(u, &flags, &ts, 0, n, &list), noErr);
    sampleTime += n;
    const auto* p = static_cast<const float*>(list.mBuffers[0].mData);
    return std::vector<float>(p, p + n);
}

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

// A sender on another thread fills the ring past its capacity with a note-on late in the flood
// and its release after it: the note sounds from its frame and the release, which found the ring
// full, still ends it. Controller 3 drives nothing.
TEST_F(SarnAuTest, AReleaseThatFindsTheRingFullEndsTheNoteBeforeIt)
{
    quickPatch();
    std::thread sender([this] {
        for (int k = 0; k < 1000; ++k)
            MusicDeviceMIDIEvent(unit, 0xB0, 3, k % 128, static_cast<UInt32>(k % 400));
        MusicDeviceMIDIEvent(unit, 0x90, 60, 100, 400);
        for (int k = 0; k < 100; ++k)
            MusicDeviceMIDIEvent(unit, 0xB0, 3, k % 128, 450);
        MusicDeviceMIDIEvent(unit, 0x80, 60, 0, 460);
    });
    sender.join();

    const std::vector<float> out = render(512);
    // The ring's 1,024 events and the release; the 77 controllers that did not fit are counted.
    EXPECT_EQ(sarn().eventsTaken(), static_cast<int32_t>(Sarn::kRingSize));
    EXPECT_EQ(sarn().releasesTaken(), 1);
    EXPECT_EQ(sarn().droppedEvents(), 77);
    EXPECT_EQ(peakIn(out, 0, 400), 0.0f);
    EXPECT_GT(peakIn(out, 400, 460), 1e-4f) << "the note-on is played at its frame";
    peakOver(40); // the release tail
    EXPECT_LT(peakOver(20), 1e-6f) << "the release ends the note";
}

// A sender that never stops cannot hold a render: each takes at most what the ring held when it
// began, and never more than a full ring and a release per note. The sender first
// starts 48 notes, fills the ring and releases all 128 notes (every release finds the ring full),
// then keeps starting and releasing notes until told to stop; when it stops, nothing sounds.
TEST_F(SarnAuTest, ASenderThatNeverStopsHoldsNoRenderAndLeavesNoNoteOn)
{
    quickPatch();
    std::atomic<bool> sending{false}, stop{false};
    std::atomic<int> pairs{0};
    std::thread sender([&] {
        for (UInt32 note = 36; note < 84; ++note)
            MusicDeviceMIDIEvent(unit, 0x90, note, 100, note);
        for (UInt32 k = 48; k < Sarn::kRingSize; ++k)
            MusicDeviceMIDIEvent(unit, 0xB0, 3, k % 128, 200);
        for (UInt32 note = 0; note < 128; ++note)
            MusicDeviceMIDIEvent(unit, 0x80, note, 0, 300);
        sending = true;
        for (UInt32 k = 0; !stop.load(); ++k) {
            const UInt32 note = 36 + k % 48;
            MusicDeviceMIDIEvent(unit, 0x90, note, 100, (k * 7) % 500);
            for (int c = 0; c < 40; ++c)
                MusicDeviceMIDIEvent(unit, 0xB0, 3, static_cast<UInt32>(c), 500);
            MusicDeviceMIDIEvent(unit, 0x80, note, 0, 511);
            pairs.fetch_add(1);
        }
    });
    while (!sending.load())
        std::this_thread::yield();
    int32_t first = 0, firstReleases = 0, most = 0, mostReleases = 0;
    for (int r = 0; r < 300 || pairs.load() < 1000; ++r) {
        render(512);
        if (r == 0) {
            first = sarn().eventsTaken();
            firstReleases = sarn().releasesTaken();
        }
        most = std::max(most, sarn().eventsTaken());
        mostReleases = std::max(mostReleases, sarn().releasesTaken());
    }
    stop = true;
    sender.join();
    EXPECT_EQ(first, static_cast<int32_t>(Sarn::kRingSize)) << "the full ring";
    EXPECT_EQ(firstReleases, 128) << "and the 128 releases";
    EXPECT_LE(most, static_cast<int32_t>(Sarn::kEventCapacity));
    EXPECT_LE(mostReleases, 128);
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

// Through the Audio Unit face, a note whose note-off finds the plug-in's note queue full behind
// 255 releases of a silent key (sent from another thread) plays from its note-on and ends, whatever
// the render's frame count: its release goes out on the last frame of the first sub-block that has
// applied the note-on, and the render is the one a note-off on that frame gives. Nothing is lost.
TEST_F(SarnAuTest, AFloodedNoteSoundsFromItsFrameAndItsReleaseEndsIt)
{
    struct Case {
        UInt32 block, on, off, releaseAt;
    };
    const Case cases[] = {
        {24576, 20000, 20100, 24575}, // sub-blocks of 8,192: the third applies the note
        {16384, 20000, 20100, 24575}, // the note waits for the next render's first sub-block
        {512, 600, 700, 1023},        // the note lands at frame 88 of the next render
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("render of " + std::to_string(c.block) + " frames");
        const UInt32 total = (c.releaseAt + 44100 + c.block - 1) / c.block * c.block;
        auto play = [&](ExtraUnit& u, int fill, UInt32 offFrame) {
            std::thread sender([&] {
                for (int k = 0; k < fill; ++k)
                    MusicDeviceMIDIEvent(u.unit, 0x80, 10, 0, 0);
                MusicDeviceMIDIEvent(u.unit, 0x90, 60, 100, c.on);
                MusicDeviceMIDIEvent(u.unit, 0x80, 60, 0, offFrame);
            });
            sender.join();
            return u.play(c.block, total);
        };
        ExtraUnit reference(c.block), flooded(c.block);
        const std::vector<float> expected = play(reference, VstSynth::kQueueCapacity - 2, c.releaseAt);
        const std::vector<float> out = play(flooded, VstSynth::kQueueCapacity - 1, c.off);
        EXPECT_EQ(flooded.sarn().droppedEvents(), 0);
        EXPECT_EQ(flooded.sarn().plugin()->droppedEvents(), 0);
        EXPECT_EQ(peakIn(out, 0, c.on), 0.0f);
        EXPECT_GT(peakIn(out, c.on, c.on + 64), 1e-3f) << "the note is heard from its frame";
        EXPECT_GT(peakIn(out, c.releaseAt - 64, c.releaseAt), 1e-3f) << "and still up to its release";
        EXPECT_LT(peakIn(out, c.releaseAt + 22050, out.size()), 1e-6f) << "the release ends it";
        EXPECT_EQ(firstDifference(out, expected), out.size())
            << "the render differs from a note-off at frame " << c.releaseAt;
    }
}

// A sender on another thread fills the wrapper's ring with 1,023 controllers and a note-on, the
// last and latest event taken; the note-off after it finds the ring full. Its release goes out on
// the last frame of the first render that has applied the note-on (the plug-in keeps a note-on
// at 600 for the next render): the note is heard and ends as a note-off on that frame ends it.
TEST_F(SarnAuTest, AReleaseThatFindsTheRingFullGoesOutAfterTheNoteOnsFrame)
{
    struct Case {
        UInt32 on, releaseAt;
    };
    for (const Case c : {Case{400, 511}, Case{600, 1023}}) {
        SCOPED_TRACE("note-on at " + std::to_string(c.on));
        auto send = [&](ExtraUnit& u, UInt32 controllers, UInt32 offFrame) {
            std::thread sender([&] {
                for (UInt32 k = 0; k < controllers; ++k)
                    MusicDeviceMIDIEvent(u.unit, 0xB0, 3, k % 128, 0);
                MusicDeviceMIDIEvent(u.unit, 0x90, 60, 100, c.on);
                MusicDeviceMIDIEvent(u.unit, 0x80, 60, 0, offFrame);
            });
            sender.join();
        };
        ExtraUnit reference(512), flooded(512);
        send(reference, Sarn::kRingSize - 2, c.releaseAt);
        const std::vector<float> expected = reference.play(512, 512 * 100);
        send(flooded, Sarn::kRingSize - 1, c.on + 10);
        std::vector<float> out = flooded.render(512);
        EXPECT_EQ(flooded.sarn().eventsTaken(), static_cast<int32_t>(Sarn::kRingSize));
        EXPECT_EQ(flooded.sarn().releasesTaken(), 1);
        const std::vector<float> rest = flooded.play(512, 512 * 99);
        out.insert(out.end(), rest.begin(), rest.end());
        EXPECT_EQ(flooded.sarn().droppedEvents(), 0);
        EXPECT_GT(peakIn(out, c.on, c.releaseAt), 1e-3f) << "the note is heard";
        EXPECT_LT(peakIn(out, out.size() - 10240, out.size()), 1e-6f) << "and ends";
        EXPECT_EQ(firstDifference(out, expected), out.size())
            << "the render differs from a note-off at frame " << c.releaseAt;
    }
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
