// The processor-feature query: what the processor has, less what PLUGIN_CPU_FEATURES leaves out.
#include <gtest/gtest.h>

#include <sys/sysctl.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The key's value, or nothing when the query fails.
std::optional<int> feature(const char* key) {
    int value = -1;
    size_t size = sizeof value;
    // A reply of another size than int counts as a failure too, so a partly filled value is not
    // handed back.
    if (sysctlbyname(key, &value, &size, nullptr, 0) != 0 || size != sizeof value) return std::nullopt;
    return value;
}

// Sets PLUGIN_CPU_FEATURES (or unsets it) for the scope, and puts back what was there.
class FeatureCap {
public:
    // A null list unsets the variable, while an empty one sets it to "". The two differ: unset
    // allows all six features, empty allows none.
    explicit FeatureCap(const char* list) {
        // The old text is copied before the variable changes, since getenv's pointer need not
        // survive setenv.
        if (const char* old = std::getenv("PLUGIN_CPU_FEATURES")) old_ = old;
        if (list != nullptr)
            setenv("PLUGIN_CPU_FEATURES", list, 1);
        else
            unsetenv("PLUGIN_CPU_FEATURES");
    }
    ~FeatureCap() {
        if (old_)
            setenv("PLUGIN_CPU_FEATURES", old_->c_str(), 1);
        else
            unsetenv("PLUGIN_CPU_FEATURES");
    }

private:
    // Empty when the variable was unset on entry, so that the destructor unsets it again instead
    // of leaving an empty list.
    std::optional<std::string> old_;
};

TEST(ProcessorFeatures, TheProcessorsFeaturesLessWhatTheCapLeavesOut) {
    __builtin_cpu_init();
    // has, keys and allowed are parallel: index k means the same feature in all three, so a new
    // feature goes at the same place in each.
    const bool has[] = {__builtin_cpu_supports("sse2") != 0, __builtin_cpu_supports("sse3") != 0,
                        __builtin_cpu_supports("ssse3") != 0, __builtin_cpu_supports("avx2") != 0,
                        __builtin_cpu_supports("fma") != 0, __builtin_cpu_supports("avx512f") != 0};
    const char* keys[] = {"hw.optional.sse2",   "hw.optional.sse3", "hw.optional.supplementalsse3",
                          "hw.optional.avx2_0", "hw.optional.fma",  "hw.optional.avx512f"};
    struct Case {
        const char* cap;      // nullptr: unset
        bool allowed[6];      // sse2, sse3, ssse3, avx2, fma, avx512f
    } cases[] = {
        {nullptr, {true, true, true, true, true, true}},
        {"sse2", {true, false, false, false, false, false}},
        {"sse2,sse3,avx2,fma", {true, true, true, true, true, false}},
        {" sse3 , avx512f", {false, true, true, false, false, true}},
        {"", {false, false, false, false, false, false}},
        {"avx2fma,sse", {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        // The variable changes on each pass within one process, so an answer cached from the first
        // row would fail the later ones. Rows that list sse3 expect ssse3 as well, blanks around
        // names are ignored, and "avx2fma,sse" allows nothing because names must match whole.
        const FeatureCap cap(c.cap);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(feature(keys[k]), (has[k] && c.allowed[k]) ? 1 : 0)
                << (c.cap ? c.cap : "(unset)") << ": " << keys[k];
    }
}

TEST(ProcessorFeatures, UnknownKeysShortBuffersAndWritesAreRefused) {
    int value = 7;
    size_t size = sizeof value;
    errno = 0;
    EXPECT_EQ(sysctlbyname("hw.optional.nonesuch", &value, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    // Two bytes cannot hold an int. The ones are there to show that a refused query leaves the
    // buffer alone.
    char small[2] = {1, 1};
    size = sizeof small;
    EXPECT_EQ(sysctlbyname("hw.optional.sse2", small, &size, nullptr, 0), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(small[0], 1);
    size = sizeof value;
    // Passing a new value makes this a write. The query part must not run either: value still
    // holds its 7.
    EXPECT_EQ(sysctlbyname("hw.optional.sse2", &value, &size, &value, sizeof value), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(value, 7);
    // Without a buffer the call only reports the size that a buffer needs.
    size = 0;
    EXPECT_EQ(sysctlbyname("hw.optional.sse2", nullptr, &size, nullptr, 0), 0);
    EXPECT_EQ(size, sizeof(int));
}

}  // namespace
