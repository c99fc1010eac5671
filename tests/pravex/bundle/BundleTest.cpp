#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "host/lib/PluginLoader.h"
#include "host/lib/PluginReport.h"

// The bundle as plughost sees it: 243 parameters, 512 programs from the shipped bank, state.
TEST(Bundle, HostSeesParametersProgramsAndState)
{
    const std::string root = std::string(PLUGINS_BINARY_DIR) + "/test-tmp/pravex-bundle-" + std::to_string(getpid());
    const std::string user = root + "/Library/Preferences/OstrumDigital/Pravex1/";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root + "/Library/Preferences", ec);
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
    EXPECT_EQ(report["programs"]["count"], 512);
    EXPECT_EQ(report["programs"]["names"][0], "Warm Saw Lead");
    EXPECT_EQ(report["programs"]["names"][1], "Clean Sine");
    EXPECT_EQ(report["programs"]["names"][511], "Init");
    EXPECT_EQ(std::filesystem::file_size(user + "FactoryBankDemo.fxb", ec), 516276u);
    const std::vector<uint8_t> state = plugin->saveState();
    plugin->loadState(state);
    EXPECT_EQ(plugin->saveState(), state);
    std::vector<uint8_t> broken(state.begin(), state.begin() + long(state.size() / 2));
    EXPECT_THROW(plugin->loadState(broken), host::HostError);
    EXPECT_EQ(plugin->saveState(), state);
}
