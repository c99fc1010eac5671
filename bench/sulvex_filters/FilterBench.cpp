// Frames per second of the effect's filters. Counters "designs" and "allocs" report the filter
// designs and heap allocations per iteration: both stay 0 while the cutoff moves within bands
// the table already holds.
#include "sulvex/effect/dsp/Buttwerworth.h"
#include "sulvex/effect/dsp/TEQFilter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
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

// --- the cascade kernel beside the textbook loop ---
//
// Both run the 96 dB/oct design at 1 kHz (two cascades of four biquads per channel, eight
// biquads) on stereo noise, 2 ms slices at a time; the "biquad-sample" counter is the time
// divided by channels x biquads x frames.

constexpr int kBiquadsPerChannel = 8;

std::vector<float> makeNoise(int frames, uint32_t seed)
{
    std::vector<float> v(static_cast<size_t>(frames));
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 16777216.f - 0.5f;
    }
    return v;
}

void reportPerBiquadSample(benchmark::State& state, int frames)
{
    const double biquadSamples = static_cast<double>(state.iterations()) * frames * 2 * kBiquadsPerChannel;
    state.counters["biquad-sample"] =
        benchmark::Counter(biquadSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The textbook scalar direct form II: one channel at a time, one sample through every biquad.
struct TextbookBiquad {
    double b0, b1, b2, a1, a2;
    double w1 = 0.0, w2 = 0.0;
};

void textbookRun(TextbookBiquad* stages, int count, const float* in, float* out, int frames)
{
    for (int i = 0; i < frames; ++i) {
        double x = in[i];
        for (int s = 0; s < count; ++s) {
            TextbookBiquad& q = stages[s];
            const double w = x - q.a1 * q.w1 - q.a2 * q.w2;
            x = q.b0 * w + q.b1 * q.w1 + q.b2 * q.w2;
            q.w2 = q.w1;
            q.w1 = w;
        }
        out[i] = static_cast<float>(x);
    }
}

void BM_CascadeTextbookScalar(benchmark::State& state)
{
    Arbel::Buttwerworth design(8);
    design.setSlope(96);
    design.setCrossoverFrequency(1000.0);
    TextbookBiquad channel[2][kBiquadsPerChannel];
    for (auto& stages : channel)
        for (int s = 0; s < kBiquadsPerChannel; ++s) {
            const iir::BiquadCascade& c = s < 4 ? design.firstCascade() : design.secondCascade();
            const int k = s % 4;
            stages[s] = {c.b0()[k], c.b1()[k], c.b2()[k], c.a1()[k], c.a2()[k]};
        }
    std::vector<float> left = makeNoise(kSlice, 1), right = makeNoise(kSlice, 2);
    std::vector<float> outL(kSlice), outR(kSlice);
    for (auto _ : state) {
        textbookRun(channel[0], kBiquadsPerChannel, left.data(), outL.data(), kSlice);
        textbookRun(channel[1], kBiquadsPerChannel, right.data(), outR.data(), kSlice);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    reportPerBiquadSample(state, kSlice);
}
BENCHMARK(BM_CascadeTextbookScalar);

// The effect's pair: the stereo kernel, settled (range 0) or with the cutoff moving every
// slice so that the design glides all the time (range 1).
void BM_CascadeSulvexKernel(benchmark::State& state)
{
    const bool moving = state.range(0) != 0;
    Arbel::ButtwerworthStereo pair(8);
    pair.setSlope(96);
    for (double f = 900.0; f <= 1100.0; f += 1.0)
        pair.setCrossoverFrequency(f);
    pair.setCrossoverFrequency(1000.0);
    std::vector<float> left = makeNoise(kSlice, 1), right = makeNoise(kSlice, 2);
    std::vector<float> outL(kSlice), outR(kSlice);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    // Settle the glide first.
    for (int i = 0; i < 200; ++i)
        pair.processBuffer(const_cast<float* const*>(in), out, kSlice);
    double f = 1000.0;
    for (auto _ : state) {
        if (moving) {
            f = f >= 1100.0 ? 900.0 : f + 8.0;
            pair.setCrossoverFrequency(f);
        }
        pair.processBuffer(const_cast<float* const*>(in), out, kSlice);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    reportPerBiquadSample(state, kSlice);
}
BENCHMARK(BM_CascadeSulvexKernel)->Arg(0)->Arg(1);

// The per-sample reference path on the same pair, one channel after the other.
void BM_CascadeSulvexPerSample(benchmark::State& state)
{
    Arbel::Buttwerworth left(8), right(8);
    for (Arbel::Buttwerworth* b : {&left, &right}) {
        b->setSlope(96);
        b->setCrossoverFrequency(1000.0);
    }
    std::vector<float> inL = makeNoise(kSlice, 1), inR = makeNoise(kSlice, 2);
    std::vector<float> outL(kSlice), outR(kSlice);
    for (auto _ : state) {
        left.processBuffer(inL.data(), outL.data(), kSlice);
        right.processBuffer(inR.data(), outR.data(), kSlice);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    reportPerBiquadSample(state, kSlice);
}
BENCHMARK(BM_CascadeSulvexPerSample);

} // namespace
