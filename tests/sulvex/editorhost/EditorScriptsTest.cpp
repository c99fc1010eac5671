// The Sulvex editor in its bundle, driven through hostlib: the gain dials snap at their middle
// and the frequency dial does not, the slope selectors' items set slopes 12 to 96 dB per octave,
// and the editor opens and closes while another thread renders with automation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <thread>

#include "host/lib/EditorHost.h"
#include "host/lib/EditorScript.h"
#include "host/lib/PluginLoader.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "Racing.h"

using namespace host;

namespace {

const bool kFakeClock = (platform::useFakeClock(0.0), true);

std::unique_ptr<Plugin> loadSulvex(Api api) {
    return loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Sulvex.bundle", api);
}

std::string play(EditorSession& editor, Plugin& plugin, const std::string& script) {
    std::ostringstream out;
    runEditorScript(parseEditorScript(script, "t", editor.width(), editor.height()), "t", editor, plugin, out);
    return out.str();
}

// The value and the text of the last "param" line printed.
struct Printed {
    double value = -1;
    std::string text;
};
Printed lastParam(const std::string& out) {
    Printed p;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find(" = "), quote = line.find('"');
        if (line.rfind("param ", 0) != 0 || eq == std::string::npos || quote == std::string::npos) continue;
        p.value = std::stod(line.substr(eq + 3));
        p.text = line.substr(quote + 1, line.rfind('"') - quote - 1);
    }
    return p;
}

class SulvexEditor : public ::testing::TestWithParam<Api> {};

}  // namespace

// A drag of one pixel moves a dial by 1/400 of its range. The gain dials hold still within 0.05
// of their middle (and are 0.05 nearer the middle beyond it); the low-pass frequency dial has no
// such point.
TEST_P(SulvexEditor, GainDialSnapsAtItsMiddleFrequencyDialDoesNot) {
    auto plugin = loadSulvex(GetParam());
    auto editor = openEditor(*plugin);
    ASSERT_EQ(editor->width(), 534);
    ASSERT_EQ(editor->height(), 488);
    const auto drag = [](int x, int y, int dy) {
        std::ostringstream s;
        s << "down " << x << ' ' << y << "\n";
        for (int i = 1; i <= 4; ++i) s << "drag " << x << ' ' << y + dy * i / 4 << "\n";
        s << "up " << x << ' ' << y + dy << "\nwait 100\n";
        return s.str();
    };
    const struct {
        int id, x, y;
    } gains[] = {{0, 58, 235}, {9, 469, 235}};
    for (const auto& g : gains) {
        // From the middle up 40 pixels: 0.6, shown 0.05 nearer the middle.
        Printed p = lastParam(play(*editor, *plugin, drag(g.x, g.y, -40) + "param " + std::to_string(g.id) + "\n"));
        EXPECT_NEAR(p.value, 0.55, 1e-6) << "parameter " << g.id;
        // Down 24 pixels, to 0.54 unsnapped: exactly the middle.
        p = lastParam(play(*editor, *plugin, drag(g.x, g.y, 24) + "param " + std::to_string(g.id) + "\n"));
        EXPECT_EQ(p.value, 0.5) << "parameter " << g.id << " " << p.text;
    }
    // The low-pass frequency from 1 down 192 pixels (two drags) stops at 0.52.
    const Printed p =
        lastParam(play(*editor, *plugin, drag(58, 350, 100) + drag(58, 350, 92) + "param 1\n"));
    EXPECT_NEAR(p.value, 0.52, 1e-6) << p.text;
}

// Item n of either slope selector (from the top, 15 pixels apart) sets slope n + 1 (12, 24, 48
// and 96 dB per octave), as the host reads the parameter back.
TEST_P(SulvexEditor, SlopeSelectorItemSetsTheSlope) {
    auto plugin = loadSulvex(GetParam());
    auto editor = openEditor(*plugin);
    for (int x : {164, 359}) {
        const int id = x < 300 ? 4 : 8;
        for (int n : {3, 0, 2, 1}) {
            std::ostringstream script;
            const int y = 233 + 15 * n + 7;
            script << "down " << x << ' ' << y << "\nup " << x << ' ' << y << "\nwait 60\nparam " << id << "\n";
            const Printed p = lastParam(play(*editor, *plugin, script.str()));
            EXPECT_NEAR(p.value, n / 3.0, 1e-6) << "parameter " << id << " item " << n;
            EXPECT_EQ(p.text, std::to_string(n + 1)) << "item " << n;
        }
    }
}

