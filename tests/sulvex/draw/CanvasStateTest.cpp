/*
 * Checks the canvas's settings and how they bear on drawing: defaults, attaching a buffer, clip
 * box, clearing, colours and scale conversion, and also the offscreen pixel map. Attaching comes
 * first for anything that should draw, and without a buffer the drawing calls return with no
 * effect. Attaching again resets part of the state and keeps the rest, so settings made before it
 * may need repeating.
 */
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using drawtest::TestCanvas;

TEST(CanvasState, DrawingBeforeAttachChangesNothing)
{
    // No buffer is attached, so the drawing calls must return without touching memory, while the
    // settings still answer with their defaults.
    QuarnAGG c;
    c.rectangle(0, 0, 10, 10);
    c.line(0, 0, 5, 5);
    c.clearAll(1, 2, 3, 4);
    c.blurRect(0, 0, 10, 10, 2, 2);
    EXPECT_EQ(c.blendMode(), 28);
    EXPECT_EQ(c.fillColor().r, 255);
    EXPECT_EQ(c.lineColor().a, 255);
}

TEST(CanvasState, NegativeStrideAddressesRowZeroAtTheLastMemoryRow)
{
    std::vector<uint8_t> mem(4 * 3 * 4, 0);
    QuarnAGG c;
    c.attach(mem.data(), 4, 3, -16);
    c.fillColor(255, 0, 0, 255);
    c.noLine();
    // With stride -16 and three rows, row 0 starts at byte 32. Red and alpha are bytes 2 and 3 of
    // a pixel, hence 34 and 35.
    c.rectangle(0, 0, 1, 1);
    // Pixel (0, 0) lies in the last memory row.
    EXPECT_EQ(mem[2 * 16 + 2], 255);
    EXPECT_EQ(mem[2 * 16 + 3], 255);
    EXPECT_EQ(mem[2], 0);
}

TEST(CanvasState, ClipBoxCases)
{
    struct Case
    {
        const char* name;
        double x1, y1, x2, y2;
        // The bounds are inclusive. 1, 1, 0, 0 stands for nothing admitted, since no x is both at
        // least 1 and at most 0.
        int minX, minY, maxX, maxY; // admitted pixels, min > max for none
    };
    const Case cases[] = {
        {"after attach the whole buffer", 0, 0, 16, 16, 0, 0, 15, 15},
        {"normalised", 10, 10, 0, 0, 0, 0, 10, 10},
        {"inclusive right and bottom", 2, 3, 5, 7, 2, 3, 5, 7},
        {"truncated toward zero", 2.9, 3.9, 5.9, 7.9, 2, 3, 5, 7},
        {"wholly outside", 20, 20, 30, 30, 1, 1, 0, 0},
        {"negative, wholly outside", -10, -10, -2, -2, 1, 1, 0, 0},
    };
    for (const Case& k : cases)
    {
        TestCanvas t(16, 16);
        t.canvas.clipBox(0, 0, 16, 16);
        t.canvas.clipBox(k.x1, k.y1, k.x2, k.y2);
        // A copy bypasses the rasterizer's exact geometric clip and shows the pixel boxes.
        std::vector<uint8_t> src(16 * 16 * 4, 200);
        QuarnAGG::Image img;
        img.buf = img.row0 = src.data();
        img.width = img.height = 16;
        img.stride = 64;
        // The source is the size of the canvas and lands unshifted, so a pixel reads 200 exactly
        // where the clip admits it.
        t.canvas.copyImage(img, 0, 0, 15, 15, 0, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const bool inside = x >= k.minX && x <= k.maxX && y >= k.minY && y <= k.maxY;
                ASSERT_EQ(t.px(x, y).r, inside ? 200 : 0) << k.name << " at " << x << "," << y;
            }
    }
}

TEST(CanvasState, RectangleReachesLastColumnAndRowAfterAttach)
{
    TestCanvas t(8, 8);
    t.canvas.noLine();
    t.canvas.fillColor(0, 255, 0, 255);
    // Coordinate 8 is the far edge of pixel 7. A geometric clip ending at 7 would lose the last
    // column and row.
    t.canvas.rectangle(0, 0, 8, 8);
    EXPECT_EQ(t.px(7, 7).g, 255);
    EXPECT_EQ(t.px(0, 0).g, 255);
}

TEST(CanvasState, ClearAllIgnoresTheClipAndBlendsNothing)
{
    TestCanvas t(5, 4);
    t.canvas.clipBox(1, 1, 2, 2);
    // The bytes are written as given: red stays 255 beside alpha 128, neither premultiplied nor
    // mixed with the old pixel.
    t.canvas.clearAll(255, 0, 0, 128);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 5; ++x)
        {
            const drawtest::Px p = t.px(x, y);
            ASSERT_EQ(p.b, 0);
            ASSERT_EQ(p.g, 0);
            ASSERT_EQ(p.r, 255);
            ASSERT_EQ(p.a, 128);
        }
}

