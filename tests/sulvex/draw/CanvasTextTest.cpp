/*
 * Draws short strings on small white canvases and checks the result through pixels, text widths
 * and decoded code points. A canvas test whitens the surface, selects a font, draws, and then
 * reads the pixels back, either through the ink bounding box or by comparing two whole canvases.
 * Several tests run one body over the font cache types, because grey, LCD, mono and outline text
 * differ in colour, placement or blending. The LcdRenderer test uses no font and feeds coverage
 * spans straight into the sub-pixel renderer over a hand-made buffer.
 */
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using drawtest::TestCanvas;

namespace
{
// The corners start inverted so that the first inked pixel sets all four. They are inclusive, so a
// box is x2 - x1 + 1 wide, and they mean nothing while count is 0.
struct InkBox
{
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    int count = 0;
};

// Pixels that differ from an opaque white background.
InkBox ink(TestCanvas& t)
{
    InkBox b;
    for (unsigned y = 0; y < t.height; ++y)
        for (unsigned x = 0; x < t.width; ++x)
        {
            const drawtest::Px p = t.px(x, y);
            // Alpha is ignored, and one channel that is off by one is enough to count as ink, so
            // the faintest antialiased edge widens the box.
            if (p.r == 255 && p.g == 255 && p.b == 255) continue;
            b.x1 = std::min(b.x1, int(x));
            b.y1 = std::min(b.y1, int(y));
            b.x2 = std::max(b.x2, int(x));
            b.y2 = std::max(b.y2, int(y));
            ++b.count;
        }
    return b;
}

// ink() measures against exactly this white, so call it before drawing, not between drawing and
// measuring.
void blackOnWhite(TestCanvas& t)
{
    t.fill(255, 255, 255, 255);
    t.canvas.fillColor(0, 0, 0, 255);
}

// nextCodePoint() moves p forward and returns false at the terminating zero. A negative code point
// marks malformed input and is dropped here, while decoding goes on behind it.
std::vector<long> decode(const char* s)
{
    std::vector<long> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    long cp;
    while (QuarnAGG::nextCodePoint(p, cp))
        if (cp >= 0) out.push_back(cp);
    return out;
}
} // namespace

TEST(CanvasText, Utf8Decoding)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::vector<long> cps;
    };
    // Literals are split, as in "\x80" "AB", because a hex escape takes in every hex digit that
    // follows and would swallow the letters. For the valid rows the payload bits are joined: C3 A9
    // gives (0x03 << 6) | 0x29 = 0xE9.
    const Case cases[] = {
        {"ascii", "Ab", {'A', 'b'}},
        {"two bytes", "\xC3\xA9x", {0xE9, 'x'}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"four bytes", "\xF0\x9F\x8E\xB5", {0x1F3B5}},
        {"stray continuation", "\x80" "AB", {'A', 'B'}},
        {"overlong C0 lead", "\xC0\xAF" "A", {'A'}},
        {"FE and FF", "\xFE\xFF" "A", {'A'}},
        {"F5 lead", "\xF5\x80\x80\x80" "A", {'A'}},
        {"surrogate", "\xED\xA0\x80" "A", {'A'}},
        {"overlong E0", "\xE0\x80\xAF" "A", {'A'}},
        {"above U+10FFFF", "\xF4\x90\x80\x80" "A", {'A'}},
        {"bad continuation", "\xC3" "A", {'A'}},
        {"truncated at the end", "A\xE2\x82", {'A'}},
    };
    for (const Case& k : cases) EXPECT_EQ(decode(k.text), k.cps) << k.name;

    // Nothing past the terminating zero is read (ASan guards the exact-size buffer).
    std::vector<char> exact = {'\xF0', '\x9F', '\0'};
    // F0 announces four bytes but only one continuation byte precedes the zero. A decoder that
    // trusted the lead byte would read past the three-byte vector.
    EXPECT_TRUE(decode(exact.data()).empty());
}

TEST(CanvasText, LcdTextHasColourFringesGreyTextDoesNot)
{
    for (int type : {QuarnAGG::FontGray, QuarnAGG::FontLcd})
    {
        TestCanvas t(80, 30);
        blackOnWhite(t);
        drawtest::selectFont(t.canvas, 14, type);
        t.canvas.text(5, 5, "Hello", false, 0, 0);
        int inked = 0, coloured = 0;
        for (unsigned y = 0; y < t.height; ++y)
            for (unsigned x = 0; x < t.width; ++x)
            {
                const drawtest::Px p = t.px(x, y);
                // The two counts are independent: the threshold of 200 leaves out faint edges,
                // while any difference between the channels counts as colour, however pale the
                // pixel.
                inked += (p.r < 200 || p.g < 200 || p.b < 200) ? 1 : 0;
                coloured += (p.r != p.g || p.g != p.b) ? 1 : 0;
                // The background is opaque, so blending text over it must leave alpha at 255.
                ASSERT_EQ(p.a, 255);
            }
        EXPECT_GT(inked, 40) << type;
        if (type == QuarnAGG::FontLcd)
        {
            EXPECT_GT(coloured, 10);
        }
        else
        {
            // Grey coverage moves all three channels equally from white towards black, so even one
            // unequal pixel is an error.
            EXPECT_EQ(coloured, 0);
        }
    }
}