// A double click on a dial's readout opens it for typing; Return sets the value in the
// parameter's units. The width dial's readout stays read-only and text without a number
// changes nothing.
TEST_P(SulvexEditor, TypedReadoutValueSetsTheParameterInItsUnits) {
    auto plugin = loadSulvex(GetParam());
    auto editor = openEditor(*plugin);
    const auto type = [](int x, int y, const std::string& text) {
        std::ostringstream s;
        s << "down " << x << ' ' << y << "\nup " << x << ' ' << y << "\ndown " << x << ' ' << y
          << " double\nup " << x << ' ' << y << "\ntext \"" << text << "\"\nkey return\nwait 100\n";
        return s.str();
    };
    const struct {
        const char* what;
        int x, y, id;
        const char* text;
        double value;  // normalised
    } cases[] = {
        {"input gain (in dB)", 59, 268, 0, "6", (std::pow(10.0, 6.0 / 20.0)) / 2.0},
        {"input gain, no number", 59, 268, 0, "loud", (std::pow(10.0, 6.0 / 20.0)) / 2.0},
        {"low-pass resonance (in %)", 167, 383, 2, "40", 0.4},
        {"low-pass resonance width: read-only", 167, 326, 3, "130", (1.0 - 0.54) / (1.5 - 0.54)},
    };
    for (const auto& c : cases) {
        const Printed p = lastParam(play(*editor, *plugin, type(c.x, c.y, c.text) + "param " + std::to_string(c.id) + "\n"));
        EXPECT_NEAR(p.value, c.value, 1e-5) << c.what << " " << p.text;
    }
}

// A value typed into a readout reaches the host as one gesture on that readout's parameter:
// begin, the new value (the one the host then reads), end; nothing on any other parameter. Text
// without a number changes nothing and tells the host nothing.
TEST_P(SulvexEditor, TypedReadoutValueReachesTheHostAsOneGesture) {
    auto plugin = loadSulvex(GetParam());
    auto editor = openEditor(*plugin);
    // The double click that opens the field is a press on the dial beneath it too (a gesture
    // without a change); the host's records are taken after it.
    const auto open = [&](int x, int y) {
        std::ostringstream s;
        s << "down " << x << ' ' << y << "\nup " << x << ' ' << y << "\ndown " << x << ' ' << y
          << " double\nup " << x << ' ' << y << "\nhost\n";
        play(*editor, *plugin, s.str());
    };
    const auto type = [&](int x, int y, const std::string& text) {
        open(x, y);
        return "text \"" + text + "\"\nkey return\nwait 100\n";
    };
    const struct {
        const char* what;
        int x, y, id;
        const char* text;
    } cases[] = {
        {"low-pass frequency (dial readout)", 59, 383, 1, "1000"},
        {"high-pass resonance (small dial readout)", 362, 383, 6, "30"},
        {"output gain (dial readout)", 470, 268, 9, "-6"},
    };
    for (const auto& c : cases) {
        const std::string id = std::to_string(c.id);
        plugin->takeHostRecords();
        const Printed before = lastParam(play(*editor, *plugin, "param " + id + "\n"));
        // A param line between takes nothing from the host line that follows it.
        const std::string out = play(*editor, *plugin, type(c.x, c.y, c.text) + "param " + id + "\nhost\n");
        const Printed after = lastParam(out);
        EXPECT_NE(after.value, before.value) << c.what;
        char value[64];
        std::snprintf(value, sizeof value, "%.6g", after.value);
        const size_t told = std::min(out.find("host "), out.size());
        EXPECT_EQ(out.substr(told),
                  "host begin " + id + "\nhost automate " + id + " " + value + "\nhost end " + id + "\n")
            << c.what;

        const std::string junk = play(*editor, *plugin, type(c.x, c.y, "loud") + "param " + id + "\nhost\n");
        EXPECT_EQ(junk.find("host "), std::string::npos) << c.what << ": " << junk;
        EXPECT_EQ(lastParam(junk).value, after.value) << c.what;
    }
}

// Tab gives the first dial (the input gain) the focus; Up raises it by a tenth, as the host and
// the dial's text read it. In the Audio Unit's window the host's own view pane comes first in
// the focus order, so there the second Tab reaches the editor.
TEST_P(SulvexEditor, TabThenUpMovesTheFirstDial) {
    auto plugin = loadSulvex(GetParam());
    auto editor = openEditor(*plugin);
    const std::string tabs = GetParam() == Api::AudioUnit ? "key tab\nkey tab\n" : "key tab\n";
    const Printed before = lastParam(play(*editor, *plugin, "param 0\n"));
    const Printed after = lastParam(play(*editor, *plugin, tabs + "key up\nwait 100\nparam 0\n"));
    EXPECT_NEAR(before.value, 0.5, 1e-6);
    EXPECT_NEAR(after.value, 0.6, 1e-6);
    EXPECT_NE(after.text, before.text);
}

