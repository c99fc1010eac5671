// hostlib driving the TestGain bundle through the VST 2 driver.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

#include "TestGainHelpers.h"
#include "tests/DynamicSymbols.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/PluginReport.h"
#include "host/vst2/Vst2Plugin.h"
#include "tests/fixtures/testgain/TestGain.h"

using namespace host;
using hosttest::ones;
using hosttest::testGainBundle;
using hosttest::testGainLinear;

namespace {

AudioBuffer renderOnes(Plugin& plugin, size_t frames, int block,
                       std::vector<AutomationPoint> automation = {}) {
    AudioBuffer input = ones(frames);
    RenderSettings s;
    s.blockSize = block;
    s.frames = static_cast<int64_t>(frames);
    s.input = &input;
    s.automation = std::move(automation);
    return renderPlugin(plugin, s);
}

}  // namespace

TEST(TestGainHost, DescribesItself) {
    std::unique_ptr<Plugin> plugin = loadPlugin(testGainBundle(), Api::Vst2);
    const nlohmann::ordered_json j = describePlugin(*plugin);
    EXPECT_EQ(j["name"], "TestGain");
    EXPECT_EQ(j["vendor"], "Example");
    EXPECT_EQ(j["version"], 65537);
    EXPECT_EQ(j["api"], "vst2");
    EXPECT_EQ(j["kind"], "effect");
    EXPECT_EQ(j["inputs"], 2);
    EXPECT_EQ(j["outputs"], 2);
    EXPECT_EQ(j["latency"], 0);
    EXPECT_EQ(j["tail"], 0.0);
    EXPECT_EQ(j["hasEditor"], true);
    ASSERT_EQ(j["parameters"].size(), 2u);
    const auto& gain = j["parameters"][0];
    EXPECT_EQ(gain["id"], 0);
    EXPECT_EQ(gain["name"], "Gain");
    EXPECT_EQ(gain["label"], "dB");
    EXPECT_EQ(gain["min"], 0.0);
    EXPECT_EQ(gain["max"], 1.0);
    EXPECT_EQ(gain["default"], 0.5);
    EXPECT_EQ(gain["value"], 0.5);
    EXPECT_EQ(gain["text"], "+0.00");
    EXPECT_EQ(j["parameters"][1]["name"], "Pan");
    EXPECT_EQ(j["parameters"][1]["text"], "0");
    EXPECT_EQ(j["programs"]["count"], 2);
    EXPECT_EQ(j["programs"]["current"], 0);
    EXPECT_EQ(j["programs"]["names"], nlohmann::ordered_json({"Unity", "Quiet"}));
}

TEST(TestGainHost, ParameterTextsFollowValues) {
    std::unique_ptr<Plugin> plugin = loadPlugin(testGainBundle());
    ASSERT_TRUE(plugin->setParameter(0, 1.0));
    EXPECT_EQ(plugin->parameter(0)->text, "+24.00");
    ASSERT_TRUE(plugin->setParameter(0, 0.0));
    EXPECT_EQ(plugin->parameter(0)->text, "-24.00");
    // Host values are clamped to 0..1, NaN to 0.
    ASSERT_TRUE(plugin->setParameter(1, 7.0));
    EXPECT_EQ(plugin->parameter(1)->value, 1.0);
    ASSERT_TRUE(plugin->setParameter(1, std::nan("")));
    EXPECT_EQ(plugin->parameter(1)->value, 0.0);
    EXPECT_FALSE(plugin->setParameter(2, 0.5));
    EXPECT_FALSE(plugin->parameter(-1).has_value());
}

TEST(TestGainHost, ParameterSetBeforeRenderScalesEverySample) {
    std::unique_ptr<Plugin> plugin = loadPlugin(testGainBundle());
    plugin->setParameter(0, 0.75);  // +12 dB
    plugin->setParameter(1, 0.25);  // pan half left: right at half level
    const AudioBuffer out = renderOnes(*plugin, 1000, 128);
    const double g = testGainLinear(0.75);
    for (size_t i = 0; i < out.frames(); ++i) {
        ASSERT_NEAR(out.channels[0][i], g, 1e-4) << "frame " << i;
        ASSERT_NEAR(out.channels[1][i], g * 0.5, 1e-4) << "frame " << i;
    }
}

// The VST driver delivers a change through setParameter before the block that holds its frame.
TEST(TestGainHost, AutomationTakesEffectAtTheBlockThatHoldsItsFrame) {
    struct Case {
        int block;
        int64_t frame;
        size_t expectedStart;
    };
    const Case cases[] = {{1, 100, 100}, {64, 100, 64}, {100, 100, 100}, {512, 100, 0}, {64, 0, 0},
                          {64, 127, 64}, {64, 128, 128}};
    for (const Case& c : cases) {
        std::unique_ptr<Plugin> plugin = loadPlugin(testGainBundle());
        const AudioBuffer out = renderOnes(*plugin, 600, c.block, {{c.frame, 0, 0.25}, {400, 1, 0.0}});
        const double before = 1.0, after = testGainLinear(0.25);
        const size_t panStart = 400 / size_t(c.block) * size_t(c.block);
        for (size_t i = 0; i < out.frames(); ++i) {
            const double expected = i < c.expectedStart ? before : after;
            ASSERT_NEAR(out.channels[0][i], expected, 1e-4) << "block " << c.block << " frame " << i;
            ASSERT_NEAR(out.channels[1][i], i < panStart ? expected : 0.0, 1e-4)
                << "block " << c.block << " frame " << i;
        }
    }
}

