/*
 * Checks how the canvas fills, strokes, blends and clips vector shapes, by drawing on a small
 * buffer and probing chosen pixels. A test first fills the background, then sets colours, line
 * width, blend mode or clip, and last draws the shape, which uses the state in force at that call.
 * Probes sit well inside or outside an edge, or on a column whose coverage is known. Blend results
 * are compared with integer or floating-point formulas computed beside the call. Some tests also
 * look at the stored path, which outlives the drawing and can be drawn again.
 */
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using drawtest::TestCanvas;

namespace
{
// Visits the whole canvas, so a count of 400 on a 20 x 20 canvas means that no pixel fails the
// predicate.
int countPixels(TestCanvas& t, const std::function<bool(const drawtest::Px&)>& pred)
{
    int n = 0;
    for (unsigned y = 0; y < t.height; ++y)
        for (unsigned x = 0; x < t.width; ++x) n += pred(t.px(x, y)) ? 1 : 0;
    return n;
}

// Matches opaque black only, so a test using it must first call fill(0, 0, 0, 255).
bool isBackground(const drawtest::Px& p) { return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 255; }
} // namespace

// Straight-alpha blending (mode 28), the compositing source-over (3) and plus (12) follow exact
// integer formulas, on fully covered and half covered pixels.
TEST(CanvasShapes, ExactBlendFormulasForModes3_12_28)
{
    const int cr = 200, cg = 100, cb = 50, ca = 128;
    const int dr = 60, dg = 120, db = 240, da = 255;
    for (int mode : {28, 3, 12})
    {
        // The same rectangle is drawn for both values. The value only picks which column is read
        // and which coverage enters the expected result.
        for (int cover : {255, 128})
        {
            TestCanvas t(12, 4);
            t.fill(dr, dg, db, da);
            t.canvas.noLine();
            t.canvas.blendMode(mode);
            t.canvas.fillColor(cr, cg, cb, ca);
            // Column 2 fully covered, column 5 half covered.
            t.canvas.rectangle(2, 0, 5.5, 4);
            const drawtest::Px p = t.px(cover == 255 ? 2 : 5, 1);
            int er, eg, eb, ea;
            if (mode == 28)
            {
                // Alpha and coverage merge first: 128 stays 128 when fully covered, and half
                // covered gives (128 * 129) >> 8 = 64.
                const int a = (ca * (cover + 1)) >> 8;
                // Adding d * 256 before the shift keeps the sum from going negative when the
                // source is darker. Red from 60 towards 200 gives 130 at a 128 and 95 at a 64.
                auto ch = [&](int c, int d) { return ((c - d) * a + d * 256) >> 8; };
                er = ch(cr, dr);
                eg = ch(cg, dg);
                eb = ch(cb, db);
                // The 255 rounds the product up, so an opaque destination stays opaque: 128 + 255
                // - 128 = 255.
                ea = a + da - ((a * da + 255) >> 8);
            }
            else
            {
                // Modes 3 and 12 work on premultiplied colour: red 200 at alpha 128 becomes (25600
                // + 255) >> 8 = 100.
                auto pre = [&](int c) { return (c * ca + 255) >> 8; };
                // Coverage scales colour and alpha alike, after premultiplying. At half coverage
                // red 100 becomes 50 and alpha 128 becomes 64.
                auto cov = [&](int v) { return cover < 255 ? (v * cover + 255) >> 8 : v; };
                const int sr = cov(pre(cr)), sg = cov(pre(cg)), sb = cov(pre(cb)), sa = cov(ca);
                if (mode == 3)
                {
                    // The destination keeps the share the source alpha leaves: red is 100 + ((60 *
                    // 127 + 255) >> 8) = 100 + 30 = 130 at full coverage.
                    auto ch = [&](int s, int d) { return s + ((d * (255 - sa) + 255) >> 8); };
                    er = ch(sr, dr);
                    eg = ch(sg, dg);
                    eb = ch(sb, db);
                    ea = sa + da - ((sa * da + 255) >> 8);
                }
                else
                {
                    // Plus is limited per channel: fully covered, red gives 60 + 100 = 160, while
                    // blue 240 + 25 stops at 255.
                    er = std::min(255, dr + sr);
                    eg = std::min(255, dg + sg);
                    eb = std::min(255, db + sb);
                    ea = std::min(255, da + sa);
                }
            }
            EXPECT_EQ(p.r, er) << "mode " << mode << " cover " << cover;
            EXPECT_EQ(p.g, eg) << "mode " << mode << " cover " << cover;
            EXPECT_EQ(p.b, eb) << "mode " << mode << " cover " << cover;
            EXPECT_EQ(p.a, ea) << "mode " << mode << " cover " << cover;
        }
    }
}

