/*
 * Drives the Audio Unit shell of the plug-in the way a host does, and compares it with the VST
 * shell where both must sound alike. Most tests open a fresh unit, set values through properties,
 * scheduled changes or a saved state, render blocks and then read back the parameters, audio or
 * recorded host calls. A value set by the host is queued: the host reads it back at once, but the
 * instance behind the unit takes it over during a render. Several tests therefore render before
 * they look at the instance. Some reach past the host interface to the instance or the shell
 * object, to check state a host cannot see.
 */
#include <gtest/gtest.h>

#include <AudioToolbox/AudioToolbox.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "ShellRig.h"
#include "host/au/AuPlugin.h"
#include "host/lib/AudioBuffer.h"
#include "host/lib/RenderCommand.h"
#include "host/lib/Signal.h"
#include "sulvex/framework/ArbelAU.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/ParameterProperty.h"


namespace {

using namespace sulvex_test;
using host::ParameterChange;

// Each call creates a separate unit, already prepared for the given rate and block size, so it can
// render right away.
std::unique_ptr<host::au::AuPlugin> openAu(double rate = 44100.0, int block = 512) {
    auto plugin = std::make_unique<host::au::AuPlugin>(host::pluginBinaryPath(sulvexBundle()));
    plugin->prepare(rate, block);
    return plugin;
}

// The instance behind the unit (its private instance property), or null.
Arbel::ArbelOS* instanceOf(AudioUnit unit) {
    void* pointer = nullptr;
    UInt32 size = sizeof(pointer);
    if (AudioUnitGetProperty(unit, 70001, kAudioUnitScope_Global, 0, &pointer, &size) != noErr) return nullptr;
    return static_cast<Arbel::ArbelOS*>(pointer);
}

// Compares bit-exact values, without a tolerance, and gives the first frame where either channel
// differs, or -1. The length of a sets the range, so b must be at least as long. A NaN counts as a
// difference because it equals nothing.
int firstDifference(const Stereo& a, const Stereo& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i]) return static_cast<int>(i);
    return -1;
}

TEST(AuShell, ParametersThroughTheHost) {
    auto p = openAu();
    const host::PluginInfo info = p->info();
    EXPECT_EQ(info.version, 0x10001);
    EXPECT_EQ(info.inputs, 2);
    EXPECT_EQ(info.outputs, 2);
    EXPECT_EQ(info.latency, 0);
    struct Case {
        int id;
        const char* name;
        const char* label;
        const char* text;
    } cases[] = {
        {0, "Input Gain", "dB", "+0.00dB"},      {1, "LowPass.Freq.", "Hz", "22050.0Hz"},
        {2, "LowPass.Res.", "%", "0.00%"},       {4, "LowPass.Slope", "", "2"},
        {5, "HighPass.Freq.", "Hz", "0.0Hz"},    {9, "Output Gain", "dB", "+0.00dB"},
        {10, "Link Filters", "on/off", "Off"},   {11, "Filter Mode", "on/off", "Off"},
    };
    // The host sees the ids 0 to 11, so 12 is the first one past the end and serves for the error
    // checks below.
    ASSERT_EQ(p->parameterIds().size(), 12u);
    for (const Case& c : cases) {
        auto param = p->parameter(c.id);
        ASSERT_TRUE(param) << c.id;
        EXPECT_EQ(param->name, c.name) << c.id;
        EXPECT_EQ(param->label, c.label) << c.id;
        EXPECT_EQ(param->text, c.text) << c.id;
        EXPECT_EQ(param->min, 0.0);
        EXPECT_EQ(param->max, 1.0);
    }
    AudioUnit unit = p->unit();
    AudioUnitParameterValue value = 0.f;
    // Reading, writing and asking for the info of a bad id give the property error, while the text
    // request below gives the parameter error.
    EXPECT_EQ(AudioUnitGetParameter(unit, 12, kAudioUnitScope_Global, 0, &value), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(AudioUnitSetParameter(unit, 12, kAudioUnitScope_Global, 0, 0.5f, 0), kAudioUnitErr_InvalidPropertyValue);
    AudioUnitParameterInfo pinfo{};
    UInt32 size = sizeof(pinfo);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 12, &pinfo, &size),
              kAudioUnitErr_InvalidPropertyValue);
    AudioUnitParameterStringFromValue request{12, nullptr, nullptr};
    size = sizeof(request);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0,
                                   &request, &size),
              kAudioUnitErr_InvalidParameter);

    // A linear parameter maps 0.5 to the middle of its range; a queued value reads back at once
    // and reaches the instance in the render.
    Arbel::ArbelOS* instance = instanceOf(unit);
    ASSERT_NE(instance, nullptr);
    Arbel::ParameterProperty* inputGain = instance->getParameterProperty_automateable(0);
    EXPECT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 0.5f, 0), noErr);
    ASSERT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_FLOAT_EQ(value, 0.5f);
    // Replaces the 0.5 still waiting in the queue; the render must end with this later value.
    AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 0.25f, 0);
    AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value);
    EXPECT_FLOAT_EQ(value, 0.25f);
    // No render has run yet, so the instance still has its default gain of 1 although the host
    // already reads 0.25.
    EXPECT_FLOAT_EQ(inputGain->getValue(), 1.f);
    render(*p, sine(1000, 64, 44100), 64);
    // The normalized 0.25 arrives as a gain of 0.5, and 20 * log10(0.5) is the -6.02dB expected
    // below.
    EXPECT_FLOAT_EQ(inputGain->getValue(), 0.5f);
    AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 0, &value);
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_EQ(p->parameter(0)->text, "-6.02dB");
}

