// Render cost of Sulvex per stereo frame of noise at 44.1 kHz, in 512-frame host blocks:
// - renderSulvex: the effect instance in 2 ms slices, as the shells cut a host block, with both
//   sections at 96 dB per octave and some resonance;
// - bundleSulvex: the whole VST 2 processReplacing of the bundle loaded through hostlib, at the
//   default settings and with the low-pass at 1 kHz and 96 dB per octave;
// - cascadeKernel, plainCascade, pipelineFloor: the cascade per section and sample (below).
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
#include "sulvex/effect/dsp/CascadePipeline.h"
#include "sulvex/effect/dsp/CpuFeatures.h"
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

// --- the cascade per section and sample ---
//
// The low-pass section's filter pair (two cascades per channel; 12 and 24 dB per octave: one
// section each, 48: two, 96: four) on stereo noise in the effect's 2 ms slices (88 frames):
// - cascadeKernel: the pair's processBuffer as the effect runs it, in each vector form;
// - plainCascade: the same sections as a plain loop, one channel and one section after another;
// - pipelineFloor: the pipelined form's steps alone, coefficients and memory in place (nothing
//   else the pair does);
// - pairsInSeries: a low-pass and a high-pass pair in series, in one run or one after the other.
// "per_section_sample" is CPU time per section, channel and frame.
constexpr int kSlice = 88;

enum Form { kSse2 = 0, kAvx2 = 1, kAvx512 = 2 };

// Selects a vector form through the switches of the processor query; false when the processor
// lacks it.
bool selectForm(int form) {
    DSP::canProcessSSE3();
    static const bool avx2 = DSP::DSP_AVX2_enable, avx512 = DSP::DSP_AVX512_enable;
    if ((form == kAvx2 && !avx2) || (form == kAvx512 && !avx512)) return false;
    DSP::DSP_AVX2_enable = form >= kAvx2;
    DSP::DSP_AVX512_enable = form >= kAvx512;
    return true;
}

void reportSections(benchmark::State& state, int sectionsPerChannel, int frames) {
    const double work = static_cast<double>(state.iterations()) * frames * 2 * sectionsPerChannel;
    state.counters["per_section_sample"] =
        benchmark::Counter(work, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int sectionsFor(int slope) { return 2 * std::max(1, slope / 24); }

void settledPair(Arbel::ButtwerworthStereo& pair, int slope) {
    pair.setSlope(slope);
    pair.setCrossoverFrequency(1000.0);
    pair.resetBuffers();
}

// Args: slope in dB per octave, vector form.
void cascadeKernel(benchmark::State& state) {
    const int slope = static_cast<int>(state.range(0));
    if (!selectForm(static_cast<int>(state.range(1)))) {
        state.SkipWithError("the processor lacks this vector form");
        return;
    }
    Arbel::ButtwerworthStereo pair(8);
    settledPair(pair, slope);
    Noise in(kSlice);
    std::vector<float> left(kSlice), right(kSlice);
    float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        pair.processBuffer(inputs, outputs, kSlice);
        benchmark::DoNotOptimize(left.data());
    }
    selectForm(kAvx512);
    reportSections(state, sectionsFor(slope), kSlice);
}
BENCHMARK(cascadeKernel)->ArgNames({"slope", "form"})->ArgsProduct({{12, 24, 48, 96}, {kSse2, kAvx2, kAvx512}});

// Arg: slope in dB per octave.
void plainCascade(benchmark::State& state) {
    const int slope = static_cast<int>(state.range(0));
    Arbel::ButtwerworthStereo pair(8);
    settledPair(pair, slope);
    struct Section {
        double b0, b1, b2, a1, a2, s1 = 0.0, s2 = 0.0;
    };
    std::vector<Section> sections;
    for (const iir::BiquadCascade* c : {&pair.left.firstCascade(), &pair.left.secondCascade()})
        for (int s = 0; s < c->getNumStages(); ++s)
            sections.push_back({c->b0()[s], c->b1()[s], c->b2()[s], c->a1()[s], c->a2()[s]});
    std::vector<Section> channel[2] = {sections, sections};
    Noise in(kSlice);
    std::vector<float> left(kSlice), right(kSlice);
    const float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kSlice; ++i) {
                double x = inputs[c][i];
                for (Section& q : channel[c]) {
                    // transposed direct form II
                    const double y = q.b0 * x + q.s1;
                    q.s1 = q.b1 * x - q.a1 * y + q.s2;
                    q.s2 = q.b2 * x - q.a2 * y;
                    x = y;
                }
                outputs[c][i] = static_cast<float>(x);
            }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportSections(state, static_cast<int>(sections.size()), kSlice);
}
BENCHMARK(plainCascade)->ArgName("slope")->Arg(12)->Arg(24)->Arg(48)->Arg(96);

