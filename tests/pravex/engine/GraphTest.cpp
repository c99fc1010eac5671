#include <gtest/gtest.h>

#include "pravex/shell/patch/CPatchBuilder.h"

TEST(PatchGraph, Builds)
{
    auto engine = CreatePravexEngine(nullptr);
    engine->Resume(44100.f, 128);
    CPravexPatch* patch = CPatchBuilder::PatchOf(*engine);
    ASSERT_NE(patch, nullptr);
    for (auto& p : patch->Problems())
        ADD_FAILURE() << p;
    EXPECT_EQ(patch->InstanceCount(), 1846);
}
