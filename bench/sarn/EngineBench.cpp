// Real-time factor of the SarnWyx engine: the Init Patch with four unison layers, two or four
// held notes (8 or 16 voices), at 44.1 and 96 kHz, in 512-frame blocks through the block loop's
// order (slices, global matrix, block tail). The counter "realtime" is seconds of audio rendered
// per second of CPU time.
#include <benchmark/benchmark.h>

#include "sarn/engine/SarnHarness.h"

#include <vector>

namespace {

void InitPatchUnison(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const float rate = static_cast<float>(state.range(1));
    auto e = sarntest::makeEngine(rate);
    sarntest::set(*e, 77, 3.0f * 18.0f / 128.0f + 0.001f); // four layers
    sarntest::set(*e, 76, 0.2f);                            // detune
    sarntest::set(*e, 75, 0.5f);                            // spread
    sarntest::Player player(*e);
    constexpr int kBlock = 512;
    std::vector<float> left(kBlock), right(kBlock);
    std::vector<sarntest::QueuedNote> notes;
    for (int k = 0; k < voices / 4; ++k)
        notes.push_back({0, 48 + 7 * k, 100});
    player.block(kBlock, left.data(), right.data(), notes);
    for (auto _ : state) {
        player.block(kBlock, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(InitPatchUnison)
    ->Args({8, 44100})
    ->Args({16, 44100})
    ->Args({16, 96000})
    ->Unit(benchmark::kMicrosecond);

} // namespace
