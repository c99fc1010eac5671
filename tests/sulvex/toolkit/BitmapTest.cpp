/*
 * PNG files are built in memory with libpng, written to the temporary directory and loaded back
 * through CBitmap, so the decoder is checked against pixels whose values are known. A PngSpec goes
 * through encode and writeTemp, loadBytes hands the path to the bitmap, and px reads the result as
 * four bytes. The drawing and copying tests use the same route to load a filmstrip whose colours
 * encode their coordinates, then look at where those colours land. The resource test points the
 * process-wide store at a blob and has to release it again.
 */
#include "sulvex/gui/toolkit/CBitmap.h"

#include "kTestImages.h"
#include "sulvex/framework/ResourceStore.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

using Tenro::CBitmap;
using Tenro::CPoint;
using Tenro::CRect;

namespace {

// A PNG written by libpng into memory.
struct PngSpec
{
    // The defaults give one 8 bit RGBA pixel, so a test sets just what differs. The samples must
    // hold height times the packed row size in bytes, because encode does not check their length.
    unsigned width = 1, height = 1;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<unsigned char> samples; // rows packed as libpng expects them
    std::vector<png_color> palette;
    std::vector<unsigned char> trns;
};

// Libpng calls this for each chunk of output. The io pointer is the vector given to
// png_set_write_fn, and appending keeps the chunks in file order.
void appendBytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Returns the complete file as bytes, or an empty vector when libpng reports an error.
std::vector<unsigned char> encode(const PngSpec& s)
{
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Libpng reports errors by jumping back here, so this has to stand before the calls that can
    // fail. Without it an error would end the process through libpng's default handler.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette and the transparency go into the info struct before png_write_info, which writes
    // these chunks ahead of the pixels. For a palette image the transparency holds one alpha per
    // palette index.
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.trns.empty())
        png_set_tRNS(png, info, s.trns.data(), int(s.trns.size()), nullptr);
    png_write_info(png, info);
    // The row size comes from libpng because it depends on depth and channels: 8 pixels of 1 bit
    // grey take 1 byte, 3 pixels of 8 bit RGBA take 12.
    const size_t rowBytes = png_get_rowbytes(png, info);
    // png_write_image wants one pointer per row and makes the Adam7 passes itself, so the same
    // sample layout serves plain and interlaced images.
    std::vector<png_bytep> rows(s.height);
    for (unsigned y = 0; y < s.height; ++y)
        rows[y] = const_cast<png_bytep>(s.samples.data()) + y * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Opening with "wb" truncates an existing file, which lets the loops below reuse one name for many
// cases.
std::string writeTemp(const std::vector<unsigned char>& bytes, const char* name)
{
    const std::string path = testing::TempDir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        // With no bytes the file is still created, at length zero, which is what the "empty file"
        // case needs.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// Blue, green, red, alpha of one decoded pixel.
std::vector<int> px(const CBitmap& b, unsigned x, unsigned y)
{
    // Pixels are four bytes wide, so pixel 2 starts at byte 8 of its row. The coordinates are not
    // checked: the bitmap must hold an image that contains them.
    const unsigned char* p = b.getImage().row(y) + x * 4u;
    return {p[0], p[1], p[2], p[3]};
}

// The result is that of loadFromPath. The bitmap may already hold an image, which the refusal test
// relies on.
bool loadBytes(CBitmap& b, const std::vector<unsigned char>& bytes, const char* name)
{
    const std::string path = writeTemp(bytes, name);
    return b.loadFromPath(path.c_str());
}

} // namespace

// The loader multiplies a colour by alpha and shifts right by 8 instead of dividing by 255. Opaque
// white therefore becomes 254 (255 * 255 = 65025, shifted to 254), and half red becomes 127 (255 *
// 128 = 32640). Alpha itself is stored unchanged, and zero alpha clears the colour.
TEST(CBitmapTest, RgbaPixelsArePremultipliedWithAShiftBy8)
{
    PngSpec s;
    s.width = 4;
    s.samples = {255, 255, 255, 255,  // opaque white
                 10, 200, 30, 0,      // transparent colour
                 255, 0, 0, 128,      // half red
                 100, 50, 200, 255};  // opaque colour
    CBitmap b;
    ASSERT_TRUE(loadBytes(b, encode(s), "rgba.png"));
    EXPECT_TRUE(b.isLoaded());
    EXPECT_EQ(b.getWidth(), 4.0);
    EXPECT_EQ(b.getHeight(), 1.0);
    EXPECT_EQ(px(b, 0, 0), (std::vector<int>{254, 254, 254, 255}));
    EXPECT_EQ(px(b, 1, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(px(b, 2, 0), (std::vector<int>{0, 0, 127, 128}));
    EXPECT_EQ(px(b, 3, 0), (std::vector<int>{(200 * 255) >> 8, (50 * 255) >> 8, (100 * 255) >> 8, 255}));
}

// Whatever the PNG stores, a decoded pixel must take the same four byte form, so palettes, grey
// and 16 bit samples share one table of expected values. Types without alpha come out with alpha
// 255.
TEST(CBitmapTest, OtherColourTypesEndInPremultipliedBgra)
{
    PngSpec palette;
    palette.width = 2;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 0, 255}};
    // At 8 bits a sample is one palette index per byte, so this row shows red and then blue.
    palette.samples = {0, 1};
    // Copied once the palette and samples are filled in, so the two images differ in transparency
    // alone. Index 1 gets alpha 64, which takes blue to 255 * 64 >> 8 = 63.
    PngSpec paletteTrns = palette;
    paletteTrns.trns = {255, 64};

    PngSpec rgb;
    rgb.width = 1;
    rgb.colorType = PNG_COLOR_TYPE_RGB;
    rgb.samples = {10, 20, 30};

    PngSpec gray;
    gray.width = 1;
    gray.colorType = PNG_COLOR_TYPE_GRAY;
    gray.samples = {200};

    PngSpec gray1;
    gray1.width = 8;
    gray1.colorType = PNG_COLOR_TYPE_GRAY;
    gray1.bitDepth = 1;
    // The most significant bit is the leftmost pixel. White expands from 1 to 255 before
    // premultiplying and so ends as 254.
    gray1.samples = {0x80}; // first pixel white, the rest black

    PngSpec grayAlpha;
    grayAlpha.width = 1;
    grayAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    grayAlpha.samples = {255, 128};

    PngSpec rgba16;
    rgba16.width = 1;
    rgba16.bitDepth = 16;
    // PNG stores 16 bit samples high byte first, so red is 0x1234. Decoding keeps 0x12, which is
    // 18, and 18 * 255 >> 8 gives 17.
    rgba16.samples = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xee};

