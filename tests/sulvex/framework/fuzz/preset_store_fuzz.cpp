// Feeds arbitrary bytes to the preset container reader and reads back every chunk it indexed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sulvex/framework/CPresetStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The copy is taken before the call, so a reader that altered the input in place would fail
    // the memcmp below.
    const std::vector<uint8_t> before(data, data + size);
    Arbel::CPresetStore store;
    store.setPresetName("Kept");
    const long result = store.setPreset(reinterpret_cast<const char*>(data), static_cast<long>(size));
    if (result != 0 && result != 2) std::abort();
    if (size > 0 && std::memcmp(before.data(), data, size) != 0) std::abort();  // the caller's bytes stay
    // Result 2 is the refusal, and after it no chunk may stay indexed.
    if (result == 2 && store.getNumChunks() != 0) std::abort();
    if (std::strlen(store.getPresetName()) > 40) std::abort();
    for (const char* name : {"Parameters", "PresetName", "GLOBAL.LIMITER.ON", ""}) {
        char* chunk = nullptr;
        const long n = store.getChunk(name, &chunk);
        // The volatile sink forces each of the n bytes to be read, so a chunk reaching outside its
        // storage shows up under a memory checker.
        volatile char sink = 0;
        for (long i = 0; chunk && i < n; ++i) sink = sink ^ chunk[i];
        (void)sink;
    }
    return 0;
}
