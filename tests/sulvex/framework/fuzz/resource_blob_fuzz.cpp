// Feeds arbitrary bytes to the resource blob reader and reads every entry it indexed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sulvex/framework/ResourceStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Arbel::Resource;
    const std::vector<uint8_t> before(data, data + size);
    SetResourcePtr(reinterpret_cast<const char*>(data), static_cast<long>(size));
    if (size > 0 && std::memcmp(before.data(), data, size) != 0) std::abort();
    for (int i = 0; i < GetNumberOfResources(); ++i) {
        const char* name = GetResourceName(i);
        // An index below the count has to give a name, at most 255 characters long.
        if (!name || std::strlen(name) > 255) std::abort();
        unsigned long n = 0;
        const char* p = GetResource(i, n);
        // A null p skips the loop whatever n holds; otherwise the volatile sink keeps the n reads
        // from being optimized away.
        volatile char sink = 0;
        for (unsigned long k = 0; p && k < n; ++k) sink = sink ^ p[k];
        (void)sink;
    }
    // No local object holds the index, so no destructor would release it before the next input.
    FreeResources();
    return 0;
}
