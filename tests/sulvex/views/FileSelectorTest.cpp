// The file selector on the Navigation dialogs, answered by the scripted user.
#include "sulvex/gui/toolkit/CFileSelector.h"

#include "platform/Desktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using Tenro::CFileSelector;
using Tenro::TenrosaFileSelect;

namespace {

// A scratch folder with four files, deleted again with the object. The process ID in its name
// keeps test programs running side by side apart; within one process the path is the same each
// time, so only one Folder may exist at once.
struct Folder
{
    Folder() : path(fs::temp_directory_path() / ("tenro-files-" + std::to_string(::getpid())))
    {
        fs::create_directories(path);
        // The names cover an extension in either case, a different extension and none at all.
        for (const char* name : {"a.fxp", "B.FXP", "c.txt", "plain"})
            std::ofstream(path / name) << "x";
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// Builds a zeroed request, so returnPath starts null and the selector has to allocate the result
// unless a test supplies a buffer.
TenrosaFileSelect request(int32_t command, const std::string& initial)
{
    // initialPath points into this string, which therefore has to outlive the call. The next
    // request overwrites it, so only the latest request's initial path may be used.
    static std::string keep;
    keep = initial;
    TenrosaFileSelect r;
    std::memset(&r, 0, sizeof r);
    r.command = command;
    r.initialPath = keep.empty() ? nullptr : &keep[0];
    r.pathMode = 1;
    return r;
}

} // namespace

TEST(FileSelectorTest, SaveJoinsTheFolderAndTheTypedName)
{
    Folder folder;
    // Resolves symbolic links in the temporary path, so that comparing strings with the selector's
    // answer works. The folder has to exist already for this.
    const std::string dir = fs::canonical(folder.path).string();
    struct Case { const char* answer; long result; std::string path; };
    const Case cases[] = {
        {"new.fxp", 1, dir + "/new.fxp"},
        {"..", 0, ""}, // a name that is no entry of the folder
        {nullptr, 0, ""}, // cancelled
    };
    for (const Case& c : cases) {
        // The answer is queued before run, because run shows the dialog and returns only with its
        // result.
        if (c.answer)
            platform::desktop::answerDialog(dir + "/" + c.answer);
        else
            platform::desktop::answerDialogCancel();
        TenrosaFileSelect r = request(TenrosaFileSelect::kSave, dir + "/proposed.fxp");
        {
            // The inner scope ends the selector while r is still alive, since its destructor
            // writes to r: it releases the path and sets returnPath to null, as checked after the
            // block.
            CFileSelector selector(nullptr);
            EXPECT_EQ(selector.run(&r), c.result) << (c.answer ? c.answer : "cancel");
            EXPECT_EQ(r.nbReturnPath, c.result);
            if (c.result) {
                ASSERT_NE(r.returnPath, nullptr);
                EXPECT_EQ(std::string(r.returnPath), c.path);
                EXPECT_EQ(r.selectorAllocated, 1);
                // A successful run changes the path mode from 1 to 0; a failed one leaves the
                // caller's 1 in place.
                EXPECT_EQ(r.pathMode, 0);
            } else {
                EXPECT_EQ(r.pathMode, 1);
            }
        }
        EXPECT_EQ(r.returnPath, nullptr) << "released with the selector";
    }
}

TEST(FileSelectorTest, OpenFiltersByExtensionIgnoringCase)
{
    Folder folder;
    const std::string dir = fs::canonical(folder.path).string();
    Tenro::TenrosaFileType type;
    std::memset(&type, 0, sizeof type);
    // The extension is stored without its dot, and the lower-case "fxp" has to accept B.FXP too.
    std::snprintf(type.extension, sizeof type.extension, "fxp");
    struct Case { const char* name; long result; };
    for (Case c : {Case{"a.fxp", 1}, Case{"B.FXP", 1}, Case{"c.txt", 0}, Case{"plain", 0}}) {
        platform::desktop::answerDialog(dir + "/" + c.name);
        TenrosaFileSelect r = request(TenrosaFileSelect::kOpenOne, dir);
        r.nbFileTypes = 1;
        r.fileTypes = &type;
        // The old text shows that a refused file empties the buffer instead of leaving a stale
        // path that looks like a result.
        char buffer[1024] = "old";
        r.returnPath = buffer;
        r.returnPathSize = sizeof buffer;
        CFileSelector selector(nullptr);
        EXPECT_EQ(selector.run(&r), c.result) << c.name;
        EXPECT_EQ(std::string(buffer), c.result ? dir + "/" + c.name : "") << c.name;
        // The caller's buffer was used, so there is nothing for the selector to release.
        EXPECT_EQ(r.selectorAllocated, 0);
    }
    CFileSelector selector(nullptr);
    EXPECT_EQ(selector.run(nullptr), 0);
}

namespace {

// Turns the path of an existing file or folder into an FSSpec by way of an FSRef. It checks with
// EXPECT because ASSERT cannot be used in a function that returns a value.
FSSpec specOf(const std::string& path)
{
    FSRef ref;
    FSSpec spec;
    std::memset(&spec, 0, sizeof spec);
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr) << path;
    return spec;
}

// The name is a Pascal string: byte 0 holds the length and the text follows without a terminator,
// so "a.fxp" is stored as 5 and then five characters.
std::string specName(const FSSpec& spec)
{
    return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

} // namespace

TEST(FileSelectorTest, FSSpecModeGivesClassicFileSpecifications)
{
    Folder folder;
    const std::string dir = fs::canonical(folder.path).string();
    // This names the folder itself, so its parID is the ID of the folder above. Files inside carry
    // the folder's own ID as parID, which is why the node ID is fetched separately below.
    const FSSpec folderSpec = specOf(dir);
    FSRef folderRef;
    FSCatalogInfo info;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(dir.c_str()), &folderRef, nullptr), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&folderRef, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
    const SInt32 folderID = SInt32(info.nodeID);

