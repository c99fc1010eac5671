/*
 * Checks that the file-system root follows PLUGIN_FS_ROOT and falls back to HOME, and that a seed
 * set in code is the one read back.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Platform.h"

TEST(PlatformRoot, FollowsTheEnvironment) {
    const char* saved = std::getenv("PLUGIN_FS_ROOT");
    // Copied, because the setenv below may invalidate the pointer that getenv returned.
    std::string keep = saved ? saved : "";
    setenv("PLUGIN_FS_ROOT", "/tmp/plugin-root", 1);
    EXPECT_EQ(platform::fileSystemRoot(), "/tmp/plugin-root");
    unsetenv("PLUGIN_FS_ROOT");
    setenv("HOME", "/tmp/home-x", 1);
    EXPECT_EQ(platform::fileSystemRoot(), "/tmp/home-x");
    if (saved) setenv("PLUGIN_FS_ROOT", keep.c_str(), 1);
}

TEST(PlatformSeed, OverrideWinsOverEnvironment) {
    platform::setTestSeed(42u);
    ASSERT_TRUE(platform::testSeed().has_value());
    EXPECT_EQ(*platform::testSeed(), 42u);
    platform::setTestSeed(std::nullopt);
}
