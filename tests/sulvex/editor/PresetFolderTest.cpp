// The preset folder and the preset menu, on a temporary PLUGIN_FS_ROOT, with the scripted user.
#include "sulvex/editor/CPresetBrowser.h"
#include "sulvex/editor/CPresetInterface.h"

#include "../views/FrameFixture.h"

#include "PrivateRoot.h"

#include "platform/Desktop.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/framework/CPresetStore.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/Tenro_TextEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A file that can't be opened gives an empty vector and no
// error, so callers check the size before they index into the result.
std::vector<unsigned char> readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    // Stream-buffer iterators hand over every byte, where formatted input would skip those that
    // look like white space.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a big-endian 32-bit value: the bytes 00 01 00 01 give 0x00010001. The widening to uint32_t
// comes before the shift because a byte of 0x80 or more moved up by 24 would not fit a signed int.
// There is no bounds check, so at + 3 must lie inside the vector.
uint32_t be32(const std::vector<unsigned char>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Searches the whole log gathered so far, not just the last action's lines. A test that looks for
// the message of one action therefore clears the log right before it.
bool logHas(const std::string& text)
{
    for (const std::string& line : platform::desktop::log())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Creates a file and the folders above it. The default content is no valid preset, which is enough
// for scan tests, since a file is listed by its name and place, not by what it holds.
void touch(const fs::path& p, const std::string& content = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Gives each test an effect and a preset interface on an empty folder tree of its own. The tree is
// chosen through PLUGIN_FS_ROOT, which belongs to the whole process, so the destructor takes it
// back before another test runs.
struct PresetFixture : ::testing::Test
{
    // The process id and the test's name in the path keep test processes that run side by side out
    // of each other's folders.
    PresetFixture()
        : root(fs::temp_directory_path() / ("sulvex-presets-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          fx(nullptr)
    {
        // Clears what an interrupted run may have left under the same name; a path that does not
        // exist is no error here.
        fs::remove_all(root);
        fs::create_directories(root);
        ::setenv("PLUGIN_FS_ROOT", root.c_str(), 1);
        platform::desktop::reset();
        presets.setEffect(&fx);
        // The folder is looked up under PLUGIN_FS_ROOT, so the variable has to be set by now. A
        // test that changes the variable later must call this again for the change to count.
        presets.setPresetFolder("sulvex/Presets/");
        folder = presets.getPresetFolder();
    }
    // This body runs before the members are destroyed, so the folder tree is already gone when the
    // presets and the effect are torn down.
    ~PresetFixture() override
    {
        platform::desktop::reset();
        ::unsetenv("PLUGIN_FS_ROOT");
        fs::remove_all(root);
    }
    Arbel::ParameterProperty* param(int i) { return fx.getParameterProperty(i); }
    // A browser record on this fixture's effect and presets, 190 x 20 at (10, 10) in frame.
    CPresetBrowser::CInfo browserInfo(Tenro::CFrame* frame)
    {
        // Leaves nameField as CInfo sets it; the rename test fills it in itself before it creates
        // the browser.
        CPresetBrowser::CInfo info;
        info.size = Tenro::CRect(10, 10, 200, 30);
        info.effect = &fx;
        info.presets = &presets;
        info.nameProperty = fx.getNameProperty();
        info.frame = frame;
        return info;
    }
    // Every parameter at a point of its range given by `at` (0..1).
    void setAll(float at)
    {
        // Goes by the plain range and not the normalised value, so a skewed parameter needs no
        // special case: 0.54..1.5 at 0.3 gives 0.54 + 0.96 x 0.3 = 0.828.
        for (int i = 0; i < fx.getParameterCount(); ++i) {
            Arbel::ParameterProperty* p = param(i);
            p->setValue(p->getMin() + (p->getMax() - p->getMin()) * at);
        }
    }
    // The preset list as "category:name" in its own order, so a comparison checks the sorting too.
    // A preset directly in the folder has an empty category and reads ":name".
    std::vector<std::string> listed()
    {
        std::vector<std::string> out;
        for (int i = 0; i < presets.getNumPresets(); ++i)
            out.push_back(presets.getPreset(i)->category + ":" + presets.getPreset(i)->name);
        return out;
    }

    fs::path root;
    // Declared before presets, which is given a pointer to it, and so destroyed after it.
    Sulvex::CSulvex fx;
    CPresetInterface presets;
    // Taken once in the constructor, with its closing slash, so tests append file names directly.
    // It does not follow a later setPresetFolder.
    std::string folder;
};

} // namespace

// With an empty list and no current preset, index 0 is already out of range, and load, delete and
// rename must answer false.
TEST_F(PresetFixture, TheFolderLiesUnderTheRootAndIsCreated)
{
    // The temporary directory may be reached through a symbolic link, and the interface reports
    // the resolved path, so the expected one is resolved as well.
    EXPECT_EQ(folder, (fs::canonical(root) / "Library/Audio/Plug-Ins/Brasque/sulvex/Presets/").string());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(presets.getNumPresets(), 0);
    EXPECT_FALSE(presets.loadPreset(0));
    EXPECT_FALSE(presets.deletePreset(0));
    EXPECT_FALSE(presets.renameCurrentPreset("x"));
    EXPECT_STREQ(presets.getPresetFileExt(), ".fxp");
}

// Checks the file byte by byte: a 60-byte header with big-endian numbers, a 28-byte name field at
// 28, the chunk's length at 56, then the chunk itself.
TEST_F(PresetFixture, SaveWritesTheHeaderAndAPresetContainerWithoutTheLimiterSwitch)
{
    fx.setPresetName("Bass");
    ASSERT_TRUE(presets.savePreset("Bass", true));
    const std::vector<unsigned char> file = readAll(folder + "Bass.fxp");
    // An assertion that ends the test, because the reads below index into the header and the
    // chunk's first byte without a check of their own.
    ASSERT_GT(file.size(), 60u);
    const uint32_t n = be32(file, 56);
    EXPECT_EQ(file.size(), 60u + n);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "CcnK");
    // This size leaves out the first 8 bytes, the tag and the size field itself: 60 + n - 8 = n +
    // 52.
    EXPECT_EQ(be32(file, 4), n + 52);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "FPCh");
    EXPECT_EQ(be32(file, 12), 1u);
    EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "QtLx");
    EXPECT_EQ(be32(file, 20), 0x00010001u);
    EXPECT_EQ(be32(file, 24), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[28])), "Bass");
    // Starts behind the four letters of "Bass": bytes 32 to 55 must be zero, so no stray memory
    // gets into the file.
    for (size_t i = 28 + 4; i < 56; ++i)
        EXPECT_EQ(file[i], 0) << "name field byte " << i;

    // The chunk is the effect's preset state: the same bytes save mode 0 gives, with the name
    // and the parameters but no global limiter entry, which the host's state has.
    fx.setSaveMode(0);
    // The chunk is compared with the file before getDataChunk is called again further down, so the
    // check does not depend on whether the effect reuses its buffer.
    char* chunk = nullptr;
    const long size = fx.getDataChunk(&chunk);
    // Back to mode 1, in which the chunk read further down is the host's state.
    fx.setSaveMode(1);
    ASSERT_EQ(size_t(size), n);
    EXPECT_EQ(std::memcmp(chunk, &file[60], n), 0);
    Arbel::CPresetStore store;
    store.setPresetID("Jdt-Sulvex-Preset");
    ASSERT_EQ(store.setPreset(reinterpret_cast<const char*>(&file[60]), long(n)), Arbel::CPresetStore::kAccepted);
    char* data = nullptr;
    EXPECT_GT(store.getChunk("Parameters", &data), 0);
    EXPECT_GT(store.getChunk("PresetName", &data), 0);
    // An entry that is not in the container gives 0. The same key is found in the host's chunk
    // below, which shows that this 0 does not come from a wrong key.
    EXPECT_EQ(store.getChunk("GLOBAL.LIMITER.ON", &data), 0);
    char* host = nullptr;
    const long hostSize = fx.getDataChunk(&host);
    Arbel::CPresetStore hostStore;
    hostStore.setPresetID("Jdt-Sulvex-Preset");
    ASSERT_EQ(hostStore.setPreset(host, hostSize), Arbel::CPresetStore::kAccepted);
    EXPECT_GT(hostStore.getChunk("GLOBAL.LIMITER.ON", &data), 0);
    EXPECT_EQ(fx.getSaveMode(), 1);
}

