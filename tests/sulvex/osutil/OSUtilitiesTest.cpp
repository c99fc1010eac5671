/*
 * Checks the file and desktop helpers: path splitting, folder creation, folder listing, the
 * overwrite and delete questions, and the opening of folders and web addresses. File tests work in
 * a temporary folder, while alerts and open requests go to recorders that the tests read back. An
 * alert's answer has to be queued before the call that shows it; without one the alert takes its
 * default button. The fixture clears the recorders around each test because their state outlives a
 * single test.
 */
#include "sulvex/framework/CFileIterator.h"
#include "sulvex/framework/OSUtilities.h"

#include "TempRoot.h"

#include "platform/Desktop.h"
#include "platform/LaunchRecorder.h"

#include <CoreFoundation/CoreFoundation.h>

#include <sys/stat.h>

#include <cstring>

using namespace Arbel;

namespace {

class OSUtilitiesTest : public TempRootTest {
protected:
    // The base class goes first because it creates the folder and sets m_root. The recorders are
    // reached through free functions, so what an earlier test left in them is cleared here.
    void SetUp() override {
        TempRootTest::SetUp();
        platform::clearOpenRequests();
        platform::desktop::reset();
    }
    // Drops answers a test queued but did not use, so that they cannot answer an alert in a later
    // test.
    void TearDown() override {
        platform::desktop::reset();
        TempRootTest::TearDown();
    }
    bool isFolder(const std::string& p) const { return std::filesystem::is_directory(p); }
};

// All answers of an iterator over folder, capacity 256.
std::vector<std::string> iterate(const std::string& folder, size_t capacity = 256) {
    CFileIterator it(folder.c_str(), true);
    std::vector<std::string> out;
    // Filled with X, so the string read below ends properly only if findNext writes a terminator.
    std::vector<char> name(capacity + 1, 'X');
    while (it.findNext(name.data(), capacity)) {
        out.push_back(name.data());
        // Stops a listing that does not end; the folders used here hold far fewer entries.
        if (out.size() > 100) break;
    }
    return out;
}

}  // namespace

