/*
 * Answers sysctlbyname for a fixed table of processor features, each reported as an int of 1 or 0.
 * A name is looked up in the table, then the feature is reported as present only when the
 * processor has it and the PLUGIN_CPU_FEATURES variable doesn't hide it. Both are asked again at
 * every call, so a change to the variable takes effect at the next lookup.
 */
#include <sys/sysctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A feature the variable names, as it is spelled there.
enum Cap { kAlways, kSse2, kSse3, kAvx2, kFma, kAvx512f };

struct Feature {
    const char* key;
    const char* processorName;  // __builtin_cpu_supports's name
    Cap cap;
};

// Several keys share a cap: with "sse2,sse3" in the variable, sse4_2 can still be reported, but
// avx1_0 is 0 because it needs "avx2".
const Feature kFeatures[] = {
    {"hw.optional.mmx", "mmx", kAlways},
    {"hw.optional.sse", "sse", kAlways},
    {"hw.optional.sse2", "sse2", kSse2},
    {"hw.optional.sse3", "sse3", kSse3},
    {"hw.optional.supplementalsse3", "ssse3", kSse3},
    {"hw.optional.sse4_1", "sse4.1", kSse3},
    {"hw.optional.sse4_2", "sse4.2", kSse3},
    {"hw.optional.avx1_0", "avx", kAvx2},
    {"hw.optional.avx2_0", "avx2", kAvx2},
    {"hw.optional.fma", "fma", kFma},
    {"hw.optional.avx512f", "avx512f", kAvx512f},
};

bool processorHas(const char* name)
{
#if defined(__x86_64__) || defined(__i386__)
    // Needed in case a static constructor calls this before the compiler's runtime has detected
    // the processor; repeating it is harmless.
    __builtin_cpu_init();
    // __builtin_cpu_supports takes only literals.
    if (std::strcmp(name, "mmx") == 0) return __builtin_cpu_supports("mmx");
    if (std::strcmp(name, "sse") == 0) return __builtin_cpu_supports("sse");
    if (std::strcmp(name, "sse2") == 0) return __builtin_cpu_supports("sse2");
    if (std::strcmp(name, "sse3") == 0) return __builtin_cpu_supports("sse3");
    if (std::strcmp(name, "ssse3") == 0) return __builtin_cpu_supports("ssse3");
    if (std::strcmp(name, "sse4.1") == 0) return __builtin_cpu_supports("sse4.1");
    if (std::strcmp(name, "sse4.2") == 0) return __builtin_cpu_supports("sse4.2");
    if (std::strcmp(name, "avx") == 0) return __builtin_cpu_supports("avx");
    if (std::strcmp(name, "avx2") == 0) return __builtin_cpu_supports("avx2");
    if (std::strcmp(name, "fma") == 0) return __builtin_cpu_supports("fma");
    if (std::strcmp(name, "avx512f") == 0) return __builtin_cpu_supports("avx512f");
#else
    (void)name;
#endif
    return false;
}

// Whether PLUGIN_CPU_FEATURES lets the feature be reported: unset lets everything through; else
// the cap's name must be one of the list's items (spaces around an item ignored).
bool allowed(Cap cap)
{
    if (cap == kAlways)
        return true;
    const char* list = std::getenv("PLUGIN_CPU_FEATURES");
    if (list == nullptr)
        return true;
    // Indexed by Cap, so the order must match the enum.
    static const char* const kNames[] = {"", "sse2", "sse3", "avx2", "fma", "avx512f"};
    const std::string wanted = kNames[cap];
    const std::string all = list;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        size_t a = start, b = end;
        while (a < b && all[a] == ' ') ++a;
        while (b > a && all[b - 1] == ' ') --b;
        // Compares the whole item, case included. With "sse2, avx2" the second pass starts at 5,
        // trims to 6..10 and matches "avx2".
        if (all.compare(a, b - a, wanted) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

extern "C" int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen)
{
    if (name == nullptr || (oldp != nullptr && oldlenp == nullptr)) {
        errno = EINVAL;
        return -1;
    }
    for (const Feature& f : kFeatures) {
        if (std::strcmp(name, f.key) != 0)
            continue;
        // Values are read-only, but an unknown name gives ENOENT even when a new value is passed.
        if (newp != nullptr || newlen != 0) {
            errno = EPERM;
            return -1;
        }
        // The variable can only hide a feature, never add one the processor lacks.
        const int value = processorHas(f.processorName) && allowed(f.cap) ? 1 : 0;
        if (oldp != nullptr) {
            if (*oldlenp < sizeof value) {
                errno = ENOMEM;
                return -1;
            }
            std::memcpy(oldp, &value, sizeof value);
        }
        // With a null oldp this is a size query; otherwise a larger buffer's length is cut to the
        // bytes written.
        if (oldlenp != nullptr)
            *oldlenp = sizeof value;
        return 0;
    }
    errno = ENOENT;
    return -1;
}
