#include "sarn/engine/FactoryData.h"

#include "sarn/plugin/ImplementerConstants.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace {

// The block lives in the binary's initialised data: read first and then written, every page
// would be mapped from the file and then copied again, each copy with a TLB flush. Asking for
// the pages writable up front makes one private copy per page. Only a hint: the block is
// restored the same way when the system declines.
void mapWritable(void* begin, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(begin) + bytes;
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

} // namespace

void PrepareWaveBlock()
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        constexpr int kSamples = kWaveforms * kWaveformSamples;
        mapWritable(g_WaveBlockAll, sizeof(int16_t) * kSamples);
        for (int i = 0; i < kSamples; ++i)
            g_WaveBlockAll[i] =
                static_cast<int16_t>(static_cast<uint16_t>(g_WaveBlockAll[i]) ^ sarn::kWaveScrambleKey);
    });
}
