// Render cost of Sulvex per stereo frame of noise at 44.1 kHz, in 512-frame host blocks:
// - renderSulvex: the effect instance in 2 ms slices, as the shells cut a host block, with both
//   sections at 96 dB per octave and some resonance;
// - bundleSulvex: the whole VST 2 processReplacing of the bundle loaded through hostlib, at the
//   default settings and with the low-pass at 1 kHz and 96 dB per octave;
// - cascadeKernel: the low-pass section's filter pair alone at the same settings.
// "per_frame" is CPU time per stereo frame; "realtime" seconds of audio rendered per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/lib/PluginLoader.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/effect/dsp/Buttwerworth.h"
#include "sulvex/framework/AudioBusInformation.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
// Normalised positions of "LOWPASSFREQ" for 1 kHz and of "LOWPASSSLOPE" for 96 dB per octave.
constexpr double kLowPass1k = 0.5857115;
constexpr double kSlope96 = 1.0;

struct Noise {
    std::vector<float> left, right;
    explicit Noise(int frames) : left(size_t(frames)), right(size_t(frames)) {
        uint32_t seed = 1;
        for (int i = 0; i < frames; ++i) {
            seed = seed * 1103515245u + 12345u;
            left[size_t(i)] = static_cast<float>((seed >> 8) & 0xFFFF) / 65536.f - 0.5f;
            seed = seed * 1103515245u + 12345u;
            right[size_t(i)] = static_cast<float>((seed >> 8) & 0xFFFF) / 65536.f - 0.5f;
        }
    }
};

void report(benchmark::State& state, double framesPerIteration, double rate) {
    const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
    state.counters["per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

void renderSulvex(benchmark::State& state) {
    const float rate = static_cast<float>(state.range(0));
    Sulvex::CSulvex fx(nullptr);
    fx.setSampleRate(rate);
    fx.setBlockSize(kBlock);
    fx.getParameterProperty(Sulvex::kLowPassSlope)->setValue(4.f);
    fx.getParameterProperty(Sulvex::kHighPassSlope)->setValue(4.f);
    fx.getParameterProperty(Sulvex::kLowPassFreq)->setValue(5000.f);
    fx.getParameterProperty(Sulvex::kHighPassFreq)->setValue(200.f);
    fx.getParameterProperty(Sulvex::kLowPassQ)->setValue(0.5f);

    Noise in(kBlock);
    std::vector<float> outL(kBlock), outR(kBlock);
    const int slice = static_cast<int>(0.002f * rate);
    for (auto _ : state) {
        for (int pos = 0; pos < kBlock; pos += slice) {
            const int n = std::min(slice, kBlock - pos);
            float* inputs[2] = {in.left.data() + pos, in.right.data() + pos};
            float* outputs[2] = {outL.data() + pos, outR.data() + pos};
            Arbel::AudioBusInformation bus(inputs, 1, outputs, 1, n);
            fx.processAudio(bus);
        }
        benchmark::DoNotOptimize(outL.data());
    }
    report(state, kBlock, rate);
}
BENCHMARK(renderSulvex)->Arg(44100)->Arg(96000)->Unit(benchmark::kMicrosecond);

// Arg 0: defaults; arg 1: low-pass at 1 kHz, 96 dB per octave.
void bundleSulvex(benchmark::State& state) {
    std::unique_ptr<host::Plugin> plugin =
        host::loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Sulvex.bundle", host::Api::Vst2);
    if (state.range(0) == 1) {
        plugin->setParameter(Sulvex::kLowPassFreq, kLowPass1k);
        plugin->setParameter(Sulvex::kLowPassSlope, kSlope96);
    }
    plugin->prepare(kRate, kBlock);
    Noise in(kBlock);
    std::vector<float> left(kBlock), right(kBlock);
    const float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {left.data(), right.data()};
    host::ProcessBlock block;
    block.inputs = inputs;
    block.numInputs = 2;
    block.outputs = outputs;
    block.numOutputs = 2;
    block.frames = kBlock;
    // A second of audio first: the cutoff glides to its target and settles.
    for (int i = 0; i < int(kRate) / kBlock; ++i) plugin->process(block);
    float sink = 0.f;
    for (auto _ : state) {
        plugin->process(block);
        sink += left[0] + right[kBlock - 1];
        benchmark::DoNotOptimize(sink);
    }
    plugin->release();
    report(state, kBlock, kRate);
}
BENCHMARK(bundleSulvex)->ArgName("steep")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg: slope in dB per octave (24 is the default, at 22050 Hz; 96 at 1 kHz).
void cascadeKernel(benchmark::State& state) {
    const int slope = static_cast<int>(state.range(0));
    Arbel::ButtwerworthStereo pair(8);
    pair.setSlope(slope);
    pair.setCrossoverFrequency(slope == 96 ? 1000.0 : 22050.0);
    pair.resetBuffers();
    Noise in(kBlock);
    std::vector<float> left(kBlock), right(kBlock);
    float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        pair.processBuffer(inputs, outputs, kBlock);
        benchmark::DoNotOptimize(left.data());
    }
    report(state, kBlock, kRate);
}
BENCHMARK(cascadeKernel)->ArgName("slope")->Arg(24)->Arg(96)->Unit(benchmark::kMicrosecond);

}  // namespace