TEST(CanvasState, ColoursAndLineWidth)
{
    QuarnAGG c;
    // Only the low byte of a component is kept, so 266 becomes 10.
    c.fillColor(256 + 10, 20, 30, 40);
    EXPECT_EQ(c.fillColor().r, 10);
    c.noFill();
    const agg::rgba8 f = c.fillColor();
    EXPECT_EQ(f.r + f.g + f.b + f.a, 0);
    c.noLine();
    EXPECT_EQ(c.lineColor().a, 0);
    c.lineWidth(3.5);
    EXPECT_EQ(c.lineWidth(), 3.5);
}

TEST(CanvasState, ScaleConversions)
{
    QuarnAGG c;
    // The rounded constant lies slightly above half the root of 2, so the factor is about
    // 1.00000003. Both directions multiply by it, and 10 grows a little either way.
    const double factor = std::sqrt(2.0) * 0.7071068;
    EXPECT_GT(factor, 1.0);
    EXPECT_DOUBLE_EQ(c.worldToScreen(10.0), 10.0 * factor);
    EXPECT_DOUBLE_EQ(c.screenToWorld(10.0), 10.0 * factor);
    EXPECT_LT(c.worldToScreen(-2.0), -2.0);
    EXPECT_GT(c.worldToScreen(-2.0), -2.0001);
}

TEST(CanvasState, AttachResetsStateButKeepsFontAndPath)
{
    TestCanvas t(10, 10);
    t.canvas.blendMode(12);
    t.canvas.lineWidth(4);
    t.canvas.fillColor(1, 2, 3, 4);
    // Set before attaching again to show that the image blend mode survives, unlike the shape
    // blend mode and the line width.
    t.canvas.imageBlendMode(5);
    t.canvas.rectangle(1, 1, 3, 3);
    const unsigned vertices = t.canvas.path().total_vertices();
    t.canvas.attach(t.pixels.data(), 10, 10, 40);
    EXPECT_EQ(t.canvas.blendMode(), 28);
    EXPECT_EQ(t.canvas.lineWidth(), 1.0);
    EXPECT_EQ(t.canvas.fillColor().r, 255);
    EXPECT_EQ(t.canvas.imageFilter(), 1);
    EXPECT_EQ(t.canvas.imageBlendMode(), 5);
    EXPECT_EQ(t.canvas.path().total_vertices(), vertices);

    // Additive drawing comes back with a later blendMode(12).
    t.canvas.clearAll(0, 100, 0, 255);
    // Mode 12 was in force before the attach and must take effect again: green 100 + 100 gives
    // 200, where the default mode would leave 100.
    t.canvas.blendMode(12);
    t.canvas.noLine();
    t.canvas.fillColor(0, 100, 0, 255);
    t.canvas.rectangle(0, 0, 10, 10);
    EXPECT_EQ(t.px(5, 5).g, 200);
}

TEST(PixelMap, CreateRefusesOversizeAndCopiesClipped)
{
    agg::pixel_map pm;
    // A refused size leaves the map empty, with a null buffer and width 0, so the caller has to
    // check the result.
    EXPECT_FALSE(pm.create(16385, 10));
    EXPECT_EQ(pm.buf(), nullptr);
    EXPECT_EQ(pm.width(), 0u);
    EXPECT_FALSE(pm.create(10, 10, 24));
    ASSERT_TRUE(pm.create(3, 2, 32, 0));
    EXPECT_EQ(pm.row_bytes(), 12);
    // Two rows of 12 bytes numbered from 1, so no byte is zero and the count below finds each one
    // that was copied.
    for (int i = 0; i < 24; ++i) pm.buf()[i] = uint8_t(i + 1);

    std::vector<uint8_t> surface(4 * 4 * 4, 0);
    pm.draw(surface.data(), 4, 4, 16, 2, 3);
    // Only the first row, first two pixels land inside the 4 x 4 surface at (2, 3).
    EXPECT_EQ(surface[3 * 16 + 2 * 4], 1);
    EXPECT_EQ(surface[3 * 16 + 3 * 4 + 3], 8);
    int nonZero = 0;
    for (uint8_t v : surface) nonZero += v != 0;
    EXPECT_EQ(nonZero, 8);

    // A canvas on a refused offscreen draws nothing.
    agg::pixel_map big;
    EXPECT_FALSE(big.create(20000, 20000));
    QuarnAGG c;
    // The refused map hands over a null buffer and the canvas has to accept it. The rectangle is
    // then dropped as on a canvas that was never attached.
    c.attach(big.buf(), big.width(), big.height(), big.row_bytes());
    c.rectangle(0, 0, 100, 100);
}