TEST(CanvasText, LcdWidthIsTheAdvanceInPixels)
{
    QuarnAGG c;
    drawtest::selectFont(c, 12, QuarnAGG::FontLcd);
    const agg::glyph_cache* a = c.fontCache().glyph('A');
    ASSERT_NE(a, nullptr);
    // LCD glyphs store their advance in fifteenths of a pixel, so a stored 150 means 10 pixels.
    // Tests that read advance_x of an LCD glyph must divide before comparing it with other font
    // types.
    EXPECT_DOUBLE_EQ(c.textWidth("A"), c.screenToWorld(a->advance_x / (5.0 * 3.0)));
    // The malformed byte must not add any width.
    EXPECT_DOUBLE_EQ(c.textWidth("\x80" "A"), c.textWidth("A"));
    EXPECT_NEAR(c.textWidth("AA"), 2 * c.textWidth("A"), 1e-9);

    drawtest::selectFont(c, 12, QuarnAGG::FontGray);
    const double grey = c.textWidth("Width");
    drawtest::selectFont(c, 12, QuarnAGG::FontLcd);
    // The cache types need not give identical advances, so the widths only have to agree within 2.
    EXPECT_NEAR(c.textWidth("Width"), grey, 2.0);
    drawtest::selectFont(c, 12, QuarnAGG::FontOutline);
    EXPECT_NEAR(c.textWidth("Width"), grey, 2.0);
}

TEST(CanvasText, CentredCapitals)
{
    for (int type : {QuarnAGG::FontGray, QuarnAGG::FontLcd, QuarnAGG::FontMono})
    {
        TestCanvas t(100, 40);
        blackOnWhite(t);
        drawtest::selectFont(t.canvas, 16, type);
        t.canvas.textAlignment(QuarnAGG::AlignCenter, QuarnAGG::AlignCenter);
        t.canvas.text(50, 20, "H", false, 0, 0);
        const InkBox b = ink(t);
        ASSERT_GT(b.count, 0) << type;
        // The + 1 turns the inclusive right column into an edge: ink in columns 44 to 55 covers 44
        // to 56, and its centre is (44 + 55 + 1) / 2 = 50.
        EXPECT_NEAR((b.x1 + b.x2 + 1) / 2.0, 50.0, 1.6) << type;
        EXPECT_NEAR((b.y1 + b.y2 + 1) / 2.0, 20.0, 1.6) << type;
    }
}

TEST(CanvasText, VerticalAlignments)
{
    struct Case
    {
        int align;
        // bottom is the edge below the last inked row, hence the b.y2 + 1 in the check. With the
        // anchor at y = 20, top alignment puts the capital at 20 to about 31.7, and baseline
        // alignment at about 8.3 to 20.
        int top, bottom; // ink rows expected around these
    };
    // Cap height about 11.7 px at 16 px.
    const Case cases[] = {{QuarnAGG::AlignTop, 20, 32}, {QuarnAGG::AlignBaseline, 8, 20}};
    for (const Case& k : cases)
    {
        TestCanvas t(60, 40);
        blackOnWhite(t);
        drawtest::selectFont(t.canvas, 16, QuarnAGG::FontGray);
        t.canvas.textAlignment(QuarnAGG::AlignLeft, k.align);
        t.canvas.text(10, 20, "H", false, 0, 0);
        const InkBox b = ink(t);
        EXPECT_NEAR(b.y1, k.top, 1.5) << k.align;
        EXPECT_NEAR(b.y2 + 1, k.bottom, 1.5) << k.align;
        // The ink starts about a pixel right of the anchor at 10, because the glyph has blank
        // space before its first stem.
        EXPECT_NEAR(b.x1, 11, 1.5) << k.align;
    }
    // Right alignment ends the string at x.
    TestCanvas t(60, 40);
    blackOnWhite(t);
    drawtest::selectFont(t.canvas, 16, QuarnAGG::FontGray);
    t.canvas.textAlignment(QuarnAGG::AlignRight, QuarnAGG::AlignTop);
    t.canvas.text(50, 5, "H", false, 0, 0);
    // The advance, not the ink, ends at x = 50. The blank space behind the last stem keeps the ink
    // about a pixel short of it.
    EXPECT_NEAR(ink(t).x2 + 1, 49, 1.6);
}

