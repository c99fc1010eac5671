// The drawing kit of the editors' picture generators: an RGBA image with straight-alpha
// blending, anti-aliased discs and lines, gradients and framed boxes, PNG output, and text set
// with FreeType.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tools/artkit/Png.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace artkit {

// Pixel drawing and text setting for an RGBA image held as one flat byte vector, four bytes a
// pixel, row by row. Shapes take one of two routes: solid ones overwrite pixels through set, while
// soft-edged ones, pasted images and glyphs compute a coverage and composite it through blend.
// Both routes drop coordinates outside the image, so the shape code does no clipping of its own.
// Rectangles include their left and top edges and exclude the right and bottom ones. Font must
// have loaded its face before it can measure or draw.
struct Rgb {
    int r, g, b;
};

struct Image {
    int w, h;
    std::vector<uint8_t> rgba;
    // The body goes through set, which reads the members w and h and writes into rgba, so all
    // three must be initialised before it runs; the initialiser list does that.
    Image(int w, int h, Rgb fill, int alpha = 255) : w(w), h(h), rgba(static_cast<size_t>(w) * h * 4) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, fill, alpha);
    }
    void set(int x, int y, Rgb c, int a = 255) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = static_cast<uint8_t>(std::clamp(c.r, 0, 255));
        p[1] = static_cast<uint8_t>(std::clamp(c.g, 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp(c.b, 0, 255));
        // Unlike the colour channels, alpha is not clamped, so callers must keep it in 0..255; 256
        // would wrap to 0.
        p[3] = static_cast<uint8_t>(a);
    }
    // Straight-alpha "over" of colour c with coverage a (0..1).
    void blend(int x, int y, Rgb c, double a) {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        a = std::min(a, 1.0);
        uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        // Over an opaque 100, colour 200 at a = 0.5 gives 150 and stays opaque. Over a fully
        // transparent pixel the old colour has no weight, so the result is 200 with alpha 128.
        const double da = p[3] / 255.0, oa = a + da * (1 - a);
        if (oa <= 0) return;
        // Dividing by oa turns the weighted sum back into straight alpha. Channels of c are not
        // clamped here and must already be 0..255.
        auto mix = [&](int s, uint8_t d) { return static_cast<uint8_t>(std::lround((s * a + d * da * (1 - a)) / oa)); };
        p[0] = mix(c.r, p[0]);
        p[1] = mix(c.g, p[1]);
        p[2] = mix(c.b, p[2]);
        p[3] = static_cast<uint8_t>(std::lround(oa * 255));
    }
    // Replaces pixels, alpha included, so a low alpha makes an area transparent instead of tinting
    // it. An empty or reversed range draws nothing.
    void fill(int x0, int y0, int x1, int y1, Rgb c, int a = 255) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) set(x, y, c, a);
    }
    void frame(int x0, int y0, int x1, int y1, Rgb c) {
        for (int x = x0; x < x1; ++x) {
            set(x, y0, c);
            set(x, y1 - 1, c);
        }
        for (int y = y0; y < y1; ++y) {
            set(x0, y, c);
            set(x1 - 1, y, c);
        }
    }
    void box(int x0, int y0, int x1, int y1, Rgb inside, Rgb edge) {
        fill(x0, y0, x1, y1, inside);
        frame(x0, y0, x1, y1, edge);
    }
    void gradient(int x0, int y0, int x1, int y1, Rgb top, Rgb bottom) {
        for (int y = y0; y < y1; ++y) {
            // Dividing by the row count less one makes the last row exactly the bottom colour:
            // five rows give t = 0, 0.25, 0.5, 0.75 and 1. A single row takes the top colour.
            const double t = y1 - y0 > 1 ? double(y - y0) / (y1 - y0 - 1) : 0;
            const Rgb c{int(top.r + (bottom.r - top.r) * t), int(top.g + (bottom.g - top.g) * t),
                        int(top.b + (bottom.b - top.b) * t)};
            for (int x = x0; x < x1; ++x) set(x, y, c);
        }
    }
    // An anti-aliased disc (4 x 4 samples a pixel).
    void disc(double cx, double cy, double r, Rgb c, int oy = 0) {
        // The extra pixel on each side covers the rounding of int(); pixels that no sample hits
        // get coverage 0, which blend ignores.
        for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
            for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
                int inside = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const double px = x + (sx + 0.5) / 4 - cx, py = y + (sy + 0.5) / 4 - cy;
                        if (px * px + py * py <= r * r) ++inside;
                    }
                // oy moves only the row written, not the geometry, so one shape can be repeated
                // down a strip. Clipping is against the whole image, so a shape can spill into the
                // rows next to its own.
                blend(x, y + oy, c, inside / 16.0);
            }
    }
    // An anti-aliased thick line.
    void line(double x0, double y0, double x1, double y1, double width, Rgb c, int oy = 0) {
        const int minx = int(std::min(x0, x1) - width - 1), maxx = int(std::max(x0, x1) + width + 1);
        const int miny = int(std::min(y0, y1) - width - 1), maxy = int(std::max(y0, y1) + width + 1);
        const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        for (int y = miny; y <= maxy; ++y)
            for (int x = minx; x <= maxx; ++x) {
                const double px = x + 0.5 - x0, py = y + 0.5 - y0;
                // Projects the pixel centre onto the line and clamps to its ends, which gives
                // round caps. A zero-length line keeps t at 0 and becomes a dot.
                const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                const double d = std::hypot(px - t * dx, py - t * dy);
                // The edge fades over one pixel: at width 2, coverage is 1 up to d = 0.5, 0.5 at d
                // = 1 and 0 from d = 1.5.
                const double a = std::clamp(width / 2 + 0.5 - d, 0.0, 1.0);
                blend(x, y + oy, c, a);
            }
    }
    void paste(const Image& src, int x0, int y0) {
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x) {
                const uint8_t* p = &src.rgba[(static_cast<size_t>(y) * src.w + x) * 4];
                // Source alpha serves as coverage, so transparent source pixels leave the target
                // as it was.
                blend(x0 + x, y0 + y, Rgb{p[0], p[1], p[2]}, p[3] / 255.0);
            }
    }
    bool write(const std::string& path) const { return artkit::writePng(path, w, h, rgba.data()); }
};

