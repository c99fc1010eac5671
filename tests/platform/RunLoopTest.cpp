/*
 * Runs timers and work from another thread through the run loop on a fake clock, and checks that
 * requests to open URLs are recorded instead of carried out. On the fake clock a run moves the
 * time forward itself, so seconds of loop time need no waiting. The request record and the desktop
 * log outlast a single test, which is why the last test clears both before and after use.
 */
#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>
#include <LaunchServices/LaunchServices.h>

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/LaunchRecorder.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// The destructor returns to the real clock even when a failed assertion leaves the test early.
struct FakeClock {
    FakeClock() { platform::useFakeClock(0.0); }
    ~FakeClock() { platform::useRealClock(); }
};

// The info pointer is the counter given in the timer's context, so the counter must outlive the
// timer.
void countFire(CFRunLoopTimerRef, void* info) { ++*static_cast<int*>(info); }

TEST(RunLoop, TimersFireOnTheFakeClock) {
    FakeClock clock;
    int fires = 0;
    CFRunLoopTimerContext ctx = {0, &fires, nullptr, nullptr, nullptr};
    CFAbsoluteTime start = CFAbsoluteTimeGetCurrent();
    CFRunLoopTimerRef t = CFRunLoopTimerCreate(nullptr, start + 0.03, 0.03, 0, 0, countFire, &ctx);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), t, kCFRunLoopDefaultMode);
    // One reference is the creator's, the other the loop's.
    EXPECT_EQ(CFGetRetainCount(t), 2);

    // One second of loop time passes at once: 33 periods of 30 ms.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false), kCFRunLoopRunTimedOut);
    // The last fire is at 0.99; the next is due at 1.02, beyond the limit.
    EXPECT_EQ(fires, 33);
    EXPECT_NEAR(platform::clockSeconds(), 1.0, 1e-9);

    // Returning after one source: exactly one more fire, at the next period.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(fires, 34);

    // Invalidating also removes the timer from the loop. The loop's reference goes, and with
    // nothing left to wait for the next run reports finished instead of timed out.
    CFRunLoopTimerInvalidate(t);
    EXPECT_FALSE(CFRunLoopTimerIsValid(t));
    EXPECT_EQ(CFGetRetainCount(t), 1);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, false), kCFRunLoopRunFinished);
    EXPECT_EQ(fires, 34);
    CFRelease(t);
}

TEST(RunLoop, OneShotTimerAndWorkFromAnotherThread) {
    FakeClock clock;
    int fires = 0;
    CFRunLoopTimerContext ctx = {0, &fires, nullptr, nullptr, nullptr};
    // An interval of 0 makes the timer fire once.
    CFRunLoopTimerRef once = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 0.5, 0, 0, 0, countFire, &ctx);
    CFRunLoopAddTimer(CFRunLoopGetMain(), once, kCFRunLoopCommonModes);
    CFRelease(once);  // the loop keeps it until it has fired
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 2.0, false), kCFRunLoopRunFinished);
    EXPECT_EQ(fires, 1);

    // Static, so that the lambda below can reach it without a capture; only a lambda without
    // captures converts to a plain function pointer.
    static std::atomic<int> ran{0};
    CFRunLoopRef main = CFRunLoopGetCurrent();
    std::thread other([main] {
        EXPECT_NE(CFRunLoopGetCurrent(), main);
        CFRunLoopPerformFunction(main, [](void*) { ++ran; }, nullptr);
    });
    // Joining first makes sure the function is queued before the loop runs.
    other.join();
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(ran.load(), 1);
}

TEST(LaunchServices, OpenRequestsAreRecordedNotRun) {
    platform::clearOpenRequests();
    platform::desktop::clearLog();
    const char* web = "https://example.com/product";
    CFURLRef w = CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(web), static_cast<CFIndex>(std::strlen(web)),
                                      kCFStringEncodingUTF8, nullptr);
    // A non-null start value shows that the call itself writes the null.
    CFURLRef launched = reinterpret_cast<CFURLRef>(0x1);
    EXPECT_EQ(LSOpenCFURLRef(w, &launched), noErr);
    EXPECT_EQ(launched, nullptr);
    const char* folder = "/tmp";
    CFURLRef f = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(folder), 4, true);
    EXPECT_EQ(LSOpenCFURLRef(f, nullptr), noErr);
    EXPECT_EQ(LSOpenCFURLRef(nullptr, nullptr), paramErr);
    // A string passed as a URL: the cast gets past the compiler, so the type has to be checked at
    // run time.
    EXPECT_EQ(LSOpenCFURLRef(reinterpret_cast<CFURLRef>(CFSTR("x")), nullptr), paramErr);

    auto requests = platform::openRequests();
    // The two refused calls must leave no record. Stopping here also guards the indexing below.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, web);
    EXPECT_FALSE(requests[0].isFolder);
    EXPECT_EQ(requests[1].url, "file:///tmp/");
    EXPECT_EQ(requests[1].path, "/tmp");
    EXPECT_TRUE(requests[1].isFolder);
    EXPECT_EQ(platform::desktop::log(), (std::vector<std::string>{std::string("open ") + web, "open folder /tmp"}));
    platform::clearOpenRequests();
    platform::desktop::clearLog();
    EXPECT_TRUE(platform::openedURLs().empty());
    CFRelease(w);
    CFRelease(f);
}

}  // namespace
