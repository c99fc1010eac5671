// SarnWyx's patch, bank and MIDI-map saves replace a file only once all of it is written: a
// failed save keeps the old file (and a patch save its program's name), links are followed, and
// a reader never meets a map cut short.
#include "sarn/plugin/VstSynth.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FileFaults.h"
#include "sarn/plugin/SarnEditorLink.h"

namespace {

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

class SarnFileSaves : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("PLUGIN_FS_ROOT", root.path().c_str(), 1);
        synth = std::make_unique<VstSynth>(&quietHost);
        synth->setProgram(7);
    }
    void TearDown() override
    {
        synth.reset();
        unsetenv("PLUGIN_FS_ROOT");
    }
    std::string programName()
    {
        char name[64] = {};
        synth->getProgramName(name);
        return name;
    }
    std::string mapFolder() const { return root / "Library/Application Support/Meridel Audio"; }

    testfaults::ScratchFolder root{"sarn-saves"};
    std::unique_ptr<VstSynth> synth;
};

}  // namespace

TEST_F(SarnFileSaves, FailedPatchAndBankSavesKeepTheOldFileAndTheProgramName)
{
    struct Case {
        const char* what;
        void (*arrange)(const std::string& folder, const std::string& ext);
        const char* file;
        bool fullDisk;
    };
    const Case cases[] = {
        {"read-only file", [](const std::string& d, const std::string& e) { chmod((d + "/Old." + e).c_str(), 0444); },
         "Old.F", false},
        {"disk full", [](const std::string&, const std::string&) {}, "Old.F", true},
    };
    for (const int mode : {3, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == 3 ? " (patch)" : " (bank)"));
            const std::string ext = mode == 3 ? "fxp" : "fxb";
            auto named = [&](std::string n) { return n.replace(n.size() - 1, 1, ext); };
            const std::string folder = root / ("files-" + ext + "-" + std::to_string(&c - cases));
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            synth->setProgramName(const_cast<char*>("Before"));
            synth->LoadSave(folder + "/" + named("Old.F"), mode);
            const std::string old = testfaults::readFile(folder + "/" + named("Old.F"));
            ASSERT_EQ(old.size(), (mode == 3 ? 60u : 160u) + 235560u);
            synth->setProgramName(const_cast<char*>("Before"));
            synth->setParameter(20, 0.123f);  // the next save would differ
            c.arrange(folder, ext);
            const auto before = testfaults::namesIn(folder);
            {
                testfaults::WriteChecksApply asUser;
                testfaults::FileSizeLimit full(c.fullDisk ? 1000 : RLIM_INFINITY);
                synth->LoadSave(folder + "/" + named(c.file), mode);
            }
            EXPECT_EQ(programName(), "Before");
            EXPECT_TRUE(testfaults::readFile(folder + "/" + named("Old.F")) == old) << "the old file changed";
            EXPECT_EQ(testfaults::namesIn(folder), before);
        }
    }
}

TEST_F(SarnFileSaves, SavesFollowLinksKeepModesAndLeaveTheUsersOtherFiles)
{
    ASSERT_EQ(mkdir((root / "real").c_str(), 0755), 0);
    ASSERT_TRUE(testfaults::writeFile(root / "real/target.fxp", "old"));
    chmod((root / "real/target.fxp").c_str(), 0600);
    ASSERT_EQ(symlink("real/target.fxp", (root / "Lead.fxp").c_str()), 0);
    ASSERT_TRUE(testfaults::writeFile(root / "Lead.fxp.tmp", "mine"));
    synth->LoadSave(root / "Lead.fxp", 3);
    EXPECT_EQ(programName(), "Lead");
    EXPECT_TRUE(testfaults::isLink(root / "Lead.fxp"));
    const std::string saved = testfaults::readFile(root / "real/target.fxp");
    ASSERT_EQ(saved.size(), 60u + 235560u);
    EXPECT_EQ(saved.compare(0, 4, "CcnK"), 0);
    EXPECT_EQ(testfaults::modeOf(root / "real/target.fxp"), 0600u);
    EXPECT_EQ(testfaults::readFile(root / "Lead.fxp.tmp"), "mine");

    // A new bank takes the umask.
    const mode_t old = umask(077);
    synth->LoadSave(root / "new.fxb", 1);
    umask(old);
    EXPECT_EQ(testfaults::modeOf(root / "new.fxb"), 0600u);
    EXPECT_EQ(testfaults::readFile(root / "new.fxb").size(), 160u + 235560u);
}

