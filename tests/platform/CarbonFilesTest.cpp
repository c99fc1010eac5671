/*
 * Checks the Carbon calls for files, Navigation dialogs, edit text, folder iteration and Unicode
 * conversion against a scratch folder and a scripted desktop. The file tests share a fixture that
 * builds a known small tree, turn paths into FSRefs and compare the paths read back as strings.
 * Dialogs are answered through platform::desktop before they run, and key presses reach the edit
 * control the same way. The conversion test needs neither folder nor desktop.
 */
#include <gtest/gtest.h>

#include <Carbon/Carbon.h>

#include "FileFaults.h"
#include "platform/Desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Gives an empty string for a null reference, and also when the text does not fit the buffer or
// cannot be converted. The caller keeps its reference and still has to release it.
std::string utf8Of(CFStringRef s) {
    char buf[1024];
    return s && CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8) ? buf : "";
}

// A failed lookup gives an empty string, so a comparison with a real path then fails visibly.
std::string pathOf(const FSRef& ref) {
    UInt8 buf[1024];
    return FSRefMakePath(&ref, buf, sizeof buf) == noErr ? reinterpret_cast<char*>(buf) : "";
}

// Holds a file with an extension, a dot file and a folder, one for each kind of item the tests
// tell apart. A fatal failure in SetUp keeps the test body from running.
class TempRoot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch_.path().empty());
        char real[PATH_MAX];
        // Links in the scratch path are resolved first, because the tests compare paths read back
        // from an FSRef with root_ character by character.
        ASSERT_NE(realpath(scratch_.path().c_str(), real), nullptr);
        root_ = real;
        std::ofstream(root_ + "/preset.fxp") << "x";
        std::ofstream(root_ + "/.hidden") << "x";
        mkdir((root_ + "/folder").c_str(), 0755);
        platform::desktop::reset();
    }
    void TearDown() override { platform::desktop::reset(); }
    testfaults::ScratchFolder scratch_{"cf-files"};
    std::string root_;
};

TEST_F(TempRoot, FindFolderAndRefs) {
    setenv("PLUGIN_FS_ROOT", root_.c_str(), 1);
    FSRef ref;
    // The lookup that may not create has to come first: once the next call has made the folder, it
    // would be found.
    EXPECT_EQ(FSFindFolder(kUserDomain, kAudioPresetsFolderType, kDontCreateFolder, &ref), fnfErr);
    ASSERT_EQ(FSFindFolder(kUserDomain, kAudioPresetsFolderType, kCreateFolder, &ref), noErr);
    EXPECT_EQ(pathOf(ref), root_ + "/Library/Audio/Presets");
    unsetenv("PLUGIN_FS_ROOT");

    // Starts as true so that the check below proves the call wrote false.
    Boolean isDir = true;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((root_ + "/preset.fxp").c_str()), &ref, &isDir), noErr);
    EXPECT_FALSE(isDir);
    // Four bytes cannot hold the path, which must give an error and not a shortened path.
    UInt8 tiny[4];
    EXPECT_EQ(FSRefMakePath(&ref, tiny, sizeof tiny), paramErr);
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((root_ + "/missing").c_str()), &ref, nullptr), fnfErr);

    // The dot that starts ".hidden" marks the file invisible and does not begin an extension, so
    // the extension expected there is empty.
    struct Case {
        const char* name;
        const char* extension;
        bool invisible;
    } cases[] = {{"/preset.fxp", "fxp", false}, {"/.hidden", "", true}, {"/folder", "", false}};
    for (const Case& c : cases) {
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>((root_ + c.name).c_str()), &ref, nullptr), noErr);
        LSItemInfoRecord info;
        ASSERT_EQ(LSCopyItemInfoForRef(&ref, kLSRequestExtension | kLSRequestTypeCreator, &info), noErr);
        EXPECT_EQ(utf8Of(info.extension), c.extension) << c.name;
        EXPECT_EQ((info.flags & kLSItemInfoIsInvisible) != 0, c.invisible) << c.name;
        // The copied extension belongs to the caller. It may be null, which CFRelease does not
        // accept.
        if (info.extension) CFRelease(info.extension);
    }
}

// Counts its calls through the user data pointer and accepts paths ending in ".fxp", case
// included. The size test comes first so that size() - 4 cannot wrap around on a short or empty
// path.
Boolean onlyFXP(AEDesc* item, void*, void* seen, NavFilterModes) {
    ++*static_cast<int*>(seen);
    FSRef ref;
    AEGetNthPtr(item, 1, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr);
    std::string p = pathOf(ref);
    return p.size() > 4 && p.compare(p.size() - 4, 4, ".fxp") == 0;
}