// Each property must report its size, refuse a buffer one byte too small and accept an exact one.
// The writable ones go through the same two checks for writing.
TEST(AuShell, PropertySizes) {
    auto p = openAu();
    AudioUnit unit = p->unit();
    struct Case {
        AudioUnitPropertyID id;
        UInt32 size;
        bool writable;
    } cases[] = {
        {kAudioUnitProperty_BypassEffect, 4, true},
        {kAudioUnitProperty_RenderQuality, 4, true},
        {kAudioUnitProperty_OfflineRender, 4, true},
        {kAudioUnitProperty_ParameterStringFromValue, sizeof(AudioUnitParameterStringFromValue), false},
        {70001, sizeof(void*), false},
        {70002, sizeof(void*), true},
        {1000, 4, false},
    };
    for (const Case& c : cases) {
        UInt32 size = 0;
        Boolean writable = false;
        ASSERT_EQ(AudioUnitGetPropertyInfo(unit, c.id, kAudioUnitScope_Global, 0, &size, &writable), noErr) << c.id;
        EXPECT_EQ(size, c.size) << c.id;
        EXPECT_EQ(writable != 0, c.writable) << c.id;
        // Larger than any size in the table, so even a call that ignored the stated size would
        // stay inside the buffer.
        std::vector<uint8_t> buffer(64, 0xEE);
        AudioUnitParameterStringFromValue* request = reinterpret_cast<AudioUnitParameterStringFromValue*>(buffer.data());
        // This property reads its buffer before it answers: the parameter id goes in and a string
        // comes out. The 0xEE filling would otherwise be taken as an id and a value pointer.
        if (c.id == kAudioUnitProperty_ParameterStringFromValue) *request = {1, nullptr, nullptr};
        UInt32 small = c.size - 1;
        EXPECT_EQ(AudioUnitGetProperty(unit, c.id, kAudioUnitScope_Global, 0, buffer.data(), &small),
                  kAudioUnitErr_InvalidPropertyValue)
            << c.id;
        UInt32 exact = c.size;
        EXPECT_EQ(AudioUnitGetProperty(unit, c.id, kAudioUnitScope_Global, 0, buffer.data(), &exact), noErr) << c.id;
        // The returned string belongs to the caller. The pointer is null if the call wrote none,
        // and CFRelease must not be given null.
        if (c.id == kAudioUnitProperty_ParameterStringFromValue && request->outString) CFRelease(request->outString);
        if (c.writable) {
            std::vector<uint8_t> zeros(64, 0);
            EXPECT_EQ(AudioUnitSetProperty(unit, c.id, kAudioUnitScope_Global, 0, zeros.data(), c.size - 1),
                      kAudioUnitErr_InvalidPropertyValue)
                << c.id;
            EXPECT_EQ(AudioUnitSetProperty(unit, c.id, kAudioUnitScope_Global, 0, zeros.data(), c.size), noErr) << c.id;
        }
    }
    UInt32 flag = 0, size = 4;
    AudioUnitGetProperty(unit, 1000, kAudioUnitScope_Global, 0, &flag, &size);
    EXPECT_EQ(flag, 1u);
    // Starts as something other than null, so the null checked below must have been written by the
    // call. The loop above stored a null pointer in this property.
    void* view = reinterpret_cast<void*>(1);
    size = sizeof(view);
    AudioUnitGetProperty(unit, 70002, kAudioUnitScope_Global, 0, &view, &size);
    EXPECT_EQ(view, nullptr);
    void* instance = nullptr;
    size = sizeof(instance);
    AudioUnitGetProperty(unit, 70001, kAudioUnitScope_Global, 0, &instance, &size);
    EXPECT_NE(instance, nullptr);
    ComponentDescription desc{};
    size = sizeof(desc);
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, &desc, &size),
              noErr);
    EXPECT_EQ(desc.componentType, CCONST('a', 'u', 'v', 'w'));
    EXPECT_EQ(desc.componentSubType, CCONST('Q', 't', 'L', 'y'));
    EXPECT_EQ(desc.componentManufacturer, CCONST('d', 'R', 'v', 't'));
    EXPECT_EQ(desc.componentFlags, 16u);
    // The view description can be read but not replaced, and the refusal has an error of its own.
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, &desc,
                                   sizeof(desc)),
              kAudioUnitErr_PropertyNotWritable);
}