// Saves at 0.3 of every range, moves everything to 0.8 and loads. The two points are half a range
// apart, so a parameter left out of the file or of the loading shows up. The saved values are read
// back from the properties, not computed.
TEST_F(PresetFixture, LoadingRestoresEveryParameter)
{
    setAll(0.3f);
    std::vector<float> saved;
    for (int i = 0; i < fx.getParameterCount(); ++i)
        saved.push_back(param(i)->getValue());
    // The comparison at the end indexes saved up to 40, so any other count has to stop the test
    // here.
    ASSERT_EQ(saved.size(), 41u);
    ASSERT_TRUE(presets.savePreset("Snapshot", true));
    setAll(0.8f);
    // loadPreset takes a position in the scanned list, so the new file has to be listed first.
    presets.refresh();
    ASSERT_EQ(presets.getNumPresets(), 1);
    ASSERT_TRUE(presets.loadPreset(0));
    EXPECT_EQ(presets.getCurrentPreset(), 0);
    for (int i = 0; i < 41; ++i)
        EXPECT_FLOAT_EQ(param(i)->getValue(), saved[size_t(i)]) << param(i)->getID();
}

TEST_F(PresetFixture, TheScanListsPresetFilesAndOneLevelOfCategories)
{
    // Seven of these ten must stay out: a doubled extension, one in capitals, a hidden file,
    // another type, a backslash in the name, a folder two levels down and a hidden folder. The
    // inner dot of "My.Preset" is allowed.
    for (const char* name : {"a.fxp.fxp", "a.FXP", "My.Preset.fxp", ".hidden.fxp", "notes.txt", "b\\c.fxp",
                             "Cat/x.fxp", "Cat/Deeper/y.fxp", ".Secret/z.fxp", "Zed/w.fxp"})
        touch(fs::path(folder) / name);
    presets.refresh();
    // The order is that of the paths below the folder, so a top-level preset can stand between two
    // categories.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Cat:x", ":My.Preset", "Zed:w"}));
    EXPECT_EQ(presets.getPreset(0)->path, folder + "Cat/x.fxp");
    EXPECT_EQ(presets.getPreset(1)->path, folder + "My.Preset.fxp");
    // An index outside the list, above or below, gives a null pointer, so callers have to test for
    // it.
    EXPECT_EQ(presets.getPresetName(5), nullptr);
    EXPECT_EQ(presets.getPreset(-1), nullptr);
}

