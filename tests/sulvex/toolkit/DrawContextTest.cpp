/*
 * Shapes and text are drawn through CDrawContext into a small pixel buffer, and the resulting
 * bytes are inspected, so offsets, clipping, blend modes and snapping are checked by what reaches
 * the canvas. Surface ties buffer, canvas and context together and detaches the context before
 * they go away. Further tests cover a context that owns its offscreen, one with no canvas at all,
 * and the pointer and button state of a desktop window. Fonts are shared global descriptions, so a
 * test that changes one puts it back.
 */
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/TenroWindow.h"

#include <platform/Desktop.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using Tenro::CColor;
using Tenro::CDrawContext;
using Tenro::CPoint;
using Tenro::CRect;

namespace {

// A context drawing into a small canvas of its test.
struct Surface
{
    // The buffer starts transparent. The canvas is attached to it first, with a stride of w * 4
    // bytes, and then handed to the context.
    Surface(unsigned w, unsigned h) : width(w), height(h), pixels(size_t(w) * h * 4, 0)
    {
        canvas.attach(pixels.data(), w, h, int(w * 4));
        ctx.setAGGRenderer(&canvas);
        ctx.setDrawMode(Tenro::kCopyMode);
    }
    // The canvas belongs to this struct and not to the context, so the context lets go of it
    // before the members are destroyed.
    ~Surface() { ctx.setAGGRenderer(nullptr); }