TEST(AuShell, SameAudioAsTheVstShell) {
    // Each entry holds a frame offset, a parameter id and a normalized value. All of them fall on
    // frame 0, so both shells start the first block with the same settings.
    const std::vector<ParameterChange> changes = {
        {0, 1, lowPassHz(1200.f)}, {0, 4, slopeIndex(4)}, {0, 2, 0.6}, {0, 5, highPassHz(150.f)}, {0, 9, 0.7}};
    auto au = openAu();
    auto vst = openVst();
    const Stereo in = noise(22050, 9);
    const Stereo a = render(*au, in, 512, changes);
    const Stereo v = render(*vst, in, 512, changes);
    EXPECT_EQ(firstDifference(a, v), -1);
    // 6 kHz lies far above the 1200 Hz cutoff, so a low level there proves that the changes took
    // effect. Two shells that both ignored them would also have passed the comparison above.
    EXPECT_LT(componentDb(a.left, 8820, 6000, 44100), -60.0);
}

TEST(AuShell, ALoadedStateReplacesQueuedValues) { expectLoadedStateReplacesQueuedValues(*openAu()); }

TEST(AuShell, LinkedCutoffChangesInOneBlockEndAsTheHostSentThem) {
    // Passes a function that opens units instead of one unit, so the shared check can start from a
    // fresh one when it needs to.
    expectLinkedCutoffSequences([] { return std::unique_ptr<host::Plugin>(openAu()); });
}

// One automation file rendered through both interfaces, with linked cutoffs changed several times
// in one block: the same audio.
TEST(AuShell, OneAutomationFileSoundsTheSameThroughBothInterfaces) {
    const std::string path = std::string(PLUGINS_BINARY_DIR) + "/tests/sulvex/shells/linked-cutoffs.automation";
    // Each line holds a frame, a parameter id and a value. The filters are linked at frame 512,
    // after the first cutoffs are in place. At 10240 the low-pass moves twice with a high-pass
    // change in between, so the result depends on keeping the order. The unnamed stream is
    // destroyed at the end of this statement, which closes the file before a render reads it.
    std::ofstream(path) << "0 1 " << lowPassHz(4000.f) << "\n0 5 " << highPassHz(1000.f) << "\n"
                        << "0 2 0.4\n0 6 0.3\n512 10 1\n"
                        << "5120 1 " << lowPassHz(8000.f) << "\n5120 5 " << highPassHz(500.f) << "\n"
                        << "10240 1 " << lowPassHz(6000.f) << "\n10240 5 " << highPassHz(700.f) << "\n10240 1 "
                        << lowPassHz(3000.f) << "\n";
    host::RenderOptions o;
    o.bundle = sulvexBundle();
    o.signal = "noise";
    o.seconds = 0.5;
    o.automationPath = path;
    o.api = host::Api::Vst2;
    const host::AudioBuffer vst = host::runRender(o);
    o.api = host::Api::AudioUnit;
    const host::AudioBuffer au = host::runRender(o);
    // Must hold before the loop, which uses the frame count of one buffer to index both.
    ASSERT_EQ(vst.frames(), au.frames());
    double largest = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < vst.frames(); ++i)
            largest = std::max(largest, std::fabs(double(vst.channels[c][i]) - au.channels[c][i]));
    // A tiny tolerance instead of bit equality; the largest difference over both channels decides.
    EXPECT_LE(largest, 1e-6);
}