// Text set with FreeType, anti-aliased into an image.
class Font {
public:
    explicit Font(const std::string& path) {
        // The face is opened only if the library started. Check ok before calling width or draw,
        // as neither tests the face.
        ok = FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0;
    }
    ~Font() {
        // The face goes first, because closing the library also destroys the faces it still holds.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    bool ok = false;

    int width(const std::string& text, int px) {
        FT_Set_Pixel_Sizes(face, 0, px);
        long w = 0;
        for (unsigned char ch : text)
            if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT) == 0) w += face->glyph->advance.x;
        // FreeType advances are in 1/64 pixel; summing before the shift keeps the fractions until
        // the end.
        return int(w >> 6);
    }
    // Draws text with its baseline at y; align -1 starts at x, 0 centres on x, 1 ends at x.
    void draw(Image& img, const std::string& text, int x, int y, int px, Rgb c, int align = 0) {
        // For text 40 wide at x = 100, the pen starts at 100, 80 or 60 for align -1, 0 or 1.
        int pen = x - (align == 0 ? width(text, px) / 2 : align > 0 ? width(text, px) : 0);
        // Set here as well because width, which also sets the size, is not called for left-aligned
        // text.
        FT_Set_Pixel_Sizes(face, 0, px);
        for (unsigned char ch : text) {
            if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
            const FT_GlyphSlot g = face->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    // Rows are stepped by pitch, which may exceed the bitmap width because of
                    // padding.
                    const int a = g->bitmap.buffer[row * g->bitmap.pitch + col];
                    // bitmap_top counts upwards from the baseline while image rows grow downwards,
                    // hence the subtraction.
                    img.blend(pen + g->bitmap_left + int(col), y - g->bitmap_top + int(row), c, a / 255.0);
                }
            pen += int(g->advance.x >> 6);
        }
    }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

} // namespace artkit
