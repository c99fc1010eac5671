// "Save Preset" and "Save Preset as.." when the file cannot be replaced: the alert, and the
// effect's preset name, the current preset and the old file as they were; an interrupted save; a
// save through a symbolic link; a rename through the editor that writes nothing. On a temporary
// PLUGIN_FS_ROOT with the scripted user.
#include "sulvex/editor/CPresetBrowser.h"
#include "sulvex/editor/CPresetInterface.h"
#include "sulvex/editor/CSulvexEditor.h"

#include "../views/FrameFixture.h"

#include "FileFaults.h"
#include "platform/Desktop.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/Tenro_TextEdit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// An effect, its preset folder and the preset menu control in a frame, under a fresh root, with
// "Bass" saved and current.
struct PresetRig
{
    PresetRig() : fx(nullptr), frame(Tenro::CRect(0, 0, 300, 60))
    {
        ::setenv("PLUGIN_FS_ROOT", root.path().c_str(), 1);
        platform::desktop::reset();
        presets.setEffect(&fx);
        presets.setPresetFolder("sulvex/Presets/");
        folder = presets.getPresetFolder();

        CPresetBrowser::CInfo info;
        info.size = Tenro::CRect(10, 10, 200, 30);
        info.effect = &fx;
        info.presets = &presets;
        info.nameProperty = fx.getNameProperty();
        info.frame = &frame;
        info.createObject();
        browser = static_cast<CPresetBrowser*>(info.createdView);
        frame.addView(browser);
        browser->forget();

        fx.setPresetName("Bass");
        EXPECT_TRUE(presets.savePreset("Bass", true));
        presets.setIndexToFile("Bass", true);
        EXPECT_EQ(currentPath(), folder + "Bass.fxp");
    }
    ~PresetRig()
    {
        chmod(folder.c_str(), 0755);
        platform::desktop::reset();
        ::unsetenv("PLUGIN_FS_ROOT");
    }
    std::string currentPath()
    {
        const CPresetInterface::eSinglePreset* p = presets.getPreset(presets.getCurrentPreset());
        return p ? p->path : std::string();
    }
    // The first parameter moved, so that a save would write other bytes.
    void edit()
    {
        Arbel::ParameterProperty* p = fx.getParameterProperty(0);
        p->setValue(p->getMin() + (p->getMax() - p->getMin()) * 0.37f);
    }
    bool logHas(const std::string& text)
    {
        for (const std::string& line : platform::desktop::log())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    testfaults::ScratchFolder root{"sulvex-save-faults"};
    Sulvex::CSulvex fx;
    CPresetInterface presets;
    views_test::RecordingFrame frame;
    CPresetBrowser* browser = nullptr;
    std::string folder;
};

}  // namespace

