#include "platform/Platform.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {
struct SeedState {
    std::mutex mutex;
    bool overridden = false;
    std::optional<uint32_t> value;
};
SeedState& seedState() {
    static SeedState state;
    return state;
}
}  // namespace

std::string fileSystemRoot() {
    if (const char* root = std::getenv("PLUGIN_FS_ROOT"); root && *root) return root;
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    return "/tmp";
}

std::optional<uint32_t> testSeed() {
    SeedState& s = seedState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.overridden) return s.value;
    if (const char* env = std::getenv("PLUGIN_TEST_SEED"); env && *env) {
        char* end = nullptr;
        unsigned long v = std::strtoul(env, &end, 10);
        if (end && *end == '\0') return static_cast<uint32_t>(v);
    }
    return std::nullopt;
}

void setTestSeed(std::optional<uint32_t> seed) {
    SeedState& s = seedState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.overridden = seed.has_value();
    s.value = seed;
}

}  // namespace platform