// Command-click (button word 32) on the preset name opens the preset menu; Control-click does not.
TEST_P(SulvexEditor, CommandClickOnThePresetNameOpensThePresetMenu) {
    auto plugin = loadSulvex(GetParam());
    auto editor = openEditor(*plugin);
    const auto menusShown = [] {
        int n = 0;
        for (const std::string& line : platform::desktop::log())
            if (line.rfind("menu [Save Preset", 0) == 0) ++n;
        return n;
    };
    const int start = menusShown();
    play(*editor, *plugin, "menu 0\ndown 100 22 cmd\nup 100 22\nwait 60\n");
    EXPECT_EQ(menusShown(), start + 1);
    play(*editor, *plugin, "down 100 22 ctrl\nup 100 22\nwait 60\n");
    EXPECT_EQ(menusShown(), start + 1);
}

// Open, render with random automation on another thread, close while it renders: twenty times.
TEST_P(SulvexEditor, OpenRenderAndCloseTwentyTimes) {
    auto plugin = loadSulvex(GetParam());
    const std::vector<int> ids = plugin->parameterIds();
    ASSERT_FALSE(ids.empty());
    plugin->prepare(44100.0, 256);
    std::atomic<bool> stop{false}, finite{true};
    std::atomic<long> blocks{0};
    std::thread render([&] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.f, 1.f);
        std::vector<float> inL(256), inR(256), outL(256), outR(256);
        const float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        while (!stop.load()) {
            for (size_t i = 0; i < 256; ++i) inL[i] = inR[i] = unit(random) - 0.5f;
            ParameterChange change{int(random() % 256), ids[random() % ids.size()], unit(random)};
            ProcessBlock block;
            block.inputs = in;
            block.numInputs = 2;
            block.outputs = out;
            block.numOutputs = 2;
            block.frames = 256;
            block.changes = &change;
            block.changeCount = 1;
            plugin->process(block);
            for (size_t i = 0; i < 256; ++i)
                if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) finite = false;
            ++blocks;
        }
    });
    for (int round = 0; round < 20; ++round) {
        auto editor = openEditor(*plugin, round % 2 == 0);
        const long start = blocks.load();
        if (!racing::awaitUntil([&] {
                RunCurrentEventLoop(0.0);
                platform::desktop::advanceMs(10);
                return blocks.load() >= start + 3;
            }))
            racing::failStuck("round " + std::to_string(round) + " of an editor open beside the render");
        editor.reset();  // closed while the render goes on
    }
    stop = true;
    render.join();
    plugin->release();
    EXPECT_TRUE(finite.load());
}

namespace {

// The view's pane in the session's window, and how many views the pane holds.
int viewsInPane(EditorSession& editor) {
    ControlRef root = nullptr;
    GetRootControl(editor.window(), &root);
    HIViewRef pane = root ? HIViewGetFirstSubview(root) : nullptr;
    int n = 0;
    for (HIViewRef v = pane ? HIViewGetFirstSubview(pane) : nullptr; v; v = HIViewGetNextView(v)) ++n;
    return n;
}

}  // namespace

// A host that disposes of the unit before it closes the unit's view: the editor closes with the
// unit, and idling and closing the view afterwards touch nothing freed.
TEST(SulvexAuView, ViewOutlivingItsUnitLetsGoOfIt) {
    for (const bool idleAfter : {false, true}) {
        SCOPED_TRACE(idleAfter ? "idle after" : "closed at once");
        auto plugin = loadSulvex(Api::AudioUnit);
        plugin->prepare(44100.0, 512);
        auto editor = openEditor(*plugin);
        platform::desktop::advanceMs(120);
        EXPECT_EQ(viewsInPane(*editor), 1) << "the editor's frame is in the pane";

        plugin.reset();
        EXPECT_EQ(viewsInPane(*editor), 0) << "the editor closed with its unit";
        if (idleAfter) platform::desktop::advanceMs(200);
        editor.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, SulvexEditor, ::testing::Values(Api::Vst2, Api::AudioUnit),
                         [](const auto& info) { return info.param == Api::Vst2 ? "vst2" : "au"; });