// Every operator of the table, opaque source over opaque destination, against its
// compositing formula in floating point.
TEST(CanvasShapes, EveryBlendModeOnOpaquePixels)
{
    // Source and destination as fractions in r, g, b order. They must match the fillColor and fill
    // calls in the loop, since the expected values are computed from them.
    const double S[3] = {200 / 255.0, 100 / 255.0, 50 / 255.0};
    const double D[3] = {60 / 255.0, 120 / 255.0, 240 / 255.0};
    typedef std::function<double(double, double)> F;
    // The two curves for g meet at d 0.25, where both give 0.5. With these colours red takes the
    // polynomial, s 0.78 over d 0.24, and comes to about 96, while green and blue take the first
    // branch.
    auto softLight = [](double s, double d) {
        if (s <= 0.5) return d - (1 - 2 * s) * d * (1 - d);
        const double g = d <= 0.25 ? ((16 * d - 12) * d + 4) * d : std::sqrt(d);
        return d + (2 * s - 1) * (g - d);
    };
    // The colour function gives the expected channel from s and d in 0..1, alpha is on the same
    // scale, and the tolerance is in byte steps.
    struct Case
    {
        int mode;
        F colour;
        double alpha;
        int tolerance;
    };
    // With both layers opaque the alpha terms drop out and only the plain function of s and d is
    // left. Modes 0, 7, 8 and 11 end fully transparent. The sum tests in 19 and 20 come before the
    // divisions, so s 1 or s 0 cannot divide by zero.
    const Case cases[] = {
        {0, [](double, double) { return 0.0; }, 0.0, 1},
        {1, [](double s, double) { return s; }, 1.0, 1},
        {2, [](double, double d) { return d; }, 1.0, 1},
        {3, [](double s, double) { return s; }, 1.0, 1},
        {4, [](double, double d) { return d; }, 1.0, 1},
        {5, [](double s, double) { return s; }, 1.0, 1},
        {6, [](double, double d) { return d; }, 1.0, 1},
        {7, [](double, double) { return 0.0; }, 0.0, 1},
        {8, [](double, double) { return 0.0; }, 0.0, 1},
        {9, [](double s, double) { return s; }, 1.0, 1},
        {10, [](double, double d) { return d; }, 1.0, 1},
        {11, [](double, double) { return 0.0; }, 0.0, 1},
        {12, [](double s, double d) { return std::min(1.0, s + d); }, 1.0, 1},
        {13, [](double s, double d) { return std::max(0.0, d - s); }, 1.0, 1},
        {14, [](double s, double d) { return s * d; }, 1.0, 1},
        {15, [](double s, double d) { return s + d - s * d; }, 1.0, 1},
        {16, [](double s, double d) { return 2 * d <= 1 ? 2 * s * d : 1 - 2 * (1 - d) * (1 - s); }, 1.0, 1},
        {17, [](double s, double d) { return std::min(s, d); }, 1.0, 1},
        {18, [](double s, double d) { return std::max(s, d); }, 1.0, 1},
        {19, [](double s, double d) { return s + d >= 1 ? 1.0 : d / (1 - s); }, 1.0, 1},
        {20, [](double s, double d) { return s + d <= 1 ? 0.0 : 1 - (1 - d) / s; }, 1.0, 1},
        {21, [](double s, double d) { return 2 * s <= 1 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d); }, 1.0, 1},
        {22, softLight, 1.0, 3},
        {23, [](double s, double d) { return std::fabs(s - d); }, 1.0, 1},
        {24, [](double s, double d) { return s + d - 2 * s * d; }, 1.0, 1},
        {25, [](double s, double d) { return std::max(0.0, std::min(1.0, (d - 0.5) * 2 * s + 0.5)); }, 1.0, 1},
        {26, [](double, double d) { return 1 - d; }, 1.0, 1},
        {27, [](double s, double d) { return (1 - d) * s; }, 1.0, 1},
    };
    for (const Case& k : cases)
    {
        // A new canvas for each mode, since the result depends on the destination and must not
        // build on the previous mode's output.
        TestCanvas t(4, 4);
        t.fill(60, 120, 240, 255);
        t.canvas.noLine();
        t.canvas.blendMode(k.mode);
        t.canvas.fillColor(200, 100, 50, 255);
        t.canvas.rectangle(0, 0, 4, 4);
        const drawtest::Px p = t.px(1, 1);
        const int got[3] = {p.r, p.g, p.b};
        for (int c = 0; c < 3; ++c)
        {
            // Rounded to the nearest byte before comparing: mode 14 on red is 200 * 60 / 255 =
            // 47.06, so 47.
            const int want = int(std::lround(k.colour(S[c], D[c]) * 255.0));
            EXPECT_NEAR(got[c], want, k.tolerance) << "mode " << k.mode << " channel " << c;
        }
        EXPECT_NEAR(p.a, int(k.alpha * 255), 1) << "mode " << k.mode;
    }
}