TEST_F(TempRoot, NavigationDialogsTakeScriptedPaths) {
    NavDialogCreationOptions options;
    ASSERT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
    options.windowTitle = CFSTR("Load Preset");
    int filtered = 0;

    struct Case {
        int kind;  // 0 open, 1 save, 2 choose folder
        std::string answer;  // empty: cancel
        NavUserAction action;
        std::string selection, saveName;
    } cases[] = {
        {0, root_ + "/preset.fxp", kNavUserActionOpen, root_ + "/preset.fxp", ""},
        {0, root_ + "/.hidden", kNavUserActionCancel, "", ""},   // the filter hides it
        {0, root_ + "/missing.fxp", kNavUserActionCancel, "", ""},
        {0, "", kNavUserActionCancel, "", ""},
        {1, root_ + "/folder/New.fxp", kNavUserActionSaveAs, root_ + "/folder", "New.fxp"},
        {1, root_ + "/nowhere/New.fxp", kNavUserActionCancel, "", ""},
        {2, root_ + "/folder", kNavUserActionChoose, root_ + "/folder", ""},
        {2, root_ + "/preset.fxp", kNavUserActionCancel, "", ""},
    };
    for (const Case& c : cases) {
        NavDialogRef d = nullptr;
        if (c.kind == 0)
            NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, NewNavObjectFilterUPP(onlyFXP), &filtered, &d);
        else if (c.kind == 1)
            NavCreatePutFileDialog(&options, 0, MAC_FOURCC('*', '*', '*', '*'), nullptr, nullptr, &d);
        else
            NavCreateChooseFolderDialog(&options, nullptr, nullptr, nullptr, &d);
        ASSERT_NE(d, nullptr);
        // The answer is set before NavDialogRun, which has no user to wait for.
        if (c.answer.empty())
            platform::desktop::answerDialogCancel();
        else
            platform::desktop::answerDialog(c.answer);
        ASSERT_EQ(NavDialogRun(d), noErr);
        EXPECT_EQ(NavDialogGetUserAction(d), c.action) << c.answer;
        NavReplyRecord reply;
        OSStatus r = NavDialogGetReply(d, &reply);
        if (c.action == kNavUserActionCancel) {
            EXPECT_NE(r, noErr);
            EXPECT_FALSE(reply.validRecord);
        } else {
            ASSERT_EQ(r, noErr);
            EXPECT_TRUE(reply.validRecord);
            long count = 0;
            AECountItems(&reply.selection, &count);
            ASSERT_EQ(count, 1);
            FSRef ref;
            ASSERT_EQ(AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr), noErr);
            // For a save, the selection is the parent folder and the file name comes separately:
            // "/folder/New.fxp" gives "/folder" here and "New.fxp" in saveFileName.
            EXPECT_EQ(pathOf(ref), c.selection);
            // Items count from 1, so 2 is the first index past a single selection.
            EXPECT_EQ(AEGetNthPtr(&reply.selection, 2, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr),
                      errAEIllegalIndex);
            EXPECT_EQ(utf8Of(reply.saveFileName), c.saveName);
            NavDisposeReply(&reply);
        }
        NavDialogDispose(d);
    }
    // Only the first two open cases reach the filter: the missing file and the cancelled dialog do
    // not, and the save and folder dialogs are created without it.
    EXPECT_EQ(filtered, 2);
}

TEST(Carbon, EditTextTakesKeysAndKeepsItsSelection) {
    WindowRef w = platform::desktop::createWindow(0, 0, 200, 40, true);
    Rect r = {0, 0, 20, 100};
    ControlRef edit = nullptr;
    ASSERT_EQ(CreateEditUnicodeTextControl(w, &r, CFSTR("Bass"), false, nullptr, &edit), noErr);
    // Typed keys go to the focused control. The caret starts after "Bass", so the text becomes
    // "Bass 2", then "Bass ", then "Bass 3".
    SetKeyboardFocus(w, edit, kControlEditTextPart);
    platform::desktop::typeText(w, " 2");
    platform::desktop::keyDown(w, 51);  // Backspace
    platform::desktop::typeText(w, "3");
    CFStringRef text = nullptr;
    Size size = 0;
    ASSERT_EQ(GetControlData(edit, kControlEditTextPart, kControlEditTextCFStringTag, sizeof text, &text, &size), noErr);
    EXPECT_EQ(utf8Of(text), "Bass 3");
    CFRelease(text);
    // Selects characters 0 to 4, the word "Bass", so typing replaces it and leaves " 3" in place.
    ControlEditTextSelectionRec sel = {0, 4};
    SetControlData(edit, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel);
    platform::desktop::typeText(w, "Lead");
    GetControlData(edit, kControlEditTextPart, kControlEditTextCFStringTag, sizeof text, &text, nullptr);
    EXPECT_EQ(utf8Of(text), "Lead 3");
    CFRelease(text);
    SInt16 font = -1;
    // A Pascal string: the first byte is the length, 9, followed by that many letters.
    Str255 name = {9, 'H', 'e', 'l', 'v', 'e', 't', 'i', 'c', 'a'};
    GetFNum(name, &font);
    EXPECT_EQ(font, 21);
    DisposeWindow(w);
}

}  // namespace

