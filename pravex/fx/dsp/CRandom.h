// Uniform random numbers from one 24-bit linear congruential state shared by every generator of
// the process: x' = (x * 0xFFFD43FD + 0xFFC39EC3) mod 2^32, kept to its low 24 bits (period 2^24).
// All generators interleave their draws on the one sequence. The state is an atomic word so that
// engines on different threads never race on it; a draw is a relaxed load and store.
#pragma once

#include <atomic>
#include <cstdint>

class CRandom {
public:
    // Seeds the shared state from the clock, or from the test seed when one is set
    // (PLUGIN_TEST_SEED or platform::setTestSeed); range -1..1.
    CRandom();
    // Seeds the shared state with the given value; range -1..1.
    explicit CRandom(uint32_t seed);

    static void Seed(uint32_t seed) { m_ulRandVal.store(seed, std::memory_order_relaxed); }
    static uint32_t GetState() { return m_ulRandVal.load(std::memory_order_relaxed); }

    // Output range [lo, hi).
    void SetRange(float lo, float hi)
    {
        offset = lo;
        scale = (hi - lo) * 5.9604645e-8f;
    }

    // Advances the shared state; a value in [lo, hi). Called on the audio thread.
    float Next()
    {
        const uint32_t x = Advance(m_ulRandVal.load(std::memory_order_relaxed));
        m_ulRandVal.store(x, std::memory_order_relaxed);
        return static_cast<float>(x) * scale + offset;
    }

    static uint32_t Advance(uint32_t x) { return (x * 0xFFFD43FDu + 0xFFC39EC3u) & 0xFFFFFFu; }

    // The seed that default construction uses: from the test seed when set, else from the clock.
    static uint32_t ClockSeed();

private:
    float scale = 1.1920929e-7f;  // 2^-23
    float offset = -1.f;

    static inline std::atomic<uint32_t> m_ulRandVal{0};
};
