// Building an instance touches little memory: its filters' coefficient tables become resident
// only where cutoffs are designed.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <memory>

#include "sulvex/effect/CSulvex.h"

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

TEST(Footprint, ConstructionTouchesUnderOneMegabyte) {
    // The first instance also makes whatever is made once per process.
    std::make_unique<Sulvex::CSulvex>(nullptr).reset();
    const long pageSize = sysconf(_SC_PAGESIZE);
    const long before = minorFaults();
    auto fx = std::make_unique<Sulvex::CSulvex>(nullptr);
    const long touched = (minorFaults() - before) * pageSize;
    EXPECT_LT(touched, 1L << 20) << touched << " bytes";
}

}  // namespace