// Source-atop with a half transparent source over an opaque pixel composites like source-over,
// in every channel.
TEST(CanvasShapes, SourceAtopTreatsEveryChannelAlike)
{
    TestCanvas t(4, 4);
    t.fill(60, 120, 240, 255);
    t.canvas.noLine();
    t.canvas.blendMode(9);
    t.canvas.fillColor(200, 100, 50, 128);
    t.canvas.rectangle(0, 0, 4, 4);
    const drawtest::Px p = t.px(1, 1);
    // The destination is opaque, so the source keeps its full weight a: red is expected near 200 *
    // 0.502 + 60 * 0.498 = 130.3.
    const double a = 128 / 255.0;
    EXPECT_NEAR(p.r, 200 * a + 60 * (1 - a), 1.5);
    EXPECT_NEAR(p.g, 100 * a + 120 * (1 - a), 1.5);
    EXPECT_NEAR(p.b, 50 * a + 240 * (1 - a), 1.5);
}

TEST(CanvasShapes, FillAndStrokeSelection)
{
    struct Case
    {
        const char* name;
        bool fill, line;
        bool interior, outline;
    };
    const Case cases[] = {
        {"outline only", false, true, false, true},
        {"interior only", true, false, true, false},
        {"nothing", false, false, false, false},
        {"both", true, true, true, true},
    };
    for (const Case& k : cases)
    {
        TestCanvas t(20, 20);
        t.fill(0, 0, 0, 255);
        t.canvas.fillColor(0, 255, 0, 255);
        t.canvas.lineColor(255, 0, 0, 255);
        t.canvas.lineWidth(2);
        // These come after the colours because they work by clearing the colour. A later fillColor
        // or lineColor would switch the part on again.
        if (!k.fill) t.canvas.noFill();
        if (!k.line) t.canvas.noLine();
        t.canvas.rectangle(4, 4, 16, 16);
        EXPECT_EQ(t.px(10, 10).g == 255, k.interior) << k.name;
        // A width of 2 centred on x 4 covers columns 3 and 4, and either may show the stroke.
        EXPECT_EQ(t.px(4, 10).r == 255 || t.px(3, 10).r == 255, k.outline) << k.name;
        EXPECT_TRUE(isBackground(t.px(0, 0))) << k.name;
    }
}

