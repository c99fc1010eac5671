// Renders one sample canvas (shapes, blend modes, a blurred image, grey and LCD text at several
// sizes), checks pixels of each kind of drawing, and writes it as a PNG into the test output folder
// for a person to look at.
#include "DrawTestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
bool writePng(const std::string& path, const std::vector<uint8_t>& bgra, unsigned w, unsigned h)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (unsigned y = 0; y < h; ++y)
    {
        const uint8_t* src = &bgra[size_t(y) * w * 4];
        for (unsigned x = 0; x < w; ++x)
        {
            row[x * 3 + 0] = src[x * 4 + 2];
            row[x * 3 + 1] = src[x * 4 + 1];
            row[x * 3 + 2] = src[x * 4 + 0];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}
} // namespace

TEST(SampleCanvas, DrawsEveryKindOfDrawingAndWritesItAsAPng)
{
    drawtest::TestCanvas t(480, 320);
    QuarnAGG& c = t.canvas;
    c.clearAll(236, 236, 232, 255);

    // Shapes.
    c.lineWidth(2);
    c.lineColor(30, 30, 30, 255);
    c.fillColor(70, 130, 200, 255);
    c.rectangle(10.5, 10.5, 70.5, 60.5);
    c.fillColor(220, 90, 60, 200);
    c.ellipse(100, 36, 26, 22);
    c.fillColor(250, 210, 60, 255);
    c.arc(160, 36, 26, 26, 0.3, 2.2);
    double tri[] = {200, 60, 230, 12, 260, 60};
    c.fillColor(90, 180, 90, 255);
    c.polygon(tri, 3);
    double zig[] = {270, 60, 285, 15, 300, 60, 315, 15, 330, 60};
    c.lineWidth(3);
    c.polyline(zig, 5);
    c.lineWidth(1);
    c.line(340, 10.5, 470, 60.5);

    // Blend modes 0..28 as small squares of a half transparent orange over blue.
    for (int m = 0; m <= 28; ++m)
    {
        const double x = 10 + (m % 15) * 31, y = 75 + (m / 15) * 31;
        c.blendMode(28);
        c.noLine();
        c.fillColor(40, 80, 200, 255);
        c.rectangle(x, y, x + 26, y + 26);
        c.blendMode(m);
        c.fillColor(250, 150, 30, 160);
        c.ellipse(x + 17, y + 17, 11, 11);
    }
    c.blendMode(28);

    // A premultiplied image blended at half alpha, and a blurred copy of the shapes.
    std::vector<uint8_t> img(64 * 48 * 4);
    for (unsigned y = 0; y < 48; ++y)
        for (unsigned x = 0; x < 64; ++x)
        {
            uint8_t* p = &img[(y * 64 + x) * 4];
            const unsigned a = ((x / 8 + y / 8) % 2) ? 255 : 128;
            p[0] = uint8_t(x * 4 * a / 255);
            p[1] = uint8_t(y * 5 * a / 255);
            p[2] = uint8_t(200 * a / 255);
            p[3] = uint8_t(a);
        }
    QuarnAGG::Image image;
    image.buf = image.row0 = img.data();
    image.width = 64;
    image.height = 48;
    image.stride = 64 * 4;
    c.blendImage(image, 10, 145, 255);
    c.blendImage(image, 84, 145, 128);
    QuarnAGG::Image self = t.image();
    c.copyImage(self, 10, 10, 130, 60, 160, 140);
    c.blurRect(160, 140, 280, 190, 4, 4);

    // Grey and LCD text at several sizes.
    c.fillColor(20, 20, 20, 255);
    double y = 215;
    for (double size : {9.0, 12.0, 16.0, 22.0})
    {
        drawtest::selectFont(c, size, QuarnAGG::FontGray);
        c.text(10, y, "Grey Sulvex 123", false, 0, 0);
        drawtest::selectFont(c, size, QuarnAGG::FontLcd);
        c.text(240, y, "LCD Sulvex 123", false, 0, 0);
        y += size + 8;
    }
    drawtest::selectFont(c, 14, QuarnAGG::FontLcd, "x5rounded.ttf", true);
    c.textAlignment(QuarnAGG::AlignRight, QuarnAGG::AlignTop);
    c.text(470, 145, "Bold LCD, right", false, 0, 0);

    auto expectColour = [&](unsigned x, unsigned y, int r, int g, int b) {
        const drawtest::Px p = t.px(x, y);
        EXPECT_NEAR(p.r, r, 6) << "red at " << x << "," << y;
        EXPECT_NEAR(p.g, g, 6) << "green at " << x << "," << y;
        EXPECT_NEAR(p.b, b, 6) << "blue at " << x << "," << y;
    };
    expectColour(2, 318, 236, 236, 232);  // background
    expectColour(40, 35, 70, 130, 200);   // inside the rectangle
    expectColour(230, 50, 90, 180, 90);   // inside the triangle
    expectColour(15, 80, 40, 80, 200);    // a blend square's corner, outside its circle
    expectColour(430, 123, 172, 124, 94); // half transparent orange over blue, normal blend

    // Each line of text leaves ink: dark pixels inside its box.
    auto inkIn = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
        int n = 0;
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x)
            {
                const drawtest::Px p = t.px(x, y);
                n += (p.r + p.g + p.b) < 3 * 120;
            }
        return n;
    };
    EXPECT_GT(inkIn(10, 205, 230, 228), 40);  // grey text, 9 pixels
    EXPECT_GT(inkIn(240, 205, 470, 228), 40); // LCD text, 9 pixels
    EXPECT_GT(inkIn(10, 275, 230, 300), 100); // grey text, 22 pixels
    EXPECT_EQ(inkIn(10, 300, 470, 320), 0);   // nothing below the last line

    const std::string dir = PLUGINS_BINARY_DIR "/test-output/draw";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/sample-canvas.png";
    ASSERT_TRUE(writePng(path, t.pixels, t.width, t.height)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
}
