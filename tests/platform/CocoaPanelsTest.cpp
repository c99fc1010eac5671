/*
 * Runs the Cocoa open and save panels against a scratch folder, with platform::desktop giving the
 * user's answer. Each case queues one answer, runs the panel and compares its result and URL with
 * the path expected. The log is reset at both ends of a test and searched after the loop.
 */
#include <gtest/gtest.h>

#include <AppKit/AppKit.h>

#include "platform/Desktop.h"

#include <cstdlib>
#include "FileFaults.h"

#include <fstream>
#include <string>

namespace {

// Makes a folder with one file of an allowed type and one of another. path refers into scratch, so
// scratch must be declared first.
struct Folder {
    testfaults::ScratchFolder scratch{"panels"};
    const std::string& path = scratch.path();
    Folder() {
        std::ofstream(path + "/bank.FXB") << "x";
        std::ofstream(path + "/song.txt") << "x";
    }
};

// Gives an empty string for a null URL or a failed conversion, which lets the save test compare a
// cancelled panel with an empty path.
std::string pathOf(CFURLRef url) {
    char buffer[2048];
    return url && CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof buffer) ? buffer
                                                                                                            : "";
}

// The caller owns the array and must release it. The array retains each string, so the local
// reference is dropped at once.
CFArrayRef typesOf(std::initializer_list<const char*> names) {
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const char* n : names) {
        CFStringRef s = CFStringCreateWithCString(nullptr, n, kCFStringEncodingUTF8);
        CFArrayAppendValue(a, s);
        CFRelease(s);
    }
    return a;
}

// Matches a whole log line, not a part of one.
bool logged(const std::string& line) {
    for (const std::string& l : platform::desktop::log())
        if (l == line) return true;
    return false;
}

}  // namespace

TEST(CocoaPanels, OpenPanelTakesAnExistingFileOfAnAllowedType) {
    Folder f;
    platform::desktop::reset();
    CFArrayRef types = typesOf({"fxb", "FXB"});
    // Besides a cancel, three answers must be turned down: a file of another type, a missing file
    // and the folder itself.
    struct Case {
        std::string answer;  // empty: cancel
        bool chosen;
    } cases[] = {{f.path + "/bank.FXB", true}, {f.path + "/song.txt", false}, {f.path + "/none.fxb", false},
                 {f.path, false}, {"", false}};
    for (const Case& c : cases) {
        NSOpenPanel* panel = NSOpenPanel::openPanel();
        panel->setCanChooseFiles(true);
        panel->setAllowsMultipleSelection(false);
        panel->setAllowedFileTypes(types);
        panel->setMessage(CFSTR("Choose Bank"));
        // The answer must be queued before runModal, which uses it up.
        if (c.answer.empty())
            platform::desktop::answerDialogCancel();
        else
            platform::desktop::answerDialog(c.answer);
        NSInteger r = panel->runModal();
        EXPECT_EQ(r, c.chosen ? NSModalResponseOK : NSModalResponseCancel) << c.answer;
        EXPECT_EQ(CFArrayGetCount(panel->URLs()), c.chosen ? 1 : 0);
        if (c.chosen) {
            EXPECT_EQ(pathOf(static_cast<CFURLRef>(CFArrayGetValueAtIndex(panel->URLs(), 0))), c.answer);
        }
    }
    CFRelease(types);
    EXPECT_TRUE(logged("panel open \"Choose Bank\" types [fxb, FXB]"));
    EXPECT_TRUE(logged("panel chose " + f.path + "/bank.FXB"));
    platform::desktop::reset();
}

TEST(CocoaPanels, SavePanelAppendsTheTypeAndNeedsAFolder) {
    Folder f;
    platform::desktop::reset();
    CFArrayRef types = typesOf({"fxp"});
    // "/b" gains the allowed type and becomes "/b.fxp", while "/c.FXP" stays as typed because the
    // type is compared without regard to case. A path in a missing folder counts as a cancel.
    struct Case {
        std::string answer;
        std::string path;  // empty: cancelled
    } cases[] = {{f.path + "/a.fxp", f.path + "/a.fxp"},
                 {f.path + "/b", f.path + "/b.fxp"},
                 {f.path + "/c.FXP", f.path + "/c.FXP"},
                 {f.path + "/missing/d.fxp", ""},
                 {"", ""}};
    for (const Case& c : cases) {
        NSSavePanel* panel = NSSavePanel::savePanel();
        panel->setAllowedFileTypes(types);
        panel->setMessage(CFSTR("Choose Patch"));
        if (c.answer.empty())
            platform::desktop::answerDialogCancel();
        else
            platform::desktop::answerDialog(c.answer);
        EXPECT_EQ(panel->runModal(), c.path.empty() ? NSModalResponseCancel : NSModalResponseOK) << c.answer;
        EXPECT_EQ(pathOf(panel->URL()), c.path);
    }
    CFRelease(types);
    EXPECT_TRUE(logged("panel save \"Choose Patch\" types [fxp]"));
    platform::desktop::reset();
}
