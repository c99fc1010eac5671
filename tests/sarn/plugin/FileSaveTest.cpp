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

#include "FileFaults.h"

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
