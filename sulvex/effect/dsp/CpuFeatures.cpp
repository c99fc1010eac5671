#include "sulvex/effect/dsp/CpuFeatures.h"

#include <sys/sysctl.h>

#include <mutex>

namespace DSP {

CpuFeatures gCpu = {};
bool DSP_SSE3_enable = false;
bool DSP_AVX2_enable = false;
bool DSP_AVX512_enable = false;

namespace {
// One "hw.optional" key of the system's processor query; false when it is unknown or 0.
bool hasFeature(const char* key)
{
    int value = 0;
    size_t size = sizeof value;
    return sysctlbyname(key, &value, &size, nullptr, 0) == 0 && size == sizeof value && value != 0;
}
} // namespace

bool canProcessSSE3() {
    static std::once_flag queried;
    std::call_once(queried, [] {
        gCpu.mmx = hasFeature("hw.optional.mmx");
        gCpu.sse = hasFeature("hw.optional.sse");
        gCpu.sse2 = hasFeature("hw.optional.sse2");
        gCpu.sse3 = hasFeature("hw.optional.sse3");
        gCpu.ssse3 = hasFeature("hw.optional.supplementalsse3");
        gCpu.sse41 = hasFeature("hw.optional.sse4_1");
        gCpu.sse42 = hasFeature("hw.optional.sse4_2");
        // The AVX2 forms use fused multiply-adds as well.
        DSP_AVX2_enable = hasFeature("hw.optional.avx2_0") && hasFeature("hw.optional.fma");
        DSP_AVX512_enable = hasFeature("hw.optional.avx512f");
        DSP_SSE3_enable = gCpu.sse3;
    });
    return DSP_SSE3_enable;
}

}  // namespace DSP
