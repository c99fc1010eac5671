/*
 * Drives one instrument through the host's component calls and compares what comes back with the
 * state inside, reached through fx(). Parameter and MIDI tests follow a value from the host call
 * to the bank, the probe editor and the event queue, where queued() shows what the next render
 * would take. Since initialisation and a reset both fill that queue with one event per parameter,
 * tests that count their own events empty it first. Tests that need the state before
 * initialisation open the instrument with false. No patch builder is set here, so rendered audio
 * is expected to be exact silence.
 */
#include "InstrumentSupport.h"

#include <cmath>

#include "pravex/shell/programs/ParameterTable.h"

using namespace pvtest;

TEST(Instrument, IdentityAndParameterInfo)
{
    Instrument pv(false);
    EXPECT_EQ(CallComponentVersion(pv), 0x20200);
    UInt32 size = 0;
    // A null buffer asks for the size alone; 243 ids of 4 bytes make 972.
    ASSERT_EQ(AudioUnitGetProperty(pv, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                   nullptr, &size), noErr);
    EXPECT_EQ(size / sizeof(AudioUnitParameterID), 243u);
    // A unit name is expected just where the unit is a custom one; null skips that check.
    const struct { UInt32 id; const char* name; UInt32 unit; const char* unitName; } cases[] = {
        {0, "AmpEnv A Attack", kAudioUnitParameterUnit_Generic, nullptr},
        {68, "Main Volume", kAudioUnitParameterUnit_Generic, nullptr},
        {8, "Arp Gate", kAudioUnitParameterUnit_CustomUnit, "%"},
        {42, "Filter A Cutoff", kAudioUnitParameterUnit_CustomUnit, "Hz"},
        {242, "zEQ Mode", kAudioUnitParameterUnit_Generic, nullptr},
    };
    for (const auto& c : cases) {
        AudioUnitParameterInfo info{};
        size = sizeof(info);
        ASSERT_EQ(AudioUnitGetProperty(pv, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
                                       c.id, &info, &size), noErr);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.flags, 0xC0A00000u | 0x08000010u);
        EXPECT_EQ(info.unit, c.unit);
        EXPECT_EQ(info.minValue, 0.f);
        EXPECT_EQ(info.maxValue, 1.f);
        EXPECT_EQ(info.defaultValue, 0.f);
        char text[64] = {};
        CFStringGetCString(info.cfNameString, text, sizeof(text), kCFStringEncodingUTF8);
        EXPECT_STREQ(text, c.name);
        // The strings come back with a reference that the caller has to release, the unit name as
        // well as the name.
        CFRelease(info.cfNameString);
        if (c.unitName) {
            CFStringGetCString(info.unitName, text, sizeof(text), kCFStringEncodingUTF8);
            EXPECT_STREQ(text, c.unitName);
            CFRelease(info.unitName);
        }
    }
    // Ids run from 0 to 242, so 243 is the first one past the end.
    AudioUnitParameterInfo info{};
    size = sizeof(info);
    EXPECT_EQ(AudioUnitGetProperty(pv, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 243,
                                   &info, &size), kAudioUnitErr_InvalidParameter);
    // Parameters exist in the global scope; even the valid id 0 is refused in the input scope.
    EXPECT_EQ(pv.fx().GetParameterInfo(kAudioUnitScope_Input, 0, info), kAudioUnitErr_InvalidParameter);

    ComponentDescription view{};
    pv.fx().GetUIComponentDescs(&view);
    EXPECT_EQ(view.componentType, FourCharCodeOf("auvw"));
    EXPECT_EQ(view.componentSubType, FourCharCodeOf("prv1"));
    EXPECT_EQ(view.componentManufacturer, FourCharCodeOf("OSTR"));
    char text[80];
    EXPECT_TRUE(pv.fx().getEffectName(text));
    EXPECT_STREQ(text, "Pravex1Demo");
    pv.fx().getProductString(text);
    EXPECT_STREQ(text, "OstrumDigital Pravex1");
    EXPECT_EQ(pv.fx().getVendorVersion(), 2202);
}

TEST(Instrument, ParameterStringFromValue)
{
    Instrument pv(false);
    const float value = 0.5f;
    // The request is both input and output: it points to the value to format, and the answer
    // arrives in outString.
    AudioUnitParameterStringFromValue request{42, &value, nullptr};
    UInt32 size = sizeof(request);
    ASSERT_EQ(AudioUnitGetProperty(pv, kAudioUnitProperty_ParameterStringFromValue,
                                   kAudioUnitScope_Global, 0, &request, &size), noErr);
    char text[32] = {};
    CFStringGetCString(request.outString, text, sizeof(text), kCFStringEncodingUTF8);
    CFRelease(request.outString);
    EXPECT_STREQ(text, "146.16");
    // Formatting 0.5 must not change the parameter: the bank's live value still equals the one
    // stored in the current program.
    EXPECT_EQ(pv.fx().Bank().GetValue(42), pv.fx().Bank().Current().fParams[42]) << "value put back";
    request = {243, nullptr, nullptr};
    EXPECT_EQ(AudioUnitGetProperty(pv, kAudioUnitProperty_ParameterStringFromValue,
                                   kAudioUnitScope_Global, 0, &request, &size), kAudioUnitErr_InvalidParameter);
}