// A name may hold one category in front of the preset, and that category must already exist.
// Whatever else would change the place of the file is refused with a message, and nothing is
// created.
TEST_F(PresetFixture, NamesThatWouldLeaveTheFolderAreRefused)
{
    // Makes "Bass" a category, so "Bass/Deep" has a place to go. The preset "Bass" can lie beside
    // it because its file is called Bass.fxp.
    fs::create_directories(fs::path(folder) / "Bass");
    struct Case { const char* name; const char* written; };
    // A backslash separates like a slash: "Bass\Deeper" ends up in the category Bass, and "x\..\y"
    // counts as a path with a parent step in it. A null second field means the name must be
    // refused.
    const Case cases[] = {
        {"Bass", "Bass.fxp"},
        {"Bass/Deep", "Bass/Deep.fxp"},
        {"Bass\\Deeper", "Bass/Deeper.fxp"},
        {"Lead/Deep", nullptr},  // no such category
        {"../x", nullptr},
        {"/abs", nullptr},
        {"a/b/c", nullptr},
        {".x", nullptr},
        {"x\\..\\y", nullptr},
        {"", nullptr},
        {"tab\tname", nullptr},
    };
    for (const Case& c : cases) {
        platform::desktop::clearLog();
        // Counts files and folders from the root down, not just in the preset folder, so a
        // category made on the way or a file one level up from "../x" would be noticed.
        const auto before = std::distance(fs::recursive_directory_iterator(root), fs::recursive_directory_iterator());
        EXPECT_EQ(presets.savePreset(c.name, true), c.written != nullptr) << c.name;
        if (c.written) {
            EXPECT_TRUE(fs::exists(fs::path(folder) / c.written)) << c.name;
        } else {
            EXPECT_TRUE(logHas("Unable to open file")) << c.name;
            const auto after = std::distance(fs::recursive_directory_iterator(root), fs::recursive_directory_iterator());
            EXPECT_EQ(after, before) << c.name << ": nothing written";
        }
    }
    presets.refresh();
    ASSERT_GT(presets.getNumPresets(), 0);
    // Rename works on the current preset and fails without one, so one is chosen here to let the
    // call get as far as the bad name.
    presets.setIndexToFile("Bass", true);
    platform::desktop::clearLog();
    EXPECT_FALSE(presets.renameCurrentPreset("../../x"));
    EXPECT_TRUE(logHas("Unable to open file"));
}

