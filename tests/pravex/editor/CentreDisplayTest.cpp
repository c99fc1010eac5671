// The centre display, its pages and the keyboard in a host window, played by editor scripts:
// every page reached by its tab (or the options menu) showing its controls, the effect switches,
// the rename box, the arpeggiator's step groups, and the keyboard playing the instrument and
// showing its held notes. Screenshots of the pages go to the test output folder.
#include <gtest/gtest.h>

#include <AudioUnit/AudioUnit.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "host/au/AuPlugin.h"
#include "host/lib/EditorHost.h"
#include "host/lib/EditorScript.h"
#include "host/lib/PluginLoader.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "pravex/shell/instrument/EditorLink.h"

using namespace host;

namespace {

const bool kFakeClock = (platform::useFakeClock(0.0), true);

const std::string kShots = PLUGINS_BINARY_DIR "/test-output/pravex-editor";

AudioUnit unitOf(Plugin& plugin) { return static_cast<au::AuPlugin&>(plugin).unit(); }

std::unique_ptr<Plugin> loadPravex()
{
    std::unique_ptr<Plugin> plugin =
        loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle", Api::AudioUnit);
    AudioUnitInitialize(unitOf(*plugin));
    return plugin;
}

void play(EditorSession& editor, Plugin& plugin, const std::string& script)
{
    std::ostringstream out;
    runEditorScript(parseEditorScript(script, "t", editor.width(), editor.height()), "t", editor, plugin, out);
}

std::string click(int x, int y) { return "down " + std::to_string(x) + " " + std::to_string(y) + "\nup " +
                                         std::to_string(x) + " " + std::to_string(y) + "\nwait 100\n"; }

int32_t intProperty(Plugin& plugin, AudioUnitPropertyID id)
{
    int32_t v = -1;
    UInt32 size = sizeof v;
    AudioUnitGetProperty(unitOf(plugin), id, kAudioUnitScope_Global, 0, &v, &size);
    return v;
}

// The current program's name through the instrument's own properties, as its editor reads it.
std::string currentProgramName(Plugin& plugin)
{
    char buffer[OSTDIG::kIndexedTextPropertySize] = {};
    const int32_t program = intProperty(plugin, OSTDIG::kPropProgram);
    std::memcpy(buffer, &program, sizeof program);
    UInt32 size = sizeof buffer;
    AudioUnitGetProperty(unitOf(plugin), OSTDIG::kPropProgramName, kAudioUnitScope_Global, 0, buffer, &size);
    buffer[sizeof buffer - 1] = 0;
    return buffer + 4;
}

float floatProperty(Plugin& plugin, AudioUnitPropertyID id)
{
    float v = -1;
    UInt32 size = sizeof v;
    AudioUnitGetProperty(unitOf(plugin), id, kAudioUnitScope_Global, 0, &v, &size);
    return v;
}

float parameter(Plugin& plugin, int index)
{
    AudioUnitParameterValue v = -1;
    AudioUnitGetParameter(unitOf(plugin), static_cast<AudioUnitParameterID>(index), kAudioUnitScope_Global, 0, &v);
    return v;
}

void setParameter(Plugin& plugin, int index, float value)
{
    AudioUnitSetParameter(unitOf(plugin), static_cast<AudioUnitParameterID>(index), kAudioUnitScope_Global, 0,
                          value, 0);
}

const uint8_t* pixel(const platform::Surface& s, int x, int y)
{
    return s.pixels + size_t(y) * s.rowBytes + size_t(x) * 4;
}

// The pixels of a window rectangle, to compare two moments of it.
std::vector<uint8_t> region(WindowRef w, int left, int top, int right, int bottom)
{
    platform::Surface s = platform::windowSurface(w);
    std::vector<uint8_t> out;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            out.insert(out.end(), pixel(s, x, y), pixel(s, x, y) + 3);
    return out;
}

int differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 60;
    return n;
}

// Tab p of the display, and the on/off switch beside it, in window pixels.
int tabY(int p) { return 153 + 48 + 16 * p + 7; }
constexpr int kTabX = 274 + 26 + 36, kSwitchX = 274 + 10 + 7;

// A tab is lit when its face is the display's ink colour.
bool tabLit(WindowRef w, int p)
{
    platform::Surface s = platform::windowSurface(w);
    const uint8_t* px = pixel(s, 274 + 26 + 3, 153 + 48 + 16 * p + 2);  // BGRA
    return px[2] < 120 && px[0] > px[2] + 30;
}

struct PageControl {
    int page;
    int parameter;
    int left, top;  // the knob in window pixels (36 x 36)
};

