// Cost of the effect chain: all seven effects on (distortion, phaser, chorus, EQ, reverb, echo,
// compressor) over a stereo block stream at 44.1 kHz, in whole 128-frame blocks and in 32-frame
// slices. "rtf" is the real-time factor: seconds of audio rendered per second of CPU.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "pravex/fxmod/EffectChain.h"

namespace {

constexpr float kRate = 44100.f;
constexpr int kBlock = 128;

void FullEffectChain(benchmark::State& state)
{
    const int slice = int(state.range(0));
    const int modes = int(state.range(1));
    ModuleBench bench(kRate, kBlock);
    EffectChain fx(bench);
    fx.Switch(1);
    fx.SetModes(modes ? 4 : 0, modes, modes, modes);
    // A second of stereo test signal, looped; copying a block in costs little beside the chain.
    const int loop = int(kRate) / kBlock * kBlock;
    std::vector<float> signalL(static_cast<size_t>(loop)), signalR(static_cast<size_t>(loop));
    for (int i = 0; i < loop; ++i) {
        signalL[size_t(i)] = 0.4f * std::sin(0.031f * float(i)) * (1.f + 0.5f * std::sin(0.0003f * float(i)));
        signalR[size_t(i)] = 0.4f * std::sin(0.029f * float(i) + 1.f);
    }
    int frame = 0;
    auto left = [&](int i) { return signalL[size_t(frame + i)]; };
    auto right = [&](int i) { return signalR[size_t(frame + i)]; };
    fx.inL->SetDynamic(0, left);
    fx.inR->SetDynamic(0, right);
    for (auto _ : state) {
        fx.inL->Fill(0, kBlock, left);
        fx.inR->Fill(0, kBlock, right);
        frame = (frame + kBlock) % loop;
        for (int start = 0; start < kBlock; start += slice)
            bench.Process(start, slice);
        benchmark::DoNotOptimize(fx.OutL()[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["rtf"] =
        benchmark::Counter(double(kBlock) / double(kRate), benchmark::Counter::kIsIterationInvariantRate);
}
// slice frames; modes 0: overdrive, single chorus, normal echo; 1: bit-crusher, dual chorus,
// ping-pong echo
BENCHMARK(FullEffectChain)->ArgNames({"slice", "modes"})->Args({128, 0})->Args({32, 0})->Args({128, 1});

}  // namespace