// Builds three damaged copies of a good file, each wrong in one respect, and expects a failed load
// to leave the current index, the parameters and the name as they were.
TEST_F(PresetFixture, RefusedFilesAreReportedAndChangeNothing)
{
    ASSERT_TRUE(presets.savePreset("Good", true));
    std::vector<unsigned char> good = readAll(folder + "Good.fxp");
    // Truncated; another plug-in's; a valid header around a chunk that is no container.
    std::ofstream(folder + "Cut.fxp", std::ios::binary).write(reinterpret_cast<char*>(good.data()), 70);
    std::vector<unsigned char> foreign = good;
    // The four bytes at 16 name the plug-in; everything else stays valid, so the refusal can only
    // come from them.
    std::memcpy(&foreign[16], "Othr", 4);
    std::ofstream(folder + "Foreign.fxp", std::ios::binary).write(reinterpret_cast<char*>(foreign.data()),
                                                                  std::streamsize(foreign.size()));
    // Keeps the header and fills up to the old length, so all sizes in it still agree and the file
    // fails by its chunk alone.
    std::vector<unsigned char> junk(good.begin(), good.begin() + 60);
    junk.insert(junk.end(), good.size() - 60, 0x5A);
    std::ofstream(folder + "Junk.fxp", std::ios::binary).write(reinterpret_cast<char*>(junk.data()),
                                                               std::streamsize(junk.size()));
    presets.refresh();
    ASSERT_EQ(presets.getNumPresets(), 4);
    // The sorted list is Cut, Foreign, Good, Junk, hence index 2.
    ASSERT_TRUE(presets.loadPreset(2));  // Good
    // Moves the effect away from what Good.fxp holds, so a failed load that fell back to the
    // current preset's file would show as well.
    param(1)->setValue(1234.0f);
    // The current index stays at 2 after this, as no browser exists in this fixture. With a
    // browser on the name property, the same call leaves no current preset, as
    // SaveRestoreAndDeleteThroughTheMenu shows.
    fx.setPresetName("Edited");
    for (int i : {0, 1, 3}) {  // Cut, Foreign, Junk
        platform::desktop::clearLog();
        EXPECT_FALSE(presets.loadPreset(i)) << presets.getPresetName(i);
        EXPECT_TRUE(logHas("Invalid preset file")) << presets.getPresetName(i);
        EXPECT_EQ(presets.getCurrentPreset(), 2);
        EXPECT_FLOAT_EQ(param(1)->getValue(), 1234.0f);
        EXPECT_STREQ(fx.getPresetName(), "Edited");
    }
    fs::remove(folder + "Junk.fxp");
    platform::desktop::clearLog();
    // The list is not refreshed after the removal, so index 3 still names the file and the load
    // fails on opening it, with the other message.
    EXPECT_FALSE(presets.loadPreset(3));
    EXPECT_TRUE(logHas("Unable to open file"));
}

TEST_F(PresetFixture, DeleteAsksAndNoChangesNothing)
{
    for (const char* name : {"One", "Two", "Three"})
        ASSERT_TRUE(presets.savePreset(name, true));
    presets.refresh();
    ASSERT_EQ(listed(), (std::vector<std::string>{":One", ":Three", ":Two"}));
    ASSERT_TRUE(presets.loadPreset(1));
    // The answer is scripted before the call, because deletePreset returns only once its question
    // is answered.
    platform::desktop::answerAlert(2);  // No
    EXPECT_FALSE(presets.deletePreset(1));
    // Accepts the quotes around the name with or without a backslash in the log.
    EXPECT_TRUE(logHas("Do you really want to delete \\\"Three\\\" ?") ||
                logHas("Do you really want to delete \"Three\" ?"));
    EXPECT_TRUE(fs::exists(folder + "Three.fxp"));
    EXPECT_EQ(presets.getCurrentPreset(), 1);
    platform::desktop::answerAlert(1);  // Yes
    EXPECT_TRUE(presets.deletePreset(1));
    EXPECT_FALSE(fs::exists(folder + "Three.fxp"));
    // No refresh comes before this: deletePreset brings the list up to date itself.
    EXPECT_EQ(listed(), (std::vector<std::string>{":One", ":Two"}));
    EXPECT_EQ(presets.getCurrentPreset(), 0) << "the preset before it is loaded";
}