// Args: sections per channel, vector form.
void pipelineFloor(benchmark::State& state) {
    const int sections = static_cast<int>(state.range(0));
    const int form = static_cast<int>(state.range(1));
    if (!selectForm(form)) {
        state.SkipWithError("the processor lacks this vector form");
        return;
    }
    selectForm(kAvx512);
    constexpr int kRow = Arbel::CascadePipelineJob::kMaxLanes;
    // A gentle low-pass section in every lane, memory from zero.
    std::vector<double> coefficients(static_cast<size_t>(5 * kRow));
    const double taps[5] = {0.0675, 0.135, 0.0675, -1.143, 0.4128};
    for (int r = 0; r < 5; ++r)
        std::fill_n(coefficients.begin() + r * kRow, 2 * sections, taps[r]);
    std::vector<double> memory1(static_cast<size_t>(kRow)), memory2(static_cast<size_t>(kRow));
    Noise in(kSlice);
    // The coefficients in the form's lane order, laid out by the first run and kept after it (the
    // steps alone are timed).
    std::vector<double> laidOut(static_cast<size_t>(Arbel::CascadePipelineJob::kLaidOutRows * kRow));
    // The frames go round: each run filters the last one's output, in place.
    Arbel::CascadePipelineJob job{sections / 2,   0,          coefficients.data(), laidOut.data(),
                                  false,          memory1.data(), memory2.data(),  in.left.data(),
                                  in.right.data(), in.left.data(), in.right.data(), kSlice};
    bool (*run)(const Arbel::CascadePipelineJob&) = form == kSse2   ? Arbel::runCascadePipelineSse2
                                                    : form == kAvx2 ? Arbel::runCascadePipelineAvx2
                                                                    : Arbel::runCascadePipelineAvx512;
    run(job);
    job.laidOutValid = true;
    for (auto _ : state) {
        run(job);
        benchmark::DoNotOptimize(in.left.data());
    }
    reportSections(state, sections, kSlice);
}
BENCHMARK(pipelineFloor)->ArgNames({"sections", "form"})->ArgsProduct({{2, 4, 8}, {kSse2, kAvx2, kAvx512}});

// Args: the low-pass pair's slope, the high-pass pair's, series (1: the two pairs in one
// pipelined run, as the band-pass arrangement runs them; 0: one after the other), vector form.
// The low-pass at 1 kHz, the high-pass at 100 Hz.
void pairsInSeries(benchmark::State& state) {
    const int lowSlope = static_cast<int>(state.range(0)), highSlope = static_cast<int>(state.range(1));
    const bool series = state.range(2) != 0;
    if (!selectForm(static_cast<int>(state.range(3)))) {
        state.SkipWithError("the processor lacks this vector form");
        return;
    }
    Arbel::ButtwerworthStereo low(8), high(8);
    settledPair(low, lowSlope);
    high.setType(Arbel::Buttwerworth::kHighPass);
    high.setSlope(highSlope);
    high.setCrossoverFrequency(100.0);
    high.resetBuffers();
    Noise in(kSlice);
    std::vector<float> left(kSlice), right(kSlice);
    float* io[2] = {left.data(), right.data()};
    for (auto _ : state) {
        std::copy(in.left.begin(), in.left.end(), left.begin());
        std::copy(in.right.begin(), in.right.end(), right.begin());
        if (series) {
            Arbel::ButtwerworthStereo::processSeries(low, high, io, kSlice);
        } else {
            low.processBuffer(io, io, kSlice);
            high.processBuffer(io, io, kSlice);
        }
        benchmark::DoNotOptimize(left.data());
    }
    selectForm(kAvx512);
    reportSections(state, sectionsFor(lowSlope) + sectionsFor(highSlope), kSlice);
}
BENCHMARK(pairsInSeries)
    ->ArgNames({"low", "high", "series", "form"})
    ->ArgsProduct({{24, 96}, {24, 96}, {0, 1}, {kSse2, kAvx2, kAvx512}});

}  // namespace
