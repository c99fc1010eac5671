// Saves of program and bank files and the factory-bank install replace a file only once all of
// it is written: what the user's folder holds when a save fails, meets a link, a read-only file,
// a long name or a file of the user's with a similar name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "BankFixture.h"
#include "FileFaults.h"
#include "pravex/shell/programs/CFactoryBankInstaller.h"
#include "pravex/shell/programs/CFileUtil.h"

using namespace OSTDIG;
using namespace bankfixture;

namespace {

std::vector<uint8_t> Saved(CProgramBank& bank, const std::string& path, bool asProgram)
{
    const char* error = nullptr;
    EXPECT_EQ(bank.SaveFxFile(path.c_str(), asProgram, &error), 1);
    return ReadFile(path);
}

}  // namespace

TEST(FxFileSaves, FailedSavesReportTheErrorAndKeepTheOldFile)
{
    struct Case {
        const char* what;
        void (*arrange)(const std::string& dir, const std::string& ext);  // dir holds "old.<ext>"
        const char* file;
        bool fullDisk;
    };
    const Case cases[] = {
        {"read-only file", [](const std::string& d, const std::string& e) { chmod((d + "old." + e).c_str(), 0444); },
         "old.F", false},
        {"disk full", [](const std::string&, const std::string&) {}, "old.F", true},
    };
    for (const bool asProgram : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (asProgram ? " (fxp)" : " (fxb)"));
            testfaults::ScratchFolder scratch("pravex-fx-save");
            const std::string dir = scratch.path() + "/";
            const std::string ext = asProgram ? "fxp" : "fxb";
            auto named = [&](std::string n) { return n.replace(n.size() - 1, 1, ext); };
            CProgramBank bank;
            FillRecognisable(bank);
            const std::vector<uint8_t> old = Saved(bank, dir + named("old.F"), asProgram);
            bank.Program(bank.GetCurrent()).fParams[3] = 0.25f;  // the next save would differ
            c.arrange(dir, ext);
            const auto before = testfaults::namesIn(scratch.path());
            const char* error = nullptr;
            int result = -1;
            {
                testfaults::WriteChecksApply asUser;
                testfaults::FileSizeLimit full(c.fullDisk ? 100 : RLIM_INFINITY);
                result = bank.SaveFxFile((dir + named(c.file)).c_str(), asProgram, &error);
            }
            EXPECT_EQ(result, 0);
            EXPECT_STREQ(error, kErrWritingPreset);
            EXPECT_TRUE(ReadFile(dir + named("old.F")) == old) << "the old file changed";
            EXPECT_EQ(testfaults::namesIn(scratch.path()), before);
        }
    }
}

TEST(FxFileSaves, LinksModesNamesAndTheUsersOtherFiles)
{
    testfaults::ScratchFolder scratch("pravex-fx-links");
    const std::string dir = scratch.path() + "/";
    ASSERT_EQ(mkdir((dir + "real").c_str(), 0755), 0);
    CProgramBank bank;
    FillRecognisable(bank);
    const std::vector<uint8_t> expected = Saved(bank, dir + "reference.fxb", false);

    // A link: its target is replaced and keeps its mode; the link stays.
    WriteFile(dir + "real/bank.fxb", {1, 2, 3});
    chmod((dir + "real/bank.fxb").c_str(), 0600);
    ASSERT_EQ(symlink("real/bank.fxb", (dir + "link.fxb").c_str()), 0);
    EXPECT_TRUE(Saved(bank, dir + "link.fxb", false) == expected);
    EXPECT_TRUE(testfaults::isLink(dir + "link.fxb"));
    EXPECT_TRUE(ReadFile(dir + "real/bank.fxb") == expected);
    EXPECT_EQ(testfaults::modeOf(dir + "real/bank.fxb"), 0600u);

    // A new file takes the umask.
    const mode_t saved = umask(027);
    Saved(bank, dir + "fresh.fxb", false);
    umask(saved);
    EXPECT_EQ(testfaults::modeOf(dir + "fresh.fxb"), 0640u);

    // A file of the user's named like the old temporary is neither written nor removed.
    WriteFile(dir + "p.fxp.tmp", {42});
    Saved(bank, dir + "p.fxp", true);
    EXPECT_EQ(ReadFile(dir + "p.fxp.tmp"), std::vector<uint8_t>({42}));

    // The longest name the folder allows.
    const std::string longest = std::string(251, 'n') + ".fxb";
    EXPECT_TRUE(Saved(bank, dir + longest, false) == expected);

    EXPECT_EQ(testfaults::namesIn(scratch.path()),
              (std::set<std::string>{"real", "reference.fxb", "link.fxb", "fresh.fxb", "p.fxp", "p.fxp.tmp", longest}));
}

// The factory-bank install copies through a temporary of its own and writes the stamp last: a
// copy that fails leaves the old bank and the old stamp, so the next start tries again.
TEST(FxFileSaves, FactoryBankInstallKeepsTheOldBankAndStampWhenTheCopyFails)
{
    testfaults::ScratchFolder scratch("pravex-install");
    const std::string root = scratch.path() + "/";
    std::filesystem::create_directories(root + "B.bundle/Contents/MacOS");
    std::filesystem::create_directories(root + "B.bundle/Contents/Resources");
    std::filesystem::create_directories(root + "user");
    const std::string exe = root + "B.bundle/Contents/MacOS/Pravex1Demo", user = root + "user/";
    const std::vector<uint8_t> shipped(4096, 7), own = {9, 9, 9}, oldStamp = {0xB1, 0x04, 0, 0};  // 1201
    WriteFile(root + "B.bundle/Contents/Resources/bmp10074.png", shipped);
    WriteFile(user + "FactoryBankDemo.fxb", own);
    WriteFile(user + "Inst.dat", oldStamp);
    WriteFile(user + "FactoryBankDemo.fxb.tmp", {5});

    {
        testfaults::FileSizeLimit full(1000);
        EXPECT_TRUE(CFactoryBankInstaller::Install(user.c_str(), exe.c_str(), 2202));
    }
    EXPECT_EQ(ReadFile(user + "FactoryBankDemo.fxb"), own);
    EXPECT_EQ(ReadFile(user + "Inst.dat"), oldStamp);

    EXPECT_TRUE(CFactoryBankInstaller::Install(user.c_str(), exe.c_str(), 2202));
    EXPECT_TRUE(ReadFile(user + "FactoryBankDemo.fxb") == shipped);
    EXPECT_EQ(ReadFile(user + "Inst.dat"), std::vector<uint8_t>({0xB2, 0x04, 0, 0}));
    EXPECT_EQ(ReadFile(user + "FactoryBankDemo.fxb.tmp"), std::vector<uint8_t>({5}));
    EXPECT_EQ(testfaults::namesIn(user), (std::set<std::string>{"FactoryBankDemo.fxb", "FactoryBankDemo.fxb.tmp", "Inst.dat"}));

    // CFileUtil::Copy onto a read-only destination: refused, the destination as it was.
    WriteFile(root + "ro.bin", own);
    chmod((root + "ro.bin").c_str(), 0444);
    testfaults::WriteChecksApply asUser;
    EXPECT_EQ(CFileUtil::Copy((root + "ro.bin").c_str(), (root + "B.bundle/Contents/Resources/bmp10074.png").c_str(), true), 2);
    EXPECT_EQ(ReadFile(root + "ro.bin"), own);
}