TEST_F(SarnFileSaves, MidiMapSavesThatFailKeepTheOldMap)
{
    ASSERT_TRUE(std::filesystem::create_directories(mapFolder()));
    const std::string map = mapFolder() + "/SarnMIDIMap";
    uint8_t oldMap[128], newMap[128];
    std::memset(oldMap, 255, sizeof oldMap);
    std::memset(newMap, 9, sizeof newMap);
    ASSERT_TRUE(VstSynth::bWriteMIDIMap(oldMap));
    const std::string old = testfaults::readFile(map);
    ASSERT_EQ(old.size(), 128u);

    struct Case {
        const char* what;
        void (*arrange)(const std::string& folder);
        void (*undo)(const std::string& folder);
        bool fullDisk;
    };
    const Case cases[] = {
        {"read-only map", [](const std::string& d) { chmod((d + "/SarnMIDIMap").c_str(), 0444); },
         [](const std::string& d) { chmod((d + "/SarnMIDIMap").c_str(), 0644); }, false},
        {"disk full", [](const std::string&) {}, [](const std::string&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(mapFolder());
        {
            testfaults::WriteChecksApply asUser;
            testfaults::FileSizeLimit full(c.fullDisk ? 64 : RLIM_INFINITY);
            EXPECT_FALSE(VstSynth::bWriteMIDIMap(newMap));
        }
        c.undo(mapFolder());
        EXPECT_EQ(testfaults::readFile(map), old);
        EXPECT_EQ(testfaults::namesIn(mapFolder()), std::set<std::string>{"SarnMIDIMap"});
    }

    // The instance's own save when it closes, on a full disk: the old map stays.
    synth->setMidiMapDirty(true);
    {
        testfaults::FileSizeLimit full(64);
        synth.reset();
    }
    EXPECT_EQ(testfaults::readFile(map), old);

    // Through a link the target is written and the link stays.
    ASSERT_TRUE(testfaults::writeFile(root / "elsewhere", "old"));
    ASSERT_EQ(unlink(map.c_str()), 0);
    ASSERT_EQ(symlink((root / "elsewhere").c_str(), map.c_str()), 0);
    ASSERT_TRUE(VstSynth::bWriteMIDIMap(newMap));
    EXPECT_TRUE(testfaults::isLink(map));
    EXPECT_EQ(testfaults::readFile(root / "elsewhere"), std::string(128, char(9)));
}

// One thread saves two maps in turn while another reads the map as a starting instance does:
// every read gets a whole map, one of the two.
TEST_F(SarnFileSaves, AnInstanceStartingMeanwhileReadsAWholeMap)
{
    ASSERT_TRUE(std::filesystem::create_directories(mapFolder()));
    uint8_t maps[2][128];
    std::memset(maps[0], 3, 128);
    std::memset(maps[1], 200, 128);
    ASSERT_TRUE(VstSynth::bWriteMIDIMap(maps[0]));
    std::atomic<bool> done{false};
    std::atomic<int> failedSaves{0};
    std::thread saver([&] {
        for (int i = 0; i < 500; ++i)
            failedSaves += !VstSynth::bWriteMIDIMap(maps[i % 2]);
        done = true;
    });
    int reads = 0, bad = 0;
    while (!done.load() || reads < 100) {
        uint8_t seen[128];
        std::memset(seen, 0, sizeof seen);
        const bool ok = VstSynth::bReadMIDIMap(seen);
        bad += !ok || (std::memcmp(seen, maps[0], 128) != 0 && std::memcmp(seen, maps[1], 128) != 0);
        ++reads;
    }
    saver.join();
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_EQ(failedSaves.load(), 0);
    EXPECT_EQ(testfaults::namesIn(mapFolder()), std::set<std::string>{"SarnMIDIMap"});
}

namespace {

// A MIDI program change as the audio thread delivers it, from a thread of its own: the event, then
// a block.
void programChangeFromTheAudioThread(VstSynth& synth, int program)
{
    std::thread audio([&] {
        VstMidiEvent change{};
        change.type = kVstMidiType;
        change.byteSize = 24;
        change.midiData[0] = static_cast<char>(0xC0);
        change.midiData[1] = static_cast<char>(program);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&change);
        synth.processEvents(&list);
        float left[64], right[64];
        float* out[2] = {left, right};
        synth.processReplacing(nullptr, out, 64);
    });
    audio.join();
}

// A program change that lands during a patch save, just after the save has named the program (the
// open editor is told of the new name then).
struct ProgramChangeDuringSave {
    VstSynth* synth = nullptr;
    int program = -1;
    void land()
    {
        if (synth && program >= 0) {
            const int p = program;
            program = -1;
            programChangeFromTheAudioThread(*synth, p);
        }
    }
};
ProgramChangeDuringSave g_change;

class NameShowingEditor : public SarnEditorLink {
public:
    AEffEditor* vstEditor() override { return nullptr; }
    void setParameter(long, float) override {}
    void setProgram(int, bool) override {}
    void UpdateAllPresetNames() override { g_change.land(); }
    void UpdateMM() override {}
    void ShowArpPointer() override {}
    void PressKeyFromEngine(int, bool) override {}
    void KbUpdate() override {}
};

std::string programNameOf(const VstSynth& synth, int n)
{
    return std::string(synth.record(n).name, strnlen(synth.record(n).name, sizeof synth.record(n).name));
}

}  // namespace

// A patch save reads the current program once: a MIDI program change that reaches the
// instrument from the audio thread while it saves, just after it has named the program, does not
// give the file one program's name and another's record, and a failed save names back the program
// it named. The change itself is not lost: that program is current afterwards.
TEST_F(SarnFileSaves, APatchSaveNamesWritesAndNamesBackTheProgramItBeganWith)
{
    VstSynth::setEditorFactory([](VstSynth*) -> SarnEditorLink* { return new NameShowingEditor; });
    synth = std::make_unique<VstSynth>(&quietHost);
    VstSynth::setEditorFactory(nullptr);
    constexpr int kSaved = 7, kChanged = 9;
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "disk full" : "saved");
        synth->setProgram(kSaved);
        synth->setProgramName(const_cast<char*>("Before"));
        synth->setProgram(kChanged);
        synth->setProgramName(const_cast<char*>("Other"));
        synth->setProgram(kSaved);
        const std::string path = root / (fails ? "Full.fxp" : "Lead.fxp");
        g_change = {synth.get(), kChanged};
        {
            testfaults::FileSizeLimit full(fails ? 1000 : RLIM_INFINITY);
            synth->LoadSave(path, 3);
        }
        EXPECT_EQ(g_change.program, -1) << "the change landed during the save";
        g_change = {};
        EXPECT_EQ(synth->getProgram(), kChanged) << "the program change is not lost";
        EXPECT_EQ(programNameOf(*synth, kChanged), "Other") << "the other program keeps its name";
        if (fails) {
            EXPECT_EQ(programNameOf(*synth, kSaved), "Before");
            EXPECT_EQ(testfaults::readFile(path), "");
            continue;
        }
        EXPECT_EQ(programNameOf(*synth, kSaved), "Lead");
        const std::string file = testfaults::readFile(path);
        ASSERT_EQ(file.size(), 60u + 235560u);
        EXPECT_EQ(std::string(file.c_str() + 28), "Lead") << "the header names the program saved";
        int32_t word2 = 0;
        std::memcpy(&word2, file.data() + 60 + 8, 4);
        EXPECT_EQ(word2, kSaved) << "the chunk selects the program saved";
        EXPECT_EQ(std::string(file.c_str() + 60 + 40 + kSaved * 1840), "Lead");
    }
}
