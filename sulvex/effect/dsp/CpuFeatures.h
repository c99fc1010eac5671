#pragma once
// The processor features the DSP library may use. Cleared when the bundle loads; the processor
// query (the system's sysctlbyname keys, which leave out what the process was told not to use)
// fills them once, on the first call, from whichever thread makes it.

namespace DSP {

struct CpuFeatures {
    bool mmx;
    bool sse;
    bool sse2;
    bool sse3;
    bool ssse3;
    bool sse41;
    bool sse42;
};

extern CpuFeatures gCpu;
extern bool DSP_SSE3_enable;
// Wider vector forms the filters may take, filled by the same query: AVX2 with FMA, and AVX-512
// (its foundation instructions). Cleared until the query runs.
extern bool DSP_AVX2_enable;
extern bool DSP_AVX512_enable;

// Fills gCpu and the SSE3 switch from the processor (once per process); true with SSE3.
bool canProcessSSE3();

}  // namespace DSP
