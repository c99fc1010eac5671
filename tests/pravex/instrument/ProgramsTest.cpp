/*
 * Drives one instrument per test and checks what selecting and naming programs does to the bank
 * record, the live parameters, the editor's messages and the engine's queued events. A selection
 * works on the record first and then reports outwards, so the tests write records directly,
 * select, and compare both sides. The last test goes through the host's property calls instead, to
 * show that presets and programs are separate states: changing one leaves the other as it was.
 */
#include "InstrumentSupport.h"

#include "pravex/shell/programs/ParameterTable.h"

using namespace pvtest;

TEST(Programs, SelectionResendsTheProgramButNotTheWheel)
{
    Instrument pv;
    ProbeEditor probe;
    pv.attach(probe);
    // Both values go straight into the record and differ from 0.5, so that afterwards 0.5 shows a
    // reset and 0.7 a value kept.
    pv.fx().Bank().Program(20).fParams[kParamPitchBend] = 0.9f;
    pv.fx().Bank().Program(20).fParams[kParamModWheel] = 0.7f;
    pv.queued();
    pv.render(16);
    // The counts below are exact, so messages from attaching and from the first render must be
    // gone before the selection.
    probe.messages.clear();
    pv.fx().setProgram(20);
    EXPECT_EQ(pv.fx().getProgram(), 20);
    EXPECT_EQ(pv.fx().getParameter(kParamPitchBend), 0.5f);
    // The wheel's reset is stored in the record too, not just in the live value.
    EXPECT_EQ(pv.fx().Bank().Program(20).fParams[kParamPitchBend], 0.5f);
    EXPECT_EQ(pv.fx().getParameter(kParamModWheel), 0.7f);
    ASSERT_EQ(probe.count(kMsgProgram), 1);
    // The editor hears of the new program before it gets that program's values.
    EXPECT_EQ(probe.messages.front().code, kMsgProgram);
    EXPECT_EQ(probe.count(kMsgParameter), 242);
    const auto events = pv.queued();
    EXPECT_EQ(events.size(), 242u);
    for (const MainEvent& e : events)
        EXPECT_NE(e.data, uint32_t(kParamModWheel));

    // Programs run from 0 to 511; these are the nearest numbers outside on either side, and each
    // is ignored without a message.
    for (int bad : {512, -1}) {
        probe.messages.clear();
        pv.fx().setProgram(bad);
        EXPECT_EQ(pv.fx().getProgram(), 20);
        EXPECT_TRUE(probe.messages.empty());
    }
    pv.fx().setProgram(511);
    EXPECT_EQ(pv.fx().getProgram(), 511);
    pv.detach(probe);
}

TEST(Programs, Names)
{
    Instrument pv;
    ProbeEditor probe;
    pv.attach(probe);
    pv.fx().setProgram(3);
    // Forty characters, longer than either limit: the record keeps 32 (up to "v"), while
    // getProgramName hands out 24 (up to "n").
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    pv.fx().setProgramName(forty.c_str());
    EXPECT_EQ(std::string(pv.fx().Bank().Program(3).szName), forty.substr(0, 32));
    ASSERT_NE(probe.last(kMsgProgramName), nullptr);
    EXPECT_EQ(probe.last(kMsgProgramName)->i2, 3);
    char text[40];
    // Filling the buffer with 'x' leaves no terminator in it, so the comparison holds only if the
    // call writes its own.
    std::memset(text, 'x', sizeof(text));
    pv.fx().getProgramName(text);
    EXPECT_EQ(std::string(text), forty.substr(0, 24));
    std::memset(text, 'x', sizeof(text));
    // Both bad indices return false, but 512 leaves the buffer untouched while -1 empties it.
    EXPECT_FALSE(pv.fx().getProgramNameIndexed(0, 512, text));
    EXPECT_EQ(text[0], 'x');
    EXPECT_FALSE(pv.fx().getProgramNameIndexed(0, -1, text));
    EXPECT_EQ(text[0], 0);
    EXPECT_TRUE(pv.fx().getProgramNameIndexed(0, 3, text));
    EXPECT_EQ(std::string(pv.indexedText(kPropProgramName, 3)), forty.substr(0, 32));
    EXPECT_EQ(pv.indexedText(kPropProgramName, 600), "");
    pv.detach(probe);
}

// The preset operations are the kit's: no factory presets, and a current preset that only a
// host's own preset names; the programs are the instrument's own (program property, MIDI).
TEST(Programs, PresetOperationsAreTheKits)
{
    Instrument pv(false);
    // Returns the preset's name and puts its number in the argument. The caller owns the string
    // the property hands out, hence the release after copying.
    auto presentName = [&pv](SInt32& number) {
        AUPreset present{};
        UInt32 size = sizeof(present);
        EXPECT_EQ(AudioUnitGetProperty(pv, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                       &present, &size), noErr);
        number = present.presetNumber;
        char name[64] = {};
        if (present.presetName) {
            CFStringGetCString(present.presetName, name, sizeof name, kCFStringEncodingUTF8);
            CFRelease(present.presetName);
        }
        return std::string(name);
    };
    CFArrayRef presets = nullptr;
    UInt32 size = sizeof(presets);
    Boolean writable = false;
    EXPECT_EQ(AudioUnitGetPropertyInfo(pv, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &size,
                                       &writable), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(AudioUnitGetProperty(pv, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets,
                                   &size), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(presets, nullptr);
    SInt32 number = 0;
    EXPECT_EQ(presentName(number), "Untitled");
    EXPECT_EQ(number, -1);

    // A preset number asks for a factory preset: refused, nothing changes.
    pv.fx().setProgram(40);
    // 37 differs from the current program 40, so a preset number mistaken for a program number
    // would show.
    AUPreset preset{37, nullptr};
    EXPECT_EQ(pv.setProp(kAudioUnitProperty_PresentPreset, preset), kAudioUnitErr_InvalidProperty);
    EXPECT_EQ(pv.fx().getProgram(), 40);
    EXPECT_EQ(presentName(number), "Untitled");
    // A host's own preset only names the state.
    preset = AUPreset{-1, CFSTR("My sound")};
    // Set through CurrentPreset but read back through PresentPreset: both properties reach the
    // same preset.
    EXPECT_EQ(pv.setProp(kAudioUnitProperty_CurrentPreset, preset), noErr);
    EXPECT_EQ(presentName(number), "My sound");
    EXPECT_EQ(number, -1);
    EXPECT_EQ(pv.fx().getProgram(), 40);
    // The instrument's own program property still selects, and the preset stays as named.
    EXPECT_EQ(pv.setProp(kPropProgram, int32_t(300)), noErr);
    EXPECT_EQ(pv.fx().getProgram(), 300);
    EXPECT_EQ(presentName(number), "My sound");
}
