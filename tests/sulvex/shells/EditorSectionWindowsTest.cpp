// The section windows of the Sulvex editor, driven as a user drives them through a host: a click
// on a tab opens the window over the face, and the face changes only inside the window's area.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/lib/EditorHost.h"
#include "host/lib/EditorScript.h"
#include "host/lib/PluginLoader.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "tests/sulvex/shells/ShellRig.h"

namespace {

const bool kFakeClock = (platform::useFakeClock(0.0), true);

void play(host::EditorSession& editor, host::Plugin& plugin, const std::string& script) {
    std::ostringstream out;
    host::runEditorScript(host::parseEditorScript(script, "t", editor.width(), editor.height()), "t", editor,
                          plugin, out);
}

std::vector<uint8_t> shot(host::EditorSession& editor) {
    const platform::Surface s = platform::windowSurface(editor.window());
    std::vector<uint8_t> pixels(size_t(editor.width()) * editor.height() * 4);
    for (int y = 0; y < editor.height(); ++y)
        std::memcpy(&pixels[size_t(y) * editor.width() * 4], s.pixels + size_t(y) * s.rowBytes,
                    size_t(editor.width()) * 4);
    return pixels;
}

struct Box {
    int left, top, right, bottom;  // right and bottom outside
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

}  // namespace

TEST(EditorSectionWindows, AnOpenWindowChangesTheFaceOnlyInsideItsArea) {
    struct Case {
        const char* name;
        host::Api api;
        int tabX, tabY;
        Box area;    // open panel and tab, as drawn (snapped to pixel centres)
        int closeX;  // on the tab row of the open panel
    };
    const Case cases[] = {
        {"envelope", host::Api::Vst2, 160, 58, {70, 52, 268, 186}, 160},
        {"lfo", host::Api::Vst2, 340, 58, {268, 52, 482, 147}, 340},
        {"ring mod", host::Api::AudioUnit, 90, 200, {36, 114, 152, 208}, 90},
        {"distortion", host::Api::Vst2, 200, 200, {152, 84, 268, 208}, 200},
        {"limiter", host::Api::AudioUnit, 450, 200, {268, 111, 492, 208}, 340},
    };
    for (const Case& c : cases) {
        std::unique_ptr<host::Plugin> plugin = host::loadPlugin(sulvex_test::sulvexBundle(), c.api);
        std::unique_ptr<host::EditorSession> editor = host::openEditor(*plugin);
        ASSERT_EQ(editor->width(), 534);
        ASSERT_EQ(editor->height(), 488);
        play(*editor, *plugin, "wait 400\n");
        const std::vector<uint8_t> closed = shot(*editor);
        play(*editor, *plugin, "down " + std::to_string(c.tabX) + " " + std::to_string(c.tabY) + "\nup " +
                                   std::to_string(c.tabX) + " " + std::to_string(c.tabY) + "\nwait 400\n");
        const std::vector<uint8_t> open = shot(*editor);

        int inside = 0, outside = 0;
        for (int y = 0; y < 488; ++y)
            for (int x = 0; x < 534; ++x) {
                const size_t i = (size_t(y) * 534 + x) * 4;
                if (std::memcmp(&closed[i], &open[i], 4) == 0) continue;
                (c.area.holds(x, y) ? inside : outside)++;
            }
        EXPECT_EQ(outside, 0) << c.name;
        const int areaPixels = (c.area.right - c.area.left) * (c.area.bottom - c.area.top);
        EXPECT_GT(inside, areaPixels / 4) << c.name;

        // A click on the open window's tab row closes it again (the limiter's tab, wider than
        // its panel, shrinks to the panel's width while open).
        play(*editor, *plugin, "down " + std::to_string(c.closeX) + " " + std::to_string(c.tabY) + "\nup " +
                                   std::to_string(c.closeX) + " " + std::to_string(c.tabY) + "\nwait 400\n");
        EXPECT_TRUE(shot(*editor) == closed) << c.name;
    }
}

TEST(EditorSectionWindows, TheCloseAllCrossClosesOpenWindows) {
    std::unique_ptr<host::Plugin> plugin = host::loadPlugin(sulvex_test::sulvexBundle(), host::Api::Vst2);
    std::unique_ptr<host::EditorSession> editor = host::openEditor(*plugin);
    play(*editor, *plugin, "wait 400\n");
    const std::vector<uint8_t> closed = shot(*editor);
    // Envelope, LFO: both open; a right click on the cross leaves them, a left click closes them.
    play(*editor, *plugin, "down 160 58\nup 160 58\ndown 340 58\nup 340 58\nwait 400\n");
    const std::vector<uint8_t> open = shot(*editor);
    EXPECT_FALSE(open == closed);
    play(*editor, *plugin, "down 506 60 right\nup 506 60\nwait 400\n");
    EXPECT_TRUE(shot(*editor) == open);
    play(*editor, *plugin, "down 506 60\nup 506 60\nwait 400\n");
    EXPECT_TRUE(shot(*editor) == closed);
}
