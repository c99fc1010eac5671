// The SarnWyx editor in a host window through hostlib, driven by editor scripts: the preset menu,
// the learn menu and the map file, the file menus with their panels, the effect boxes' drag and
// the sound that follows it, the on-screen keyboard's note.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PitchMeasure.h"
#include "host/lib/EditorHost.h"
#include "host/lib/EditorScript.h"
#include "host/lib/PluginLoader.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "sarn/engine/Patch.h"
#include "sarn/editor/EditorLayout.h"

using namespace host;
using sarnedtest::pitchHz;
namespace fs = std::filesystem;

namespace {

// The comma expression runs the call while statics are initialised, so the fake clock is in place
// at 0 before a test opens an editor.
const bool kFakeClock = (platform::useFakeClock(0.0), true);

// Loads the built bundle as a host would. The block size of 512 given here matches the blocks
// renderBlocks asks for.
std::unique_ptr<Plugin> loadSarn()
{
    std::unique_ptr<Plugin> plugin = loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/SarnWyx.bundle", Api::Vst2);
    plugin->prepare(44100.0, 512);
    return plugin;
}

// Parses the script against the open editor's size, then runs it. The script's printed output is
// collected and dropped, as the tests look at the plug-in and the desktop log.
void play(EditorSession& editor, Plugin& plugin, const std::string& script)
{
    std::ostringstream out;
    runEditorScript(parseEditorScript(script, "t", editor.width(), editor.height()), "t", editor, plugin, out);
}

// A click at the centre of a control-table row's rectangle (the layout table's place).
std::string clickRow(int row, int dx = -1, int dy = -1)
{
    // A row starts with left, top, right, bottom. A negative dx or dy takes the centre; otherwise
    // it is an offset from the left or top edge, so clickRow(352, 45, 7) clicks 45 right of and 7
    // below the corner.
    const auto& r = sarn::g_config[static_cast<size_t>(row)];
    const int x = dx >= 0 ? r[0] + dx : (r[0] + r[2]) / 2;
    const int y = dy >= 0 ? r[1] + dy : (r[1] + r[3]) / 2;
    return "down " + std::to_string(x) + " " + std::to_string(y) + "\nup " + std::to_string(x) + " " +
           std::to_string(y) + "\nwait 50\n";
}

// Parameter i of the current program, read back from the state (the bank chunk).
float stateParam(Plugin& plugin, int i)
{
    // The chunk has the program number at byte 8 and records of 1840 bytes from byte 40, with the
    // parameters 512 bytes into a record. For program 130 and parameter 28 that is 40 + 2 * 1840 +
    // 512 + 112 = 4344. The remainder by 128 gives the record within its bank.
    const std::vector<uint8_t> c = plugin.saveState();
    int32_t program = 0;
    std::memcpy(&program, c.data() + 8, 4);
    float v = 0.0f;
    std::memcpy(&v, c.data() + 40 + (program % 128) * 1840 + 512 + 4 * i, 4);
    return v;
}

// Renders blocks of 512 frames and returns the left channel alone. The events go in with the first
// block, so a note given here is held for the rest of the render unless its note-off is among
// them.
std::vector<float> renderBlocks(Plugin& plugin, int blocks, const std::vector<MidiEvent>& first = {})
{
    std::vector<float> left(512), right(512), all;
    float* out[2] = {left.data(), right.data()};
    for (int b = 0; b < blocks; ++b) {
        ProcessBlock block;
        block.outputs = out;
        block.numOutputs = 2;
        block.frames = 512;
        if (b == 0 && !first.empty()) {
            block.midi = first.data();
            block.midiCount = first.size();
        }
        plugin.process(block);
        all.insert(all.end(), left.begin(), left.end());
    }
    return all;
}

// Gives each test its own folder and an emptied desktop. Plug-in and editor are locals of the test
// bodies, so they are gone before the folder is removed.
class SarnEditorHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() / ("sarn-editor-host-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // Set before a test loads the plug-in, so that its user files, such as the MIDI map, land
        // below root.
        setenv("PLUGIN_FS_ROOT", root.c_str(), 1);
        platform::desktop::reset();
    }
    void TearDown() override
    {
        platform::desktop::reset();
        fs::remove_all(root);
        unsetenv("PLUGIN_FS_ROOT");
    }
    fs::path root;
};

} // namespace

