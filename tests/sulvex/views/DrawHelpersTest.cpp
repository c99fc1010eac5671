/*
 * Checks the toolkit's drawing helpers: the frame-rate coefficient, the rectangle zoom, the place
 * of a knob's pointer and the padlock. The timing tests install a fake clock before their first
 * reading and step it by hand, so elapsed times come out exact to the tick. The geometry tests run
 * tables of cases and compare coordinates. The padlock test attaches a canvas to a memory buffer,
 * draws through a context and then reads the alpha bytes back.
 */
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/ParameterPropertySetup.h"
#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

#include <platform/Clock.h>

#include <gtest/gtest.h>

#include <vector>

using Tenro::CPoint;
using Tenro::CRect;

namespace {

// Swaps the platform clock for the life of the object. The destructor puts the real one back, also
// when a failed assertion ends a test early.
struct FakeClock
{
    explicit FakeClock(double start) { platform::useFakeClock(start); }
    ~FakeClock() { platform::useRealClock(); }
};

} // namespace

TEST(DrawHelpersTest, FrameRateCoefficientsFollowTheMillisecondClock)
{
    FakeClock clock(100.0); // 6000 ticks
    EXPECT_EQ(Tenro::Tenro_getTicks(), 100000);
    long last = Tenro::Tenro_getTicks();
    EXPECT_EQ(Tenro::getFPSCoeff(last), 0.0f);
    platform::advanceFakeClock(0.1); // 6 ticks, 100 ms
    // The call measures from last and then moves last to the present reading, so the next call
    // counts only newer time. Without a speed the result is not limited to 1: 100 ms give 1.67.
    EXPECT_NEAR(Tenro::getFPSCoeff(last), 100.0f / 60.0f, 1e-4);
    EXPECT_EQ(last, 100100);

    struct Case { double seconds; float speed; float expected; };
    // With a speed the coefficient is elapsed ms / (60 * speed), at most 1. Speed 0.5 makes the
    // divisor 30, so 16 ms give 0.53, while 33 ms would give 1.1 and are cut to 1.
    const Case cases[] = {
        {0.0, 0.5f, 0.0f},
        {1.0 / 60, 0.5f, 16.0f / 30.0f}, // one tick is 16 ms
        {2.0 / 60, 0.5f, 1.0f},          // 33 ms and more: limited to 1
        {1.0, 0.5f, 1.0f},
        {1.0, 0.0f, 1.0f},               // infinite ratio: limited
    };
    for (const Case& c : cases) {
        long lastTicks = Tenro::Tenro_getTicks();
        platform::advanceFakeClock(c.seconds);
        EXPECT_NEAR(Tenro::getFPSCoeff(lastTicks, c.speed), c.expected, 1e-4) << c.seconds;
    }
    long lastTicks = Tenro::Tenro_getTicks();
    EXPECT_EQ(Tenro::getFPSCoeff(lastTicks, 0.0f), 0.0f); // 0 / 0 gives 0
}

TEST(DrawHelpersTest, ElapsedTimeStaysRightAcrossTheClockWrap)
{
    // 2^32 ms lie 4,294,967.296 s after the clock's start.
    FakeClock clock(4294966.5);
    // About 796 ms before the wrap; one second later the reading is about 204.
    long last = Tenro::Tenro_getTicks();
    platform::advanceFakeClock(1.0); // 60 ticks
    const long now = Tenro::Tenro_getTicks();
    EXPECT_LT(now, last); // the millisecond value wrapped
    // The divisor is 60 * 20 = 1200, so the tolerance of 0.02 stands for 24 ms, more than the 17
    // ms of one clock tick.
    EXPECT_NEAR(Tenro::getFPSCoeff(last, 20.0f), 1000.0f / 1200.0f, 0.02);
}

