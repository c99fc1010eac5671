// Real-time factor of the UlkPoly engine: six held voices (saw, pulse and sub, resonant filter)
// with both chorus modes on, at 44.1 and 96 kHz. The counter "realtime" is seconds of audio
// rendered per second of CPU time. Range 1 chooses the voice filters: 1 four voices per SIMD
// vector (the engine's default), 0 each voice its own (the scalar reference).
#include <benchmark/benchmark.h>

#include "ulk/engine/SynthEngine.h"

namespace {

void SixVoicesChorusOn(benchmark::State& state) {
  const float rate = static_cast<float>(state.range(0));
  ulk::SynthEngine engine(rate);
  engine.setFilterLanes(state.range(1) != 0);
  const float values[ulk::kNumParams] = {0, 0.6f, 0.5f, 1, 1, 0.5f, 0, 1, 0, 0.4f, 0.1f, 0, 0.6f, 0.5f, 0, 0.3f,
                                         0.2f, 0, 0, 0.6f, 0, 0.5f, 0.8f, 0.4f, 0.3f, 0, 0, 0, 0, 0.3f, 1, 0,
                                         0, 0.5f, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < ulk::kNumParams; ++i) engine.params().set(i, values[i]);
  for (int n : {48, 52, 55, 59, 62, 65}) engine.setNoteOn(n, 0, 0.8f);
  constexpr int kBlock = 512;
  float left[kBlock], right[kBlock];
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) engine.process(&left[i], &right[i]);
    benchmark::DoNotOptimize(left);
    benchmark::DoNotOptimize(right);
  }
  state.counters["realtime"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlock / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(SixVoicesChorusOn)
    ->ArgNames({"rate", "lanes"})
    ->Args({44100, 0})
    ->Args({44100, 1})
    ->Args({96000, 0})
    ->Args({96000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
