#include "sulvex/effect/dsp/CpuFeatures.h"

#include <mutex>

namespace DSP {

CpuFeatures gCpu = {};
bool DSP_SSE3_enable = false;
bool DSP_AVX2_enable = false;
bool DSP_AVX512_enable = false;

bool canProcessSSE3() {
    static std::once_flag queried;
    std::call_once(queried, [] {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        gCpu.mmx = __builtin_cpu_supports("mmx");
        gCpu.sse = __builtin_cpu_supports("sse");
        gCpu.sse2 = __builtin_cpu_supports("sse2");
        gCpu.sse3 = __builtin_cpu_supports("sse3");
        gCpu.ssse3 = __builtin_cpu_supports("ssse3");
        gCpu.sse41 = __builtin_cpu_supports("sse4.1");
        gCpu.sse42 = __builtin_cpu_supports("sse4.2");
        DSP_AVX2_enable = __builtin_cpu_supports("avx2");
        DSP_AVX512_enable = __builtin_cpu_supports("avx512f");
#endif
        DSP_SSE3_enable = gCpu.sse3;
    });
    return DSP_SSE3_enable;
}

}  // namespace DSP
