// "Delete Preset" in the editor of the bundle, through either interface, when the preset before
// the deleted one is no preset file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FileFaults.h"
#include "ShellInstance.h"
#include "ShellRig.h"
#include "host/lib/EditorHost.h"
#include "host/lib/PluginLoader.h"
#include "platform/Desktop.h"
#include "sulvex/framework/CPresetFormatFXP.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMark = 2;                     // low-pass resonance: tells the sounds apart
constexpr double kMenuX = 100, kMenuY = 22;  // a right click on the preset control opens its menu
constexpr int kDeleteItem = 4;
constexpr int kSecondTopPreset = 11;  // nine fixed items (separators count), then "1 - A", "2 - B"

bool logHas(const std::string& text) {
    for (const std::string& line : platform::desktop::log())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string lastMenu() {
    std::string menu;
    for (const std::string& line : platform::desktop::log())
        if (line.rfind("menu [", 0) == 0) menu = line;
    return menu;
}

class SulvexEditorPresetDelete : public ::testing::TestWithParam<host::Api> {};

}  // namespace

// A.fxp is no preset file, B.fxp a preset. Load B, delete it (Yes): B is gone, A fails to load
// and is reported, and it does not become current: the menu checks nothing and greys "Delete
// Preset", and the effect keeps B's sound. A second "Delete Preset" asks about nothing and
// removes nothing.
TEST_P(SulvexEditorPresetDelete, ANeighbourThatFailsToLoadDoesNotBecomeCurrent) {
    testfaults::ScratchFolder root("sulvex-editor-delete");
    ::setenv("PLUGIN_FS_ROOT", root.path().c_str(), 1);
    platform::desktop::reset();
    {
        std::unique_ptr<host::Plugin> plugin = host::loadPlugin(sulvex_test::sulvexBundle(), GetParam());
        plugin->prepare(44100.0, 512);
        Arbel::ArbelOS* instance = sulvex_test::instanceBehind(*plugin);
        ASSERT_NE(instance, nullptr);
        const fs::path folder = fs::canonical(root.path()) / "Library/Audio/Plug-Ins/Brasque/sulvex/Presets";
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        const fs::path a = folder / "A.fxp", b = folder / "B.fxp";
        ASSERT_TRUE(testfaults::writeFile(a, "no preset at all"));
        plugin->setParameter(kMark, 0.8);
        sulvex_test::render(*plugin, sulvex_test::Stereo(512), 512);
        char* chunk = nullptr;
        const long size = instance->getDataChunk(&chunk);
        ASSERT_GT(size, 0);
        ASSERT_TRUE(Arbel::kPresetFormatFXP->saveToFile(b.c_str(), chunk, size));
        plugin->setParameter(kMark, 0.3);
        sulvex_test::render(*plugin, sulvex_test::Stereo(512), 512);
        Arbel::ParameterProperty* mark = instance->getParameterProperty(kMark);

        std::unique_ptr<host::EditorSession> editor = host::openEditor(*plugin);
        const auto openMenu = [&](std::vector<int> answer) {
            platform::desktop::answerMenu(answer);
            platform::desktop::mouseDown(editor->window(), kMenuX, kMenuY, 2);
            platform::desktop::mouseUp(editor->window(), kMenuX, kMenuY);
        };
        openMenu({kSecondTopPreset});
        ASSERT_NEAR(mark->getValue_Normalized(), 0.8, 1e-6) << "B loaded";

        platform::desktop::clearLog();
        platform::desktop::answerAlert(1);  // Yes
        openMenu({kDeleteItem});
        EXPECT_TRUE(logHas("Do you really want to delete \"B\" ?"));
        EXPECT_FALSE(fs::exists(b));
        EXPECT_TRUE(logHas("Invalid preset file"));
        EXPECT_NEAR(mark->getValue_Normalized(), 0.8, 1e-6) << "the sound stays B's";
        openMenu({});
        EXPECT_NE(lastMenu().find("Delete Preset {disabled}, Rename Preset {disabled}"), std::string::npos)
            << lastMenu();
        EXPECT_NE(lastMenu().find(", 1 - A]"), std::string::npos) << "A is listed, not checked: " << lastMenu();

        platform::desktop::clearLog();
        platform::desktop::answerAlert(1);  // Yes, were it asked
        openMenu({kDeleteItem});
        EXPECT_FALSE(logHas("Do you really want to delete"));
        EXPECT_TRUE(fs::exists(a));
        editor.reset();
    }
    platform::desktop::reset();
    ::unsetenv("PLUGIN_FS_ROOT");
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, SulvexEditorPresetDelete,
                         ::testing::Values(host::Api::Vst2, host::Api::AudioUnit),
                         [](const auto& info) { return info.param == host::Api::Vst2 ? "vst2" : "au"; });
