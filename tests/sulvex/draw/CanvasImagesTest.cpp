/*
 * Checks how the canvas places, blends, copies and blurs images, by comparing single pixels or
 * whole buffers with results worked out here. A test builds source pixels in a small image that
 * owns its memory, sets the canvas's clip box or blend mode where it matters, makes the call and
 * reads the bytes back in b, g, r, a order. Blending is held to exact integer formulas, while the
 * blur is compared with a floating-point model and a tolerance. Buffers with negative strides are
 * covered too, where row 0 is the last row in memory.
 */
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using drawtest::TestCanvas;

namespace
{
// A w x h premultiplied image with one pixel value everywhere, or a pattern.
struct TestImage
{
    // The image below points into this vector, so the vector must stay alive and keep its size
    // while img is in use.
    std::vector<uint8_t> px;
    QuarnAGG::Image img;
    TestImage(unsigned w, unsigned h) : px(size_t(w) * h * 4, 0)
    {
        img.buf = img.row0 = px.data();
        img.width = w;
        img.height = h;
        img.stride = int(w * 4);
    }
    // Stores the bytes as given, in memory order b, g, r, a. Nothing is premultiplied here, so a
    // caller wanting a premultiplied pixel passes colours already scaled by a.
    void set(unsigned x, unsigned y, int b, int g, int r, int a)
    {
        uint8_t* p = &px[(size_t(y) * img.width + x) * 4];
        p[0] = uint8_t(b);
        p[1] = uint8_t(g);
        p[2] = uint8_t(r);
        p[3] = uint8_t(a);
    }
    void fill(int b, int g, int r, int a)
    {
        for (unsigned y = 0; y < img.height; ++y)
            for (unsigned x = 0; x < img.width; ++x) set(x, y, b, g, r, a);
    }
};

// One channel of a premultiplied blend with source byte s, alpha a, constant alpha k.
int preBlend(int d, int s, int a, int k)
{
    // Needed before the shift below: with k 255 and d 200, (200 * 255) >> 8 is 199, so a
    // transparent pixel would darken what it should leave alone.
    if (a == 0) return d;
    // At full constant alpha the source is added unscaled: d 220, s 64, a 128 gives 64 + ((220 *
    // 127) >> 8) = 64 + 109 = 173.
    if (k == 255) return a == 255 ? s : s + ((d * (255 - a)) >> 8);
    // The effective alpha scales the destination, while the colour is scaled by k + 1 and both are
    // summed before the one shift. For d 220, s 64, a 128, k 100: e is 50 and (220 * 205 + 64 *
    // 101) >> 8 is 201.
    const int e = (a * (k + 1)) >> 8;
    if (e == 255) return s;
    return (d * (255 - e) + s * (k + 1)) >> 8;
}

// The result's alpha is 255 less the product of what both layers let through: da 200, a 128, k 255
// gives 255 - ((127 * 55) >> 8) = 255 - 27 = 228.
int preBlendAlpha(int da, int a, int k)
{
    if (a == 0) return da;
    const int e = k == 255 ? a : (a * (k + 1)) >> 8;
    if (e == 255) return 255;
    return 255 - (((255 - e) * (255 - da)) >> 8);
}
} // namespace

TEST(CanvasImages, BlendMatchesTheIntegerFormula)
{
    struct Case
    {
        int b, g, r, a; // premultiplied source
        unsigned alpha;
    };
    const Case cases[] = {
        {64, 100, 128, 128, 255}, {64, 100, 128, 128, 100}, {10, 20, 30, 255, 255},
        {10, 20, 30, 255, 200},   {0, 0, 0, 0, 255},        {50, 60, 70, 80, 1},
        {255, 255, 255, 255, 254},
    };
    for (const Case& k : cases)
    {
        TestCanvas t(4, 4);
        t.fill(40, 160, 220, 200); // r, g, b, a
        TestImage src(2, 2);
        // The image's fill takes b, g, r, a, the reverse colour order of the canvas's fill above.
        src.fill(k.b, k.g, k.r, k.a);
        t.canvas.blendImage(src.img, 1, 1, k.alpha);
        const drawtest::Px p = t.px(1, 1);
        EXPECT_EQ(p.b, preBlend(220, k.b, k.a, int(k.alpha))) << k.alpha << " " << k.a;
        EXPECT_EQ(p.g, preBlend(160, k.g, k.a, int(k.alpha))) << k.alpha << " " << k.a;
        EXPECT_EQ(p.r, preBlend(40, k.r, k.a, int(k.alpha))) << k.alpha << " " << k.a;
        EXPECT_EQ(p.a, preBlendAlpha(200, k.a, int(k.alpha))) << k.alpha << " " << k.a;
        // Outside the placed image nothing changes.
        EXPECT_EQ(t.px(0, 0).r, 40);
        EXPECT_EQ(t.px(3, 3).r, 40);
    }
}