TEST(PathHelpers, SplitNameExtensionAndFolder) {
    struct Case {
        const char* path;
        const char* name;
        const char* ext;
        const char* folder;
    };
    // The last slash or backslash ends the folder, and a colon does so when neither is present.
    // The extension starts at the last dot after the folder, so the dot in /folder.d/file does not
    // count and .hidden is all extension. A colon after the last slash ends the extension, which
    // is why b.fxp:stream.x gives .fxp.
    const Case cases[] = {
        {"/Library/Presets/My Preset.fxp", "My Preset", ".fxp", "/Library/Presets/"},
        {"/x/Bass.Heavy.fxp", "Bass.Heavy", ".fxp", "/x/"},
        {"/x/.hidden", "", ".hidden", "/x/"},
        {"/folder.d/file", "file", "", "/folder.d/"},
        {"C:\\Presets\\Lead.fxp", "Lead", ".fxp", "C:\\Presets\\"},
        {"C:Lead.fxp", "Lead", ".fxp", "C:"},
        {"a\\b/c.d", "c", ".d", "a\\b/"},
        {"a/b.fxp:stream.x", "b", ".fxp", "a/"},
        {"noext", "noext", "", ""},
        {"dir/", "", "", "dir/"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(getFileName(c.path), c.name) << c.path;
        EXPECT_STREQ(getFileExt(c.path), c.ext) << c.path;
        EXPECT_STREQ(getFilePath(c.path), c.folder) << c.path;
    }
}

TEST(PathHelpers, EachFunctionKeepsItsOwnResultUntilItsNextCall) {
    const std::string longFolder(5000, 'f');
    // The folder and name are far longer than usual path limits, so a short fixed buffer would cut
    // the results.
    const std::string longPath = "/" + longFolder + "/" + std::string(3000, 'n') + ".fxp";
    const char* name = getFileName(longPath.c_str());
    const char* ext = getFileExt("/a/b.txt");
    const char* folder = getFilePath(longPath.c_str());
    EXPECT_EQ(std::string(name), std::string(3000, 'n'));
    EXPECT_STREQ(ext, ".txt");
    EXPECT_EQ(std::string(folder), "/" + longFolder + "/");
    // This call may replace what name points at, so name is not read again; ext must survive it.
    getFileName("/x/short.fxp");
    EXPECT_STREQ(ext, ".txt") << "another function's call leaves the result alone";
}

TEST(PathHelpers, CheckFileExtentionIsASubstringTest) {
    EXPECT_TRUE(checkFileExtention("/p/x.fxp", ".fxp"));
    // The text may stand anywhere in the path, so a .fxp.bak file passes as well.
    EXPECT_TRUE(checkFileExtention("/p/x.fxp.bak", ".fxp"));
    EXPECT_FALSE(checkFileExtention("/p/x.FXP", ".fxp"));
    EXPECT_FALSE(checkFileExtention(nullptr, ".fxp"));
}

TEST_F(OSUtilitiesTest, FsizeCountsFromThePositionAndRestoresIt) {
    const std::string file = path("big.bin");
    writeFile(file, std::vector<unsigned char>(100000, 0x5A));
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The result is the distance from the current position to the end: 100000 at the start, 99000
    // once 1000 bytes are skipped.
    EXPECT_EQ(fsize(f), 100000);
    ASSERT_EQ(std::fseek(f, 1000, SEEK_SET), 0);
    EXPECT_EQ(fsize(f), 99000);
    EXPECT_EQ(std::ftell(f), 1000);
    unsigned char byte = 0;
    EXPECT_EQ(std::fread(&byte, 1, 1, f), 1u) << "the stream is still readable";
    std::fclose(f);
}

TEST_F(OSUtilitiesTest, MkDirCreatesEveryFolderEndingInASeparator) {
    // The text after the last separator counts as a file name, so a and a/b are created but c is
    // not.
    mkDir_(path("a/b/c").c_str());
    EXPECT_TRUE(isFolder(path("a")));
    EXPECT_TRUE(isFolder(path("a/b")));
    EXPECT_FALSE(exists(path("a/b/c")));

    // Backslashes separate folders too, and the trailing one makes e a folder as well.
    mkDir_(path("d\\e\\").c_str());
    EXPECT_TRUE(isFolder(path("d/e")));

    mkDir_(path("a/b/f/").c_str());  // existing folders are passed over
    EXPECT_TRUE(isFolder(path("a/b/f")));

    // The process mask can be read only by setting it, so it is cleared and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(path("a").c_str(), &st), 0);
    // Folders are requested with mode 0744 and the process mask is taken off: a mask of 022 leaves
    // 0744, one of 077 leaves 0700.
    EXPECT_EQ(st.st_mode & 0777, 0744u & ~mask);
}

TEST_F(OSUtilitiesTest, MkDirRefusesPathsAbove1024Characters) {
    // Components of at most 200 characters, so that every one is a legal name.
    std::string fits = m_root;
    while (fits.size() + 201 < kMaxMkDirPath) fits += "/" + std::string(200, 'k');
    // Fills up to the limit exactly: a slash, the name and the closing slash. The loop stops with
    // at most 201 characters to go, so this name has at most 199.
    fits += "/" + std::string(kMaxMkDirPath - fits.size() - 2, 'k') + "/";
    ASSERT_EQ(fits.size(), kMaxMkDirPath);
    // Inserts a folder named long below the root and ends 7 characters above the limit. As long
    // would be the first folder made, its absence shows that nothing was created, not even part of
    // the path.
    const std::string tooLong = m_root + "/long" + fits.substr(m_root.size()) + "x/";

    mkDir_(tooLong.c_str());
    EXPECT_FALSE(exists(path("long")));
    mkDir_(fits.c_str());
    EXPECT_TRUE(isFolder(fits));
}

TEST_F(OSUtilitiesTest, IteratorAnswersParentThenEntriesInByteOrder) {
    mkDir_(path("presets/Sub/").c_str());
    mkDir_(path("presets/.cache/").c_str());
    for (const char* f : {"b.fxp", "A.fxp", ".DS_Store", "%s%n.fxp", "a.fxp", "Caf\xC3\xA9.fxp"})
        writeFile(path("presets/") + f, {1});

    // Names come in the system script (Mac Roman: e acute is 0x8E).
    const std::vector<std::string> expected = {"/..",   "%s%n.fxp", "", "", "A.fxp", "Caf\x8E.fxp",
                                               "/Sub", "a.fxp",    "b.fxp"};
    // Byte order puts % before the dot, then capitals before small letters. The two names that
    // start with a dot come back as empty strings but still take their places, and folders carry a
    // leading slash.
    EXPECT_EQ(iterate(path("presets")), expected);
    EXPECT_EQ(iterate(path("presets/")), expected);

    mkDir_(path("empty/").c_str());
    EXPECT_EQ(iterate(path("empty")), std::vector<std::string>{"/.."});
    // A missing folder gives no answer at all, unlike an empty one, which still gives the parent.
    EXPECT_TRUE(iterate(path("missing")).empty());
    EXPECT_TRUE(iterate(path("presets/b.fxp")).empty()) << "a file is no folder";
}

TEST_F(OSUtilitiesTest, IteratorTakesLongFoldersAndCutsNamesToCapacity) {
    std::string folder = m_root;
    while (folder.size() < 400) folder += "/" + std::string(40, 'd');
    mkDir_((folder + "/").c_str());
    writeFile(folder + "/name-longer-than-capacity.fxp", {1});
    EXPECT_EQ(iterate(folder), (std::vector<std::string>{"/..", "name-longer-than-capacity.fxp"}));
    // The capacity includes the terminator, so 5 leaves four characters of the name.
    EXPECT_EQ(iterate(folder, 5), (std::vector<std::string>{"/..", "name"}));

    CFileIterator it(folder.c_str(), false);
    char name[4] = "zz";
    // With no room even for a terminator the call fails and leaves the buffer alone.
    EXPECT_FALSE(it.findNext(name, 0));
    EXPECT_STREQ(name, "zz");
}

TEST_F(OSUtilitiesTest, QuestionsShowNamesLiterally) {
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {overwriteQuestion("/p/%s%n.fxp", false), "Preset \"%s%n\" already exists, overwrite?"},
        {overwriteQuestion("/p/%s%n.fxp", true), "File \"%s%n\" alread Exists, overwrite ?\n(/p/%s%n.fxp)"},
        {deleteQuestion("/p/Lead.fxp", false), "Do you really want to delete \"Lead\" ?"},
        {deleteQuestion("/p/Lead.fxp", true), "Do you really want to delete \"Lead\" ?\n(/p/Lead.fxp)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);

    const std::string longPath = "/p/" + std::string(2000, 'q') + ".fxp";
    EXPECT_EQ(overwriteQuestion(longPath.c_str(), false).size(), 1278u) << "cut to the message buffer";

    // A cut never splits a UTF-8 sequence, so the message stays a valid string for the alert.
    std::string accents;
    // Each e acute takes two bytes. The text before the accents is 31 bytes long, the x included,
    // so a cut at 1278 would fall inside a pair (1247 bytes is an odd number) and has to move back
    // to 1277.
    for (int i = 0; i < 1000; ++i) accents += "\xC3\xA9";
    const std::string cut = deleteQuestion(("/p/x" + accents + ".fxp").c_str(), false);
    EXPECT_LE(cut.size(), 1278u);
    EXPECT_GE(cut.size(), 1276u);
    // Creating the string fails on malformed UTF-8, which makes it the validity check.
    CFStringRef text = CFStringCreateWithCString(nullptr, cut.c_str(), kCFStringEncodingUTF8);
    EXPECT_NE(text, nullptr);
    if (text) CFRelease(text);
}

TEST_F(OSUtilitiesTest, QuestionsAreYesNoAlertsAnsweredByTheUser) {
    EXPECT_TRUE(askForOverwrite(path("new.fxp").c_str(), false));
    EXPECT_TRUE(askForOverwrite(path("new.fxp").c_str(), true));
    EXPECT_TRUE(platform::desktop::log().empty()) << "nothing asked for a file that does not exist";

    const std::string old = path("%s%n.fxp");
    writeFile(old, {1});
    // Answers name the button by position: 1 is Yes and 2 is No.
    platform::desktop::answerAlert(1);
    EXPECT_TRUE(askForOverwrite(old.c_str(), false));
    platform::desktop::answerAlert(2);
    EXPECT_FALSE(askForDelete(old.c_str(), true));
    // Nobody answers: the cancel button "No".
    EXPECT_FALSE(askForOverwrite(old.c_str(), false));
    platform::desktop::answerAlert(1);
    // The lone lead byte cannot become a string. The queued answer 1 must not turn this into a
    // yes, and the log gains no entry.
    EXPECT_FALSE(showMessageBox_YES_NO("t", "%s", "\xC3")) << "no valid UTF-8: not shown, answered No";
    const std::vector<std::string> shown = platform::desktop::log();

    const std::vector<std::string> expected = {
        "alert \"Preset \"%s%n\" already exists, overwrite?\" [Yes, No]",
        "alert answered 1",
        "alert \"Do you really want to delete \"%s%n\" ?\n(" + old + ")\" [Yes, No]",
        "alert answered 2",
        "alert \"Preset \"%s%n\" already exists, overwrite?\" [Yes, No]",
        "alert answered 2",
    };
    EXPECT_EQ(shown, expected);
}

TEST_F(OSUtilitiesTest, AlertMessagesAreCutTo255Bytes) {
    platform::desktop::answerAlert(1);
    EXPECT_TRUE(showMessageBox_YES_NO("t", "%s", std::string(400, 'm').c_str()));
    showMessageBox_OK("t", "%d files", 3);
    const std::vector<std::string> log = platform::desktop::log();
    // Each alert leaves two entries, its text and its answer, so the second alert starts at index
    // 2.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "alert \"" + std::string(255, 'm') + "\" [Yes, No]");
    EXPECT_EQ(log[2], "alert \"3 files\" [OK]");
    // No answer was queued for this alert; its single OK button is the default.
    EXPECT_EQ(log[3], "alert answered 1");
}

TEST_F(OSUtilitiesTest, OpeningGoesToLaunchServicesOnly) {
    mkDir_(path("Presets/").c_str());
    const std::string marker = path("ran");

    showURL("https://www.example.com/");
    showURL("not a url");
    showURL("");
    // The result is 0 for commands that are ignored too, so it does not tell whether anything was
    // opened. Only the recorded requests do.
    EXPECT_EQ(runProcess(("open " + path("Presets")).c_str()), 0);
    EXPECT_EQ(runProcess(("touch " + marker).c_str()), 0);
    // What follows "open " is taken as one path, semicolon included, so the touch part is a piece
    // of a file name and not a second command.
    EXPECT_EQ(runProcess(("open " + path("x; touch ") + marker).c_str()), 0);
    EXPECT_EQ(runProcess("open "), 0);
    EXPECT_EQ(runProcess("opener /"), 0);

    const std::vector<platform::OpenRequest> requests = platform::openRequests();
    // Of the eight calls three get through: the valid address and the two open commands with a
    // path. A bare "open " and "opener" do not count.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].url, "https://www.example.com/");
    // Tests for a prefix, so a trailing slash on the folder does not matter.
    EXPECT_EQ(requests[1].path.rfind(path("Presets"), 0), 0u) << requests[1].path;
    EXPECT_TRUE(requests[1].isFolder);
    EXPECT_EQ(requests[2].path, path("x; touch ") + marker);
    EXPECT_FALSE(requests[2].isFolder);
    EXPECT_FALSE(exists(marker)) << "no command was run";
}
