/*
 * Triggers program commands through property writes and checks the program records, their
 * reference copies and the messages an attached editor receives. Commands work on the current
 * program, so tests choose it with setProgram first. Programs are named after their index
 * beforehand, so a name found later tells which slot a record came from. Reset restores from the
 * reference copy, which is why the naming helper also refreshes it.
 */
#include "InstrumentSupport.h"

#include "pravex/shell/programs/ParameterTable.h"

using namespace pvtest;

namespace {

// Writes straight into the record, cut to 35 characters plus the terminator, without going through
// setProgramName.
void Name(CVSTEffect& fx, int k, const char* name) { std::snprintf(fx.Bank().Program(k).szName, 36, "%s", name); }

// Leaves bank and reference identical, with names P0 to P511.
void NameAll(CVSTEffect& fx)
{
    for (int k = 0; k < kNumPrograms; ++k) {
        char name[16];
        std::snprintf(name, sizeof(name), "P%d", k);
        Name(fx, k, name);
    }
    fx.Bank().CopyBankToReference();
}

void Command(Instrument& pv, UInt32 id) { EXPECT_EQ(pv.setProp<int32_t>(id, 0), noErr); }

}  // namespace

TEST(Commands, CopyPasteAndReset)
{
    Instrument pv;
    NameAll(pv.fx());
    pv.fx().setProgram(10);
    // Changed after NameAll, so 0.33 is in the live program 10 but was not put in its reference;
    // finding it in program 20 shows that copy takes live values.
    pv.set(3, 0.33f);
    Command(pv, kPropCopyPreset);
    pv.fx().setProgram(20);
    Command(pv, kPropPastePreset);
    EXPECT_STREQ(pv.fx().Bank().Program(20).szName, "P10");
    EXPECT_EQ(pv.fx().Bank().Program(20).fParams[3], 0.33f);
    pv.set(3, 0.9f);
    Command(pv, kPropResetPreset);
    EXPECT_EQ(pv.fx().getParameter(3), 0.33f) << "reset brings back the pasted copy";

    // Init leaves the reference alone, so the reset after it can bring P10 back.
    Command(pv, kPropInitPreset);
    EXPECT_STREQ(pv.fx().Bank().Program(20).szName, "Init");
    Command(pv, kPropResetPreset);
    EXPECT_STREQ(pv.fx().Bank().Program(20).szName, "P10");
}

TEST(Commands, PasteWithAnEmptyClipboardDoesNothing)
{
    Instrument pv;
    NameAll(pv.fx());
    pv.fx().setProgram(4);
    Command(pv, kPropPastePreset);
    EXPECT_STREQ(pv.fx().Bank().Program(4).szName, "P4");
}

TEST(Commands, InsertAndDeleteMoveProgramsAndTheirReferences)
{
    Instrument pv;
    ProbeEditor probe;
    pv.attach(probe);
    NameAll(pv.fx());
    pv.fx().setProgram(5);
    // Drops the messages from attaching and setup, so the count below belongs to the insert alone.
    probe.messages.clear();
    // Old programs 5 to 510 move up one slot, the old 511 falls off the end and a fresh Init takes
    // slot 5.
    Command(pv, kPropInsertPreset);
    EXPECT_STREQ(pv.fx().Bank().Program(5).szName, "Init");
    EXPECT_STREQ(pv.fx().Bank().Program(6).szName, "P5");
    EXPECT_STREQ(pv.fx().Bank().Program(511).szName, "P510");
    EXPECT_STREQ(pv.fx().Bank().Reference().programs[6].szName, "P5");
    EXPECT_EQ(probe.count(kMsgProgramList), 1);
    EXPECT_EQ(pv.fx().getProgram(), 5);

    // Fresh names make the delete independent of the insert: 6 to 511 move down one slot and Init
    // fills the last.
    NameAll(pv.fx());
    Command(pv, kPropDeletePreset);
    EXPECT_STREQ(pv.fx().Bank().Program(5).szName, "P6");
    EXPECT_STREQ(pv.fx().Bank().Program(510).szName, "P511");
    EXPECT_STREQ(pv.fx().Bank().Program(511).szName, "Init");
    EXPECT_STREQ(pv.fx().Bank().Reference().programs[510].szName, "P511");

    // At the last slot there is nothing to move down, so 510 must keep its name.
    pv.fx().setProgram(511);
    NameAll(pv.fx());
    Command(pv, kPropDeletePreset);
    EXPECT_STREQ(pv.fx().Bank().Program(511).szName, "Init");
    EXPECT_STREQ(pv.fx().Bank().Program(510).szName, "P510");
    pv.detach(probe);
}

TEST(Commands, RandomiseKeepsItsFixedValues)
{
    Instrument pv;
    ProbeEditor probe;
    pv.attach(probe);
    // The values are random, so the bounds are tested over 20 draws.
    for (int round = 0; round < 20; ++round) {
        probe.messages.clear();
        AUNotificationLogClear();
        Command(pv, kPropRandomizePreset);
        CVSTEffect& fx = pv.fx();
        EXPECT_EQ(fx.getParameter(kParamPitchBend), 0.5f);
        EXPECT_EQ(fx.getParameter(kParamSolo), 0.f);
        EXPECT_EQ(fx.getParameter(kParamMainVolume), 0.5f);
        for (int i : {kParamAmpEnvASustain, kParamAmpEnvBSustain, kParamMixA})
            EXPECT_GE(fx.getParameter(i), 0.3f);
        for (int i : {kParamFilterCtlReso, kParamFilterAReso, kParamFilterBReso, kParamFilterADrive,
                      kParamFilterBDrive})
            EXPECT_LT(fx.getParameter(i), 0.5f);
        EXPECT_GT(fx.getParameter(kParamPolyphony), 0.125f);
        EXPECT_LE(fx.getParameter(kParamFilterAInput), 2.f / 3.f);
        // Randomise reaches the editor as single parameter messages, not as a program or list
        // change.
        EXPECT_EQ(probe.count(kMsgProgram), 0);
        EXPECT_EQ(probe.count(kMsgProgramList), 0);
        EXPECT_GE(probe.count(kMsgParameter), 243 + 14);
        EXPECT_EQ(AUNotificationLogCount(), 0u) << "no host notification";
    }
    pv.detach(probe);
}
