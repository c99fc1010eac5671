// One Sulvex instance rendering noise in 2 ms slices, as the shells cut a host block, with the
// low-pass and high-pass sections at 96 dB per octave and some resonance. The "realtime" counter
// is seconds of audio rendered per second of CPU.
#include <benchmark/benchmark.h>

#include <vector>

#include "sulvex/effect/CSulvex.h"
#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/framework/AudioBusInformation.h"

namespace {

void renderSulvex(benchmark::State& state) {
    const float rate = static_cast<float>(state.range(0));
    const int block = 512;
    Sulvex::CSulvex fx(nullptr);
    fx.setSampleRate(rate);
    fx.setBlockSize(block);
    fx.getParameterProperty(Sulvex::kLowPassSlope)->setValue(4.f);
    fx.getParameterProperty(Sulvex::kHighPassSlope)->setValue(4.f);
    fx.getParameterProperty(Sulvex::kLowPassFreq)->setValue(5000.f);
    fx.getParameterProperty(Sulvex::kHighPassFreq)->setValue(200.f);
    fx.getParameterProperty(Sulvex::kLowPassQ)->setValue(0.5f);

    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    uint32_t seed = 1;
    for (int i = 0; i < block; ++i) {
        seed = seed * 1103515245u + 12345u;
        inL[i] = static_cast<float>((seed >> 8) & 0xFFFF) / 65536.f - 0.5f;
        inR[i] = -inL[i];
    }
    const int slice = static_cast<int>(0.002f * rate);
    for (auto _ : state) {
        for (int pos = 0; pos < block; pos += slice) {
            const int n = std::min(slice, block - pos);
            float* in[2] = {inL.data() + pos, inR.data() + pos};
            float* out[2] = {outL.data() + pos, outR.data() + pos};
            Arbel::AudioBusInformation bus(in, 1, out, 1, n);
            fx.processAudio(bus);
        }
        benchmark::DoNotOptimize(outL.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}

BENCHMARK(renderSulvex)->Arg(44100)->Arg(96000)->Unit(benchmark::kMicrosecond);

}  // namespace
