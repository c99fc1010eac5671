// Frames per second of the effect's filters. Counters "designs" and "allocs" report the filter
// designs and heap allocations per iteration: both stay 0 while the cutoff moves within bands
// the table already holds.
#include "sulvex/effect/dsp/Buttwerworth.h"
#include "sulvex/effect/dsp/TEQFilter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
// Allocations are counted only while a filter call runs, not those of the benchmark library.
std::atomic<long> g_allocations{0};
thread_local bool t_counting = false;
struct Counted {
    Counted() { t_counting = true; }
    ~Counted() { t_counting = false; }
};
__attribute__((noinline)) void* acquire(std::size_t size) { return std::malloc(size ? size : 1); }
__attribute__((noinline)) void release(void* p) noexcept { std::free(p); }
} // namespace

void* operator new(std::size_t size)
{
    if (t_counting)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = acquire(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

constexpr int kSlice = 88;  // 2 ms at 44.1 kHz

std::vector<float> makeSignal(int frames)
{
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.05 * i) * 0.5);
    return v;
}

// One stereo pair per slope, the cutoff gliding across bands already in the table.
void BM_ButtwerworthStereoCacheHit(benchmark::State& state)
{
    const int slope = static_cast<int>(state.range(0));
    Arbel::ButtwerworthStereo pair(8);
    pair.setSlope(slope);
    for (double f = 900.0; f <= 1100.0; f += 1.0)
        pair.setCrossoverFrequency(f);
    std::vector<float> left = makeSignal(kSlice), right = makeSignal(kSlice);
    float* io[2] = {left.data(), right.data()};
    const long designsBefore = pair.left.getDesignCount() + pair.right.getDesignCount();
    const long allocsBefore = g_allocations.load();
    double f = 900.0;
    for (auto _ : state) {
        f = f >= 1100.0 ? 900.0 : f + 1.0;
        Counted counted;
        pair.setCrossoverFrequency(f);
        pair.processBuffer(io, io, kSlice);
        benchmark::DoNotOptimize(left.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["designs"] =
        (pair.left.getDesignCount() + pair.right.getDesignCount() - designsBefore) / n;
    state.counters["allocs"] = (g_allocations.load() - allocsBefore) / n;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSlice,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ButtwerworthStereoCacheHit)->Arg(12)->Arg(24)->Arg(48)->Arg(96);

// The cost of a table miss: every iteration enters a band the table does not hold.
void BM_ButtwerworthDesignOnMiss(benchmark::State& state)
{
    const int slope = static_cast<int>(state.range(0));
    Arbel::Buttwerworth filter(8);
    filter.setSlope(slope);
    double f = 100.0;
    const long allocsBefore = g_allocations.load();
    for (auto _ : state) {
        f += 8.0;
        if (f > 20000.0) {
            state.PauseTiming();
            f = 100.0;
            filter.setType(0);  // clears the table
            state.ResumeTiming();
        }
        Counted counted;
        filter.setCrossoverFrequency(f);
    }
    state.counters["allocs"] =
        (g_allocations.load() - allocsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ButtwerworthDesignOnMiss)->Arg(12)->Arg(96);

// The resonance peak as the effect runs it: new coefficients and one slice per iteration.
void BM_ResonancePeak(benchmark::State& state)
{
    TEQFilter peak;
    std::vector<float> left = makeSignal(kSlice), right = makeSignal(kSlice);
    float* io[2] = {left.data(), right.data()};
    float f = 1000.f;
    const long allocsBefore = g_allocations.load();
    for (auto _ : state) {
        f = f > 5000.f ? 1000.f : f * 1.001f;
        Counted counted;
        peak.CalcFilterCoeffs(6, f, 1.0f, 12.f, true);
        peak.process(io, io, kSlice);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["allocs"] =
        (g_allocations.load() - allocsBefore) / static_cast<double>(state.iterations());
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSlice,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResonancePeak);

} // namespace
