// A deliberate data race, the thread-sanitizer leg's own check: two threads write one plain field.
// Built in every build but run only by the check that expects the sanitizer to stop it.
#include <gtest/gtest.h>

#include <thread>

namespace {

struct Counter {
    int value = 0;  // plain on purpose
};

}  // namespace

TEST(RacyFixture, TwoThreadsWriteAPlainField) {
    Counter counter;
    auto bump = [&counter] {
        for (int k = 0; k < 100000; ++k) counter.value = counter.value + 1;
    };
    std::thread other(bump);
    bump();
    other.join();
    EXPECT_GT(counter.value, 0);
}
