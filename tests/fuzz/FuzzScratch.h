// Scratch files of a fuzz target: one folder per target in the build tree, one file name per
// process so that parallel jobs do not share a file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzscratch {

// FUZZ_SCRATCH_DIR/<pid>/, made on first use.
inline const std::string& folder() {
    static const std::string dir = [] {
        std::string d = std::string(FUZZ_SCRATCH_DIR) + "/" + std::to_string(::getpid());
        std::error_code ec;
        std::filesystem::create_directories(d, ec);
        if (ec) std::abort();
        return d + "/";
    }();
    return dir;
}

// The instances' user folder (PLUGIN_FS_ROOT: MIDI maps, presets) becomes the scratch folder, so
// that nothing a target loads or writes there lies outside the build tree. For
// LLVMFuzzerInitialize.
inline int keepUserFilesHere() {
    setenv("PLUGIN_FS_ROOT", folder().c_str(), 1);
    return 0;
}

// Writes the bytes to path, replacing it.
inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

}  // namespace fuzzscratch