// Cutoffs set before the first block: the render starts at them instead of gliding there. From
// 10 ms on, the 2 kHz level matches the one after a second of audio.
TEST(AuShell, CutoffsSetBeforeTheRenderHoldFromItsStart) {
    // Turns the level of the test signal from dB into a linear amplitude, so the levels below are
    // measured against the input.
    const double amplitude = std::pow(10.0, host::kSignalLevelDb / 20.0);
    for (host::Api api : {host::Api::Vst2, host::Api::AudioUnit}) {
        host::RenderOptions o;
        o.bundle = sulvexBundle();
        o.api = api;
        o.signal = "sine:2000";
        o.seconds = 1.1;
        // Given as a start value and not as automation, so it is in place before the first block.
        o.parameters = {"1=" + std::to_string(lowPassHz(1000.f))};
        const host::AudioBuffer rendered = host::runRender(o);
        const std::vector<float>& out = rendered.channels[0];
        // 1.1 s at 44100 Hz.
        ASSERT_EQ(out.size(), 48510u);
        // Covers 10 ms to 100 ms, or frames 441 to 4409. The first 10 ms are left out to let the
        // filter ring in.
        const std::vector<float> start(out.begin() + 441, out.begin() + 4410);
        // The same window one second later. A shift of 44100 frames is 2000 whole periods of the
        // tone, so both windows see it at the same phase.
        const std::vector<float> settled(out.begin() + 44100 + 441, out.begin() + 44100 + 4410);
        const double startDb = componentDb(start, start.size(), 2000, 44100, amplitude);
        const double settledDb = componentDb(settled, settled.size(), 2000, 44100, amplitude);
        EXPECT_NEAR(startDb, settledDb, 1.0) << host::apiName(api);
        // The tone lies an octave above the cutoff and must be clearly damped; without this, an
        // unfiltered signal would match itself and pass.
        EXPECT_LT(settledDb, -20.0) << host::apiName(api);
    }
}

TEST(AuShell, LatencyFollowsTheCurrentRate) {
    auto p = openAu();
    Arbel::ArbelOS* instance = instanceOf(p->unit());
    ASSERT_NE(instance, nullptr);
    Float64 seconds = -1.0;
    UInt32 size = sizeof(seconds);
    ASSERT_EQ(AudioUnitGetProperty(p->unit(), kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size), noErr);
    EXPECT_EQ(seconds, 0.0);
    // The instance counts its latency in samples, while the host property gives seconds.
    instance->setOutputLatency(96);
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        p->prepare(rate, 512);
        ASSERT_EQ(AudioUnitGetProperty(p->unit(), kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size),
                  noErr);
        // The same 96 samples shrink in time as the rate rises, for example 96 / 48000 = 0.002 s.
        // A value worked out once at the first rate would fail on the second pass.
        EXPECT_DOUBLE_EQ(seconds, 96.0 / rate) << rate;
    }
    instance->setOutputLatency(0);
}

TEST(AuShell, MidiBeyondTheQueueIsDroppedAndCountedWithoutWaiting) {
    auto p = openAu();
    // The component's storage pointer is the shell object itself, which gives access to the drop
    // counter.
    auto* shell = static_cast<Arbel::ArbelAU*>(GetComponentInstanceStorage(p->unit()));
    ASSERT_NE(shell, nullptr);
    // No render runs in between, so the queue fills after 256 events. The other 44 still answer
    // noErr; only the counter shows the loss.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(shell->HandleMidiEvent(0x90, 0, 60, 100, 0), noErr);
    EXPECT_EQ(shell->getDroppedMidiEvents(), 300 - 256);
    render(*p, sine(1000, 64, 44100), 64);  // the render takes the queue
    EXPECT_EQ(shell->HandleMidiEvent(0x80, 0, 60, 0, 0), noErr);
    // The render made room, so this event was queued and the count stays at 44.
    EXPECT_EQ(shell->getDroppedMidiEvents(), 300 - 256);
}

