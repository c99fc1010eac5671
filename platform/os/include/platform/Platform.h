// Process-wide services of the stand-in platform that have no macOS counterpart: the file-system
// root that the macOS folder domains map under, and the test seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The folder that "/Library/..." and "~/Library/..." map under: $PLUGIN_FS_ROOT, else $HOME, read
// at every call. A relative value is made absolute from the working directory the first time it
// is met and keeps that meaning when the working directory changes later.
std::string fileSystemRoot();

// PLUGIN_TEST_SEED (decimal) when set, or a value given by setTestSeed(); otherwise empty.
std::optional<uint32_t> testSeed();
void setTestSeed(std::optional<uint32_t> seed);

}  // namespace platform