TEST(CanvasShapes, NonPositiveLineWidthSuppressesStrokes)
{
    for (double w : {0.0, -2.0})
    {
        TestCanvas t(20, 20);
        t.fill(0, 0, 0, 255);
        t.canvas.lineColor(255, 255, 255, 255);
        t.canvas.lineWidth(w);
        // Line and polyline are drawn while the fill is still on, so the count also shows that
        // they leave no filled area. The rectangle does fill, hence the noFill before it.
        t.canvas.line(2, 10.5, 18, 10.5);
        double xy[] = {2, 2, 18, 18, 2, 18};
        t.canvas.polyline(xy, 3);
        t.canvas.noFill();
        t.canvas.rectangle(3, 3, 17, 17);
        EXPECT_EQ(countPixels(t, isBackground), 400) << w;
    }
}

TEST(CanvasShapes, CrispOnePixelLine)
{
    TestCanvas t(20, 20);
    t.fill(0, 0, 0, 255);
    t.canvas.lineColor(255, 255, 255, 255);
    // At y 10.5 a line of width 1 spans 10 to 11, exactly one pixel row. At y 10 it would be
    // spread over rows 9 and 10.
    t.canvas.line(2, 10.5, 18, 10.5);
    EXPECT_EQ(t.px(10, 10).r, 255);
    EXPECT_EQ(t.px(10, 9).r, 0);
    EXPECT_EQ(t.px(10, 11).r, 0);
}

TEST(CanvasShapes, QuarterArcFillsTheSegmentAndStrokesTheArc)
{
    TestCanvas t(24, 24);
    t.fill(0, 0, 0, 255);
    t.canvas.lineColor(255, 0, 0, 255);
    // The arc runs from (20, 4) to (4, 20) around (4, 4), so its chord is the line x + y = 24.
    t.canvas.arc(4, 4, 16, 16, 0, agg::pi / 2);
    // Between the arc and its chord (x + y > 24 inside the circle): white fill.
    const drawtest::Px seg = t.px(13, 13);
    EXPECT_EQ(seg.g, 255);
    // On the near side of the chord: nothing, and the chord itself is not stroked.
    EXPECT_TRUE(isBackground(t.px(10, 10)));
    EXPECT_TRUE(isBackground(t.px(10, 11)));
    // On the arc at 45 degrees (4 + 16 cos 45 = 15.3): red stroke.
    const drawtest::Px onArc = t.px(15, 15);
    // White fill and red stroke both have full red. High red rules out the background, and the
    // green limit rules out plain fill.
    EXPECT_GT(onArc.r, 100);
    EXPECT_LT(onArc.g, 200);
    // Outside the circle: nothing.
    EXPECT_TRUE(isBackground(t.px(19, 19)));
}

TEST(CanvasShapes, FullSweepDrawsTheWholeEllipse)
{
    TestCanvas a(30, 30), b(30, 30);
    a.canvas.noLine();
    b.canvas.noLine();
    a.canvas.ellipse(15, 15, 10, 6);
    // A sweep of a full turn or more draws the closed ellipse, so 3 pi must give the same pixels
    // as ellipse().
    b.canvas.arc(15, 15, 10, 6, 0, 3 * agg::pi);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.px(15, 15).r, 255);
    // Eight pixels from the centre is outside the vertical radius 6 but inside the horizontal 10,
    // so swapped radii would fail here or two lines below.
    EXPECT_EQ(a.px(15, 23).r, 0);
    EXPECT_EQ(a.px(23, 15).r, 255);
}