TEST(DrawHelpersTest, ZoomMovesByTheFactorAndSnapsWhenClose)
{
    struct Case { double from, to; float factor; double expected; };
    // An edge moves by (to - from) * factor, as in 10 + (0 - 10) * 0.25 = 7.5. Factor 0 shows the
    // snap by itself: a gap of 0.7 jumps to the target, a gap of 0.71 stays.
    const Case cases[] = {
        {0, 10, 0.5f, 5}, {10, 0, 0.25f, 7.5}, {0, 0.7, 0.0f, 0.7}, {0, 0.71, 0.0f, 0}, {3, 3, 1.0f, 3},
    };
    for (const Case& c : cases) {
        CRect current(c.from, c.from, c.from, c.from), target(c.to, c.to, c.to, c.to);
        Tenro::linearZoomRect(current, target, c.factor);
        EXPECT_EQ(current, CRect(c.expected, c.expected, c.expected, c.expected)) << c.from << "->" << c.to;
    }
}

TEST(DrawHelpersTest, KnobPointerSweepsFromLowerLeftToLowerRight)
{
    struct Case { float value; float skew; CPoint expected; };
    // The expected points lie on a circle of radius 50 around (50.5, 50.5), swept over 270
    // degrees. At the minimum both offsets are 50 * cos 45° = 35.36, which gives (15.14, 85.86).
    const Case cases[] = {
        {0, 0, {15.14, 85.86}}, {50, 0, {50.5, 0.5}}, {100, 0, {85.86, 85.86}},
        // A positive skew moves the middle value past the top.
        {50, 1.0f, {85.86, 15.14}}, // position 2/3: 45 degrees
    };
    for (const Case& c : cases) {
        Arbel::ParameterProperty p;
        const Arbel::ParameterPropertySetup rec{"k", "k", "k", "", 0, 100, c.value, 0, 1, c.skew, 0, 1, 0};
        p.setup(&rec);
        const CPoint at = Tenro::getPointFromParam(CRect(0, 0, 100, 100), &p);
        EXPECT_NEAR(at.x, c.expected.x, 0.05) << c.value << " skew " << c.skew;
        EXPECT_NEAR(at.y, c.expected.y, 0.05) << c.value << " skew " << c.skew;
    }
}

// A property whose range is empty sits at the start instead of dividing by zero.
TEST(DrawHelpersTest, EmptyRangeSitsAtTheStart)
{
    for (float skew : {0.0f, 1.0f, -1.0f}) {
        Arbel::ParameterProperty p;
        const Arbel::ParameterPropertySetup rec{"k", "k", "k", "", 5, 5, 5, 5, 1, skew, 0, 1, 0};
        p.setup(&rec);
        EXPECT_EQ(Tenro::skewedPosition(&p), 0.0f) << skew;
        const CPoint at = Tenro::getPointFromParam(CRect(0, 0, 100, 100), &p);
        EXPECT_NEAR(at.x, 15.14, 0.05) << skew;
        EXPECT_NEAR(at.y, 85.86, 0.05) << skew;
    }
}

TEST(DrawHelpersTest, PadlockDrawsBodyAndShackle)
{
    const unsigned w = 40, h = 40;
    std::vector<unsigned char> pixels(w * h * 4, 0);
    QuarnAGG canvas;
    canvas.attach(pixels.data(), w, h, int(w * 4));
    Tenro::CDrawContext ctx(nullptr, nullptr, nullptr);
    ctx.setAGGRenderer(&canvas);
    ctx.setClipRect(CRect(0, 0, w, h));
    auto alpha = [&](int x, int y) { return pixels[(size_t(y) * w + x) * 4 + 3]; };
    CRect rect(10, 10, 30, 30);
    Tenro::CColor red{255, 0, 0, 255};
    Tenro::drawLock(&ctx, rect, red);
    EXPECT_EQ(ctx.getLineWidth(), 1.5);
    int body = 0;
    for (int y = 22; y < 29; ++y)
        for (int x = 12; x < 28; ++x)
            body += alpha(x, y) > 200;
    // Seven rows of 16 pixels, 112 in all, must be nearly opaque, so a single gap in the body
    // fails.
    EXPECT_EQ(body, 7 * 16);
    EXPECT_GT(alpha(20, 10), 100);  // top of the shackle
    EXPECT_EQ(alpha(20, 15), 0);    // inside the shackle
    EXPECT_EQ(alpha(5, 20), 0);     // outside
    // The canvas is a local of this test, so the context lets go of it before either is destroyed.
    ctx.setAGGRenderer(nullptr);
}