// The audio is worked on in slices of 88 frames, and a change takes effect at the start of a
// slice. An offset on a boundary belongs to the slice that ends there: 88 acts from frame 0, 89
// from frame 88, and 300 from frame 264, which is 3 * 88.
TEST(AuShell, ScheduledChangesApplyBeforeTheirSlice) {
    struct Case {
        int offset;
        int blocksBefore;  // 512-frame blocks rendered first (moves the time stamp)
        bool playing;
        int firstChangedFrame;
    } cases[] = {
        {88, 0, false, 0},    {89, 0, false, 88},  {300, 0, false, 264},
        {0, 64, true, 264},   // 307 frames to the next half beat
        {0, 64, false, 0},
    };
    // The last two rows start 64 * 512 = 32768 frames in. At 120 beats a minute a half beat is
    // 11025 frames, so the next one falls on 33075, 307 frames ahead and inside the slice that
    // starts at 264. With the transport stopped the same change acts at once.
    for (const Case& c : cases) {
        // Both units get the same input and transport, so the first frame that differs is where
        // the change took effect.
        auto reference = openAu();
        auto automated = openAu();
        host::TransportState t;
        t.playing = c.playing;
        reference->setTransport(t);
        automated->setTransport(t);
        const Stereo in = sine(1000, 512, 44100);
        for (int b = 0; b < c.blocksBefore; ++b) {
            render(*reference, in, 512);
            render(*automated, in, 512);
        }
        const Stereo a = render(*reference, in, 512);
        const Stereo b = render(*automated, in, 512, {{c.offset, 9, 0.0}});
        EXPECT_EQ(firstDifference(a, b), c.firstChangedFrame) << "offset " << c.offset;
    }
}

TEST(AuShell, BypassIsBitExactAndStillAppliesValues) {
    auto p = openAu();
    AudioUnit unit = p->unit();
    // Sets a low cutoff and lets the filters run first. Noise sent through them would be altered
    // audibly, so an exact copy later proves that the bypass skips them.
    render(*p, noise(1024), 512, {{0, 1, lowPassHz(400.f)}});
    UInt32 on = 1;
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on, 4), noErr);
    const Stereo in = noise(4096, 5);
    // The gain change arrives while the unit is bypassed. It must not touch the audio, yet the
    // parameter has to take the value.
    const Stereo out = render(*p, in, 512, {{0, 9, 0.1}});
    EXPECT_EQ(firstDifference(in, out), -1);
    EXPECT_NEAR(p->parameter(9)->value, 0.1, 1e-6);
}

TEST(AuShell, ClassInfoRoundTrip) {
    auto a = openAu();
    render(*a, noise(2048), 512, {{0, 1, lowPassHz(2500.f)}, {0, 6, 0.5}, {0, 11, 1.0}});
    const std::vector<uint8_t> state = a->saveState();
    auto b = openAu();
    b->loadState(state);
    // Exact equality: a value must survive being saved and loaded without rounding.
    for (int id = 0; id < 12; ++id) EXPECT_EQ(b->parameter(id)->value, a->parameter(id)->value) << id;
    // Saving the restored unit again has to give the same bytes, so the round trip neither loses
    // nor adds anything.
    EXPECT_EQ(b->saveState(), state);
    // Two new instances restored from the state sound alike. (The instance that saved it may
    // differ slightly: its filters cache designs from the cutoffs it glided through.)
    auto c = openAu();
    c->loadState(state);
    const Stereo in = noise(8192, 4);
    const Stereo outB = render(*b, in, 512);
    const Stereo outC = render(*c, in, 512);
    EXPECT_EQ(firstDifference(outB, outC), -1);

    // The saved state is property list text, so the key of the plug-in's own chunk can be searched
    // for in it.
    EXPECT_NE(std::string(state.begin(), state.end()).find("<key>data</key>"), std::string::npos);
}

// Builds a class-info dictionary as a host would hand it over.
CFMutableDictionaryRef classInfo(host::au::AuPlugin& p) {
    CFPropertyListRef saved = nullptr;
    UInt32 size = sizeof(saved);
    EXPECT_EQ(AudioUnitGetProperty(p.unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved, &size),
              noErr);
    // The saved dictionary belongs to this function and is released after copying. The mutable
    // copy passes to the caller, who must release it.
    CFMutableDictionaryRef copy = CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(saved));
    CFRelease(saved);
    return copy;
}

// Adds the key or replaces its value. The dictionary holds its own references, so the key and
// number created here are released again.
void setNumber(CFMutableDictionaryRef d, const char* key, SInt32 v) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    CFDictionarySetValue(d, k, n);
    CFRelease(n);
    CFRelease(k);
}

