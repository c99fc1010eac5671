/*
 * Loads the built demo bundle through the host layer's Audio Unit path and checks what a host gets
 * from it. Parameters, state and audio blocks go through host::Plugin, while the current program
 * and the program names are read from the unit's own properties. A program request takes effect
 * only with a rendered block, so the tests render before they read the program back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <AudioUnit/AudioUnit.h>

#include <cstring>
#include <vector>

#include "host/au/AuPlugin.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/PluginReport.h"
#include "pravex/shell/instrument/EditorLink.h"

namespace {

// The cast is unchecked: it holds only for plugins loaded with host::Api::AudioUnit, as both tests
// do.
AudioUnit unitOf(host::Plugin& plugin) { return static_cast<host::au::AuPlugin&>(plugin).unit(); }

// Program idx's name through the instrument's own property, as its editor reads it.
std::string programName(host::Plugin& plugin, int32_t idx)
{
    // One buffer carries both directions: the index goes into the first four bytes and the name is
    // read from byte 4 on. Zeroing it gives an empty name if the call writes nothing.
    char buffer[OSTDIG::kIndexedTextPropertySize] = {};
    std::memcpy(buffer, &idx, sizeof idx);
    UInt32 size = sizeof buffer;
    AudioUnitGetProperty(unitOf(plugin), OSTDIG::kPropProgramName, kAudioUnitScope_Global, 0, buffer, &size);
    buffer[sizeof buffer - 1] = 0;
    return buffer + 4;
}

int32_t currentProgram(host::Plugin& plugin)
{
    // -1 is no program index, so a read that leaves p untouched cannot pass for an expected
    // program.
    int32_t p = -1;
    UInt32 size = sizeof p;
    AudioUnitGetProperty(unitOf(plugin), OSTDIG::kPropProgram, kAudioUnitScope_Global, 0, &p, &size);
    return p;
}

void renderBlock(host::Plugin& plugin)
{
    std::vector<float> l(256), r(256);
    float* outs[2] = {l.data(), r.data()};
    host::ProcessBlock b;
    b.outputs = outs;
    b.numOutputs = 2;
    b.frames = 256;
    plugin.process(b);
}

}  // namespace

// The bundle as plughost sees it: 243 parameters, no factory presets (the 512 programs of the
// shipped bank are the instrument's own), state.
TEST(Bundle, HostSeesParametersProgramsAndState)
{
    // The process id keeps test processes that run at the same time out of each other's folders.
    const std::string root = std::string(PLUGINS_BINARY_DIR) + "/test-tmp/pravex-bundle-" + std::to_string(getpid());
    const std::string user = root + "/Library/Preferences/OstrumDigital/Pravex1/";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    // Only Preferences is created here; the folders below it, where the bank file is expected, are
    // not.
    std::filesystem::create_directories(root + "/Library/Preferences", ec);
    // Set before the bundle is loaded, so that the load already sees the temporary root.
    setenv("PLUGIN_FS_ROOT", root.c_str(), 1);
    const std::string path = std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle";
    std::unique_ptr<host::Plugin> plugin = host::loadPlugin(path, host::Api::AudioUnit);
    const auto report = host::describePlugin(*plugin);
    EXPECT_EQ(report["name"], "Pravex1Demo");
    EXPECT_EQ(report["kind"], "instrument");
    ASSERT_EQ(report["parameters"].size(), 243u);
    EXPECT_EQ(report["parameters"][0]["name"], "AmpEnv A Attack");
    EXPECT_EQ(report["parameters"][68]["name"], "Main Volume");
    EXPECT_EQ(report["parameters"][242]["name"], "zEQ Mode");
    EXPECT_EQ(report["programs"]["count"], 0);
    EXPECT_EQ(programName(*plugin, 0), "Warm Saw Lead");
    EXPECT_EQ(programName(*plugin, 1), "Clean Sine");
    EXPECT_EQ(programName(*plugin, 511), "Init");
    // With an error code, file_size returns the largest uintmax_t for a missing file, so the
    // comparison fails instead of throwing.
    EXPECT_EQ(std::filesystem::file_size(user + "FactoryBankDemo.fxb", ec), 516276u);
    const std::vector<uint8_t> state = plugin->saveState();
    plugin->loadState(state);
    EXPECT_EQ(plugin->saveState(), state);
    // A state cut to half its length must be refused, and the refusal must leave the current state
    // as it was.
    std::vector<uint8_t> broken(state.begin(), state.begin() + long(state.size() / 2));
    EXPECT_THROW(plugin->loadState(broken), host::HostError);
    EXPECT_EQ(plugin->saveState(), state);
}

// Without factory presets a program is chosen as a host's sequencer does: bank select and
// program change, which the instrument takes with the next block.
TEST(Bundle, ProgramsAreReachedByProgramChangeWithBankSelect)
{
    const std::string path = std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle";
    std::unique_ptr<host::Plugin> plugin = host::loadPlugin(path, host::Api::AudioUnit);
    ASSERT_EQ(plugin->programCount(), 0);
    plugin->prepare(44100, 512);
    // At 128 programs to a bank, 300 is bank 2, program 44, and 511 is bank 3, program 127. Going
    // from 128 to 127 crosses a bank border downwards.
    for (const int32_t p : {300, 5, 511, 128, 127}) {
        SCOPED_TRACE(p);
        ASSERT_TRUE(plugin->setProgram(p));
        renderBlock(*plugin);
        EXPECT_EQ(currentProgram(*plugin), p);
    }
    // Chosen before the unit is prepared, the program still arrives with the first block.
    std::unique_ptr<host::Plugin> other = host::loadPlugin(path, host::Api::AudioUnit);
    ASSERT_TRUE(other->setProgram(200));
    other->prepare(44100, 512);
    renderBlock(*other);
    EXPECT_EQ(currentProgram(*other), 200);
    EXPECT_FALSE(other->setProgram(-1));
    // 128 * 128 is one past 16383, the last index that 128 banks of 128 programs reach.
    EXPECT_FALSE(other->setProgram(128 * 128));
    // The block would bring out a refused request that had been left pending.
    renderBlock(*other);
    EXPECT_EQ(currentProgram(*other), 200);
}
