/*
 * Supplies two process-wide settings: the root folder for files and an optional fixed seed for
 * tests. Both come from environment variables, read again on each call, while a mutex guards the
 * remembered relative roots and the seed override.
 */
#include "platform/Platform.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// Relative roots with the absolute paths they were given when first met, so that a later change
// of the working directory does not move the folders.
struct RelativeRoots {
    std::mutex mutex;
    std::map<std::string, std::string> absolute;
};
RelativeRoots& relativeRoots() {
    static RelativeRoots roots;
    return roots;
}

std::string absoluteRoot(const std::string& relative) {
    RelativeRoots& r = relativeRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (auto it = r.absolute.find(relative); it != r.absolute.end()) return it->second;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    // The failure is not remembered, so a later call tries again.
    if (ec) return relative;
    // With "/work" as the current folder, "data/../x/" becomes "/work/x" once the trailing slash
    // is trimmed.
    std::string path = (cwd / relative).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    r.absolute.emplace(relative, path);
    return path;
}
}  // namespace

// PLUGIN_FS_ROOT wins over HOME, and /tmp is the last resort; an empty variable counts as unset.
std::string fileSystemRoot() {
    std::string root = "/tmp";
    if (const char* fsRoot = std::getenv("PLUGIN_FS_ROOT"); fsRoot && *fsRoot)
        root = fsRoot;
    else if (const char* home = std::getenv("HOME"); home && *home)
        root = home;
    return root[0] == '/' ? root : absoluteRoot(root);
}

std::optional<uint32_t> testSeed() {
    SeedState& s = seedState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.overridden) return s.value;
    if (const char* env = std::getenv("PLUGIN_TEST_SEED"); env && *env) {
        char* end = nullptr;
        unsigned long v = std::strtoul(env, &end, 10);
        // The whole text must be a number: "12x" stops at the x and gives no seed.
        if (end && *end == '\0') return static_cast<uint32_t>(v);
    }
    return std::nullopt;
}

void setTestSeed(std::optional<uint32_t> seed) {
    SeedState& s = seedState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Passing nullopt drops the override, so the environment decides again.
    s.overridden = seed.has_value();
    s.value = seed;
}

}  // namespace platform
