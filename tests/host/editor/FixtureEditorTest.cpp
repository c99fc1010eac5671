// The gain fixtures' editors through hostlib: opened at their own size, a drag on the fader edits
// the gain inside a gesture, the host sees the edit and a later render uses it; host changes
// reach the fader.
#include <gtest/gtest.h>

#include <AudioToolbox/AudioUnitUtilities.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "host/au/AuPlugin.h"
#include "host/lib/EditorHost.h"
#include "host/lib/EditorScript.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/RenderSession.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"

using namespace host;

namespace {

// The initialiser runs before main starts the tests, so no timer is armed on the real clock. The
// comma expression exists only to give the call a value to initialise with.
const bool kFakeClock = (platform::useFakeClock(0.0), true);

// The directory is a macro supplied by the build, so the bundles come from the build's own output.
std::string bundle(const char* name) { return std::string(PLUGINS_BUNDLE_DIR) + "/" + name + ".bundle"; }

// The first sample of a render of constant 1.0: the gain.
double renderedGain(Plugin& plugin) {
    // The settings keep only a pointer to this buffer, so it must live until renderPlugin returns.
    host::AudioBuffer ones(2, 256, 44100.0);
    for (auto& c : ones.channels) c.assign(256, 1.0f);
    RenderSettings s;
    s.frames = 256;
    s.blockSize = 128;
    s.input = &ones;
    // With an input of constant 1.0 the output sample is the linear gain itself. Frame 200 lies in
    // the second of the two 128-frame blocks.
    return renderPlugin(plugin, s).channels[0][200];
}

// Keeps only the gesture records and merges neighbours of the same kind: BeginEdit, Automate,
// Automate, EndEdit becomes BeginEdit, Automate, EndEdit. The result then does not depend on how
// many values a drag sends.
std::vector<HostRecord::Kind> kinds(const std::vector<HostRecord>& records) {
    std::vector<HostRecord::Kind> out;
    for (const HostRecord& r : records)
        if (r.kind == HostRecord::BeginEdit || r.kind == HostRecord::Automate || r.kind == HostRecord::EndEdit)
            if (out.empty() || out.back() != r.kind) out.push_back(r.kind);
    return out;
}

// The fader's handle colour at the track's height.
bool handleAt(WindowRef w, int x) {
    // Row 86 is the same height the scripts press and drag at. The bytes are in blue, green, red
    // order, and the fourth is not compared.
    platform::Surface s = platform::windowSurface(w);
    const uint8_t* p = s.pixels + size_t(86) * s.rowBytes + size_t(x) * 4;
    return p[0] == 236 && p[1] == 232 && p[2] == 230;
}

// The release at x 170 decides the final value. The wait lets the event loop deliver the edit
// before the parameter is printed.
const char* kDrag = "down 120 86\ndrag 150 86\ndrag 170 86\nup 170 86\nwait 60\nparam 0\n";

struct Fixture {
    const char* name;
    Api api;
    double before, after;  // parameter 0 in the interface's units
    // The complete line the script's param command must print, without its line break.
    const char* printed;
    double gainAfter;      // linear
    // Both faders run from x 20 to 220. The VST 2 value 0.5 sits at 20 + 0.5 * 200 = 120. The
    // Audio Unit moves 0.36 dB per pixel, with -6 dB at 170, so 0 dB is at about 186.7, which
    // gives 187.
    int handleBefore;      // x of the fader's handle before the drag
};

}  // namespace

