/*
 * Each test builds a throwaway bundle and user folder, runs the installer or its file helpers
 * there, and looks at what is on disk afterwards. Install finds the shipped bank from the
 * executable path and copies it to the user folder when the bank is absent or the number in
 * Inst.dat is too old. A failed copy writes no number, so the next start can try again. The log
 * test uses just the folder.
 */
#include <gtest/gtest.h>

#include <cstdarg>

#include "BankFixture.h"
#include "pravex/shell/programs/CDebug.h"
#include "pravex/shell/programs/CFactoryBankInstaller.h"
#include "pravex/shell/programs/CFileUtil.h"

using namespace OSTDIG;
using namespace bankfixture;

namespace {

// A bundle folder with the shipped bank resource and a user folder beside it.
class Installer : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = TempFolder("installer");
        std::filesystem::create_directories(root + "B.bundle/Contents/MacOS");
        std::filesystem::create_directories(root + "B.bundle/Contents/Resources");
        std::filesystem::create_directories(root + "user");
        exe = root + "B.bundle/Contents/MacOS/Pravex1Demo";
        user = root + "user/";
        shipped = {1, 2, 3, 4, 5};
        WriteFile(root + "B.bundle/Contents/Resources/bmp10074.png", shipped);
    }
    // Gives the stored number in host byte order, or -1 when the file does not have exactly four
    // bytes, as when it is missing.
    int32_t Stamp()
    {
        const std::vector<uint8_t> bytes = ReadFile(user + "Inst.dat");
        if (bytes.size() != 4)
            return -1;
        int32_t v;
        std::memcpy(&v, bytes.data(), 4);
        return v;
    }
    void SetStamp(int32_t v)
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &v, 4);
        WriteFile(user + "Inst.dat", bytes);
    }
    std::string root, exe, user;
    std::vector<uint8_t> shipped;
};

}  // namespace

TEST_F(Installer, ResourceFolderFromTheExecutablePath)
{
    EXPECT_EQ(CFactoryBankInstaller::ResourceFolder("/a/B.bundle/Contents/MacOS/Pravex1Demo"),
              "/a/B.bundle/Contents/Resources/");
    EXPECT_EQ(CFactoryBankInstaller::ResourceFolder("Pravex1Demo"), "");
    EXPECT_EQ(CFactoryBankInstaller::ResourceFolder(""), "");
}

TEST_F(Installer, StampDecidesWhetherTheBankIsReplaced)
{
    const std::vector<uint8_t> own = {9, 9};
    // Nothing there: both files are made.
    EXPECT_TRUE(CFactoryBankInstaller::Install(user.c_str(), exe.c_str(), 2202));
    EXPECT_EQ(ReadFile(user + "FactoryBankDemo.fxb"), shipped);
    // Passing 2202 stores 1202, so the 1201 set further down is just one too old.
    EXPECT_EQ(Stamp(), 1202);
    EXPECT_TRUE(ReadFile(user + "FactoryBankDemo.fxb.tmp").empty());
    // Same stamp: the user's own file stays.
    WriteFile(user + "FactoryBankDemo.fxb", own);
    CFactoryBankInstaller::Install(user.c_str(), exe.c_str(), 2202);
    EXPECT_EQ(ReadFile(user + "FactoryBankDemo.fxb"), own);
    // An older stamp: replaced, stamp renewed.
    SetStamp(1201);
    CFactoryBankInstaller::Install(user.c_str(), exe.c_str(), 2202);
    EXPECT_EQ(ReadFile(user + "FactoryBankDemo.fxb"), shipped);
    EXPECT_EQ(Stamp(), 1202);
    // A missing bank is restored whatever the stamp says.
    std::remove((user + "FactoryBankDemo.fxb").c_str());
    // 5000 is above 1202. The bank comes back, but the higher number stays and is not lowered.
    SetStamp(5000);
    CFactoryBankInstaller::Install(user.c_str(), exe.c_str(), 2202);
    EXPECT_EQ(ReadFile(user + "FactoryBankDemo.fxb"), shipped);
    EXPECT_EQ(Stamp(), 5000);
}

TEST_F(Installer, FailedCopyLeavesTheStampForTheNextStart)
{
    std::remove((root + "B.bundle/Contents/Resources/bmp10074.png").c_str());
    EXPECT_FALSE(CFactoryBankInstaller::Install(user.c_str(), exe.c_str(), 2202));
    EXPECT_EQ(Stamp(), -1);
    EXPECT_FALSE(CFileUtil::Exists((user + "FactoryBankDemo.fxb").c_str()));
    // Without a user folder nothing is read or written.
    EXPECT_FALSE(CFactoryBankInstaller::Install("", exe.c_str(), 2202));
}