namespace {

TEST_F(TempRoot, FolderIterationInByteOrderWithTheInvisibleFlag) {
    FSRef folder;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(root_.c_str()), &folder, nullptr), noErr);
    FSIterator it = nullptr;
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &it), noErr);
    std::vector<std::string> seen;
    for (;;) {
        // One item is asked for per call, and the loop ends on errFSNoMoreItems.
        ItemCount n = 0;
        FSCatalogInfo info;
        FSRef ref;
        HFSUniStr255 name;
        OSErr r = FSGetCatalogInfoBulk(it, 1, &n, nullptr, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info, &ref,
                                       nullptr, &name);
        if (r == errFSNoMoreItems) break;
        ASSERT_EQ(r, noErr);
        ASSERT_EQ(n, 1u);
        // Narrows each UniChar to a char, which is right only for ASCII names such as the
        // fixture's.
        std::string s(name.unicode, name.unicode + name.length);
        bool dir = info.nodeFlags & kFSNodeIsDirectoryMask;
        // The Finder flags are the two bytes at offset 8 for files and folders alike, high byte
        // first: 0x40, 0x00 gives 0x4000, the invisible bit.
        bool invisible = ((info.finderInfo[8] << 8) | info.finderInfo[9]) & kIsInvisible;
        seen.push_back(s + (dir ? "/" : "") + (invisible ? " (invisible)" : ""));
        EXPECT_EQ(pathOf(ref), root_ + "/" + s);
    }
    // Byte order puts '.' (0x2E) before 'f' (0x66) and 'p' (0x70).
    EXPECT_EQ(seen, (std::vector<std::string>{".hidden (invisible)", "folder/", "preset.fxp"}));
    FSCloseIterator(it);
}

TEST(Carbon, UnicodeToMacRomanWithFallbacks) {
    TextEncoding enc = 99;
    ASSERT_EQ(UpgradeScriptInfoToTextEncoding(smSystemScript, kTextLanguageDontCare, kTextRegionDontCare, nullptr, &enc), noErr);
    UnicodeToTextInfo info = nullptr;
    ASSERT_EQ(CreateUnicodeToTextInfoByEncoding(enc, &info), noErr);
    const UniChar text[] = {'C', 0x00E9, 0x4E2D, '!'};  // e-acute is in Mac Roman, the CJK character is not
    char out[8] = {};
    ByteCount read = 0, written = 0;
    // Lengths are in bytes, so sizeof text is 8 for four characters. Without loose mapping the
    // conversion stops at the third, leaving two bytes written.
    EXPECT_EQ(ConvertFromUnicodeToText(info, sizeof text, text, 0, 0, nullptr, nullptr, nullptr, sizeof out, &read, &written, out),
              kTECUnmappableElementErr);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(static_cast<unsigned char>(out[1]), 0x8E);
    EXPECT_EQ(ConvertFromUnicodeToText(info, sizeof text, text, kUnicodeLooseMappingsMask, 0, nullptr, nullptr, nullptr,
                                       sizeof out, &read, &written, out),
              noErr);
    // With loose mapping the unmappable character becomes '?' and the conversion goes on to the
    // end.
    EXPECT_EQ(std::string(out, written), std::string("C\x8E?!"));
    // Room for two bytes takes 'C' and the accented letter, then reports a full buffer while still
    // giving the count written.
    EXPECT_EQ(ConvertFromUnicodeToText(info, sizeof text, text, kUnicodeLooseMappingsMask, 0, nullptr, nullptr, nullptr, 2,
                                       &read, &written, out),
              kTECOutputBufferFullStatus);
    EXPECT_EQ(written, 2u);
    // Takes the address of the handle so that it can set it to null.
    DisposeUnicodeToTextInfo(&info);
    EXPECT_EQ(info, nullptr);
}

}  // namespace