TEST(CanvasShapes, DegeneratePolygonsAndPolylines)
{
    TestCanvas t(20, 20);
    t.fill(0, 0, 0, 255);
    t.canvas.lineColor(255, 0, 0, 255);
    t.canvas.lineWidth(2);
    double two[] = {4, 10, 16, 10};
    // Two points enclose no area. The fill colour is still white, so any filled pixel would show
    // up in green, which the red stroke leaves at 0.
    t.canvas.polygon(two, 2);
    // No fill, but the stroke draws the segment.
    EXPECT_EQ(countPixels(t, [](const drawtest::Px& p) { return p.g > 0; }), 0);
    EXPECT_GT(t.px(10, 10).r, 100);

    TestCanvas u(20, 20);
    u.fill(0, 0, 0, 255);
    double one[] = {10, 10};
    u.canvas.lineWidth(3);
    u.canvas.lineColor(255, 0, 0, 255);
    // A single point has no direction to stroke, so even a width of 3 leaves the canvas untouched.
    u.canvas.polyline(one, 1);
    EXPECT_EQ(countPixels(u, isBackground), 400);
}

TEST(CanvasShapes, PolygonIsClosedAlready)
{
    TestCanvas t(20, 20);
    double tri[] = {2, 2, 18, 2, 10, 18};
    t.canvas.polygon(tri, 3);
    const unsigned n = t.canvas.path().total_vertices();
    // The polygon's path already ends in a closing command, so no second one is added. The open
    // polyline below gains exactly one.
    t.canvas.closePolygon();
    EXPECT_EQ(t.canvas.path().total_vertices(), n);
    t.canvas.polyline(tri, 3);
    const unsigned open = t.canvas.path().total_vertices();
    t.canvas.closePolygon();
    EXPECT_EQ(t.canvas.path().total_vertices(), open + 1);
    double x, y;
    // 0x4F is AGG's end-of-polygon command 0x0F combined with its close flag 0x40.
    EXPECT_EQ(t.canvas.path().last_vertex(&x, &y), 0x4Fu);
}

TEST(CanvasShapes, DrawPathFlags)
{
    TestCanvas t(20, 20);
    t.fill(0, 0, 0, 255);
    t.canvas.fillColor(0, 255, 0, 255);
    t.canvas.lineColor(255, 0, 0, 255);
    t.canvas.lineWidth(3);
    t.canvas.noLine();
    t.canvas.rectangle(4, 4, 16, 16); // interior green
    // noLine cleared the line colour, and drawPath(3) fills with that colour, so it has to be set
    // again first.
    t.canvas.lineColor(255, 0, 0, 255);
    t.canvas.drawPath(3);             // interior red, no outline
    EXPECT_EQ(t.px(10, 10).r, 255);
    EXPECT_EQ(t.px(10, 10).g, 0);
    // An outline of width 3 on x 4 would reach from 2.5 to 5.5 and touch this column.
    EXPECT_TRUE(isBackground(t.px(2, 10)));
    const std::vector<uint8_t> before = t.pixels;
    // 7 is not a drawing flag, so the stored path is left undrawn.
    t.canvas.drawPath(7);
    EXPECT_EQ(t.pixels, before);
}

TEST(CanvasShapes, ShapesOutsideTheClipWriteNothing)
{
    TestCanvas t(20, 20);
    t.fill(0, 0, 0, 255);
    t.canvas.clipBox(0, 0, 9, 9);
    t.canvas.lineColor(255, 0, 0, 255);
    t.canvas.lineWidth(2);
    // Even with half the line width added, these shapes begin beyond the clip edge at 9.
    t.canvas.rectangle(12, 12, 18, 18);
    t.canvas.ellipse(15, 15, 3, 3);
    t.canvas.line(11, 11, 19, 19);
    EXPECT_EQ(countPixels(t, isBackground), 400);
    // A shape crossing the clip edge stops at it: geometry is cut exactly at x = 9 and y = 9.
    t.canvas.noLine();
    // Copies treat the clip's right and bottom pixels as included, but here the geometry ends at
    // coordinate 9, where pixel 9 begins, so pixel 8 is the last one filled.
    t.canvas.rectangle(5, 5, 15, 15);
    EXPECT_EQ(t.px(8, 8).r, 255);
    EXPECT_TRUE(isBackground(t.px(9, 8)));
    EXPECT_TRUE(isBackground(t.px(8, 9)));
}