namespace {

// Sets parameters of the current program through the state (the editor-only ones included).
void setThroughState(Plugin& plugin, std::initializer_list<std::pair<int, float>> values)
{
    // Patches a copy of the saved state at the offsets stateParam reads, then loads it once for
    // all the values together.
    std::vector<uint8_t> c = plugin.saveState();
    int32_t program = 0;
    std::memcpy(&program, c.data() + 8, 4);
    for (const auto& [i, v] : values)
        std::memcpy(c.data() + 40 + (program % 128) * 1840 + 512 + 4 * i, &v, 4);
    plugin.loadState(c);
}


// Brings up the effect view in place of the keyboard; the boxes can be dragged only after this
// click.
constexpr const char* kShowEffects = "down 200 455\nup 200 455\nwait 50\n";

} // namespace

TEST_F(SarnEditorHost, ChoosingAPresetEntrySelectsTheProgram)
{
    std::unique_ptr<Plugin> plugin = loadSarn();
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    platform::desktop::clearLog();
    // The menu answer counts from 1, so 5 selects program 4. It stands before the click because
    // the click opens the menu.
    play(*editor, *plugin, "menu 5\n" + clickRow(331));
    EXPECT_EQ(plugin->currentProgram(), 4);
    // Keeps the last logged menu, whose line lists the entries that were shown.
    std::string shown;
    for (const std::string& line : platform::desktop::log())
        if (line.rfind("menu [", 0) == 0)
            shown = line;
    EXPECT_NE(shown.find("001: " + plugin->programName(0)), std::string::npos) << shown;
    EXPECT_NE(shown.find("128: " + plugin->programName(127)), std::string::npos) << shown;
    // Bank B lists records 128..255 and selects the first of them.
    play(*editor, *plugin, clickRow(352, 45, 7));
    EXPECT_EQ(plugin->currentProgram(), 128);
}