// The preset before the deleted one is no preset file: it is reported and not made current, and
// the effect keeps its name and sound; deleting "the current preset" then does nothing.
TEST_F(PresetFixture, DeleteWhoseNeighbourFailsToLoadLeavesNothingCurrent)
{
    // Listed in spite of its content, and sorted right before B, which makes it the neighbour that
    // is tried after the deletion.
    touch(fs::path(folder) / "A.fxp", "no preset at all");
    // Set before the save, so B.fxp holds 0.7 as well and loading B below keeps it. The value
    // checked at the end is thus that of the deleted preset.
    param(2)->setValue(0.7f);
    fx.setPresetName("B");
    ASSERT_TRUE(presets.savePreset("B", true));
    presets.refresh();
    ASSERT_EQ(listed(), (std::vector<std::string>{":A", ":B"}));
    ASSERT_TRUE(presets.loadPreset(1));
    platform::desktop::clearLog();
    platform::desktop::answerAlert(1);  // Yes
    EXPECT_TRUE(presets.deletePreset(1));
    EXPECT_FALSE(fs::exists(folder + "B.fxp"));
    EXPECT_TRUE(logHas(CPresetInterface::kInvalidPreset));
    EXPECT_EQ(presets.getCurrentPreset(), -1);
    EXPECT_STREQ(fx.getPresetName(), "B");
    EXPECT_FLOAT_EQ(param(2)->getValue(), 0.7f);
    platform::desktop::clearLog();
    // A Yes is scripted although no question is expected: if one came after all, it would be
    // answered with a deletion and A.fxp would be gone.
    platform::desktop::answerAlert(1);
    EXPECT_FALSE(presets.deletePreset(presets.getCurrentPreset()));
    EXPECT_FALSE(logHas("Do you really want to delete"));
    EXPECT_TRUE(fs::exists(folder + "A.fxp"));
}

// Rename saves under the new name and makes that file current, while the old file stays. The
// question comes up for a name that is already taken, so "New" needs no scripted answer.
TEST_F(PresetFixture, RenameWritesBesideTheOldFileAfterTheQuestion)
{
    ASSERT_TRUE(presets.savePreset("Old", true));
    ASSERT_TRUE(presets.savePreset("Taken", true));
    presets.setIndexToFile("Old", true);
    ASSERT_EQ(presets.getPreset(presets.getCurrentPreset())->name, "Old");
    platform::desktop::answerAlert(2);  // No to overwriting "Taken"
    EXPECT_FALSE(presets.renameCurrentPreset("Taken"));
    EXPECT_EQ(presets.getPreset(presets.getCurrentPreset())->name, "Old");
    EXPECT_TRUE(presets.renameCurrentPreset("New"));
    EXPECT_TRUE(fs::exists(folder + "Old.fxp"));
    EXPECT_TRUE(fs::exists(folder + "New.fxp"));
    EXPECT_EQ(presets.getPreset(presets.getCurrentPreset())->name, "New");
}

// ---- the preset menu ----------------------------------------------------------------------------

namespace {

// Adds a frame with a browser in it. Being members of the derived class, they are destroyed before
// the base's effect and presets, to which the browser holds pointers.
struct BrowserFixture : PresetFixture
{
    BrowserFixture() : frame(Tenro::CRect(0, 0, 300, 60))
    {
        CPresetBrowser::CInfo info = browserInfo(&frame);
        // Goes through pointers to the record's fields because the loop has to store the new
        // bitmaps in them.
        for (Tenro::CBitmap** image : {&info.leftImage, &info.rightImage, &info.downImage}) {
            *image = new Tenro::CBitmap();
            (*image)->setSize(10, 20);
        }
        info.arrowX = 150;
        info.createObject();
        // The references from new are given up after createObject, when the browser has had its
        // chance to take its own.
        for (Tenro::CBitmap* image : {info.leftImage, info.rightImage, info.downImage})
            image->forget();
        browser = static_cast<CPresetBrowser*>(info.createdView);
        frame.addView(browser);
        // Gives up the creator's reference after addView, so the frame keeps the browser alive and
        // the plain pointer stays usable as long as the frame does.
        browser->forget();
    }
    // Opens the menu with a right click and answers it with the item path.
    void choose(std::vector<int> path)
    {
        // The answer has to be waiting before the click, since the menu opens and closes inside
        // onMouseDown. Items count from 1, a second number picks within a sub-menu, and an empty
        // path closes the menu without a choice.
        platform::desktop::answerMenu(path);
        Tenro::CPoint where(20, 20);
        browser->onMouseDown(where, Tenro::kRButton);
    }
    // The log keeps earlier menus too, so the last line that begins with "menu [" wins; without
    // any the result is empty.
    std::string lastMenu()
    {
        std::string menu;
        for (const std::string& line : platform::desktop::log())
            if (line.rfind("menu [", 0) == 0)
                menu = line;
        return menu;
    }