// One knob of each page: display (274, 153) + page origin + knob place.
constexpr PageControl kPageKnobs[] = {
    {0, 11, 274 + 103 + 136, 153 + 55 + 6},  {1, 35, 274 + 143 + 21, 153 + 69 + 34},
    {2, 129, 274 + 102 + 10, 153 + 51 + 8},  {3, 14, 274 + 112 + 0, 153 + 53 + 6},
    {4, 38, 274 + 109 + 2, 153 + 64 + 38},   {5, 32, 274 + 103 + 0, 153 + 53 + 6},
    {6, 144, 274 + 126 + 37, 153 + 54 + 7},  {7, 22, 274 + 110 + 1, 153 + 77 + 8},
};

}  // namespace

TEST(PravexCentreDisplay, EveryPageIsReachedByScriptAndItsKnobsShowTheirParameters)
{
    std::filesystem::create_directories(kShots);
    std::unique_ptr<Plugin> plugin = loadPravex();
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    for (const PageControl& c : kPageKnobs) {
        SCOPED_TRACE(c.page);
        play(*editor, *plugin, click(kTabX, tabY(c.page)));
        EXPECT_EQ(intProperty(*plugin, OSTDIG::kPropEditorPage), c.page);
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ(tabLit(editor->window(), p), p == c.page) << p;
        setParameter(*plugin, c.parameter, 0.f);
        play(*editor, *plugin, "wait 100\n");
        const std::vector<uint8_t> low = region(editor->window(), c.left, c.top, c.left + 36, c.top + 36);
        setParameter(*plugin, c.parameter, 1.f);
        play(*editor, *plugin, "wait 100\nshot " + kShots + "/page-" + std::to_string(c.page) + ".png\n");
        const std::vector<uint8_t> high = region(editor->window(), c.left, c.top, c.left + 36, c.top + 36);
        EXPECT_GT(differingPixels(low, high), 40);
    }
    // "About" (item 15 of the options menu) shows page 8: no tab lit, no copy and paste arrows.
    const std::vector<uint8_t> arrows = region(editor->window(), 274 + 319, 153 + 50, 274 + 343, 153 + 59);
    play(*editor, *plugin, "menu 15\n" + click(320, 190) + "shot " + kShots + "/page-8.png\n");
    EXPECT_EQ(intProperty(*plugin, OSTDIG::kPropEditorPage), 8);
    for (int p = 0; p < 8; ++p)
        EXPECT_FALSE(tabLit(editor->window(), p)) << p;
    EXPECT_GT(differingPixels(arrows, region(editor->window(), 274 + 319, 153 + 50, 274 + 343, 153 + 59)), 20);
    platform::desktop::clearLog();
    play(*editor, *plugin, click(274 + 125 + 25 + 70, 153 + 53 + 97 + 7));
    bool opened = false;
    for (const std::string& line : platform::desktop::log())
        opened = opened || line.find("open https://www.example.com/") != std::string::npos;
    EXPECT_TRUE(opened);
    // A tab again brings the arrows back.
    play(*editor, *plugin, click(kTabX, tabY(7)));
    EXPECT_EQ(differingPixels(arrows, region(editor->window(), 274 + 319, 153 + 50, 274 + 343, 153 + 59)), 0);
}

TEST(PravexCentreDisplay, EveryOpenEditorFollowsThePageAndTheSwitchesSetTheirEffects)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    std::unique_ptr<EditorSession> first = openEditor(*plugin);
    std::unique_ptr<EditorSession> second = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    play(*first, *plugin, click(kTabX, tabY(3)));
    platform::desktop::advanceMs(100);
    EXPECT_TRUE(tabLit(second->window(), 3));
    EXPECT_FALSE(tabLit(second->window(), 0));

    constexpr int kSwitchParameter[8] = {217, 221, 223, 218, 222, 220, 224, 219};
    for (int p = 0; p < 8; ++p) {
        const float before = parameter(*plugin, kSwitchParameter[p]);
        play(*first, *plugin, click(kSwitchX, tabY(p)));
        EXPECT_EQ(parameter(*plugin, kSwitchParameter[p]), before >= 0.5f ? 0.f : 1.f) << p;
    }
    EXPECT_EQ(intProperty(*plugin, OSTDIG::kPropEditorPage), 3);
}