TEST_F(Installer, OncePerProcess)
{
    // Counts how often the version is asked for, which shows whether a constructor did any work.
    struct Owner : IFactoryBankOwner {
        int calls = 0;
        int32_t getVendorVersion() override { return ++calls, 2202; }
    } owner;
    // The once-only flag belongs to the process, so it may already be set here, for example when
    // the tests are repeated. Then the first object does nothing either, and the version is asked
    // for 0 times instead of once.
    const bool ranBefore = CFactoryBankInstaller::HasRun();
    CFactoryBankInstaller first(&owner, user.c_str(), exe.c_str());
    EXPECT_TRUE(CFactoryBankInstaller::HasRun());
    // With both files gone, a second installation would be visible by their return.
    std::remove((user + "FactoryBankDemo.fxb").c_str());
    std::remove((user + "Inst.dat").c_str());
    CFactoryBankInstaller second(&owner, user.c_str(), exe.c_str());
    EXPECT_FALSE(CFileUtil::Exists((user + "FactoryBankDemo.fxb").c_str()));
    EXPECT_FALSE(CFileUtil::Exists((user + "Inst.dat").c_str()));
    EXPECT_EQ(owner.calls, ranBefore ? 0 : 1);
}

TEST_F(Installer, FileUtilities)
{
    const std::string a = root + "a.bin", b = root + "b.bin", c = root + "c.bin";
    EXPECT_EQ(CFileUtil::GetSize(a.c_str()), -1);
    WriteFile(a, {});
    EXPECT_EQ(CFileUtil::GetSize(a.c_str()), 0);
    WriteFile(a, {1, 2, 3});
    WriteFile(b, {7});
    // The target comes first, the source second. Without overwriting, an existing target is kept
    // and the result is still 0.
    EXPECT_EQ(CFileUtil::Copy(b.c_str(), a.c_str(), false), 0);
    EXPECT_EQ(ReadFile(b), std::vector<uint8_t>({7}));
    EXPECT_EQ(CFileUtil::Copy(b.c_str(), a.c_str(), true), 0);
    EXPECT_EQ(ReadFile(b), std::vector<uint8_t>({1, 2, 3}));
    // A missing source gives 1, a target that cannot be created gives 2.
    EXPECT_EQ(CFileUtil::Copy(b.c_str(), (root + "none").c_str(), true), 1);
    EXPECT_EQ(CFileUtil::Copy((root + "no/dir/x").c_str(), a.c_str(), true), 2);
    // Unlike Copy, Move reports an existing target, with 3, and leaves the source in place.
    EXPECT_EQ(CFileUtil::Move(b.c_str(), a.c_str(), false), 3);
    EXPECT_TRUE(CFileUtil::Exists(a.c_str()));
    EXPECT_EQ(CFileUtil::Move(c.c_str(), a.c_str(), false), 0);
    EXPECT_FALSE(CFileUtil::Exists(a.c_str()));
    EXPECT_EQ(CFileUtil::GetSize(c.c_str()), 3);
    EXPECT_EQ(CFileUtil::Delete(c.c_str()), 0);
    EXPECT_NE(CFileUtil::Delete(c.c_str()), 0);
}

TEST_F(Installer, DebugLogIsBoundedAndTakesTextOnlyAsArgument)
{
    const std::string log = root + "log.txt";
    CDebug::LogMsg("%s", "dropped while no name is set");
    CDebug::SetLogFileName(log);
    // The format marks arrive as an argument and so are written as plain text. Their four
    // characters and 42 make the first six, as no line break is added between messages.
    CDebug::LogMsg("%s", "%s%n");
    CDebug::LogMsg("%d", 42);
    // One message is cut at 1023 characters, so the log ends up with 6 + 1023 = 1029.
    const std::string big(3000, 'x');
    CDebug::LogMsg("%s", big.c_str());
    CDebug::SetLogFileName("");
    const std::vector<uint8_t> bytes = ReadFile(log);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 6), "%s%n42");
    EXPECT_EQ(text.size(), 6u + 1023u);
    EXPECT_TRUE(CDebug::AssertMsg(true, "%s", "not shown"));
}
