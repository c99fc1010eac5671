// The system's information interface, as far as the processor's features: sysctlbyname with the
// "hw.optional.*" keys of the instruction-set extensions, each an int, 1 when the processor has
// it and it may be used, else 0.
//
// What may be used is the processor's own features less what the environment variable
// PLUGIN_CPU_FEATURES leaves out: a comma-separated list of the features that may be reported
// (sse2, sse3, avx2, fma, avx512f; unset: all the processor has). An extension that builds on one
// left out is left out with it (ssse3 and sse4 with sse3, avx1 with avx2). The variable is read
// at every call; it is process-wide, as the processor is.
//
// Keys: hw.optional.mmx, .sse, .sse2, .sse3, .supplementalsse3, .sse4_1, .sse4_2, .avx1_0,
// .avx2_0, .fma, .avx512f.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Reads the value of name into oldp (*oldlenp bytes there; on return the bytes the value takes).
// oldp null: only *oldlenp is set. 0 on success; -1 with errno ENOENT for an unknown name, ENOMEM
// when *oldlenp is too small for the value, EPERM when a new value is given (none can be set),
// EINVAL for a null name or length.
int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen);

#ifdef __cplusplus
}
#endif
