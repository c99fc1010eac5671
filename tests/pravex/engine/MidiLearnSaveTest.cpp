// The MIDI-learn map's saves: a save that cannot replace the file answers false, keeps the old
// file and leaves the table change standing; links, modes and the user's other files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "FileFaults.h"
#include "pravex/shell/CMidiLearn.h"

namespace {

// All tables here share these constructor arguments, so one instance can load what another saved.
constexpr uint32_t kMagic = 0x70727631u;

std::unique_ptr<CMidiLearn> Table(const std::string& path)
{
    auto t = std::make_unique<CMidiLearn>(243, kMagic, 1, path.c_str());
    // Reset brings this default back, which lets the tests tell a reset table from a learned one.
    t->SetDefault(68, 7, CMidiLearn::kTypeCC);
    return t;
}

// Binds controller 20 to parameter 42 from the main thread (the learned assignment's own save).
void Learn(CMidiLearn& t)
{
    // Learn mode and the target must be set before the controller arrives. Value 10 of 127 is
    // about 0.08, far from the target's 0.5, so the controller is noted but not bound until
    // AssignLearned. Learn mode is left for the caller to switch off.
    t.SetLearnMode(true);
    t.SetLearnTarget(42, 0.5f);
    int32_t index = -1;
    float value = 0.f;
    bool handled = false;
    t.ProcessController(20, 10, index, value, handled);  // outside the pick-up window: only heard
    t.AssignLearned();
}

}  // namespace

TEST(MidiLearnSaves, FailedSavesKeepTheOldFileAndTheTableChange)
{
    struct Case {
        const char* what;
        void (*arrange)(const std::string& folder, const std::string& file);
        bool fullDisk;
    };
    const Case cases[] = {
        {"read-only map", [](const std::string&, const std::string& f) { chmod(f.c_str(), 0444); }, false},
        {"disk full", [](const std::string&, const std::string&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testfaults::ScratchFolder scratch("pravex-midimap");
        const std::string file = scratch / "MidiLearn.dat";
        auto t = Table(file);
        // Reset also saves, which creates the file that the failing saves must leave alone.
        t->Reset();
        const std::string old = testfaults::readFile(file);
        ASSERT_EQ(old.size(), 1952u);
        c.arrange(scratch.path(), file);
        // Listed after arrange and compared again at the end, so a leftover temporary file would
        // show up.
        const auto before = testfaults::namesIn(scratch.path());
        {
            testfaults::WriteChecksApply asUser;
            // The map needs 1952 bytes, so a limit of 1000 makes the write fail partway. Both
            // guards end with this inner block, before the checks that follow it.
            testfaults::FileSizeLimit full(c.fullDisk ? 1000 : RLIM_INFINITY);
            EXPECT_FALSE(t->Save());
            Learn(*t);
            // Reset drops the binding of controller 20 in memory although its own save fails too.
            t->Reset();
            EXPECT_FALSE(t->Save());
            t->SetLearnMode(false);
        }
        // Reset put the defaults back after the learned binding; the file never changed.
        EXPECT_EQ(t->Lookup(7, CMidiLearn::kTypeCC), 68);
        EXPECT_EQ(t->Lookup(20, CMidiLearn::kTypeCC), -1);
        EXPECT_EQ(testfaults::readFile(file), old);
        EXPECT_EQ(testfaults::namesIn(scratch.path()), before);
    }
}

TEST(MidiLearnSaves, LearnedBindingStandsWhenItsSaveFails)
{
    testfaults::ScratchFolder scratch("pravex-midimap-learn");
    const std::string file = scratch / "MidiLearn.dat";
    auto t = Table(file);
    t->Reset();
    const std::string old = testfaults::readFile(file);
    {
        // The limit covers only the save made inside Learn; the later Save runs without it.
        testfaults::FileSizeLimit full(1000);
        Learn(*t);
    }
    EXPECT_EQ(t->Lookup(20, CMidiLearn::kTypeCC), 42);
    EXPECT_EQ(testfaults::readFile(file), old);
    EXPECT_EQ(testfaults::namesIn(scratch.path()), std::set<std::string>{"MidiLearn.dat"});
    // The next save writes it.
    ASSERT_TRUE(t->Save());
    // A second table reads the binding from disk, so the lookup cannot be answered from the first
    // one's memory.
    auto second = Table(file);
    ASSERT_TRUE(second->Load());
    EXPECT_EQ(second->Lookup(20, CMidiLearn::kTypeCC), 42);
    t->SetLearnMode(false);
}

TEST(MidiLearnSaves, LinksModesAndTheUsersOtherFiles)
{
    struct Case {
        const char* what;
        mode_t umaskValue;
        int oldMode;  // -1: no file yet
        unsigned expected;
    };
    // A new file gets 0666 less the umask: 022 gives 0644 and 077 gives 0600. An existing file
    // keeps its mode, so 0664 stays even under 077, which would otherwise cut it to 0600.
    const Case cases[] = {
        {"new map under umask 022", 022, -1, 0644},
        {"new map under umask 077", 077, -1, 0600},
        {"existing 0600 map", 022, 0600, 0600},
        {"existing 0664 map", 077, 0664, 0664},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testfaults::ScratchFolder scratch("pravex-midimap-mode");
        const std::string file = scratch / "MidiLearn.dat";
        if (c.oldMode >= 0) {
            ASSERT_TRUE(testfaults::writeFile(file, "old"));
            // chmod ignores the umask, so the old file has exactly the mode in the table.
            chmod(file.c_str(), mode_t(c.oldMode));
        }
        auto t = Table(file);
        const mode_t saved = umask(c.umaskValue);
        const bool ok = t->Save();
        // The umask belongs to the whole process. It is restored before the assertion, which
        // returns on failure and would leave it changed for later tests.
        umask(saved);
        ASSERT_TRUE(ok);
        EXPECT_EQ(testfaults::modeOf(file), c.expected);
        EXPECT_EQ(testfaults::readFile(file).size(), 1952u);
    }

    testfaults::ScratchFolder scratch("pravex-midimap-link");
    ASSERT_EQ(mkdir((scratch / "real").c_str(), 0755), 0);
    ASSERT_TRUE(testfaults::writeFile(scratch / "real/map.dat", "old"));
    // A relative link target is resolved from the link's own folder, so this leads to real/map.dat
    // in the scratch folder.
    ASSERT_EQ(symlink("real/map.dat", (scratch / "MidiLearn.dat").c_str()), 0);
    ASSERT_TRUE(testfaults::writeFile(scratch / "MidiLearn.dat.tmp", "mine"));
    auto t = Table(scratch / "MidiLearn.dat");
    ASSERT_TRUE(t->Save());
    // Renaming a new file onto the link would replace the link itself; the save has to reach the
    // file behind it.
    EXPECT_TRUE(testfaults::isLink(scratch / "MidiLearn.dat"));
    EXPECT_EQ(testfaults::readFile(scratch / "real/map.dat").size(), 1952u);
    // The user's own file has the name a save might pick for its temporary, and must keep its
    // content.
    EXPECT_EQ(testfaults::readFile(scratch / "MidiLearn.dat.tmp"), "mine");
    EXPECT_EQ(testfaults::namesIn(scratch.path()), (std::set<std::string>{"real", "MidiLearn.dat", "MidiLearn.dat.tmp"}));
}