// Removing a key that is absent changes nothing.
void removeKey(CFMutableDictionaryRef d, const char* key) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFDictionaryRemoveValue(d, k);
    CFRelease(k);
}

TEST(AuShell, ClassInfoChecks) {
    auto source = openAu();
    // Moves the cutoff away from its default, so a loaded state can be told from an untouched
    // unit.
    render(*source, noise(512), 512, {{0, 1, lowPassHz(3000.f)}});
    struct Case {
        const char* what;
        const char* key;
        SInt32 value;  // set when key is given and remove is false
        bool remove;
        OSStatus result;
        // Kept apart from result because the two can disagree: without a program entry the call
        // reports an error although the parameter values have arrived.
        bool dataApplied;
    } cases[] = {
        {"as saved", nullptr, 0, false, noErr, true},
        {"version 4097", "version", 4097, false, noErr, true},
        {"version 1", "version", 1, false, kAudioUnitErr_InvalidPropertyValue, false},
        {"other subtype", "subtype", 1234, false, kAudioUnitErr_InvalidPropertyValue, false},
        {"no manufacturer", "manufacturer", 0, true, kAudioUnitErr_InvalidPropertyValue, false},
        {"no program", "program", 0, true, kAudioUnitErr_InvalidPropertyValue, true},
        {"no name", "name", 0, true, noErr, true},
    };
    for (const Case& c : cases) {
        CFMutableDictionaryRef state = classInfo(*source);
        if (c.key && c.remove) removeKey(state, c.key);
        if (c.key && !c.remove) setNumber(state, c.key, c.value);
        // A new unit for each case, so values loaded by an earlier one cannot hide a failure.
        auto p = openAu();
        // The property takes the address of a dictionary reference, hence the separate variable.
        CFPropertyListRef ref = state;
        EXPECT_EQ(AudioUnitSetProperty(p->unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &ref,
                                       sizeof(ref)),
                  c.result)
            << c.what;
        // When the data is not applied, the parameter stays at 1.0, where a new unit has its
        // low-pass cutoff.
        const double expected = c.dataApplied ? source->parameter(1)->value : 1.0;
        EXPECT_NEAR(p->parameter(1)->value, expected, 1e-6) << c.what;
        CFRelease(state);
        // A state without a name is accepted, and the unit then saves itself under a default name.
        if (std::string(c.what) == "no name") {
            CFMutableDictionaryRef saved = classInfo(*p);
            CFTypeRef name = CFDictionaryGetValue(saved, CFSTR("name"));
            char text[64] = {};
            ASSERT_TRUE(name);
            CFStringGetCString(static_cast<CFStringRef>(name), text, sizeof(text), kCFStringEncodingUTF8);
            EXPECT_STREQ(text, "untitled");
            CFRelease(saved);
        }
    }
}

// Both resonances are at their maximum, where a filter is most likely to run away. At 22050 Hz the
// default low-pass cutoff of 22050 Hz also lies above half the rate.
TEST(AuShell, FiniteOutputAtEveryRate) {
    for (double rate : {22050.0, 48000.0, 96000.0, 192000.0}) {
        auto p = openAu(rate, 1000);
        // A tenth of a second does not always fill whole blocks: at 22050 Hz the 2205 frames end
        // in a block of 205.
        const Stereo out = render(*p, noise(static_cast<size_t>(rate / 10)), 1000, {{0, 2, 1.0}, {0, 6, 1.0}});
        bool finite = true;
        // One bad sample in either channel turns the flag false for good.
        for (size_t i = 0; i < out.size(); ++i) finite = finite && std::isfinite(out.left[i]) && std::isfinite(out.right[i]);
        EXPECT_TRUE(finite) << rate;
    }
}

}  // namespace