TEST(CanvasImages, OpaqueBlendAtFullAlphaEqualsCopy)
{
    TestImage src(5, 4);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 5; ++x) src.set(x, y, int(x * 40), int(y * 60), 90, 255);
    TestCanvas a(8, 8), b(8, 8);
    a.fill(1, 2, 3, 4);
    b.fill(1, 2, 3, 4);
    // The source corners are inclusive, so 0, 0 to 4, 3 is the whole 5 x 4 image, placed at (2, 3)
    // as in the blend below.
    a.canvas.copyImage(src.img, 0, 0, 4, 3, 2, 3);
    b.canvas.blendImage(src.img, 2, 3, 255);
    EXPECT_EQ(a.pixels, b.pixels);
}

TEST(CanvasImages, ZeroAlphaLeavesEveryPixel)
{
    TestImage src(4, 4);
    src.fill(200, 100, 50, 255);
    TestCanvas t(4, 4);
    t.fill(10, 100, 200, 255);
    const std::vector<uint8_t> before = t.pixels;
    t.canvas.blendImage(src.img, 0, 0, 0);
    t.canvas.blendImage(src.img, 0, 0, 256); // low byte 0
    EXPECT_EQ(t.pixels, before);
}

TEST(CanvasImages, AdditiveBlendModeAddsTheImage)
{
    TestImage src(2, 2);
    src.fill(100, 50, 200, 128);
    TestCanvas t(2, 2);
    t.fill(100, 100, 100, 200);
    // The mode applies to images as well as shapes. The premultiplied bytes are added as they are
    // and cut at 255: red 100 + 200 gives 255, green 100 + 50 gives 150, alpha 200 + 128 gives
    // 255.
    t.canvas.blendMode(12);
    t.canvas.blendImage(src.img, 0, 0, 255);
    const drawtest::Px p = t.px(0, 0);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 150);
    EXPECT_EQ(p.b, 200);
    EXPECT_EQ(p.a, 255);
}

TEST(CanvasImages, CopyPlacementAndClipping)
{
    // A pixel carries its own source position, x in blue and y in green, and the constant 7 in red
    // tells copied pixels from untouched zeros.
    TestImage src(6, 6);
    for (unsigned y = 0; y < 6; ++y)
        for (unsigned x = 0; x < 6; ++x) src.set(x, y, int(x), int(y), 7, 255);

    // An empty source rectangle copies nothing.
    TestCanvas t(10, 10);
    const std::vector<uint8_t> empty = t.pixels;
    // Source corners are not put in order: x from 4 to 2 counts as empty, where clipBox would swap
    // them.
    t.canvas.copyImage(src.img, 4, 0, 2, 5, 0, 0);
    EXPECT_EQ(t.pixels, empty);

    // Partly left of the clip box: only the visible part, still aligned with the source.
    t.canvas.clipBox(3, 0, 9, 9);
    // The destination 1.9 is truncated to 1, so source columns 0..5 fall on x 1..6 and the clip
    // leaves 3..6. Column 3 must then show source column 2, which the x - 1 below checks.
    t.canvas.copyImage(src.img, 0, 0, 5, 5, 1.9, 2);
    for (unsigned y = 0; y < 10; ++y)
        for (unsigned x = 0; x < 10; ++x)
        {
            const drawtest::Px p = t.px(x, y);
            const bool inside = x >= 3 && x <= 6 && y >= 2 && y <= 7;
            ASSERT_EQ(p.r, inside ? 7 : 0) << x << "," << y;
            if (inside)
            {
                ASSERT_EQ(p.b, int(x - 1));
                ASSERT_EQ(p.g, int(y - 2));
            }
        }

    // Source corners outside the image are cut back with the destination.
    TestCanvas u(10, 10);
    // Source (0, 0) stays two columns and one row in from the destination corner, at (2, 1), and
    // source (3, 3) lands on (5, 4).
    u.canvas.copyImage(src.img, -2, -1, 3, 3, 0, 0);
    EXPECT_EQ(u.px(1, 0).r, 0);
    EXPECT_EQ(u.px(2, 1).r, 7);
    EXPECT_EQ(u.px(2, 1).b, 0);
    EXPECT_EQ(u.px(2, 1).g, 0);
    EXPECT_EQ(u.px(5, 4).b, 3);
}

TEST(CanvasImages, OverlappingCopyInsideOneBuffer)
{
    TestCanvas t(8, 8);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
        {
            uint8_t* p = t.at(x, y);
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 9;
            p[3] = 255;
        }
    QuarnAGG::Image self = t.image();
    // Source rows 0..4 go to rows 1..5 of the same memory. Copied from the top down, row 1 would
    // be overwritten before it was read and the green check would fail.
    t.canvas.copyImage(self, 0, 0, 4, 4, 2, 1);
    for (unsigned y = 1; y <= 5; ++y)
        for (unsigned x = 2; x <= 6; ++x)
        {
            ASSERT_EQ(t.px(x, y).b, int(x - 2)) << x << "," << y;
            ASSERT_EQ(t.px(x, y).g, int(y - 1)) << x << "," << y;
        }
}

