// The Pravex1Demo editor in a host window: its size, the program and bank controls, program
// minus and plus with wrap, the instrument's messages, the options menu's files and opening and
// closing while another thread renders.
#include <gtest/gtest.h>

#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/AudioUnitCarbonView.h>
#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "host/au/AuPlugin.h"
#include "host/lib/EditorHost.h"
#include "host/lib/EditorScript.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/RenderSession.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "pravex/editor/CSynthEditor.h"
#include "pravex/editor/VSTGUIAUView.h"
#include "pravex/shell/instrument/EditorLink.h"
#include "tests/Racing.h"
#include "tests/pravex/editor/BundlePictures.h"

using namespace host;

namespace {

const bool kFakeClock = (platform::useFakeClock(0.0), true);

std::unique_ptr<Plugin> loadPravex()
{
    std::unique_ptr<Plugin> plugin =
        loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle", Api::AudioUnit);
    // The instrument tells its editors of program changes once it is initialised.
    AudioUnitInitialize(static_cast<au::AuPlugin&>(*plugin).unit());
    return plugin;
}

AudioUnit unitOf(Plugin& plugin) { return static_cast<au::AuPlugin&>(plugin).unit(); }

int32_t program(Plugin& plugin)
{
    int32_t p = -1;
    UInt32 size = sizeof p;
    AudioUnitGetProperty(unitOf(plugin), OSTDIG::kPropProgram, kAudioUnitScope_Global, 0, &p, &size);
    return p;
}

void setProgram(Plugin& plugin, int32_t p)
{
    AudioUnitSetProperty(unitOf(plugin), OSTDIG::kPropProgram, kAudioUnitScope_Global, 0, &p, sizeof p);
}

void play(EditorSession& editor, Plugin& plugin, const std::string& script)
{
    std::ostringstream out;
    runEditorScript(parseEditorScript(script, "t", editor.width(), editor.height()), "t", editor, plugin, out);
}

// Bank button b of the centre display is lit (its "on" colour).
bool bankLit(WindowRef w, int b)
{
    platform::Surface s = platform::windowSurface(w);
    const int x = 286 + 16 * b, y = 163;
    const uint8_t* p = s.pixels + size_t(y) * s.rowBytes + size_t(x) * 4;
    return p[1] > 200 && p[1] - p[0] > 60 && p[1] - p[2] > 60;
}

// The items of the last preset menu shown (clicked open, then dismissed).
std::string presetMenuItems(EditorSession& editor, Plugin& plugin)
{
    platform::desktop::clearLog();
    play(editor, plugin, "menu 0\ndown 480 168\nup 480 168\nwait 50\n");
    for (const std::string& line : platform::desktop::log())
        if (line.rfind("menu [", 0) == 0)
            return line;
    return "";
}

constexpr const char* kMinus = "down 611 165\nup 611 165\nwait 100\n";
constexpr const char* kPlus = "down 611 174\nup 611 174\nwait 100\n";

}  // namespace

TEST(PravexEditor, OpensAtTheBackgroundsSize)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    ASSERT_TRUE(pluginHasEditor(*plugin));
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    EXPECT_EQ(editor->width(), 907);
    EXPECT_EQ(editor->height(), 600);
}

TEST(PravexEditor, OpeningOnProgram300ShowsBank2WithEntry44)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    setProgram(*plugin, 300);  // bank 300 / 128 = 2, entry 300 mod 128 = 44, shown as "301: ..."
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    EXPECT_TRUE(bankLit(editor->window(), 2));
    EXPECT_FALSE(bankLit(editor->window(), 0));
    const std::string items = presetMenuItems(*editor, *plugin);
    EXPECT_EQ(items.find("menu [257: "), 0u) << items;
    EXPECT_NE(items.find(", 384: "), std::string::npos);
    EXPECT_EQ(items.find(", 385: "), std::string::npos);
    EXPECT_NE(items.find(", x 301: "), std::string::npos) << items;
}

TEST(PravexEditor, ProgramMinusAndPlusWrapAndFollowTheBank)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    setProgram(*plugin, 0);
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    EXPECT_TRUE(bankLit(editor->window(), 0));
    play(*editor, *plugin, kMinus);
    EXPECT_EQ(program(*plugin), 511);
    EXPECT_TRUE(bankLit(editor->window(), 3));
    EXPECT_FALSE(bankLit(editor->window(), 0));
    EXPECT_EQ(presetMenuItems(*editor, *plugin).find("menu [385: "), 0u);
    play(*editor, *plugin, kPlus);
    EXPECT_EQ(program(*plugin), 0);
    EXPECT_TRUE(bankLit(editor->window(), 0));
    play(*editor, *plugin, kPlus);
    EXPECT_EQ(program(*plugin), 1);
}

TEST(PravexEditor, BankButtonsAndTheMenuChoosePrograms)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    setProgram(*plugin, 5);
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    // Bank 2 keeps the place in the bank.
    play(*editor, *plugin, "down 306 167\nup 306 167\nwait 100\n");
    EXPECT_EQ(program(*plugin), 133);
    EXPECT_TRUE(bankLit(editor->window(), 1));
    // Menu item 11 of bank 2 is program 138 (index 137).
    play(*editor, *plugin, "menu 11\ndown 480 168\nup 480 168\nwait 100\n");
    EXPECT_EQ(program(*plugin), 138);
}