namespace {

TEST(AuShell, EditGesturesReachTheHost) {
    auto p = openAu();
    Arbel::ArbelOS* instance = instanceOf(p->unit());
    ASSERT_NE(instance, nullptr);
    // Discards what opening the unit may have recorded, so the checks below see just their own
    // records.
    p->takeHostRecords();

    EXPECT_FALSE(instance->beginEdit(20));  // not automatable: no gesture, nothing reported
    instance->getParameterProperty(20)->setValue(5.f);
    EXPECT_TRUE(p->takeHostRecords().empty());

    instance->getParameterProperty(3)->setValue(1.2f);  // outside a gesture: not reported
    EXPECT_TRUE(p->takeHostRecords().empty());

    EXPECT_TRUE(instance->beginEdit(3));
    instance->getParameterProperty(3)->setValue_Normalized(0.25f);
    EXPECT_TRUE(instance->endEdit(3));
    const std::vector<host::HostRecord> records = p->takeHostRecords();
    // The gesture gives exactly three records in this order: begin, value, end. The earlier change
    // to parameter 3 must not turn up late.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, host::HostRecord::BeginEdit);
    EXPECT_EQ(records[0].index, 3);
    EXPECT_EQ(records[1].kind, host::HostRecord::Automate);
    EXPECT_EQ(records[1].index, 3);
    // The host is given the normalized value, not the one in the parameter's own unit.
    EXPECT_NEAR(records[1].value, 0.25, 1e-6);
    EXPECT_EQ(records[2].kind, host::HostRecord::EndEdit);
}

}  // namespace