TEST_F(SarnEditorHost, LearnAndForgetThroughTheLearnMenuWriteTheMapFile)
{
    const fs::path folder = root / "Library/Application Support/Meridel Audio";
    fs::create_directories(folder);
    const auto& cutoff = sarn::g_config[28];
    // Presses and releases the right button 22 pixels in from the knob's corner, the middle of a
    // knob 44 pixels wide.
    const std::string rightClick = "down " + std::to_string(cutoff[0] + 22) + " " + std::to_string(cutoff[1] + 22) +
                                   " right\nup " + std::to_string(cutoff[0] + 22) + " " +
                                   std::to_string(cutoff[1] + 22) + "\nwait 50\n";
    {
        // The inner scope destroys the editor and then the plug-in at its end, so the map file is
        // complete before it is read below.
        std::unique_ptr<Plugin> plugin = loadSarn();
        std::unique_ptr<EditorSession> editor = openEditor(*plugin);
        play(*editor, *plugin, "menu 1\n" + rightClick); // "MIDI Learn" on Filter Cutoff
        MidiEvent cc{0, {0xB0, 21, 100}, 3};
        // One block is enough to deliver the controller message that completes the learning.
        renderBlocks(*plugin, 1, {cc});
    }
    std::ifstream in(folder / "SarnMIDIMap", std::ios::binary);
    std::vector<uint8_t> map((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(map.size(), 128u);
    EXPECT_EQ(map[21], 28);
    EXPECT_EQ(map[74], 28);
    {
        // A second instance starts from the file just written, so forgetting has to free the
        // learned controller 21 as well as the default 74.
        std::unique_ptr<Plugin> plugin = loadSarn();
        std::unique_ptr<EditorSession> editor = openEditor(*plugin);
        play(*editor, *plugin, "menu 2\n" + rightClick); // "MIDI Forget"
    }
    std::ifstream again(folder / "SarnMIDIMap", std::ios::binary);
    map.assign(std::istreambuf_iterator<char>(again), {});
    ASSERT_EQ(map.size(), 128u);
    EXPECT_EQ(map[21], 255);
    EXPECT_EQ(map[74], 255);
    EXPECT_EQ(map[1], 113);
}

TEST_F(SarnEditorHost, FileMenusLoadAndSaveThroughThePanels)
{
    std::unique_ptr<Plugin> plugin = loadSarn();
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    plugin->setParameter(28, 0.25);
    const fs::path fxp = root / "Dark.fxp", fxb = root / "Everything.fxb";
    // The script queues the menu item and the panel's path before the click that uses them up.
    play(*editor, *plugin, "menu 2\ndialog " + fxp.string() + "\n" + clickRow(355));
    ASSERT_TRUE(fs::exists(fxp));
    EXPECT_EQ(plugin->programName(plugin->currentProgram()), "Dark");
    play(*editor, *plugin, "menu 2\ndialog " + fxb.string() + "\n" + clickRow(356));
    // 40 + 128 * 1840 = 235560 is the size of the header and the 128 records that stateParam
    // walks; the file must be larger than that.
    EXPECT_GT(fs::file_size(fxb), 235560u);

    plugin->setParameter(28, 0.75);
    play(*editor, *plugin, "menu 1\ndialog cancel\n" + clickRow(355));
    EXPECT_FLOAT_EQ(stateParam(*plugin, 28), 0.75f);
    play(*editor, *plugin, "menu 1\ndialog " + fxp.string() + "\n" + clickRow(355));
    EXPECT_FLOAT_EQ(stateParam(*plugin, 28), 0.25f);
    plugin->setParameter(28, 0.75);
    // The bank was saved while the parameter stood at 0.25, so loading it undoes the 0.75 just
    // set.
    play(*editor, *plugin, "menu 1\ndialog " + fxb.string() + "\n" + clickRow(356));
    EXPECT_FLOAT_EQ(stateParam(*plugin, 28), 0.25f);
}

// Proves the order twice: in the stored parameters after each drag, and in the sound, by comparing
// with an instance that had the final order from the start.
TEST_F(SarnEditorHost, EffectBoxDragReordersTheChainAndTheSoundFollows)
{
    // Distortion, the EQs and the phaser on, delay and reverb off, in the order 0..5.
    auto prepared = [](float a = 0, float b = 1, float c = 2, float d = 3) {
        // Parameters 323 to 328 name the unit at each of the six places in the chain. The
        // arguments choose the first four; units 4 and 5 stay last.
        std::unique_ptr<Plugin> plugin = loadSarn();
        setThroughState(*plugin, {{115, 0.f}, {116, 1.f}, {117, 0.f}, {118, 0.f}, {119, 1.f}, {120, 1.f},
                                  {121, 1.f}, {323, a}, {324, b}, {325, c}, {326, d}, {327, 4.f}, {328, 5.f}});
        return plugin;
    };
    const std::vector<MidiEvent> chord = {{0, {0x90, 48, 110}, 3}, {0, {0x90, 55, 110}, 3}};
    std::unique_ptr<Plugin> before = prepared();
    // Each instance loads its state once, so that the renders compare bit for bit: a second load
    // of the same state renders differently from a single one.
    const std::vector<float> original = renderBlocks(*before, 16, chord);

    std::unique_ptr<Plugin> plugin = prepared();
    {
        // This scope closes the editor before the render, so the sound depends on what the drags
        // stored.
        std::unique_ptr<EditorSession> editor = openEditor(*plugin);
        // The first box dropped on the fourth (below their knobs).
        play(*editor, *plugin, std::string(kShowEffects) + "down 60 602\ndrag 200 602\ndrag 420 602\nup 420 602\nwait 50\n");
        std::vector<float> order;
        for (int i = 323; i <= 328; ++i)
            order.push_back(stateParam(*plugin, i));
        // A plain drag moves the box and closes the gap: 0, 1, 2, 3 becomes 1, 2, 3, 0.
        EXPECT_EQ(order, (std::vector<float>{1, 2, 3, 0, 4, 5}));
        // With Shift, the fourth box (now the distortion, at 400) and the first swap.
        play(*editor, *plugin, "down 440 602\ndrag 200 602 shift\ndrag 60 602 shift\nup 60 602 shift\nwait 50\n");
        order.clear();
        for (int i = 323; i <= 328; ++i)
            order.push_back(stateParam(*plugin, i));
        // With Shift the two ends trade places and the middle stays: 1, 2, 3, 0 becomes 0, 2, 3,
        // 1.
        EXPECT_EQ(order, (std::vector<float>{0, 2, 3, 1, 4, 5}));
        play(*editor, *plugin, "down 60 602\ndrag 420 602\nup 420 602\nwait 50\n");
    }
    // Now 2, 3, 1, 0, 4, 5: the same as a patch stored with that order, unlike the first order.
    const std::vector<float> dragged = renderBlocks(*plugin, 16, chord);
    std::unique_ptr<Plugin> stored = prepared(2, 3, 1, 0);
    const std::vector<float> reference = renderBlocks(*stored, 16, chord);
    // Largest sample differences over the whole render, and the peak level to measure them
    // against.
    double diffStored = 0.0, diffOriginal = 0.0, level = 0.0;
    for (size_t i = 0; i < dragged.size(); ++i) {
        diffStored = std::max(diffStored, std::fabs(static_cast<double>(dragged[i]) - reference[i]));
        diffOriginal = std::max(diffOriginal, std::fabs(static_cast<double>(dragged[i]) - original[i]));
        level = std::max(level, std::fabs(static_cast<double>(dragged[i])));
    }
    // Two silent renders would also agree, so the sound itself has to be shown first.
    EXPECT_GT(level, 0.01);
    EXPECT_LT(diffStored, 1e-6) << "the dragged order renders as the stored one";
    EXPECT_GT(diffOriginal, 0.01 * level) << "and differs from the first order";
}

TEST_F(SarnEditorHost, KeyboardClickSoundsInTheNextBlockAtItsPitch)
{
    std::unique_ptr<Plugin> plugin = loadSarn();
    // Program 0 without its arpeggiator and effect units: the note as it is played.
    setThroughState(*plugin, {{115, 0.f}, {116, 0.f}, {117, 0.f}, {118, 0.f}, {119, 0.f}, {120, 0.f}, {121, 0.f}});
    // Two blocks go by after the state is loaded; the third must then be exactly zero, so that
    // later energy can come only from the key.
    renderBlocks(*plugin, 2);
    const std::vector<float> silent = renderBlocks(*plugin, 1);
    for (float v : silent)
        ASSERT_EQ(v, 0.0f);
    std::unique_ptr<EditorSession> editor = openEditor(*plugin);
    // Presses without releasing, so the note is still held through both renders below. The
    // keyboard is the view an editor opens with, so no switch is needed.
    play(*editor, *plugin, "down 150 600\nwait 20\n");
    const std::vector<float> first = renderBlocks(*plugin, 1);
    double energy = 0.0;
    for (float v : first)
        energy += static_cast<double>(v) * v;
    EXPECT_GT(energy, 0.0) << "the key sounds in the next block";
    // 40 blocks are 20480 samples. pitchHz looks back up to 44100 / 20 = 2205 samples, which
    // leaves 18273 products for each lag.
    const std::vector<float> tone = renderBlocks(*plugin, 40);
    // 32.70 Hz is the low C1, well inside the 20 to 45 Hz that pitchHz searches.
    EXPECT_NEAR(pitchHz(tone, 44100.0), 32.70, 0.25);
    play(*editor, *plugin, "up 150 600\nwait 20\n");
}