TEST(PravexEditor, ProgramChangesFromTheHostReachTheEditor)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    setProgram(*plugin, 130);
    platform::desktop::advanceMs(100);
    EXPECT_TRUE(bankLit(editor->window(), 1));
    const std::string items = presetMenuItems(*editor, *plugin);
    EXPECT_EQ(items.find("menu [129: "), 0u);
    EXPECT_NE(items.find(", x 131: "), std::string::npos) << items;
}

TEST(PravexEditor, SavingAPresetAddsTheExtensionAndCancelSetsNothing)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pravex-editor-save";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::unique_ptr<Plugin> plugin = loadPravex();
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    // Options (item 2: "Save Preset (.fxp)").
    const std::string x = (dir / "x").string();
    play(*editor, *plugin, "menu 2\ndialog " + x + "\ndown 320 190\nup 320 190\nwait 100\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "x.fxp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    play(*editor, *plugin, "menu 2\ndialog " + (dir / "y.FXP").string() + "\ndown 320 190\nup 320 190\nwait 100\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "y.FXP"));
    play(*editor, *plugin, "menu 4\ndialog cancel\ndown 320 190\nup 320 190\nwait 100\n");
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir))
        (void)e, ++files;
    EXPECT_EQ(files, 2u);
    std::filesystem::remove_all(dir);
}

TEST(PravexEditor, UpdateCheckOpensTheVersionedAddress)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::advanceMs(1100);
    platform::desktop::clearLog();
    play(*editor, *plugin, "menu 14\ndown 320 190\nup 320 190\nwait 100\n");
    bool opened = false;
    for (const std::string& line : platform::desktop::log())
        if (line.find("open https://www.example.com/modules/pravex1/version.php?version=") != std::string::npos &&
            line.find("&type=5") != std::string::npos)
            opened = true;
    EXPECT_TRUE(opened);
}

TEST(PravexEditor, OpenRenderCloseWhileAnotherThreadRenders)
{
    // As a host does: the main thread prepares the unit and opens and closes the editor, the audio
    // thread only processes blocks, with notes starting and ending.
    std::unique_ptr<Plugin> plugin = loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle", Api::AudioUnit);
    constexpr int kFrames = 64;
    plugin->prepare(44100.0, kFrames);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread renderer([&] {
        std::vector<float> left(kFrames), right(kFrames);
        float* outputs[2] = {left.data(), right.data()};
        for (int n = 0; !stop; ++n) {
            MidiEvent note;
            note.frame = n % kFrames;
            note.bytes[0] = n % 2 == 0 ? 0x90 : 0x80;
            note.bytes[1] = static_cast<uint8_t>(48 + (n / 2) % 24);
            note.bytes[2] = 100;
            note.size = 3;
            ProcessBlock block;
            block.outputs = outputs;
            block.numOutputs = 2;
            block.frames = kFrames;
            block.midi = &note;
            block.midiCount = 1;
            plugin->process(block);
            ++blocks;
        }
    });
    int unrendered = 0;
    for (int i = 0; i < 20; ++i) {
        std::unique_ptr<EditorSession> editor = openEditor(*plugin, i % 2 == 0);
        const int before = blocks.load();
        platform::desktop::advanceMs(i % 5 == 0 ? 1050 : 10);
        // Blocks render while each editor is open.
        if (!racing::awaitAtLeast(blocks, before + 1)) {
            ++unrendered;
            break;
        }
    }
    stop = true;
    renderer.join();
    plugin->release();
    EXPECT_EQ(unrendered, 0) << "editors open while no block rendered";
}

TEST(PravexEditor, TwoViewsOpenAtOnceCloseCleanly)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    std::unique_ptr<Plugin> other = loadPravex();
    {
        std::unique_ptr<EditorSession> first = openEditor(*plugin);
        std::unique_ptr<EditorSession> second = openEditor(*other);
        platform::desktop::advanceMs(1100);
        first.reset();
        // The second editor still finds its pictures: open a third while it is shown.
        std::unique_ptr<EditorSession> third = openEditor(*plugin);
        platform::desktop::advanceMs(100);
        platform::Surface s = platform::windowSurface(third->window());
        // A pixel of the header's logo is drawn from the background picture.
        const uint8_t* p = s.pixels + size_t(12) * s.rowBytes + size_t(45) * 4;
        EXPECT_GT(p[0] + p[1] + p[2], 60) << "background missing";
    }
}

