// The audio-thread operations of the filters allocate nothing: counted through the global
// allocation functions of this test binary while a scope is armed.
#include "sulvex/effect/dsp/Buttwerworth.h"
#include "sulvex/effect/dsp/CGain.h"
#include "sulvex/effect/dsp/InfiniteImpulseResponseDesigner.h"
#include "sulvex/effect/dsp/TEQFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

struct CountAllocations {
    CountAllocations()
    {
        g_allocations = 0;
        g_counting = true;
    }
    ~CountAllocations() { g_counting = false; }
    long count() const { return g_allocations.load(); }
};

// Kept out of line so the compiler does not pair the replaced new with free() itself.
__attribute__((noinline)) void* acquire(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }
__attribute__((noinline)) void release(void* p) noexcept { std::free(p); }
} // namespace

void* operator new(std::size_t size)
{
    if (g_counting)
        ++g_allocations;
    if (void* p = acquire(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

TEST(NoAllocation, FilterDesignAndProcessingAllocateNothing)
{
    Arbel::Buttwerworth filter(8);
    filter.setSlope(96);
    TEQFilter peak;
    DSP::CGain gain;
    std::vector<float> left(512, 0.5f), right(512, -0.25f);
    float* io[2] = {left.data(), right.data()};
    {
        CountAllocations counter;
        // Misses design in member storage; hits copy from the table.
        for (double f = 100.0; f < 5000.0; f += 37.0)
            filter.setCrossoverFrequency(f);
        filter.setCrossoverFrequency(100.0);
        filter.processBuffer(left.data(), left.data(), 512);
        filter.setType(1);
        filter.setSlope(24);
        filter.setSampleRate(48000.0);
        filter.processBuffer(left.data(), right.data(), 512);
        filter.resetBuffers();

        iir::InfiniteImpulseResponseDesigner designer;
        double b0[52], b1[52], b2[52], a1[52], a2[52];
        for (int mode = 0; mode <= 7; ++mode) {
            designer.setMode(mode);
            designer.setPrototypeOrder(26);
            designer.getBiquadCascadeCoefficients(b0, b1, b2, a1, a2);
        }

        peak.CalcFilterCoeffs(6, 1000.f, 1.f, 12.f, true);
        peak.setFreq(2500.f);
        peak.process(io, io, 512);
        gain.setGainCoeff(1.5f);
        gain.processReplaceMinMax(io, 512);
        EXPECT_EQ(counter.count(), 0);
    }
    // The counter itself works.
    {
        CountAllocations counter;
        auto* p = new std::vector<int>(10);
        delete p;
        EXPECT_GE(counter.count(), 2);
    }
}