    views_test::RecordingFrame frame;
    CPresetBrowser* browser = nullptr;
};

} // namespace

TEST_F(BrowserFixture, TheMenuListsCommandsCategoriesThenPresets)
{
    for (const char* name : {"Cat/b", "Cat/a", "Alpha/c", "top", "first"}) {
        // savePreset makes no category of its own, so the folder has to exist. For "top" and
        // "first" the parent is empty and this is the preset folder itself.
        fs::create_directories(fs::path(folder) / fs::path(name).parent_path());
        ASSERT_TRUE(presets.savePreset(name, true)) << name;
    }
    choose({});
    // The log line goes on with the menu's position, which is cut off at " at". Delete and Rename
    // are disabled because no preset is current yet, and the numbers in front of the names start
    // again at 1 in each category and at the top level.
    EXPECT_EQ(lastMenu().substr(0, lastMenu().find(" at")),
              "menu [Save Preset, Save Preset as.., -, Delete Preset {disabled}, Rename Preset {disabled}, -, "
              "Go to Presetfolder, Restore Factory Presets, -, Alpha > [1 - c], Cat > [1 - a, 2 - b], "
              "1 - first, 2 - top]");
    // The second top-level preset: item 13 (separators count as items).
    choose({13});
    EXPECT_EQ(presets.getPreset(presets.getCurrentPreset())->name, "top");
    // The test never gives the effect this name, so it has to come with the preset.
    EXPECT_STREQ(fx.getPresetName(), "top");
    // A sub-menu entry, then the check marks of the current preset and its sub-menu title.
    choose({11, 2});
    // Cat is item 11, after nine commands and separators and Alpha, and b is its second entry.
    EXPECT_EQ(presets.getPreset(presets.getCurrentPreset())->path, folder + "Cat/b.fxp");
    choose({});
    EXPECT_NE(lastMenu().find("x Cat > [1 - a, x 2 - b]"), std::string::npos) << lastMenu();
    EXPECT_NE(lastMenu().find(", Delete Preset, Rename Preset,"), std::string::npos) << lastMenu();
}

TEST_F(BrowserFixture, ArrowsWalkCategoriesThenTopPresetsAndWrap)
{
    for (const char* name : {"Cat/b", "Cat/a", "Alpha/c", "top"}) {
        fs::create_directories(fs::path(folder) / fs::path(name).parent_path());
        fx.setPresetName(fs::path(name).filename().c_str());
        ASSERT_TRUE(presets.savePreset(name, true)) << name;
    }
    presets.refresh();
    std::vector<std::string> order;
    // preparePresetOrder gives positions in the preset list, in the order in which the arrows walk
    // it.
    for (int i : browser->preparePresetOrder())
        order.push_back(presets.getPreset(i)->name);
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b", "top"}));

    // Presses and releases inside an arrow, 0 for previous and 1 for next, and returns the name
    // the effect has afterwards.
    const auto click = [&](int arrow) {
        const Tenro::CRect& r = browser->getArrowRect(arrow);
        Tenro::CPoint where(r.left + 2, r.top + 2);
        EXPECT_EQ(browser->onMouseDown(where, Tenro::kLButton), Tenro::kMouseEventHandled);
        browser->onMouseUp(where, Tenro::kLButton);
        return std::string(fx.getPresetName());
    };
    // No current preset: next gives the first, previous the last; both wrap.
    EXPECT_EQ(click(1), "c");
    EXPECT_EQ(click(1), "a");
    EXPECT_EQ(click(1), "b");
    EXPECT_EQ(click(1), "top");
    EXPECT_EQ(click(1), "c");
    EXPECT_EQ(click(0), "top");
    // Clears the current preset. The next click gives "top", the name already showing, so the step
    // to "b" after it proves that the click made "top" current.
    presets.setIndexToFile(nullptr, false);
    EXPECT_EQ(click(0), "top");
    EXPECT_EQ(click(0), "b");
}