TEST(Instrument, HostParameterPathBeforeAndAfterInitialize)
{
    Instrument pv(false);
    ProbeEditor probe;
    ASSERT_EQ(pv.attach(probe), noErr);
    // Before initialisation only the kit's element changes, filled from program 0 by the set-up.
    EXPECT_FLOAT_EQ(pv.get(68), pv.fx().Bank().Program(0).fParams[68]);
    // Reaches the kit's element only: the editor is already attached, yet it hears nothing until
    // initialisation.
    ASSERT_EQ(pv.set(68, 0.3f), noErr);
    EXPECT_FLOAT_EQ(pv.get(68), 0.3f);
    EXPECT_EQ(probe.count(kMsgParameter), 0);
    EXPECT_EQ(pv.set(243, 0.3f), kAudioUnitErr_InvalidParameter);

    ASSERT_EQ(AudioUnitInitialize(pv), noErr);
    // Initialisation re-sends every element value.
    EXPECT_FLOAT_EQ(pv.get(68), 0.3f);
    // One message for each of the 243 parameters, including those the host has not touched.
    EXPECT_EQ(probe.count(kMsgParameter), 243);
    // Initialisation left its events waiting. queued() moves them to the pool and the render uses
    // them up, so the count further down sees only what this test sets.
    pv.queued();
    pv.render(16);
    probe.messages.clear();
    // Out of range on purpose: the bank, the host's read and the editor get 1, while the element
    // behind them keeps 1.7.
    ASSERT_EQ(pv.set(5, 1.7f), noErr);
    EXPECT_EQ(pv.fx().Bank().GetValue(5), 1.f);
    EXPECT_EQ(pv.get(5), 1.f);
    EXPECT_EQ(pv.fx().Globals()->GetParameter(5), 1.7f) << "the kit's element keeps the host's value";
    ASSERT_EQ(probe.count(kMsgParameter), 1);
    EXPECT_EQ(probe.last(kMsgParameter)->f2, 1.f);
    // NaN fails every comparison, so a plain range clamp could let it through; here it has to end
    // as 0.
    pv.set(5, NAN);
    EXPECT_EQ(pv.fx().Bank().GetValue(5), 0.f);
    // Two sets of parameter 5, first 1.7 and then NaN, leave a single event that carries the later
    // value, 0.
    const auto events = pv.queued();
    ASSERT_EQ(events.size(), 1u) << "one event per parameter between renders";
    EXPECT_EQ(events[0].value, 0.f);
    // The probe is declared after the instrument and so is destroyed before it; it is detached
    // while both are alive.
    pv.detach(probe);
}

TEST(Instrument, ResetChoosesTheEngineBlockAndResendsEverything)
{
    // The expected block is the smaller of the host's maximum and 128: 64 stays 64, and 1156,
    // which is no multiple of 128, gives 128.
    const struct { UInt32 maxFrames; int block; } cases[] = {{64, 64}, {512, 128}, {1156, 128}, {1, 1}};
    for (const auto& c : cases) {
        Instrument pv(false);
        // Has to come before initialisation, which is when the block size is chosen.
        ASSERT_EQ(pv.setProp<UInt32>(kAudioUnitProperty_MaximumFramesPerSlice, c.maxFrames), noErr);
        ASSERT_EQ(AudioUnitInitialize(pv), noErr);
        EXPECT_EQ(pv.fx().Queue().GetBlockSize(), c.block);
        const auto events = pv.queued();
        EXPECT_EQ(events.size(), 243u);
    }
    // Nothing has drained this instrument, so initialisation's 243 events are still waiting when
    // the note and the reset arrive. The total afterwards is 243, not 486 and not 244.
    Instrument pv;
    pv.midi(0x90, 60, 100, 5);
    EXPECT_EQ(AudioUnitReset(pv, kAudioUnitScope_Global, 0), noErr);
    const auto events = pv.queued();
    ASSERT_EQ(events.size(), 243u) << "events before the reset are dropped";
    for (const MainEvent& e : events)
        EXPECT_EQ(e.type, kMainEventParameter);
    // A reset of another scope is accepted too, not answered with an error.
    EXPECT_EQ(AudioUnitReset(pv, kAudioUnitScope_Output, 0), noErr);
}