namespace
{
// Stack blur of one line: weights r + 1 - |i| over i in -r..r, the edges repeated.
std::vector<double> referenceBlur(const std::vector<int>& v, int r)
{
    std::vector<double> out(v.size());
    const int n = int(v.size());
    for (int x = 0; x < n; ++x)
    {
        double sum = 0;
        // The clamp repeats the edge value: at x 0 with r 4, the five taps from -4 to 0 read v[0]
        // with a total weight of 15 out of 25.
        for (int i = -r; i <= r; ++i)
            sum += (r + 1 - std::abs(i)) * v[size_t(std::clamp(x + i, 0, n - 1))];
        // The weights 1..r + 1..1 add up to (r + 1) squared, so a constant line keeps its value.
        out[size_t(x)] = sum / double((r + 1) * (r + 1));
    }
    return out;
}
} // namespace

TEST(CanvasImages, HorizontalBlurOfTheWholeBuffer)
{
    const unsigned w = 24, h = 3;
    TestCanvas t(w, h);
    std::vector<int> rows[3];
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            const int v = ((x * 37 + y * 91) % 7) * 36;
            rows[y].push_back(v);
            uint8_t* p = t.at(x, y);
            p[0] = p[1] = p[2] = uint8_t(v);
            p[3] = 255;
        }
    // The oversized rectangle is cut to the buffer, and the vertical radius 0 keeps the rows
    // apart, so a one-line model is enough.
    t.canvas.blurRect(-10, -10, 10000, 10000, 4, 0);
    for (unsigned y = 0; y < h; ++y)
    {
        const std::vector<double> want = referenceBlur(rows[y], 4);
        for (unsigned x = 0; x < w; ++x)
        {
            EXPECT_NEAR(t.px(x, y).r, want[x], 1.0) << x << "," << y;
            EXPECT_EQ(t.px(x, y).a, 255);
        }
    }
}

TEST(CanvasImages, BlurStaysInsideItsRectangle)
{
    TestCanvas t(16, 16);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x)
        {
            uint8_t* p = t.at(x, y);
            p[0] = p[1] = p[2] = uint8_t((x + y) % 2 ? 255 : 0);
            p[3] = 255;
        }
    const std::vector<uint8_t> before = t.pixels;

    // Zero width after the strict test: nothing.
    t.canvas.blurRect(5, 5, 5, 20, 3, 3);
    EXPECT_EQ(t.pixels, before);

    // Right and bottom are inclusive, so columns and rows 4..11 may change.
    t.canvas.blurRect(4, 4, 11, 11, 2, 2);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x)
        {
            const bool inside = x >= 4 && x <= 11 && y >= 4 && y <= 11;
            const uint8_t* was = &before[(y * 16 + x) * 4];
            if (!inside)
            {
                ASSERT_EQ(t.px(x, y).r, was[2]) << x << "," << y;
            }
        }
    // The checkerboard inside is smoothed towards grey.
    EXPECT_NEAR(t.px(7, 7).r, 128, 20);
}

TEST(CanvasImages, CreateImageFromBufferForBothStrides)
{
    std::vector<uint8_t> mem(4 * 3 * 4, 0);
    QuarnAGG c;
    c.attach(mem.data(), 4, 3, 16);
    QuarnAGG::Image img;
    c.createImageFromBuffer(img);
    EXPECT_EQ(img.row0, mem.data());
    // The pointer passed is the lowest address for both signs of stride. With -16, row 0 starts (3
    // - 1) * 16 = 32 bytes in.
    c.attach(mem.data(), 4, 3, -16);
    c.createImageFromBuffer(img);
    EXPECT_EQ(img.row0, mem.data() + 32);
    EXPECT_EQ(img.stride, -16);
    EXPECT_EQ(img.width, 4u);
    EXPECT_EQ(img.height, 3u);
}

TEST(CanvasImages, BlurOnABottomUpBufferMatchesTopDown)
{
    const unsigned w = 12, h = 10;
    TestCanvas top(w, h);
    std::vector<uint8_t> mem(size_t(w) * h * 4);
    QuarnAGG bottomUp;
    bottomUp.attach(mem.data(), w, h, -int(w * 4));
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            const uint8_t v = uint8_t((x * 53 + y * 29) % 256);
            uint8_t* p = top.at(x, y);
            // Same logical pixel as p: row y of the bottom-up buffer lies h - 1 - y rows from the
            // start of memory.
            uint8_t* q = &mem[(size_t(h - 1 - y) * w + x) * 4];
            p[0] = q[0] = v;
            p[1] = q[1] = uint8_t(255 - v);
            p[2] = q[2] = uint8_t(v / 2);
            p[3] = q[3] = 255;
        }
    // Rows 1..7 of 10 are off centre and the two radii differ, so a flipped rectangle or swapped
    // radii would show in the comparison of whole rows.
    top.canvas.blurRect(2, 1, 9, 7, 2, 3);
    bottomUp.blurRect(2, 1, 9, 7, 2, 3);
    for (unsigned y = 0; y < h; ++y)
        ASSERT_EQ(0, std::memcmp(top.at(0, y), &mem[size_t(h - 1 - y) * w * 4], w * 4)) << y;
}