TEST(CanvasText, RoundOffTruncatesBeforeTheShift)
{
    TestCanvas a(60, 30), b(60, 30);
    blackOnWhite(a);
    blackOnWhite(b);
    drawtest::selectFont(a.canvas, 14, QuarnAGG::FontGray);
    drawtest::selectFont(b.canvas, 14, QuarnAGG::FontGray);
    // With round-off on, 10.7 becomes 10 and the shift of 2 gives 12, while 5.2 becomes 5 and the
    // shift of 3 gives 8. That must match plain text at (12, 8); rounding to nearest would start
    // from 11 and land at 13.
    a.canvas.text(10.7, 5.2, "Ag", true, 2, 3);
    b.canvas.text(12, 8, "Ag", false, 0, 0);
    EXPECT_EQ(a.pixels, b.pixels);
    // Two blank canvases would also compare equal, so this proves that something was drawn.
    EXPECT_GT(ink(a).count, 0);
}

TEST(CanvasText, StrayContinuationByteDoesNotDisturbTheRest)
{
    TestCanvas a(60, 30), b(60, 30);
    blackOnWhite(a);
    blackOnWhite(b);
    drawtest::selectFont(a.canvas, 14, QuarnAGG::FontLcd);
    drawtest::selectFont(b.canvas, 14, QuarnAGG::FontLcd);
    a.canvas.text(5, 5, "\x80" "AB", false, 0, 0);
    b.canvas.text(5, 5, "AB", false, 0, 0);
    // Identical pixels show that the skipped byte neither draws a glyph nor moves the pen for the
    // letters after it.
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(CanvasText, BlendModeAppliesToGreyTextOnly)
{
    struct Case
    {
        int type;
        bool followsBlendMode;
    };
    const Case cases[] = {{QuarnAGG::FontGray, true},
                          {QuarnAGG::FontLcd, false},
                          {QuarnAGG::FontMono, false}};
    for (const Case& k : cases)
    {
        TestCanvas normal(60, 30), cleared(60, 30);
        for (TestCanvas* t : {&normal, &cleared})
        {
            blackOnWhite(*t);
            drawtest::selectFont(t->canvas, 14, k.type);
        }
        cleared.canvas.blendMode(0); // clear
        normal.canvas.text(5, 5, "Mw", false, 0, 0);
        cleared.canvas.text(5, 5, "Mw", false, 0, 0);
        // Both canvases differ only in blend mode, so equal pixels mean that the mode was ignored
        // for this font type.
        EXPECT_EQ(normal.pixels != cleared.pixels, k.followsBlendMode) << k.type;
    }
}

TEST(CanvasText, OutlineTextAndItsRotation)
{
    TestCanvas flat(80, 60), tiny(80, 60), turned(80, 60);
    for (TestCanvas* t : {&flat, &tiny, &turned}) blackOnWhite(*t);
    drawtest::selectFont(flat.canvas, 16, QuarnAGG::FontOutline, "libFont.ttf", false, 0.0);
    // An angle this small must give exactly the pixels of unrotated text, which the equality check
    // below relies on.
    drawtest::selectFont(tiny.canvas, 16, QuarnAGG::FontOutline, "libFont.ttf", false, 0.005);
    drawtest::selectFont(turned.canvas, 16, QuarnAGG::FontOutline, "libFont.ttf", false, 0.6);
    for (TestCanvas* t : {&flat, &tiny, &turned})
    {
        // Turning the line off leaves the fill as the only paint, so the ink does not depend on a
        // stroke.
        t->canvas.noLine();
        t->canvas.text(10, 20, "Hi", false, 0, 0);
    }
    EXPECT_GT(ink(flat).count, 30);
    EXPECT_EQ(flat.pixels, tiny.pixels);
    EXPECT_NE(flat.pixels, turned.pixels);
    // Turned clockwise on screen about the anchor: the end of the string moves down.
    EXPECT_GT(ink(turned).y2, ink(flat).y2 + 3);
}

TEST(CanvasText, UnloadableFontDrawsNothing)
{
    TestCanvas t(60, 30);
    blackOnWhite(t);
    // A working font is loaded first, so the zero width further down proves that a failed load
    // does not leave the previous font in use.
    drawtest::selectFont(t.canvas, 14, QuarnAGG::FontGray);
    EXPECT_GT(t.canvas.textWidth("A"), 0.0);
    const char junk[8] = "nofont";
    t.canvas.font("junk.ttf", junk, sizeof(junk), 14, QuarnAGG::FontGray, 0);
    EXPECT_EQ(t.canvas.textWidth("A"), 0.0);
    t.canvas.text(5, 5, "A", false, 0, 0);
    EXPECT_EQ(ink(t).count, 0);
    // Nothing is checked after this call: a null string passes by returning normally.
    t.canvas.text(5, 5, nullptr, false, 0, 0);
}

// The LCD renderer writes each sub-pixel coverage into one colour byte with an exact formula.
TEST(LcdRenderer, SubPixelChannelsAndClip)
{
    // One row of eight BGRA pixels, 32 bytes in all, each byte preset to 100 so that any write
    // shows.
    std::vector<uint8_t> px(8 * 4, 100);
    agg::rendering_buffer rb(px.data(), 8, 1, 32);
    agg::ren_rgba_lcd ren(rb);
    // The clip box counts sub-pixels horizontally and includes its right edge: 3 * 8 - 3 = 21 is
    // the first sub-pixel of pixel 7.
    ren.clip_box(0, 0, 3 * 8 - 3, 0);
    const agg::rgba8 c(250, 20, 180, 200);
    // d is the old byte, v the colour channel and k the coverage. For green, k = 255 gives w =
    // (256 * 200) >> 8 = 200, then ((20 - 100) * 200 + 25600) >> 8 = 37. For blue, k = 90 gives w
    // = 71 and a result of 122.
    auto expect = [&](int d, int v, int k) {
        const int w = ((k + 1) * c.a) >> 8;
        return ((v - d) * w + d * 256) >> 8;
    };

    // Sub-pixel 3 x 2 + 1: only the green and blue bytes of pixel 2.
    const agg::int8u covers[2] = {255, 90};
    ren.blend_solid_hspan(7, 0, 2, c, covers);
    const uint8_t* p2 = &px[2 * 4];
    EXPECT_EQ(p2[1], expect(100, 20, 255));
    EXPECT_EQ(p2[0], expect(100, 180, 90));
    EXPECT_EQ(p2[2], 100);
    EXPECT_EQ(p2[3], 100);

    // Across the right clip edge (sub-pixel 21): up to the first sub-pixel of pixel 7.
    const agg::int8u full[6] = {255, 255, 255, 255, 255, 255};
    // The span asks for sub-pixels 19 to 23, and the clip keeps 19, 20 and 21: green and blue of
    // pixel 6, then red of pixel 7. Sub-pixels run red, green, blue, while the bytes lie blue
    // first, so sub-pixel 0 is byte 2.
    ren.blend_solid_hspan(19, 0, 5, c, full);
    EXPECT_EQ(px[6 * 4 + 1], expect(100, 20, 255));
    EXPECT_EQ(px[6 * 4 + 0], expect(100, 180, 255));
    EXPECT_EQ(px[7 * 4 + 2], expect(100, 250, 255));
    EXPECT_EQ(px[7 * 4 + 1], 100);
    EXPECT_EQ(px[7 * 4 + 0], 100);

    // Left of the clip, outside the rows, transparent colour, shared cover: nothing.
    const std::vector<uint8_t> before = px;
    ren.clip_box(3, 0, 21, 0);
    ren.blend_solid_hspan(0, 0, 3, c, full);
    ren.blend_solid_hspan(3, 1, 3, c, full);
    ren.blend_solid_hspan(3, 0, 3, agg::rgba8(1, 2, 3, 0), full);
    ren.blend_hline(3, 0, 9, c, 255);
    EXPECT_EQ(px, before);
    // The span covers sub-pixels 1 to 3 and the clip now starts at 3, so only the red byte of
    // pixel 1 changes.
    ren.blend_solid_hspan(1, 0, 3, c, full);
    EXPECT_EQ(px[1 * 4 + 2], expect(100, 250, 255));
    EXPECT_EQ(px[0 * 4 + 1], 100);
}

TEST(CanvasText, ManyFontSizesKeepWorking)
{
    TestCanvas t(60, 30);
    blackOnWhite(t);
    // Forty sizes in a row each select a new font state. Size 12, already used once, must then
    // still measure and draw.
    for (int size = 6; size < 46; ++size)
    {
        drawtest::selectFont(t.canvas, size, QuarnAGG::FontGray);
        ASSERT_GT(t.canvas.textWidth("Ab"), size * 0.5) << size;
    }
    drawtest::selectFont(t.canvas, 12, QuarnAGG::FontGray);
    const double w = t.canvas.textWidth("Ab");
    EXPECT_NEAR(w, 15.0, 3.0);
    t.canvas.text(2, 2, "Ab", false, 0, 0);
    EXPECT_GT(ink(t).count, 10);
}

TEST(CanvasText, CharactersBeyondTheBasicPlaneAreSkipped)
{
    QuarnAGG c;
    drawtest::selectFont(c, 12, QuarnAGG::FontGray);
    // Without this check a font that failed to load would also give the zero width expected below.
    ASSERT_GT(c.textWidth("A"), 0.0);
    // U+10041 shares its low 16 bits with 'A'; it must not be measured (or drawn) as an 'A'.
    EXPECT_EQ(c.textWidth("\xF0\x90\x81\x81"), 0.0);
}