TEST(PresetSaveFaults, FailedSavesLeaveTheNameTheCurrentPresetAndTheFile)
{
    enum Fault { kNone, kFullDisk };
    struct Case {
        const char* what;
        int command;        // kSave or kSaveAs
        const char* chosen; // the file the save dialog answers (save as)
        const char* setUp;  // a read-only file made at that name first
        Fault fault;
    };
    const Case cases[] = {
        {"save as onto a read-only file", CPresetBrowser::kSaveAs, "Locked.fxp", "read-only", kNone},
        {"save as on a full disk", CPresetBrowser::kSaveAs, "Lead.fxp", nullptr, kFullDisk},
        {"save on a full disk", CPresetBrowser::kSave, nullptr, nullptr, kFullDisk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PresetRig rig;
        const std::string bass = rig.folder + "Bass.fxp";
        const std::string old = testfaults::readFile(bass);
        ASSERT_GT(old.size(), 60u);
        if (c.setUp && std::string(c.setUp) == "read-only") {
            ASSERT_TRUE(testfaults::writeFile(rig.folder + c.chosen, "the user's"));
            ASSERT_EQ(chmod((rig.folder + c.chosen).c_str(), 0444), 0);
        }
        rig.edit();
        const int currentBefore = rig.presets.getCurrentPreset();
        const auto namesBefore = testfaults::namesIn(rig.folder);
        const std::string chosenBefore = c.setUp && std::string(c.setUp) == "read-only"
                                             ? testfaults::readFile(rig.folder + c.chosen) : std::string();
        platform::desktop::clearLog();
        {
            testfaults::WriteChecksApply asUser;
            testfaults::FileSizeLimit full(c.fault == kFullDisk ? 200 : RLIM_INFINITY);
            if (c.chosen)
                platform::desktop::answerDialog(rig.folder + c.chosen);
            platform::desktop::answerAlert(1);  // "Yes" to the overwrite question
            rig.browser->handleContextClick(c.command, nullptr);
        }
        EXPECT_TRUE(rig.logHas(CPresetInterface::kUnableToOpen));
        EXPECT_STREQ(rig.fx.getPresetName(), "Bass");
        EXPECT_EQ(rig.presets.getCurrentPreset(), currentBefore);
        EXPECT_EQ(rig.currentPath(), bass);
        EXPECT_TRUE(testfaults::readFile(bass) == old) << "the old preset changed";
        EXPECT_EQ(testfaults::namesIn(rig.folder), namesBefore);
        if (!chosenBefore.empty()) {
            EXPECT_EQ(testfaults::readFile(rig.folder + c.chosen), chosenBefore);
        }
    }
}

// The process dies in the middle of writing the preset (killed by the file-size signal, as at a
// power cut): the old file is whole, and the scan lists what it listed before.
TEST(PresetSaveFaults, AnInterruptedSaveLeavesTheOldFileWhole)
{
    // The child must share this rig: a forked death test, not a re-run one.
    ::testing::FLAGS_gtest_death_test_style = "fast";
    PresetRig rig;
    const std::string bass = rig.folder + "Bass.fxp";
    const std::string old = testfaults::readFile(bass);
    rig.edit();
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 100;
            setrlimit(RLIMIT_FSIZE, &limit);
            platform::desktop::answerAlert(1);
            rig.browser->handleContextClick(CPresetBrowser::kSave, nullptr);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_TRUE(testfaults::readFile(bass) == old) << "the old preset changed";
    rig.presets.refresh();
    ASSERT_EQ(rig.presets.getNumPresets(), 1);
    EXPECT_EQ(rig.presets.getPresetName(0), std::string("Bass"));
    for (const std::string& n : testfaults::namesIn(rig.folder))
        EXPECT_TRUE(n == "Bass.fxp" || n[0] == '.') << n;
}

TEST(PresetSaveFaults, SavingThroughALinkReplacesItsTarget)
{
    PresetRig rig;
    const std::string real = rig.root / "Real.fxp";
    const std::string bass = rig.folder + "Bass.fxp";
    ASSERT_EQ(std::rename(bass.c_str(), real.c_str()), 0);
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink(real.c_str(), bass.c_str()), 0);
    rig.presets.setIndexToFile("Bass", true);
    ASSERT_EQ(rig.currentPath(), bass);

    rig.edit();
    const float saved = rig.fx.getParameterProperty(0)->getValue();
    platform::desktop::answerAlert(1);
    rig.browser->handleContextClick(CPresetBrowser::kSave, nullptr);
    EXPECT_FALSE(rig.logHas(CPresetInterface::kUnableToOpen));
    EXPECT_TRUE(testfaults::isLink(bass));
    EXPECT_EQ(testfaults::modeOf(real), 0640u);
    EXPECT_EQ(rig.currentPath(), bass);

    // The target holds the new state: loading it brings the edited value back.
    Arbel::ParameterProperty* p = rig.fx.getParameterProperty(0);
    p->setValue(p->getMin());
    ASSERT_TRUE(rig.presets.loadPreset(rig.presets.getCurrentPreset()));
    EXPECT_FLOAT_EQ(rig.fx.getParameterProperty(0)->getValue(), saved);
    EXPECT_EQ(testfaults::namesIn(rig.folder), std::set<std::string>{"Bass.fxp"});
}