TEST(PravexCentreDisplay, TheRenameBoxEditsTheCurrentProgramsName)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    const std::string name = currentProgramName(*plugin);
    constexpr int kRenameX = 274 + 75 + 6, kRenameY = 153 + 8 + 7;
    // Return at once keeps the name: the box holds it without the menu's number prefix.
    play(*editor, *plugin, click(kRenameX, kRenameY) + "key return\nwait 100\n");
    EXPECT_EQ(currentProgramName(*plugin), name);
    play(*editor, *plugin, click(kRenameX, kRenameY) + "text \"Glass Lead\"\nkey return\nwait 100\n");
    EXPECT_EQ(currentProgramName(*plugin), "Glass Lead");
    // Typing and then clicking elsewhere ends the edit without renaming.
    play(*editor, *plugin, click(kRenameX, kRenameY) + "text \"Other\"\n" + click(700, 300));
    EXPECT_EQ(currentProgramName(*plugin), "Glass Lead");
    play(*editor, *plugin, "shot " + kShots + "/renamed.png\n");
}

TEST(PravexCentreDisplay, TheArpeggiatorPageSwitchesStepGroupsAndResetsSteps)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    play(*editor, *plugin, click(kTabX, tabY(0)));
    constexpr int kPageX = 274 + 103, kPageY = 153 + 55;
    constexpr int kStepsX = kPageX + 58, kStepsY = kPageY + 74;
    // The right half of the group switch chooses steps 9-16.
    play(*editor, *plugin, click(kPageX + 168 + 27, kPageY + 63 + 6));
    EXPECT_EQ(floatProperty(*plugin, OSTDIG::kPropEditorArpState), 1.f);
    // The first step shown is now step 9: its hold switch, its velocity and transpose knobs.
    const float hold = parameter(*plugin, 157);
    play(*editor, *plugin, click(kStepsX + 2 + 9, kStepsY + 2 + 5));
    EXPECT_EQ(parameter(*plugin, 157), hold >= 0.5f ? 0.f : 1.f);
    EXPECT_EQ(parameter(*plugin, 149), hold >= 0.5f ? 1.f : 0.f) << "step 1 untouched";
    setParameter(*plugin, 189, 0.1f);
    setParameter(*plugin, 173, 0.9f);
    play(*editor, *plugin,
         "down 438 308 double\nup 438 308\nwait 100\ndown 438 296 double\nup 438 296\nwait 100\nshot " + kShots +
             "/arp-steps-9-16.png\n");
    EXPECT_FLOAT_EQ(parameter(*plugin, 189), 0.78125f);
    EXPECT_FLOAT_EQ(parameter(*plugin, 173), 0.5f);
    // The left half brings steps 1-8 back.
    play(*editor, *plugin, click(kPageX + 168 + 5, kPageY + 63 + 6));
    EXPECT_EQ(floatProperty(*plugin, OSTDIG::kPropEditorArpState), 0.f);
}

TEST(PravexKeyboard, AClickPlaysTheInstrumentAndHeldNotesLightTheirKeys)
{
    // The host prepares (and so initialises) the instrument before it opens the editor.
    std::unique_ptr<Plugin> plugin =
        loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle", Api::AudioUnit);
    plugin->prepare(44100.0, 256);
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    std::vector<float> left(256), right(256);
    float* outs[2] = {left.data(), right.data()};
    ProcessBlock block;
    block.outputs = outs;
    block.numOutputs = 2;
    block.frames = 256;
    auto render = [&] {
        plugin->process(block);
        platform::desktop::advanceMs(100);
    };
    render();
    ASSERT_EQ(intProperty(*plugin, OSTDIG::kPropVoicesUsed), 0);
    // Pressed on the lowest key, the instrument plays note 36 until the release.
    play(*editor, *plugin, "down 131 507\nwait 50\n");
    render();
    EXPECT_GT(intProperty(*plugin, OSTDIG::kPropVoicesUsed), 0);
    play(*editor, *plugin, "up 131 507\nwait 50\n");
    render();

    // A note held by the instrument (here sent by the host) lights key C of octave 5.
    const std::vector<uint8_t> dark = region(editor->window(), 393 + 2, 560, 393 + 16, 580);
    const uint32_t note[2] = {0, 0x90u | 60u << 8 | 100u << 16};
    AudioUnitSetProperty(unitOf(*plugin), OSTDIG::kPropPlayNote, kAudioUnitScope_Global, 0, note, sizeof note);
    render();
    EXPECT_GT(differingPixels(dark, region(editor->window(), 393 + 2, 560, 393 + 16, 580)), 100);
    EXPECT_EQ(differingPixels(region(editor->window(), 262 + 2, 560, 262 + 16, 580), dark), 0) << "C of octave 4";
    const uint32_t release[2] = {0, 0x80u | 60u << 8};
    AudioUnitSetProperty(unitOf(*plugin), OSTDIG::kPropPlayNote, kAudioUnitScope_Global, 0, release, sizeof release);
    render();
    EXPECT_EQ(differingPixels(dark, region(editor->window(), 393 + 2, 560, 393 + 16, 580)), 0);
    plugin->release();
}