TEST(PravexEditor, BundleReferencesBalanceAcrossOpens)
{
    const std::string path = std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle";
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                           static_cast<CFIndex>(path.size()), true);
    ASSERT_NE(url, nullptr);
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    ASSERT_NE(bundle, nullptr);
    std::unique_ptr<Plugin> plugin = loadPravex();
    const CFIndex base = CFGetRetainCount(bundle);
    {
        std::unique_ptr<EditorSession> editor = openEditor(*plugin);
        platform::desktop::advanceMs(100);
        EXPECT_EQ(CFGetRetainCount(bundle), base + 1);
    }
    EXPECT_EQ(CFGetRetainCount(bundle), base);
    {
        // Overlapping views, closed in either order.
        std::unique_ptr<EditorSession> first = openEditor(*plugin);
        std::unique_ptr<EditorSession> second = openEditor(*plugin);
        std::unique_ptr<EditorSession> third = openEditor(*plugin);
        second.reset();
        first.reset();
        platform::desktop::advanceMs(100);
        // The editor still shown holds its reference.
        EXPECT_EQ(CFGetRetainCount(bundle), base + 1);
    }
    EXPECT_EQ(CFGetRetainCount(bundle), base);
    CFRelease(bundle);
}

// A host that disposes of the instrument before it closes its view: the editor's idling and
// closing afterwards only call through the dead unit handle, which refuses them, and touch nothing
// freed.
TEST(PravexEditor, ViewOutlivingItsUnitTouchesNothingFreed)
{
    for (const bool idleAfter : {false, true}) {
        SCOPED_TRACE(idleAfter ? "idle after" : "closed at once");
        std::unique_ptr<Plugin> plugin = loadPravex();
        const AudioUnit unit = unitOf(*plugin);
        std::unique_ptr<EditorSession> editor = openEditor(*plugin);
        platform::desktop::advanceMs(1100);  // past the editor's first idle
        plugin.reset();
        int32_t program = 0;
        UInt32 size = sizeof program;
        EXPECT_EQ(AudioUnitGetProperty(unit, OSTDIG::kPropProgram, kAudioUnitScope_Global, 0, &program, &size),
                  badComponentInstance);
        if (idleAfter)
            platform::desktop::advanceMs(200);
        editor.reset();
    }
}

namespace {

// The view's own class on an instance, with a window that is no window: the editor it makes
// then has a frame without a platform control.
struct WindowlessView : OSTDIG::VSTGUIAUView {
    WindowlessView() : VSTGUIAUView(nullptr) {}
    OSStatus CreateFor(AudioUnit unit)
    {
        mEditAudioUnit = unit;
        mCarbonWindow = nullptr;
        return CreateUI(0, 0);
    }
    bool TimerRunning() const { return mTimer != nullptr; }
};

}  // namespace

// In a window that is not composited the kit hands CreateUI the pane's position; the frame stays
// where the kit put it, inside the pane.
TEST(PravexEditor, TheViewDoesNotMoveTheFrameByTheOffsets)
{
    std::unique_ptr<Plugin> plugin = loadPravex();
    ComponentDescription desc{kAudioUnitCarbonViewComponentType, FourCharCodeOf("prv1"), FourCharCodeOf("OSTR"), 0, 0};
    Component component = FindNextComponent(nullptr, &desc);
    ASSERT_NE(component, nullptr);
    AudioUnitCarbonView view = nullptr;
    ASSERT_EQ(OpenAComponent(component, &view), noErr);
    WindowRef window = platform::desktop::createWindow(0, 0, 1000, 700, false);
    ControlRef root = nullptr;
    GetRootControl(window, &root);
    const Float32Point location{40, 30}, size{907, 600};
    ControlRef pane = nullptr;
    ASSERT_EQ(AudioUnitCarbonViewCreate(view, unitOf(*plugin), window, root, &location, &size, &pane), noErr);
    HIRect paneFrame{};
    ASSERT_EQ(HIViewGetFrame(pane, &paneFrame), noErr);
    EXPECT_EQ(paneFrame.origin.x, 40);
    EXPECT_EQ(paneFrame.origin.y, 30);
    HIViewRef frameControl = HIViewGetFirstSubview(pane);
    ASSERT_NE(frameControl, nullptr);
    HIRect frame{};
    ASSERT_EQ(HIViewGetFrame(frameControl, &frame), noErr);
    EXPECT_EQ(frame.origin.x, 0);
    EXPECT_EQ(frame.origin.y, 0);
    EXPECT_EQ(frame.size.width, 907);
    EXPECT_EQ(frame.size.height, 600);
    CloseComponent(view);
    DisposeWindow(window);
}

// An editor whose frame got no platform control leaves nothing to embed: CreateUI still answers
// noErr, starts no timer, and the view closes the editor as usual.
TEST(PravexEditor, AFrameWithoutAControlEmbedsNothingAndAnswersNoErr)
{
    BundlePictures pictures;
    std::unique_ptr<Plugin> plugin = loadPravex();
    {
        WindowlessView view;
        EXPECT_EQ(view.CreateFor(unitOf(*plugin)), noErr);
        ASSERT_NE(view.Editor(), nullptr);
        ASSERT_NE(view.Editor()->getFrame(), nullptr);
        EXPECT_EQ(view.Editor()->getFrame()->getPlatformControl(), nullptr);
        EXPECT_FALSE(view.TimerRunning());
    }
    WindowlessView none;
    EXPECT_EQ(none.CreateFor(nullptr), noErr);
    EXPECT_EQ(none.Editor(), nullptr);
}
