/*
 * Pins down a 24-bit random generator whose state is static and shared by its instances. The tests
 * set that state through Seed, a constructor or the platform's test seed before they draw, so the
 * results do not depend on what ran earlier.
 */
#include "pravex/fx/dsp/CRandom.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Platform.h"

namespace {

TEST(CRandom, SequenceFromStateZero)
{
    CRandom::Seed(0);
    const uint32_t expected[] = {12820163u, 6000250u, 1792853u};
    for (uint32_t x : expected) {
        CRandom::Seed(CRandom::Advance(CRandom::GetState()));
        EXPECT_EQ(CRandom::GetState(), x);
    }
    // Next advances first, then scales by 2^-23 (1.1920929e-7): state 0 becomes 12820163, which
    // gives about 0.5283.
    CRandom r(0u);
    EXPECT_FLOAT_EQ(r.Next(), 12820163.f * 1.1920929e-7f - 1.f);
}

TEST(CRandom, StateStaysBelow2To24AndValuesInRange)
{
    struct Case {
        float lo, hi;
    };
    const Case cases[] = {{-1.f, 1.f}, {0.1f, 1.0f}, {0.f, 0.5f}};
    CRandom r(0xFFFFFFFFu);
    for (const Case& c : cases) {
        // The first case skips SetRange, so it checks the range a new generator starts with.
        if (c.lo != -1.f)
            r.SetRange(c.lo, c.hi);
        for (int i = 0; i < 20000; ++i) {
            const float v = r.Next();
            ASSERT_GE(v, c.lo);
            ASSERT_LT(v, c.hi);
            ASSERT_LT(CRandom::GetState(), 1u << 24);
        }
    }
}

TEST(CRandom, AllGeneratorsShareOneSequence)
{
    CRandom a(1234u);
    CRandom b(1234u);  // reseeds the one shared state
    std::vector<float> interleaved;
    for (int i = 0; i < 4; ++i) {
        interleaved.push_back(a.Next());
        interleaved.push_back(b.Next());
    }
    CRandom::Seed(1234u);
    for (float v : interleaved)
        EXPECT_EQ(a.Next(), v);
}

TEST(CRandom, TestSeedMakesDefaultConstructionReproducible)
{
    const auto saved = platform::testSeed();
    auto draw = [] {
        CRandom r;
        std::vector<float> v;
        for (int i = 0; i < 16; ++i)
            v.push_back(r.Next());
        return v;
    };
    platform::setTestSeed(77u);
    const auto first = draw();
    // Matches the first run only if construction goes back to the test seed, since 16 draws have
    // moved the shared state on.
    const auto second = draw();
    platform::setTestSeed(78u);
    const auto other = draw();
    platform::setTestSeed(saved);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
}

}  // namespace