// "Rename Preset" in the editor, a new name typed into the name field and Return, when nothing is
// written: the disk is full, the user declines to overwrite a preset of that name, or the name
// would leave the preset folder. The old preset stays current, and the name field, the effect's
// preset name and the state a host saves all carry its name again, so that a later "Save Preset"
// writes over the old file.
TEST(PresetSaveFaults, ARenameThatWritesNothingGivesTheCurrentPresetsNameBack)
{
    struct Case {
        const char* what;
        const char* typed;
        bool fullDisk;
        bool nameTaken;  // a preset "Lead" exists; the overwrite question is answered No
    };
    for (const Case& c : {Case{"full disk", "Lead", true, false}, Case{"overwrite declined", "Lead", false, true},
                          Case{"name refused", "a/b/c", false, false}}) {
        SCOPED_TRACE(c.what);
        testfaults::ScratchFolder root{"sulvex-rename-faults"};
        ::setenv("PLUGIN_FS_ROOT", root.path().c_str(), 1);
        platform::desktop::reset();
        {
            Sulvex::CSulvex fx(nullptr);
            auto* editor = static_cast<CSulvexEditor*>(fx.getEditor());
            ASSERT_NE(editor, nullptr);
            CPresetInterface& presets = editor->presetInterface();
            const std::string folder = presets.getPresetFolder();
            if (c.nameTaken) {
                fx.setPresetName("Lead");
                ASSERT_TRUE(presets.savePreset("Lead", true));
            }
            fx.setPresetName("Bass");
            ASSERT_TRUE(presets.savePreset("Bass", true));
            presets.setIndexToFile("Bass", true);
            const std::string lead = c.nameTaken ? testfaults::readFile(folder + "Lead.fxp") : std::string();

            WindowRef window =
                platform::desktop::createWindow(0, 0, CSulvexEditor::kWidth, CSulvexEditor::kHeight, true);
            ASSERT_TRUE(editor->open(window));
            auto* field = dynamic_cast<Tenro::Tenro_TextEdit*>(editor->getPresetNameField());
            ASSERT_NE(field, nullptr);
            platform::desktop::clearLog();
            platform::desktop::answerMenu({5});  // "Rename Preset"
            platform::desktop::mouseDown(window, 100, 22, 2);
            platform::desktop::mouseUp(window, 100, 22);
            ASSERT_TRUE(field->isEditing());
            platform::desktop::typeText(window, c.typed);
            if (c.nameTaken)
                platform::desktop::answerAlert(2);  // "No" to overwriting Lead
            {
                testfaults::FileSizeLimit full(c.fullDisk ? 200 : RLIM_INFINITY);
                platform::desktop::keyDown(window, 36);  // Return
            }
            bool unableToOpen = false, overwriteAsked = false;
            for (const std::string& line : platform::desktop::log()) {
                if (line.find(CPresetInterface::kUnableToOpen) != std::string::npos)
                    unableToOpen = true;
                if (line.find("alread Exists") != std::string::npos)
                    overwriteAsked = true;
            }
            EXPECT_EQ(unableToOpen, !c.nameTaken);
            EXPECT_EQ(overwriteAsked, c.nameTaken);

            const CPresetInterface::eSinglePreset* current = presets.getPreset(presets.getCurrentPreset());
            ASSERT_NE(current, nullptr);
            EXPECT_EQ(current->path, folder + "Bass.fxp");
            EXPECT_STREQ(fx.getPresetName(), "Bass");
            EXPECT_STREQ(field->getText(), "Bass");
            // The state a host saves names the current preset.
            char* chunk = nullptr;
            const long size = fx.getDataChunk(&chunk);
            ASSERT_GT(size, 0);
            std::vector<char> state(chunk, chunk + size);
            Sulvex::CSulvex restored(nullptr);
            ASSERT_TRUE(restored.setDataChunk(state.data(), size));
            EXPECT_STREQ(restored.getPresetName(), "Bass");
            if (c.nameTaken)
                EXPECT_TRUE(testfaults::readFile(folder + "Lead.fxp") == lead) << "Lead.fxp changed";
            else
                EXPECT_EQ(testfaults::namesIn(folder), std::set<std::string>{"Bass.fxp"});
            editor->close();
            DisposeWindow(window);
        }
        platform::desktop::reset();
        ::unsetenv("PLUGIN_FS_ROOT");
    }
}