TEST(Instrument, MidiReachesTheQueueWithoutItsChannel)
{
    Instrument pv;
    // Clears initialisation's parameter events, as the four MIDI events are then checked by
    // position.
    pv.queued();
    pv.render(64);
    // Velocity 0 turns the note-on into a note-off and the channel 5 is dropped: 0x95 becomes
    // 0x80, and the data is 128 + 60 * 256 = 15488.
    pv.midi(0x95, 60, 0, 3);   // note on, velocity 0, channel 5
    pv.midi(0x9F, 61, 90, 4);
    pv.midi(0xB3, 7, 100, 5);
    pv.midi(0xE0, 0, 64, 6);
    // The pool is in time order and the offsets rise from 3 to 6, so the events come back in the
    // order they were sent.
    const auto events = pv.queued();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].data, 0x80u + 60u * 256u);
    EXPECT_EQ(events[0].time, 3);
    EXPECT_EQ(events[1].data, 0x90u + 61u * 256u + 90u * 65536u);
    EXPECT_EQ(events[2].data, 0xB0u + 7u * 256u + 100u * 65536u);
    // The status sits in the low byte, the first data byte above it and the second above that; the
    // first is 0 here and adds nothing.
    EXPECT_EQ(events[3].data, 0xE0u + 64u * 65536u);

    // Before initialisation MIDI is refused with an error rather than kept for later.
    Instrument cold(false);
    EXPECT_EQ(cold.midi(0x90, 60, 100), kAudioUnitErr_Uninitialized);
}

TEST(Instrument, RendersFiniteSilenceWithoutAPatch)
{
    Instrument pv;
    pv.midi(0x90, 69, 100);
    // The lengths go from a single frame to 1000, which is no whole number of 128-frame blocks: 7
    // * 128 leaves 104.
    for (UInt32 n : {1u, 100u, 512u, 1000u}) {
        auto out = pv.render(n);
        // render() fills its buffers with -1 beforehand, so a zero proves the sample was written.
        // ASSERT stops at the first wrong sample instead of reporting hundreds.
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(out.first[i], 0.f);
            ASSERT_EQ(out.second[i], 0.f);
        }
    }
    // The note was taken from the queue although no patch could play it; otherwise events would
    // pile up.
    EXPECT_EQ(pv.fx().Queue().PoolCount(), 0);
}

TEST(Instrument, SecondInitializeAfterCleanupKeepsThePrograms)
{
    Instrument pv;
    pv.fx().setProgramName("Kept");
    // Kept only to show that an engine existed. The next one may be given the same address, so the
    // pointers are not compared.
    CSynthEngine* first = pv.fx().Engine();
    ASSERT_NE(first, nullptr);
    AudioUnitUninitialize(pv);
    EXPECT_EQ(pv.fx().Engine(), nullptr);
    // Sent while there is no engine; the result is not checked, the call just has to return and
    // leave the instrument able to initialise again.
    pv.midi(0x90, 60, 100);
    ASSERT_EQ(AudioUnitInitialize(pv), noErr);
    EXPECT_NE(pv.fx().Engine(), nullptr);
    // The name was set before the engine was destroyed, so the programs must outlive the engine.
    EXPECT_STREQ(pv.fx().Bank().Current().szName, "Kept");
}

// Global scope takes any format the kit takes; on the output bus the channel count stays that
// of the bus (stereo); an input scope without buses has nothing to keep.
TEST(Instrument, ValidFormatByScope)
{
    Instrument pv(false);
    CVSTEffect& fx = pv.fx();
    const CAStreamBasicDescription stereo(44100.0, 2), mono(48000.0, 1), tooFast(400000.0, 2);
    CAStreamBasicDescription integer = stereo;
    // Only the sample type departs from the stereo format above, so a refusal can have no other
    // cause than that.
    integer.mFormatFlags = kAudioFormatFlagIsSignedInteger;
    integer.mBitsPerChannel = 16;
    // The same mono format is valid in the global scope and refused on the output bus, so the
    // scope decides and not the format alone.
    const struct { const char* what; AudioUnitScope scope; CAStreamBasicDescription format; bool valid; } cases[] = {
        {"global stereo", kAudioUnitScope_Global, stereo, true},
        {"global mono", kAudioUnitScope_Global, mono, true},
        {"global integer", kAudioUnitScope_Global, integer, false},
        {"output stereo", kAudioUnitScope_Output, stereo, true},
        {"output mono", kAudioUnitScope_Output, mono, false},
        {"output integer", kAudioUnitScope_Output, integer, false},
        {"output at 400 kHz", kAudioUnitScope_Output, tooFast, false},
        {"input mono", kAudioUnitScope_Input, mono, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fx.ValidFormat(c.scope, 0, c.format), c.valid) << c.what;

    // The host's format set on the output bus goes through it.
    const AudioStreamBasicDescription monoFormat = mono, stereoFormat = CAStreamBasicDescription(48000.0, 2);
    // The property takes the plain C structure, hence the converted copies. Here the refusal must
    // reach the host as an error code, where ValidFormat merely returns false.
    EXPECT_EQ(AudioUnitSetProperty(pv, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &monoFormat,
                                   sizeof monoFormat),
              kAudioUnitErr_FormatNotSupported);
    // The rate differs from the 44100 tried above, so the bus is held to its channel count but not
    // to one sample rate.
    EXPECT_EQ(AudioUnitSetProperty(pv, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &stereoFormat,
                                   sizeof stereoFormat),
              noErr);
}