    // Open one: the chosen file's FSSpec, in a 70-byte buffer the selector allocates.
    {
        platform::desktop::answerDialog(dir + "/a.fxp");
        FSSpec start = folderSpec;
        TenrosaFileSelect r = request(TenrosaFileSelect::kOpenOne, "");
        // In mode 0 initialPath is read as a pointer to an FSSpec, not as text, hence the casts
        // here and below.
        r.pathMode = 0;
        r.initialPath = reinterpret_cast<char*>(&start);
        CFileSelector selector(nullptr);
        ASSERT_EQ(selector.run(&r), 1);
        // An FSSpec takes 2 bytes for the volume, 4 for the parent ID and 64 for the name: 70
        // together.
        EXPECT_EQ(r.returnPathSize, 70);
        EXPECT_EQ(r.selectorAllocated, 1);
        FSSpec got;
        std::memcpy(&got, r.returnPath, sizeof got);
        EXPECT_EQ(SInt32(got.parID), folderID);
        EXPECT_EQ(specName(got), "a.fxp");
        // The way back from FSSpec to FSRef to path proves that the record really leads to the
        // chosen file, beyond having plausible fields.
        FSRef back;
        char path[1024];
        ASSERT_EQ(FSpMakeFSRef(&got, &back), noErr);
        ASSERT_EQ(FSRefMakePath(&back, reinterpret_cast<UInt8*>(path), sizeof path), noErr);
        EXPECT_EQ(std::string(path), dir + "/a.fxp");
        EXPECT_EQ(r.pathMode, 0);
    }
    // Save: the folder's ID as the parent and the typed name; the name proposed in the dialog is the one in the FSSpec passed in.
    {
        platform::desktop::clearLog();
        platform::desktop::answerDialog(dir + "/typed.fxp");
        // No prop.fxp exists in the folder, so specOf could not make this record. It is put
        // together by hand from the volume, the folder's ID and a name with its length of 8 in
        // front.
        FSSpec start = folderSpec;
        start.parID = folderID;
        start.name[0] = 8;
        std::memcpy(start.name + 1, "prop.fxp", 8);
        TenrosaFileSelect r = request(TenrosaFileSelect::kSave, "");
        r.pathMode = 0;
        r.initialPath = reinterpret_cast<char*>(&start);
        CFileSelector selector(nullptr);
        ASSERT_EQ(selector.run(&r), 1);
        // typed.fxp is not created, so the fields are compared instead of going back through an
        // FSRef.
        FSSpec got;
        std::memcpy(&got, r.returnPath, sizeof got);
        EXPECT_EQ(SInt16(got.vRefNum), SInt16(folderSpec.vRefNum));
        EXPECT_EQ(SInt32(got.parID), folderID);
        EXPECT_EQ(specName(got), "typed.fxp");
        bool proposed = false;
        for (const std::string& line : platform::desktop::log())
            proposed = proposed || line.find("name \"prop.fxp\"") != std::string::npos;
        EXPECT_TRUE(proposed);
    }
    // A typed name longer than an FSSpec holds gives no result.
    {
        // The name field has room for 63 characters after its length byte, and this name has 70.
        platform::desktop::answerDialog(dir + "/" + std::string(70, 'n'));
        TenrosaFileSelect r = request(TenrosaFileSelect::kSave, "");
        r.pathMode = 0;
        CFileSelector selector(nullptr);
        EXPECT_EQ(selector.run(&r), 0);
        EXPECT_EQ(r.returnPath, nullptr);
    }
    // Open several: one 70-byte record per file.
    {
        platform::desktop::answerDialog(dir + "/c.txt");
        TenrosaFileSelect r = request(TenrosaFileSelect::kOpenSeveral, "");
        r.pathMode = 0;
        CFileSelector selector(nullptr);
        ASSERT_EQ(selector.run(&r), 1);
        ASSERT_NE(r.returnMultiplePaths, nullptr);
        FSSpec got;
        // returnMultiplePaths holds pointers, and in this mode the first leads to an FSSpec record
        // instead of a path string.
        std::memcpy(&got, r.returnMultiplePaths[0], sizeof got);
        EXPECT_EQ(specName(got), "c.txt");
    }
}
