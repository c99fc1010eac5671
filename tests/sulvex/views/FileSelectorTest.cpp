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

struct Folder
{
    Folder() : path(fs::temp_directory_path() / ("tenro-files-" + std::to_string(::getpid())))
    {
        fs::create_directories(path);
        for (const char* name : {"a.fxp", "B.FXP", "c.txt", "plain"})
            std::ofstream(path / name) << "x";
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

TenrosaFileSelect request(int32_t command, const std::string& initial)
{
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
    const std::string dir = fs::canonical(folder.path).string();
    struct Case { const char* answer; long result; std::string path; };
    const Case cases[] = {
        {"new.fxp", 1, dir + "/new.fxp"},
        {"..", 0, ""}, // a name that is no entry of the folder
        {nullptr, 0, ""}, // cancelled
    };
    for (const Case& c : cases) {
        if (c.answer)
            platform::desktop::answerDialog(dir + "/" + c.answer);
        else
            platform::desktop::answerDialogCancel();
        TenrosaFileSelect r = request(TenrosaFileSelect::kSave, dir + "/proposed.fxp");
        {
            CFileSelector selector(nullptr);
            EXPECT_EQ(selector.run(&r), c.result) << (c.answer ? c.answer : "cancel");
            EXPECT_EQ(r.nbReturnPath, c.result);
            if (c.result) {
                ASSERT_NE(r.returnPath, nullptr);
                EXPECT_EQ(std::string(r.returnPath), c.path);
                EXPECT_EQ(r.selectorAllocated, 1);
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
    std::snprintf(type.extension, sizeof type.extension, "fxp");
    struct Case { const char* name; long result; };
    for (Case c : {Case{"a.fxp", 1}, Case{"B.FXP", 1}, Case{"c.txt", 0}, Case{"plain", 0}}) {
        platform::desktop::answerDialog(dir + "/" + c.name);
        TenrosaFileSelect r = request(TenrosaFileSelect::kOpenOne, dir);
        r.nbFileTypes = 1;
        r.fileTypes = &type;
        char buffer[1024] = "old";
        r.returnPath = buffer;
        r.returnPathSize = sizeof buffer;
        CFileSelector selector(nullptr);
        EXPECT_EQ(selector.run(&r), c.result) << c.name;
        EXPECT_EQ(std::string(buffer), c.result ? dir + "/" + c.name : "") << c.name;
        EXPECT_EQ(r.selectorAllocated, 0);
    }
    CFileSelector selector(nullptr);
    EXPECT_EQ(selector.run(nullptr), 0);
}