TEST(FixtureEditors, DragEditsTheGainAndALaterRenderUsesIt) {
    const Fixture fixtures[] = {
        {"TestGain", Api::Vst2, 0.5, 0.75, "param 0 = 0.75 \"+12.00\"", std::pow(10.0, 12.0 / 20.0), 120},
        {"TestGainAU", Api::AudioUnit, 0.0, -6.0, "param 0 = -6 \"-6.00 dB\"", std::pow(10.0, -6.0 / 20.0), 187},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<Plugin> plugin = loadPlugin(bundle(f.name), f.api);
        EXPECT_EQ(plugin->parameter(0)->value, f.before);
        {
            std::unique_ptr<EditorSession> editor = openEditor(*plugin);
            EXPECT_EQ(editor->width(), 240);
            EXPECT_EQ(editor->height(), 120);
            // Gives the event loop time to draw the editor before its pixels are read.
            platform::desktop::advanceMs(50);
            EXPECT_TRUE(handleAt(editor->window(), f.handleBefore));
            plugin->takeHostRecords();
            std::ostringstream out;
            runEditorScript(parseEditorScript(kDrag, "drag", 240, 120), "drag", *editor, *plugin, out);
            EXPECT_EQ(out.str(), std::string(f.printed) + "\n");
            EXPECT_TRUE(handleAt(editor->window(), 170));
        }
        // The editor has been closed by now, so the edit must have reached the plug-in itself and
        // not just the fader. The tolerance allows for values held as floats.
        EXPECT_NEAR(plugin->parameter(0)->value, f.after, 1e-5);
        EXPECT_NEAR(renderedGain(*plugin), f.gainAfter, 1e-4);
    }
}

TEST(FixtureEditors, TheHostHearsTheGestureAroundTheValues) {
    for (const char* name : {"TestGain", "TestGainAU"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<Plugin> plugin = loadPlugin(bundle(name));
        std::unique_ptr<EditorSession> editor = openEditor(*plugin);
        // Taking the records also empties the list, so whatever loading and opening left there
        // does not count as part of the drag.
        plugin->takeHostRecords();
        std::ostringstream out;
        // The long wait comes before the records are read, so that notifications delivered from
        // the event loop have arrived.
        runEditorScript(parseEditorScript("down 60 86\ndrag 80 86\nup 80 86\nwait 200\n", "g", 240, 120), "g",
                        *editor, *plugin, out);
        EXPECT_EQ(kinds(plugin->takeHostRecords()),
                  (std::vector<HostRecord::Kind>{HostRecord::BeginEdit, HostRecord::Automate, HostRecord::EndEdit}));
    }
}

TEST(FixtureEditors, HostChangesReachTheFader) {
    // Both values belong at x 70: 0.25 of the 200-pixel travel is 50 pixels from its start at 20,
    // and -42 dB is 36 dB, or 100 pixels, below the -6 dB at 170.
    const struct {
        const char* name;
        double value;
        int x;
    } cases[] = {{"TestGain", 0.25, 70}, {"TestGainAU", -42.0, 70}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Plugin> plugin = loadPlugin(bundle(c.name));
        std::unique_ptr<EditorSession> editor = openEditor(*plugin, false);
        // The fader is first drawn at its old value, so the check below needs a real update and
        // not just a first draw.
        platform::desktop::advanceMs(50);
        ASSERT_TRUE(plugin->setParameter(0, c.value));
        if (plugin->api() == Api::AudioUnit) {
            // A host tells the unit's listeners of its own changes.
            AudioUnitParameter p = {nullptr, 0, kAudioUnitScope_Global, 0};
            // The cast holds only inside this branch, where the interface is known to be the Audio
            // Unit one.
            p.mAudioUnit = static_cast<au::AuPlugin&>(*plugin).unit();
            AUParameterListenerNotify(nullptr, nullptr, &p);
        }
        // The notification and the redraw both wait for the event loop, so the clock must advance
        // before the handle is looked for.
        platform::desktop::advanceMs(100);
        EXPECT_TRUE(handleAt(editor->window(), c.x));
    }
}

// There are no value checks: the test passes if repeated opening and closing on one live plug-in
// neither throws nor crashes.
TEST(FixtureEditors, EditorsOpenAndCloseWithoutLeftovers) {
    for (const char* name : {"TestGain", "TestGainAU"}) {
        std::unique_ptr<Plugin> plugin = loadPlugin(bundle(name));
        for (int i = 0; i < 5; ++i) {
            // Even rounds are composited and odd ones are not, so each kind of window follows the
            // other on the same instance. The session ends with each pass, before the next one
            // opens.
            std::unique_ptr<EditorSession> editor = openEditor(*plugin, i % 2 == 0);
            platform::desktop::advanceMs(40);
        }
    }
}