    // Blue, green, red, alpha of one pixel.
    const unsigned char* at(unsigned x, unsigned y) const { return &pixels[(size_t(y) * width + x) * 4]; }
    int red(unsigned x, unsigned y) const { return at(x, y)[2]; }
    int alpha(unsigned x, unsigned y) const { return at(x, y)[3]; }
    bool inked(unsigned x, unsigned y) const { return alpha(x, y) > 0; }
    // LCD text leaves alpha alone: it is seen as colour on an opaque black background.
    bool lit(unsigned x, unsigned y) const { return at(x, y)[0] + at(x, y)[1] + at(x, y)[2] > 0; }
    // Sets just the alpha bytes (3, 7, 11 and so on). The colours are black because the buffer
    // starts at zero, so call it before drawing.
    void opaqueBlack()
    {
        for (size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = 255;
    }

    // The order matters: the canvas points into pixels and the context points at the canvas.
    // Members are destroyed in reverse, so the users go before what they use.
    unsigned width, height;
    std::vector<unsigned char> pixels;
    QuarnAGG canvas;
    CDrawContext ctx{nullptr, nullptr, nullptr};
};

} // namespace

// With no frame the context makes and owns its own 1000 by 1000 canvas. Binding another one ends
// that ownership, and the pixel map is gone with it.
TEST(CDrawContextTest, ContextWithoutFrameOwnsAThousandSquareOffscreenUntilRebound)
{
    CDrawContext ctx(nullptr, nullptr, nullptr);
    EXPECT_EQ(ctx.getNbReference(), 1);
    ASSERT_TRUE(ctx.ownsRenderer());
    ASSERT_NE(ctx.getPixelMap(), nullptr);
    EXPECT_EQ(ctx.getPixelMap()->width(), 1000u);
    EXPECT_EQ(ctx.getPixelMap()->height(), 1000u);
    EXPECT_EQ(ctx.getClipRect(), CRect(0, 0, 1000, 1000));
    EXPECT_EQ(ctx.getFrameColor(), Tenro::kWhiteCColor);
    EXPECT_EQ(ctx.getFillColor(), Tenro::kBlackCColor);
    EXPECT_EQ(ctx.getFontColor(), Tenro::kWhiteCColor);
    EXPECT_EQ(ctx.getLineWidth(), 1.0);
    EXPECT_EQ(ctx.getFont(), Tenro::kNormalFont);
    EXPECT_EQ(ctx.getAGGRenderer()->blendMode(), QuarnAGG::BlendAlpha);

    QuarnAGG canvas;
    ctx.setAGGRenderer(&canvas);
    EXPECT_FALSE(ctx.ownsRenderer());
    EXPECT_EQ(ctx.getPixelMap(), nullptr);
    EXPECT_EQ(ctx.getAGGRenderer(), &canvas);
    // The canvas is declared after the context and is destroyed first, so the context must drop
    // its pointer here.
    ctx.releaseRenderer();
    EXPECT_EQ(ctx.getAGGRenderer(), nullptr);
}

// The fill and frame colour setters do nothing without a canvas and the old values stay. Font
// colour, line width and draw mode are kept in the context and still change.
TEST(CDrawContextTest, WithoutCanvasNothingIsDrawnAndColourSettersKeepTheirValues)
{
    CDrawContext ctx(nullptr, nullptr, nullptr);
    ctx.releaseRenderer();
    ctx.setFillColor(Tenro::kRedCColor);
    ctx.setFrameColor(Tenro::kRedCColor);
    EXPECT_EQ(ctx.getFillColor(), Tenro::kBlackCColor);
    EXPECT_EQ(ctx.getFrameColor(), Tenro::kWhiteCColor);
    ctx.setFontColor(Tenro::kRedCColor);
    ctx.setLineWidth(3);
    ctx.setDrawMode(Tenro::kAddMode);
    EXPECT_EQ(ctx.getFontColor(), Tenro::kRedCColor);
    EXPECT_EQ(ctx.getLineWidth(), 3.0);
    EXPECT_EQ(ctx.getDrawMode(), Tenro::kAddMode);

    CRect r(0, 0, 10, 10);
    const CPoint pts[] = {{0, 0}, {5, 0}, {5, 5}};
    // From here to clear, the calls have to return without a canvas to draw on. Reaching the end
    // without a crash is the check.
    ctx.drawRect(r, Tenro::kDrawFilled);
    ctx.drawEllipse(r, Tenro::kDrawFilled);
    ctx.drawArc(r, 0, 90, Tenro::kDrawStroked);
    ctx.drawPolygon(pts, 3, Tenro::kDrawFilledAndStroked, true, true);
    ctx.drawPolygon(pts, 3, Tenro::kDrawStroked, false, false);
    ctx.drawString("A", r, true, Tenro::kLeftText);
    ctx.blurRect(r, 2, 2);
    ctx.clear();
    // The pen position is context state and moves even though no line can be drawn.
    ctx.moveTo(CPoint(1, 1));
    ctx.lineTo(CPoint(4, 5));
    EXPECT_EQ(ctx.getPenPosition(), CPoint(4, 5));
    EXPECT_EQ(ctx.getStringWidth("abc"), 0.0);
}

// The offset is added to the rectangle: 0 to 10 becomes columns 10 to 19 and rows 5 to 14. Right
// and bottom edges are exclusive.
TEST(CDrawContextTest, FilledRectangleLandsAtTheDrawingOffset)
{
    Surface s(40, 30);
    s.ctx.setOffset(CPoint(10, 5));
    s.ctx.setFillColor(CColor{200, 0, 0, 255});
    s.ctx.drawRect(CRect(0, 0, 10, 10), Tenro::kDrawFilled);

    for (unsigned y = 0; y < s.height; ++y)
        for (unsigned x = 0; x < s.width; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            if (inside) {
                // The colour may be off by 2 from blending, while the coverage of a rectangle on
                // whole pixels must be exact.
                EXPECT_NEAR(s.red(x, y), 200, 2) << x << "," << y;
                EXPECT_EQ(s.alpha(x, y), 255) << x << "," << y;
            } else {
                EXPECT_EQ(s.alpha(x, y), 0) << x << "," << y;
            }
        }
}

// The draw mode reaches the canvas as its blend mode. Adding 100 to 100 gives 200, and an opaque
// draw in normal mode then replaces that with 100 again.
TEST(CDrawContextTest, AddModeAddsToThePixelsAndNormalModeBlendsAgain)
{
    Surface s(20, 20);
    s.ctx.setFillColor(CColor{100, 0, 0, 255});
    const CRect r(2, 2, 12, 12);
    s.ctx.drawRect(r, Tenro::kDrawFilled);
    s.ctx.setDrawMode(Tenro::kAddMode);
    EXPECT_EQ(s.canvas.blendMode(), QuarnAGG::BlendAdd);
    s.ctx.drawRect(r, Tenro::kDrawFilled);
    EXPECT_NEAR(s.red(6, 6), 200, 3);

    s.ctx.setDrawMode(Tenro::kCopyMode);
    EXPECT_EQ(s.canvas.blendMode(), QuarnAGG::BlendAlpha);
    s.ctx.drawRect(r, Tenro::kDrawFilled);
    EXPECT_NEAR(s.red(6, 6), 100, 3);
}

// Angle 0 points right and y grows downwards, so 0 to 90 degrees covers the lower right quarter
// around the centre (20, 20).
TEST(CDrawContextTest, QuarterArcStartsRightAndTurnsClockwiseWithoutFill)
{
    Surface s(40, 40);
    s.ctx.setFrameColor(CColor{255, 255, 255, 255});
    s.ctx.setLineWidth(2);
    s.ctx.drawArc(CRect(0, 0, 40, 40), 0, 90, Tenro::kDrawStroked);

    int lowerRight = 0, others = 0;
    for (unsigned y = 0; y < 40; ++y)
        for (unsigned x = 0; x < 40; ++x) {
            if (!s.inked(x, y))
                continue;
            // The limit is 19 and not 20, which allows one pixel of spill from the stroke's ends.
            if (x >= 19 && y >= 19)
                ++lowerRight;
            else
                ++others;
        }
    // A quarter circle of radius 20 is about 31 pixels long, so more than 20 inked pixels means
    // that the arc is not broken off.
    EXPECT_GT(lowerRight, 20);
    EXPECT_EQ(others, 0);
    // On the circle at 45 degrees below the right-most point, nothing at the centre.
    EXPECT_TRUE(s.inked(34, 34));
    // This point lies between the centre and the curve, where a filled wedge would leave ink. The
    // point above is on the curve: 20 + 20 * cos 45 degrees is about 34.1.
    EXPECT_FALSE(s.inked(26, 26));
}

TEST(CDrawContextTest, DrawStringAtAnOffsetStartsAtTheShiftedLeftAndKeepsTheClip)
{
    Surface s(200, 40);
    s.opaqueBlack();
    s.ctx.setFontColor(Tenro::kWhiteCColor);
    // Blue differs from the white text, so the final check can tell whether the canvas got its
    // fill colour back.
    s.ctx.setFillColor(Tenro::kBlueCColor);
    s.ctx.setOffset(CPoint(100, 0));
    const CRect clipBefore = s.ctx.getClipRect();
    s.ctx.drawString("A", CRect(10, 0, 60, 30), true, Tenro::kLeftText);
    EXPECT_EQ(s.ctx.getClipRect(), clipBefore);

    // The limits start inverted, so the first lit pixel sets them and a maxX of -1 means that
    // nothing was drawn.
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (unsigned y = 0; y < s.height; ++y)
        for (unsigned x = 0; x < s.width; ++x)
            if (s.lit(x, y)) {
                minX = std::min(minX, int(x));
                maxX = std::max(maxX, int(x));
                minY = std::min(minY, int(y));
                maxY = std::max(maxY, int(y));
            }
    ASSERT_GE(maxX, 0) << "no text drawn";
    // The text should begin at offset 100 plus left 10. The range 109 to 112 leaves room for soft
    // glyph edges and the space before the letter.
    EXPECT_GE(minX, 109);
    EXPECT_LE(minX, 112);
    EXPECT_LT(maxX, 125);
    // The capital is centred on the rectangle's middle (15).
    EXPECT_NEAR((minY + maxY) / 2.0, 15.0, 2.0);
    // The canvas colours are restored after the text.
    EXPECT_EQ(s.canvas.fillColor().r, 0);
    EXPECT_EQ(s.canvas.fillColor().b, 255);
}

// Ten wide letters do not fit in 20 pixels, so unclipped text would run past column 30. The right
// edge column itself may still be lit.
TEST(CDrawContextTest, DrawStringIsClippedToItsRectangle)
{
    Surface s(200, 40);
    s.opaqueBlack();
    s.ctx.drawString("WWWWWWWWWW", CRect(10, 0, 30, 30), true, Tenro::kLeftText);
    bool any = false;
    for (unsigned y = 0; y < s.height; ++y)
        for (unsigned x = 0; x < s.width; ++x)
            if (s.lit(x, y)) {
                any = true;
                EXPECT_GE(x, 10u);
                EXPECT_LE(x, 30u);
            }
    // Without this the test would pass when no text appears at all.
    EXPECT_TRUE(any);
}

// The context remembers the clip it last set and skips an equal one. Code that changes the canvas
// clip directly therefore leaves the two out of step until a different rectangle is set.
TEST(CDrawContextTest, SettingTheClipInForceDoesNotTouchTheCanvas)
{
    Surface s(20, 20);
    s.ctx.setClipRect(CRect(0, 0, 5, 5));
    EXPECT_EQ(s.ctx.getClipRect(), CRect(0, 0, 5, 5));
    // Widen the canvas's own clip behind the context's back; the same rectangle again is skipped.
    s.canvas.clipBox(0, 0, 19, 19);
    s.ctx.setClipRect(CRect(0, 0, 5, 5));
    s.ctx.setFillColor(Tenro::kWhiteCColor);
    s.ctx.drawRect(CRect(0, 0, 20, 20), Tenro::kDrawFilled);
    EXPECT_TRUE(s.inked(15, 15));

    // Clearing removes the ink at (15, 15), so the next check sees just what the new clip lets
    // through.
    s.ctx.clear();
    // A different rectangle does reach the canvas, and the clip is in force again.
    s.ctx.setClipRect(CRect(0, 0, 4, 4));
    s.ctx.drawRect(CRect(0, 0, 20, 20), Tenro::kDrawFilled);
    EXPECT_TRUE(s.inked(2, 2));
    EXPECT_FALSE(s.inked(15, 15));

    // Reset: the canvas gets the default clip plus the offset, the context keeps it unshifted.
    s.ctx.setOffset(CPoint(3, 3));
    s.ctx.resetClipRect();
    EXPECT_EQ(s.ctx.getClipRect(), CRect(0, 0, 1000, 1000));
}

// A size given to setFont is written into the font description itself, so other users of that
// description see it too. Size 0 means that the description's own size is taken.
TEST(CDrawContextTest, ExplicitFontSizeStaysOnTheSharedDescription)
{
    Surface s(20, 20);
    Tenro::CFontDesc* font = Tenro::kNormalFont;
    const double before = font->getSize();
    const long size14 = 14;
    s.ctx.setFont(font, size14);
    EXPECT_EQ(font->getSize(), 14.0);
    EXPECT_EQ(s.ctx.getFontSize(), 14.0);
    // Size 0 takes the description's (now changed) size.
    s.ctx.setFont(&Tenro::gNormalFontSmall, 0);
    EXPECT_EQ(s.ctx.getFontSize(), Tenro::gNormalFontSmall.getSize());
    s.ctx.setFont(font, 0);
    EXPECT_EQ(s.ctx.getFontSize(), 14.0);

    // The description is global, and the font tests expect its original size, so it has to be
    // restored.
    font->setSize(before);
}

TEST(CDrawContextTest, ClosedPolygonSnapsToPixelCentres)
{
    Surface s(20, 20);
    s.ctx.setFillColor(Tenro::kWhiteCColor);
    s.ctx.setFrameColor(Tenro::kWhiteCColor);
    s.ctx.setLineWidth(1);
    s.ctx.drawRect(CRect(0, 0, 0, 0), Tenro::kDrawFilledAndStroked);
    s.ctx.clear();
    const CPoint pts[] = {{2.2, 2.7}, {12.9, 2.1}, {12.4, 12.6}, {2.0, 12.3}};
    s.ctx.drawPolygon(pts, 4, Tenro::kDrawFilledAndStroked, true, true);
    // Snapped to 2.5 .. 12.5 and stroked 1 wide: pixels 2..12 are full, 1 and 13 are empty.
    EXPECT_EQ(s.alpha(7, 7), 255);
    EXPECT_GE(s.alpha(2, 7), 250);
    EXPECT_GE(s.alpha(12, 7), 250);
    EXPECT_LE(s.alpha(1, 7), 5);
    EXPECT_LE(s.alpha(13, 7), 5);
}

// Buttons and modifiers are translated into one word of flags: button bit 1 becomes 2, bit 2
// becomes 8 and bit 4 stays 4. Modifier 0x1000 alone gives 128, but together with button 1 it
// turns the 2 into 8 and is itself left out, while 0x200 still adds 16. Buttons 1 and 2 together
// then give a single 8.
TEST(CDrawContextTest, MouseButtonWord)
{
    struct Case { uint32_t buttons, modifiers; long expected; };
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 2},
        {2, 0, 8},
        {4, 0, 4},
        {1, 0x200, 2 | 16},
        {0, 0x100 | 0x800, 32 | 64},
        {0, 0x1000, 128},
        // Control-click is a right click.
        {1, 0x1000 | 0x200, 8 | 16},
        {3, 0x1000, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CDrawContext::mouseButtonsFrom(c.buttons, c.modifiers), c.expected)
            << c.buttons << " " << c.modifiers;
}