TEST_F(BrowserFixture, SaveRestoreAndDeleteThroughTheMenu)
{
    // "Save Preset" with the name "Bass" writes Bass.fxp and makes it current.
    fx.setPresetName("Bass");
    choose({1});
    EXPECT_TRUE(fs::exists(folder + "Bass.fxp"));
    // Without a current preset the index is -1 and getPreset would give a null pointer, so the
    // test stops here first.
    ASSERT_GE(presets.getCurrentPreset(), 0);
    EXPECT_EQ(presets.getPreset(presets.getCurrentPreset())->name, "Bass");
    // An edit of the name detaches the effect from its file.
    fx.setPresetName("Other");
    EXPECT_EQ(presets.getCurrentPreset(), -1);

    // "Restore Factory Presets": No writes nothing, Yes writes both sets and keeps other files.
    touch(fs::path(folder) / "Mine.fxp");
    platform::desktop::answerAlert(2);
    choose({8});
    EXPECT_TRUE(logHas("Restoring Factory Presets will overwrite all Presets with the same name."));
    EXPECT_FALSE(fs::exists(folder + "Telephone.fxp"));
    platform::desktop::answerAlert(1);
    choose({8});
    EXPECT_TRUE(fs::exists(folder + "Telephone.fxp"));
    EXPECT_TRUE(fs::exists(folder + "Wyx Edition/Acid Squelch.fxp"));
    EXPECT_TRUE(fs::exists(folder + "Mine.fxp"));
    EXPECT_TRUE(fs::exists(folder + "Bass.fxp"));
    presets.refresh();
    int factory = 0, edition = 0;
    for (int i = 0; i < presets.getNumPresets(); ++i)
        (presets.getPreset(i)->category == "Wyx Edition" ? edition : factory)++;
    EXPECT_EQ(edition, 5);
    // Nine factory presets plus the test's own Mine and Bass, which the restore must leave in
    // place.
    EXPECT_EQ(factory, 9 + 2);

    // The factory presets load, carry their names and differ from each other in the parameters
    // that shape the sound (0..11).
    std::vector<std::vector<float>> sounds;
    for (int i = 0; i < presets.getNumPresets(); ++i) {
        const std::string name = presets.getPresetName(i);
        if (name == "Mine" || name == "Bass")
            continue;
        ASSERT_TRUE(presets.loadPreset(i)) << name;
        EXPECT_EQ(std::string(fx.getPresetName()), name);
        std::vector<float> sound;
        for (int k = 0; k < 12; ++k)
            sound.push_back(param(k)->getValue());
        // Compares with every sound gathered before it, so each pair of the 14 presets is checked
        // once.
        for (const std::vector<float>& other : sounds)
            EXPECT_NE(sound, other) << name;
        sounds.push_back(sound);
    }
    EXPECT_EQ(sounds.size(), 14u);

    // Delete asks; No keeps the file.
    presets.setIndexToFile("Telephone", true);
    platform::desktop::clearLog();
    platform::desktop::answerAlert(2);
    // Item 4, Delete Preset, is enabled because Telephone was just made current.
    choose({4});
    EXPECT_TRUE(logHas("Do you really want to delete \"Telephone\" ?"));
    EXPECT_TRUE(fs::exists(folder + "Telephone.fxp"));

    // "Go to Presetfolder" is recorded by the platform, nothing runs.
    choose({7});
    // The folder is passed on without its closing slash.
    EXPECT_TRUE(logHas("open folder " + folder.substr(0, folder.size() - 1)));
}

// A root that names no folder yet is made by the first lookup, as a fresh account has its home,
// and the preset folder lies inside it. Run in a root of its own: nothing is written outside the
// account.
TEST_F(PresetFixture, AMissingRootIsMadeAndHoldsThePresetFolder)
{
    testfaults::PrivateRoot own("sulvex-missing-root", {"/sulvex"});
    own.run([&](const std::string& top) {
        ::setenv("PLUGIN_FS_ROOT", (top + "/fresh/account").c_str(), 1);
        // Repeats the lookup under the new root; the fixture's folder still names the old one, so
        // the test builds its own expected path.
        presets.setPresetFolder("sulvex/Presets/");
        const std::string fresh =
            (fs::canonical(top + "/") / "fresh/account/Library/Audio/Plug-Ins/Brasque/sulvex/Presets/").string();
        EXPECT_EQ(presets.getPresetFolder(), fresh);
        EXPECT_TRUE(fs::is_directory(fresh));
        fx.setPresetName("Bass");
        EXPECT_TRUE(presets.savePreset("Bass", true));
        EXPECT_TRUE(fs::is_regular_file(fresh + "Bass.fxp"));
    });
    EXPECT_EQ(own.writtenOutside({"fresh/account"}), std::vector<std::string>{});
}