TEST(TestGainHost, StateRoundTripRestoresOutputAndBytes) {
    std::vector<uint8_t> state;
    AudioBuffer first;
    {
        std::unique_ptr<Plugin> plugin = loadPlugin(testGainBundle());
        ASSERT_TRUE(plugin->setProgram(1));
        plugin->setParameter(0, 0.9);
        plugin->setParameter(1, 0.3);
        first = renderOnes(*plugin, 256, 64);
        state = plugin->saveState();
    }
    std::unique_ptr<Plugin> plugin = loadPlugin(testGainBundle());
    const AudioBuffer fresh = renderOnes(*plugin, 256, 64);
    plugin->loadState(state);
    EXPECT_EQ(plugin->currentProgram(), 1);
    EXPECT_EQ(plugin->saveState(), state);
    const AudioBuffer second = renderOnes(*plugin, 256, 64);
    EXPECT_EQ(first.channels, second.channels);
    EXPECT_NE(first.channels, fresh.channels);
}

TEST(TestGainHost, RefusedStatesChangeNothing) {
    std::unique_ptr<Plugin> plugin = loadPlugin(testGainBundle());
    plugin->setParameter(0, 0.8);
    const std::vector<uint8_t> good = plugin->saveState();
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    bad.emplace_back(good.begin(), good.begin() + long(good.size() / 2));  // truncated
    bad.push_back(good);
    bad.back().push_back(0);  // one byte too many
    bad.push_back(good);
    bad.back()[0] = 'X';  // wrong magic
    bad.push_back(good);
    bad.back()[8] = 5;  // current program out of range
    bad.push_back(good);
    bad.back()[16 + 32] = 0xFF, bad.back()[16 + 35] = 0x7F;  // a value outside 0..1
    std::vector<uint8_t> noise(good.size());
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 37 + 11);
    bad.push_back(noise);
    for (size_t i = 0; i < bad.size(); ++i) {
        plugin->setParameter(0, 0.8);
        EXPECT_THROW(plugin->loadState(bad[i]), HostError) << "case " << i;
        EXPECT_EQ(plugin->saveState(), good) << "case " << i;
    }
}

TEST(TestGainHost, RecordsTheCallsThePluginMakes) {
    vst2::Vst2Plugin plugin(hosttest::testGainBinary());
    EXPECT_EQ(plugin.dispatch(effVendorSpecific, testgain::TestGain::kEditGesture, 1, nullptr, 0.25f), 1);
    std::vector<HostRecord> records = plugin.takeHostRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, HostRecord::BeginEdit);
    EXPECT_EQ(records[0].index, 1);
    EXPECT_EQ(records[1].kind, HostRecord::Automate);
    EXPECT_EQ(records[1].index, 1);
    EXPECT_FLOAT_EQ(records[1].value, 0.25f);
    EXPECT_EQ(records[2].kind, HostRecord::EndEdit);
    EXPECT_EQ(records[3].kind, HostRecord::Idle);
    EXPECT_FLOAT_EQ(plugin.parameter(1)->value, 0.25f);
    EXPECT_TRUE(plugin.takeHostRecords().empty());

    plugin.loadState(plugin.saveState());
    records = plugin.takeHostRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, HostRecord::UpdateDisplay);
}

TEST(TestGainHost, TextsAreCutToTheirCapacity) {
    vst2::Vst2Plugin plugin(hosttest::testGainBinary());
    std::string longName(100, 'n');
    plugin.dispatch(effSetProgramName, 0, 0, longName.data());
    EXPECT_EQ(plugin.programName(0), std::string(31, 'n'));
    char buffer[kVstProgramNameCapacity * 2];
    std::memset(buffer, 'x', sizeof(buffer));
    plugin.dispatch(effGetProgramName, 0, 0, buffer);
    EXPECT_EQ(strnlen(buffer, sizeof(buffer)), 31u);
    EXPECT_EQ(buffer[kVstProgramNameCapacity], 'x') << "wrote past the capacity";
}

TEST(TestGainHost, BundleExportsOnlyItsEntryPoint) {
    std::string output;
    const std::vector<std::string> symbols = testsupport::definedDynamicSymbols(hosttest::testGainBinary(), &output);
    EXPECT_EQ(symbols, std::vector<std::string>{"VSTPluginMain"}) << output;
}

TEST(TestGainHost, RefusesWhatIsNotAPlugin) {
    const std::string dir = std::string(PLUGINS_BINARY_DIR) + "/tests/host";
    const std::string text = dir + "/not-a-plugin.so";
    std::ofstream(text) << "not an ELF file\n";
    EXPECT_THROW(loadPlugin(dir + "/Missing.bundle"), HostError);
    EXPECT_THROW(loadPlugin(text), HostError);
    // A real shared library without the entry point.
    EXPECT_THROW(loadPlugin(std::string(PLUGINS_BINARY_DIR) + "/lib/libmacos.so.1"), HostError);
    EXPECT_THROW(loadPlugin(testGainBundle(), Api::AudioUnit), HostError);
    EXPECT_THROW(parseApi("vst3"), HostError);
    EXPECT_EQ(availableApis(testGainBundle()), std::vector<Api>{Api::Vst2});
}

// The bundle carries its own copy of libmacos, but in a host that links libmacos the loader
// reuses the host's copy: one platform state for host and bundles.
TEST(TestGainHost, SharesTheHostsLibmacos) {
    std::unique_ptr<Plugin> plugin = loadPlugin(testGainBundle());
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> copies;
    for (std::string line; std::getline(maps, line);)
        if (line.find("libmacos.so") != std::string::npos)
            copies.insert(line.substr(line.find('/')));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.begin()->find("TestGain.bundle"), std::string::npos) << *copies.begin();
}
