// The Pravex1Demo bundle as a host runs it: the Audio Unit loaded through hostlib, 32 held keys
// with the polyphony at its maximum and all seven effects switched on, rendered at 44.1 kHz in
// 512-frame blocks. "rtf" is the real-time factor (seconds of audio rendered per second).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "host/lib/PluginLoader.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

int parameterNamed(host::Plugin& plugin, const std::string& name) {
    for (int id : plugin.parameterIds())
        if (auto p = plugin.parameter(id); p && p->name == name) return id;
    return -1;
}

void BundleThirtyTwoVoices(benchmark::State& state) {
    std::unique_ptr<host::Plugin> plugin =
        host::loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle", host::Api::AudioUnit);
    for (const char* name : {"Polyphony", "xSw ChorusOnOff", "xSw CompOnOff", "xSw DelayOnOff", "xSw DistOnOff",
                             "xSw EQOnOff", "xSw PhaserOnOff", "xSw ReverbOnOff"}) {
        const int id = parameterNamed(*plugin, name);
        if (id < 0) {
            state.SkipWithError((std::string("no parameter ") + name).c_str());
            return;
        }
        plugin->setParameter(id, 1.0);
    }
    plugin->prepare(kRate, kBlock);
    std::vector<host::MidiEvent> keys(32);
    for (int k = 0; k < 32; ++k) keys[size_t(k)] = {0, {0x90, uint8_t(36 + 2 * k), 100}, 3};
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    host::ProcessBlock block;
    block.outputs = outputs;
    block.numOutputs = 2;
    block.frames = kBlock;
    block.midi = keys.data();
    block.midiCount = keys.size();
    plugin->process(block);  // the keys go down
    block.midi = nullptr;
    block.midiCount = 0;
    float sink = 0.f;
    for (auto _ : state) {
        plugin->process(block);
        sink += left[0] + right[kBlock - 1];
        benchmark::DoNotOptimize(sink);
    }
    plugin->release();
    const double audioSeconds = double(state.iterations()) * kBlock / kRate;
    state.counters["rtf"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BundleThirtyTwoVoices)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