// A root that cannot be made (below a regular file) gives no preset folder: nothing is built on
// an empty base, neither at the file system's root nor in the working folder; "Save Preset" fails
// as a failed save does, and the factory restore writes nothing. Run in a root of its own.
TEST_F(BrowserFixture, ARootThatCannotBeMadeGivesNoPresetFolder)
{
    testfaults::PrivateRoot own("sulvex-root-below-file", {"/sulvex"});
    // A regular file stands where the root would need a folder, so no folder can be created below
    // it.
    touch(fs::path(own.path()) / "file");
    own.run([&](const std::string& top) {
        ::setenv("PLUGIN_FS_ROOT", (top + "/file/account").c_str(), 1);
        presets.setPresetFolder("sulvex/Presets/");
        // An empty string stands for "no preset folder"; the list is then empty too, and saving
        // has to fail instead of using the empty string as a base.
        EXPECT_EQ(presets.getPresetFolder(), "");
        EXPECT_EQ(presets.getNumPresets(), 0);
        fx.setPresetName("Bass");
        platform::desktop::clearLog();
        choose({1});
        EXPECT_TRUE(logHas(CPresetInterface::kUnableToOpen));
        EXPECT_EQ(presets.getCurrentPreset(), -1);
        EXPECT_FALSE(presets.savePreset("Bass", true));
        // Answered with Yes, so the restore gets past its question and has to stop for lack of a
        // folder.
        platform::desktop::answerAlert(1);
        choose({8});
        EXPECT_TRUE(fs::is_regular_file(top + "/file"));
    });
    EXPECT_EQ(own.writtenOutside({"file"}), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_regular_file(fs::path(own.path()) / "file"));
}

// Menu rename only opens the name field and waits. It must complete on the field's own commit and
// on no other change of the name, or loading a state would write a preset file. The browser is
// built here because its record needs the field before createObject.
TEST_F(PresetFixture, RenameCompletesThroughTheNameFieldsCommitOnly)
{
    views_test::RecordingFrame frame(Tenro::CRect(0, 0, 300, 60));
    Tenro::Tenro_TextEdit::CInfo field;
    field.size = Tenro::CRect(10, 10, 150, 30);
    // The field edits the same property the browser is given, so both a commit and a state load
    // reach the browser as a change of the name.
    field.attachedProperty = fx.getNameProperty();
    field.mouseEnabled = true;
    field.fontSize = 12;
    field.createObject();
    auto* nameField = static_cast<Tenro::Tenro_TextEdit*>(field.createdView);
    frame.addView(nameField);
    nameField->forget();
    CPresetBrowser::CInfo info = browserInfo(&frame);
    info.nameField = nameField;
    info.createObject();
    auto* browser = static_cast<CPresetBrowser*>(info.createdView);
    frame.addView(browser);
    browser->forget();

    fx.setPresetName("Old");
    ASSERT_TRUE(presets.savePreset("Old", true));
    presets.setIndexToFile("Old", true);
    // A rename cancelled by another change of the name: a state load names the effect.
    browser->handleContextClick(CPresetBrowser::kRename, nullptr);
    ASSERT_TRUE(nameField->isEditing());
    EXPECT_TRUE(browser->isRenamePending());
    platform::desktop::keyDown(frame.window, 53);  // Escape
    // Stands for the state load. Taken for the commit, it would write Loaded.fxp, which is checked
    // below.
    fx.setPresetName("Loaded");
    EXPECT_FALSE(browser->isRenamePending());
    EXPECT_FALSE(fs::exists(folder + "Loaded.fxp"));

    // The field's own commit completes it: New.fxp beside Old.fxp, and it is current.
    presets.setIndexToFile("Old", true);
    // Old had to be made current again first, as a change of the name detaches the effect from its
    // file.
    browser->handleContextClick(CPresetBrowser::kRename, nullptr);
    ASSERT_TRUE(nameField->isEditing());
    // The typed text replaces the whole old name, so the result is "New" and not an addition to
    // "Loaded".
    platform::desktop::typeText(frame.window, "New");
    platform::desktop::keyDown(frame.window, 36);  // Return
    EXPECT_TRUE(fs::exists(folder + "New.fxp"));
    EXPECT_TRUE(fs::exists(folder + "Old.fxp"));
    ASSERT_GE(presets.getCurrentPreset(), 0);
    EXPECT_EQ(presets.getPreset(presets.getCurrentPreset())->name, "New");
    EXPECT_STREQ(fx.getPresetName(), "New");
}