namespace {

// Read by the callback each time it is called, so a test sets it before asking the shell for the
// time.
float gNumerator = 4.f;

// Stands in for the host. Each output pointer may be null when the caller does not want that
// value, so each is checked before it is written.
OSStatus musicalTimeWithNumerator(void*, UInt32* deltaToNextBeat, Float32* numerator, UInt32* denominator,
                                  Float64* downBeat) {
    if (deltaToNextBeat) *deltaToNextBeat = 0;
    if (numerator) *numerator = gNumerator;
    if (denominator) *denominator = 4;
    if (downBeat) *downBeat = 0.0;
    return noErr;
}

// The host's time-signature numerator becomes an integer only once it is bounded: not a number
// gives 0, a negative one 0, a huge one the largest numerator taken.
TEST(AuShell, TimeSignatureNumeratorIsBounded) {
    auto p = openAu();
    auto* shell = static_cast<Arbel::ArbelAU*>(GetComponentInstanceStorage(p->unit()));
    ASSERT_NE(shell, nullptr);
    HostCallbackInfo callbacks{};
    // The other callbacks stay null, so the shell has to manage with the musical time alone.
    callbacks.musicalTimeLocationProc = &musicalTimeWithNumerator;
    ASSERT_EQ(AudioUnitSetProperty(p->unit(), kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                                   &callbacks, sizeof(callbacks)),
              noErr);
    // Fractions are dropped, so 7.9 gives 7, and 1e30 is held at 999. Infinity gives 0 and not
    // 999, so it is treated like NaN and not as a very large number.
    const struct {
        float host;
        int32_t numerator;
    } cases[] = {
        {7.f, 7},          {7.9f, 7},       {0.f, 0},
        {-3.f, 0},         {1e30f, 999},    {-1e30f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases) {
        gNumerator = c.host;
        // A new structure for each case, so a numerator left from the previous one cannot pass for
        // the result.
        Arbel::CHostTimeInfo info;
        shell->getTimeInfo(&info);
        EXPECT_EQ(info.timeSigNumerator, c.numerator) << c.host;
        EXPECT_EQ(info.timeSigDenominator, 4);
    }
}

// A change scheduled beyond its block gives way to a state loaded while it waits (it arrived
// before the load's mark, so the render drops it when it falls due); a state the shell refuses
// marks nothing, leaves it waiting, and it ends as the parameter's value, as without a load.
TEST(AuShell, ALoadedStateDropsAChangeScheduledBeyondItsBlock) {
    enum Load { kNone, kAccepted, kRefused };
    for (const Load load : {kAccepted, kRefused, kNone}) {
        SCOPED_TRACE(load == kAccepted ? "loaded" : load == kRefused ? "refused" : "not loaded");
        auto p = openAu();
        const Stereo in = sine(1000, 512, 44100);
        render(*p, in, 512);
        // Taken before the change is scheduled, so loading it asks for the old value.
        CFMutableDictionaryRef state = classInfo(*p);
        const double before = p->parameter(9)->value;
        // 5000 frames reach far beyond the 512-frame block, so the change is still waiting after
        // the next render.
        ASSERT_EQ(AudioUnitSetParameter(p->unit(), 9, kAudioUnitScope_Global, 0, 0.f, 5000), noErr);
        render(*p, in, 512);
        EXPECT_EQ(instanceOf(p->unit())->getParameterProperty(9)->getValue(), 1.f) << "not due yet";
        if (load == kRefused) {
            // Takes the place of the plug-in's own data while the other entries stay valid, so the
            // refusal comes from the data itself.
            const std::vector<UInt8> garbage(300, 0xA5);
            CFDataRef data = CFDataCreate(nullptr, garbage.data(), static_cast<CFIndex>(garbage.size()));
            CFDictionarySetValue(state, CFSTR("data"), data);
            CFRelease(data);
        }
        CFPropertyListRef ref = state;
        if (load != kNone) {
            const OSStatus expected =
                load == kAccepted ? OSStatus{noErr} : OSStatus{kAudioUnitErr_InvalidPropertyValue};
            EXPECT_EQ(AudioUnitSetProperty(p->unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &ref,
                                           sizeof(ref)),
                      expected);
        }
        CFRelease(state);
        // The host reads the scheduled 0.0 before it is due, unless an accepted state has taken
        // its place.
        EXPECT_NEAR(p->parameter(9)->value, load == kAccepted ? before : 0.0, 1e-6) << "read back at once";
        // Together with the block above that makes 13 * 512 = 6656 frames, enough for the change
        // at 5000 to fall due. A change that had merely been hidden by the load would show up now.
        for (int b = 0; b < 12; ++b) render(*p, in, 512);
        EXPECT_NEAR(p->parameter(9)->value, load == kAccepted ? before : 0.0, 1e-6);
    }
}

}  // namespace

// The host's name, as the host identifier gave it, reaches the instance in a buffer of the host
// product capacity: a name that fits is kept whole, a longer one is cut to the capacity less the
// terminator, and nothing is written past the buffer. A name Latin-1 cannot spell gives no text.
TEST(AuShell, HostProductStringIsCutToItsBuffer) {
    auto p = openAu();
    auto* shell = static_cast<Arbel::ArbelAU*>(GetComponentInstanceStorage(p->unit()));
    ASSERT_NE(shell, nullptr);
    // The cases below are built around this size: 255 characters just fit with the terminator, and
    // 256 are one too many.
    ASSERT_EQ(Arbel::kHostProductTextSize, 256u);
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {std::string(255, 'h'), std::string(255, 'h')},
        {std::string(256, 'h'), std::string(255, 'h')},
        {std::string(254, 'h') + "\xE9" "x", std::string(254, 'h') + "\xE9"},  // Latin-1 e acute, one byte
        {std::string(300, 'h'), std::string(255, 'h')},
        {"Ligne de d\xE9part", "Ligne de d\xE9part"},
        {"", ""},
    };
    for (const auto& c : cases) {
        CFStringRef name = CFStringCreateWithCString(nullptr, c.name.c_str(), kCFStringEncodingISOLatin1);
        ASSERT_NE(name, nullptr);
        AUHostIdentifier host{name, {}};
        ASSERT_EQ(AudioUnitSetProperty(p->unit(), kAudioUnitProperty_AUHostIdentifier, kAudioUnitScope_Global, 0,
                                       &host, sizeof(host)),
                  noErr);
        // Released before the shell is asked for the text, so the shell must have kept a reference
        // or a copy of its own.
        CFRelease(name);
        // The 64 bytes behind the buffer are a guard zone: if any of them is no longer '#', the
        // shell wrote too far.
        std::vector<char> buffer(Arbel::kHostProductTextSize + 64, '#');
        // The call reports success for an empty name as well, so callers have to look at the text
        // itself.
        EXPECT_TRUE(shell->CB_getHostProductString(buffer.data()));
        EXPECT_EQ(std::string(buffer.data()), c.expected) << c.name.size() << " bytes";
        EXPECT_EQ(std::count(buffer.begin() + Arbel::kHostProductTextSize, buffer.end(), '#'), 64)
            << c.name.size() << " bytes";
    }
    // Greek alpha: a character outside Latin-1.
    const UniChar alpha[] = {'x', 0x03B1};
    CFStringRef greek = CFStringCreateWithCharacters(nullptr, alpha, 2);
    AUHostIdentifier host{greek, {}};
    ASSERT_EQ(AudioUnitSetProperty(p->unit(), kAudioUnitProperty_AUHostIdentifier, kAudioUnitScope_Global, 0, &host,
                                   sizeof(host)),
              noErr);
    CFRelease(greek);
    char text[Arbel::kHostProductTextSize];
    // Without this filling, an empty result could come from memory that happened to be zero. Now
    // the terminator in the first byte must have been written by the call.
    std::memset(text, '#', sizeof text);
    EXPECT_TRUE(shell->CB_getHostProductString(text));
    EXPECT_STREQ(text, "");
}