TEST(CDrawContextTest, WindowQueriesFollowTheDesktopsPointer)
{
    WindowRef window = platform::desktop::createWindow(100, 80, 200, 150, true);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Tenro::isWindowComposited(window));
    WindowRef plain = platform::desktop::createWindow(0, 0, 50, 50, false);
    EXPECT_FALSE(Tenro::isWindowComposited(plain));
    EXPECT_FALSE(Tenro::isWindowComposited(nullptr));

    CDrawContext ctx(nullptr, nullptr, window);
    EXPECT_EQ(ctx.getPort(), static_cast<void*>(GetWindowPort(window)));
    CDrawContext detached(nullptr, nullptr, nullptr);
    EXPECT_EQ(detached.getPort(), nullptr);

    // The position is relative to the window, not the screen, and the context subtracts its screen
    // offset: 30 - 10 = 20 and 40 - 5 = 35.
    platform::desktop::mouseMove(window, 30, 40);
    ctx.setScreenOffset(CPoint(10, 5));
    CPoint p;
    ctx.getMouseLocation(p);
    EXPECT_EQ(p, CPoint(20, 35));

    platform::desktop::mouseDown(window, 30, 40, 1, shiftKey);
    EXPECT_EQ(ctx.getMouseButtons(), Tenro::kLButton | Tenro::kShift);
    // The release carries no modifiers, so the shift flag has to vanish along with the button.
    platform::desktop::mouseUp(window, 30, 40);
    EXPECT_EQ(ctx.getMouseButtons(), 0);

    DisposeWindow(plain);
    DisposeWindow(window);
}