    struct Case { const char* name; PngSpec spec; unsigned x; std::vector<int> bgra; };
    const Case cases[] = {
        {"palette", palette, 0, {0, 0, 254, 255}},
        {"palette second index", palette, 1, {254, 0, 0, 255}},
        {"palette with tRNS", paletteTrns, 0, {0, 0, 254, 255}},
        {"palette with tRNS second index", paletteTrns, 1, {(255 * 64) >> 8, 0, 0, 64}},
        {"rgb", rgb, 0, {(30 * 255) >> 8, (20 * 255) >> 8, (10 * 255) >> 8, 255}},
        {"gray", gray, 0, {(200 * 255) >> 8, (200 * 255) >> 8, (200 * 255) >> 8, 255}},
        {"gray 1 bit white", gray1, 0, {254, 254, 254, 255}},
        {"gray 1 bit black", gray1, 1, {0, 0, 0, 255}},
        {"gray alpha", grayAlpha, 0, {127, 127, 127, 128}},
        // High bytes 0x12, 0x56, 0x9a, alpha 0xff.
        {"rgba 16 bit", rgba16, 0, {(0x9a * 255) >> 8, (0x56 * 255) >> 8, (0x12 * 255) >> 8, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBitmap b;
        ASSERT_TRUE(loadBytes(b, encode(c.spec), "types.png"));
        EXPECT_EQ(px(b, c.x, 0), c.bgra);
    }
}

// Adam7 works in blocks of 8 by 8 pixels. A 9 by 7 image does not fit these blocks, so the passes
// end in partial rows and columns, where a wrong row step would show.
TEST(CBitmapTest, InterlacedDecodesLikeNonInterlaced)
{
    PngSpec s;
    s.width = 9;
    s.height = 7;
    // Different multipliers per channel, wrapping at 256, make swapped channels or misplaced
    // pixels visible. The alpha of pixel 1 is 29 + 1 = 30, the value checked at the end.
    for (unsigned i = 0; i < s.width * s.height; ++i) {
        s.samples.push_back((unsigned char)(i * 7));
        s.samples.push_back((unsigned char)(i * 13));
        s.samples.push_back((unsigned char)(255 - i));
        s.samples.push_back((unsigned char)(i * 29 + 1));
    }
    PngSpec interlaced = s;
    interlaced.interlaced = true;

    CBitmap plain, adam7;
    ASSERT_TRUE(loadBytes(plain, encode(s), "plain.png"));
    ASSERT_TRUE(loadBytes(adam7, encode(interlaced), "adam7.png"));
    // The two buffers are compared as one block of 9 * 7 * 4 = 252 bytes, which counts on rows
    // following each other without padding.
    const size_t bytes = size_t(s.width) * s.height * 4;
    const std::vector<unsigned char> a(plain.getImage().buf, plain.getImage().buf + bytes);
    const std::vector<unsigned char> b(adam7.getImage().buf, adam7.getImage().buf + bytes);
    EXPECT_EQ(a, b);
    // Row 0 of the image is the first row of the buffer.
    EXPECT_EQ(px(plain, 1, 0)[3], 30);
}

// A good image is loaded before each refusal, so the test also shows that a failed load drops the
// former image and its size instead of keeping them.
TEST(CBitmapTest, RefusedImagesLeaveTheBitmapNotLoaded)
{
    PngSpec good;
    good.width = 3;
    good.height = 3;
    good.samples.assign(3 * 3 * 4, 200);
    const std::vector<unsigned char> bytes = encode(good);

    PngSpec wide;
    // One pixel past the largest accepted width of 16384. Grey at 8 bits keeps the row to one byte
    // per pixel.
    wide.width = 16385;
    wide.colorType = PNG_COLOR_TYPE_GRAY;
    wide.samples.assign(16385, 0);

    struct Case { const char* name; std::vector<unsigned char> data; };
    // Twenty bytes cover the 8 byte signature and the first 12 bytes of the header chunk, so the
    // cut falls inside that chunk. Removing the last 20 bytes takes the 12 byte end chunk and the
    // last 8 bytes of the pixel chunk, leaving a readable header with incomplete data.
    const Case cases[] = {
        {"truncated in the header", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 20)},
        {"truncated in the pixels", std::vector<unsigned char>(bytes.begin(), bytes.end() - 20)},
        {"not a png", std::vector<unsigned char>(64, 'x')},
        {"empty file", {}},
        {"wider than 16384", encode(wide)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBitmap b;
        // Asserted, because the checks below mean nothing unless the bitmap held an image first.
        ASSERT_TRUE(loadBytes(b, bytes, "before.png"));
        EXPECT_FALSE(loadBytes(b, c.data, "refused.png"));
        EXPECT_FALSE(b.isLoaded());
        EXPECT_EQ(b.getWidth(), 0.0);
        EXPECT_EQ(b.getHeight(), 0.0);
        EXPECT_EQ(b.getImage().buf, nullptr);
        // Drawing the refused bitmap draws nothing and drawing into it is harmless.
        CRect r(0, 0, 3, 3);
        // A fresh surface is fully transparent, so any pixel drawn by mistake would show as
        // non-zero.
        CBitmap dest;
        dest.setSize(3, 3);
        b.draw(dest.getDrawContext(), r);
        EXPECT_EQ(px(dest, 1, 1), (std::vector<int>{0, 0, 0, 0}));
        // A context must be available even without an image, as callers use the pointer without
        // testing it.
        b.getDrawContext()->drawRect(r, Tenro::kDrawFilled);
    }

    CBitmap missing;
    EXPECT_FALSE(missing.loadFromPath((testing::TempDir() + "/no-such-file.png").c_str()));
    EXPECT_FALSE(missing.isLoaded());
}

// The store is process-wide state: it is set, used and freed within this test, so that no other
// test finds these entries in it.
TEST(CBitmapTest, LoadsNamedEntriesOfTheResourceStore)
{
    Arbel::Resource::SetResourcePtr(kTestImages, kTestImages_size);
    CBitmap b;
    EXPECT_TRUE(b.loadFromNewResource("tiny.png"));
    CBitmap missing;
    EXPECT_FALSE(missing.loadFromNewResource("none.png"));
    EXPECT_FALSE(missing.loadFromNewResource(nullptr));
    // Freed before the pixels are read. The checks below thus show that a loaded bitmap does not
    // depend on the store any more.
    Arbel::Resource::FreeResources();

    ASSERT_TRUE(b.isLoaded());
    EXPECT_EQ(b.getWidth(), 2.0);
    EXPECT_EQ(px(b, 0, 0), (std::vector<int>{254, 254, 254, 255}));
    EXPECT_EQ(px(b, 1, 0), (std::vector<int>{0, 0, 127, 128}));
    EXPECT_FALSE(missing.isLoaded());

    // A default description names no picture. The failed load must also clear the image that b
    // still holds from above.
    EXPECT_FALSE(b.loadFromResource(Tenro::CResourceDescription()));
    EXPECT_FALSE(b.isLoaded());
    EXPECT_EQ(b.getWidth(), 0.0);
}

// A sized surface counts as loaded and starts with zero bytes, which is transparent black in
// premultiplied form.
TEST(CBitmapTest, SetSizeMakesAnEmptySurface)
{
    CBitmap b;
    b.setSize(5, 4);
    EXPECT_TRUE(b.isLoaded());
    EXPECT_EQ(b.getWidth(), 5.0);
    EXPECT_EQ(b.getHeight(), 4.0);
    EXPECT_EQ(px(b, 4, 3), (std::vector<int>{0, 0, 0, 0}));

    // Zero, negative and above 16384 on either axis. The first case starts from the 5 by 4 surface
    // and so shows that a refused size releases the old buffer.
    const int refused[][2] = {{0, 4}, {-1, 4}, {16385, 1}, {1, 16385}};
    for (const auto& r : refused) {
        b.setSize(r[0], r[1]);
        EXPECT_FALSE(b.isLoaded()) << r[0] << "x" << r[1];
        EXPECT_EQ(b.getImage().buf, nullptr);
    }
    // Disposing a bitmap that is already empty must be harmless.
    b.dispose();
    EXPECT_FALSE(b.isLoaded());
}

namespace {

// A 10-pixel-wide filmstrip of 40 rows; pixel (x, y) is opaque with green = y and red = x * 10.
void makeFilmstrip(CBitmap& strip)
{
    PngSpec s;
    s.width = 10;
    s.height = 40;
    for (unsigned y = 0; y < s.height; ++y)
        for (unsigned x = 0; x < s.width; ++x) {
            s.samples.push_back((unsigned char)(x * 10));
            s.samples.push_back((unsigned char)y);
            s.samples.push_back(0);
            s.samples.push_back(255);
        }
    ASSERT_TRUE(loadBytes(strip, encode(s), "strip.png"));
}

} // namespace

// The offset is the source point that lands on the rectangle's top left corner. A rectangle w wide
// copies w + 1 columns but no extra row.
TEST(CBitmapTest, DrawReadsTheFrameAtTheOffsetPlusOneColumn)
{
    CBitmap strip;
    makeFilmstrip(strip);

    CBitmap dest;
    dest.setSize(20, 12);
    CRect r(2, 1, 12, 11);
    strip.draw(dest.getDrawContext(), r, CPoint(0, 20));

    // Rows 20..29 land at 1..10, columns 0..9 at 2..11; the extra column is cut by the image.
    for (unsigned y = 0; y < 12; ++y)
        for (unsigned x = 0; x < 20; ++x) {
            const std::vector<int> p = px(dest, x, y);
            if (x >= 2 && x < 12 && y >= 1 && y < 11) {
                EXPECT_EQ(p[3], 255) << x << "," << y;
                // Destination row 1 shows source row 20, hence 19 + y. For that row the
                // premultiplied green is 20 * 255 >> 8 = 19.
                EXPECT_EQ(p[1], ((19 + int(y)) * 255) >> 8) << x << "," << y;
                EXPECT_EQ(p[2], ((int(x) - 2) * 10 * 255) >> 8) << x << "," << y;
            } else {
                EXPECT_EQ(p[3], 0) << x << "," << y;
            }
        }

    // A narrower rectangle shows the extra column.
    CBitmap narrow;
    // Three columns wide and one row high: column 3 is the extra one and is filled, while column 4
    // and row 1 stay empty.
    narrow.setSize(10, 2);
    CRect n(0, 0, 3, 1);
    strip.draw(narrow.getDrawContext(), n, CPoint(0, 0));
    EXPECT_EQ(px(narrow, 3, 0)[3], 255);
    EXPECT_EQ(px(narrow, 4, 0)[3], 0);
    EXPECT_EQ(px(narrow, 0, 1)[3], 0);
}

// Both calls take the rectangle in the destination and the offset in the source, so swapping
// caller and argument must give identical bytes.
TEST(CBitmapTest, CopyFromABitmapIsCopyToOfTheSource)
{
    CBitmap strip;
    makeFilmstrip(strip);
    CRect r(1, 1, 6, 6);
    const CPoint offset(2, 5);

    CBitmap viaCopyTo, viaCopyFrom;
    viaCopyTo.setSize(12, 12);
    viaCopyFrom.setSize(12, 12);
    strip.copyTo(&viaCopyTo, r, offset);
    viaCopyFrom.copyFrom(&strip, r, offset);
    const std::vector<unsigned char> a(viaCopyTo.getImage().buf, viaCopyTo.getImage().buf + 12 * 12 * 4);
    const std::vector<unsigned char> b(viaCopyFrom.getImage().buf, viaCopyFrom.getImage().buf + 12 * 12 * 4);
    EXPECT_EQ(a, b);
    // Destination (1, 1) shows source (2, 5), whose green is 5 * 255 >> 8 = 4.
    EXPECT_EQ(px(viaCopyTo, 1, 1)[1], (5 * 255) >> 8);

    // Half alpha blends half of each premultiplied value in.
    CBitmap faded;
    faded.setSize(12, 12);
    CRect f(0, 0, 4, 4);
    strip.drawAlphaBlend(faded.getDrawContext(), f, CPoint(0, 0), 128);
    // An opaque source at 128 over an empty surface leaves alpha near 128. The tolerance of 1
    // leaves room for rounding in the blend.
    EXPECT_NEAR(px(faded, 0, 0)[3], 128, 1);
}

// When the source is a context, the rectangle is the region to read and the point is where it
// lands.
TEST(CBitmapTest, CopyFromAContextTakesItsPixels)
{
    CBitmap source;
    source.setSize(10, 10);
    Tenro::CDrawContext* ctx = source.getDrawContext();
    ctx->setFillColor(Tenro::kRedCColor);
    ctx->drawRect(CRect(2, 2, 6, 6), Tenro::kDrawFilled);

    CBitmap copy;
    copy.setSize(10, 10);
    CRect region(2, 2, 5, 5);
    copy.copyFrom(ctx, region, CPoint(0, 0));
    EXPECT_EQ(px(copy, 0, 0), px(source, 2, 2));
    // Source (5, 5) lies on the region's right and bottom edges and still arrives, so the region 2
    // to 5 yields four columns and four rows.
    EXPECT_EQ(px(copy, 3, 3), px(source, 5, 5));
    // Exactly 255, not 254: a colour drawn straight onto a surface does not go through the
    // loader's shift by 8.
    EXPECT_EQ(px(copy, 0, 0)[2], 255);
    EXPECT_EQ(px(copy, 4, 4)[3], 0);
}
