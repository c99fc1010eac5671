// The drawing kit of pravexart: an RGBA image with blending, anti-aliased discs and segments,
// text in the bundled bold font, and the bevelled panel with its title strip.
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

namespace pravexart {

// Composites rectangles, glyphs and caller-computed shapes onto an RGBA image, with blend as the
// one place that changes pixels after construction. The free functions disc and segment draw
// nothing: they return a coverage and a distance, which the caller turns into the opacity passed
// to blend. Text holds the FreeType handles and turns glyph bitmaps into such opacities, doing
// nothing if its font failed to load. The panel function layers fills in a fixed order and then
// sets its title through Text.
struct Rgb {
    int r, g, b;
};

struct Image {
    int w, h;
    std::vector<uint8_t> rgba;
    // Pixels start black with the given alpha. With alpha 0 that black never shows through, since
    // blend weights the old colour by its alpha.
    Image(int w, int h, int alpha = 255) : w(w), h(h), rgba(static_cast<size_t>(w) * h * 4, 0)
    {
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = static_cast<uint8_t>(alpha);
    }
    void blend(int x, int y, Rgb c, double a)
    {
        // Clipping here lets callers pass shapes that overhang the image.
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0)
            return;
        a = std::min(a, 1.0);
        uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        const double da = p[3] / 255.0, oa = a + da * (1 - a);
        auto mix = [&](uint8_t d, int s) {
            // Colour 200 at a = 0.25 over an opaque 100 gives 50 + 75 = 125. The lower bound on
            // the divisor rules out division by zero.
            return static_cast<uint8_t>(std::lround((s * a + d * da * (1 - a)) / std::max(oa, 1e-9)));
        };
        p[0] = mix(p[0], c.r);
        p[1] = mix(p[1], c.g);
        p[2] = mix(p[2], c.b);
        p[3] = static_cast<uint8_t>(std::lround(oa * 255));
    }
    // Blends instead of overwriting, so it can add opacity but never clear a pixel; a = 0 changes
    // nothing. The right and bottom edges are excluded.
    void fill(int x0, int y0, int x1, int y1, Rgb c, double a = 1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                blend(x, y, c, a);
    }
    bool write(const std::string& path) const { return artkit::writePng(path, w, h, rgba.data()); }
};

// Coverage of a pixel by a disc, by 4 x 4 supersampling.
inline double disc(int x, int y, double cx, double cy, double r)
{
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            // Samples sit at 0.125, 0.375, 0.625 and 0.875 within the pixel, evenly spaced about
            // its centre.
            const double px = x + (sx + 0.5) / 4 - cx, py = y + (sy + 0.5) / 4 - cy;
            if (px * px + py * py <= r * r)
                ++inside;
        }
    return inside / 16.0;
}

// Distance of a point from the segment a-b.
inline double segment(double px, double py, double ax, double ay, double bx, double by)
{
    // len is the squared length, which is what the projection below divides by.
    const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    // Past either end the nearest point is the end itself. For a segment from (0,0) to (10,0) and
    // the point (13,4), t falls from 1.3 to 1 and the distance is 5.
    t = std::clamp(t, 0.0, 1.0);
    const double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

// Owns one FreeType library and one face for its lifetime. A null face marks a failed load; draw
// then returns at once and the public width gives 0.
class Text {
public:
    Text()
    {
        // Resetting a handle to null after a failure is what the later checks and the destructor
        // rely on.
        if (FT_Init_FreeType(&library_) != 0)
            library_ = nullptr;
        const std::string path = std::string(PRAVEXART_FONT_DIR) + "/DejaVuSans-Bold.ttf";
        if (library_ && FT_New_Face(library_, path.c_str(), 0, &face_) != 0)
            face_ = nullptr;
    }
    ~Text()
    {
        // The face must be released before the library that owns it.
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    bool ok() const { return face_ != nullptr; }
    // Draws text with its baseline at y, starting at x (or centred on x).
    void draw(Image& img, const char* text, int x, int y, int px, Rgb c, bool centred = false)
    {
        if (!face_)
            return;
        // The size must be set before the private width runs, since that measures at whatever size
        // the face currently has.
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px));
        if (centred)
            x -= width(text) / 2;
        for (const char* s = text; *s; ++s) {
            // Each byte is taken as one character code; the cast keeps bytes above 127 from
            // turning negative. A glyph that fails to load is skipped without moving the pen.
            if (FT_Load_Char(face_, static_cast<unsigned char>(*s), FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face_->glyph;
            for (unsigned row = 0; row < g->bitmap.rows; ++row)
                for (unsigned col = 0; col < g->bitmap.width; ++col)
                    img.blend(x + g->bitmap_left + static_cast<int>(col), y - g->bitmap_top + static_cast<int>(row), c,
                              g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0);
            x += static_cast<int>(g->advance.x >> 6);
        }
    }

    // The advance of the text at px pixels.
    int width(const char* text, int px)
    {
        if (!face_)
            return 0;
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px));
        return width(text);
    }

private:
    int width(const char* text)
    {
        int w = 0;
        // Drops the fraction of each advance and skips failed glyphs just as draw does, so the sum
        // matches the distance the pen travels.
        for (const char* s = text; *s; ++s)
            if (FT_Load_Char(face_, static_cast<unsigned char>(*s), FT_LOAD_DEFAULT) == 0)
                w += static_cast<int>(face_->glyph->advance.x >> 6);
        return w;
    }
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

constexpr Rgb kInk{226, 232, 240};
constexpr Rgb kAccent{255, 170, 60};

// A bevelled panel with a title strip.
inline void panel(Image& img, Text& text, int l, int t, int r, int b, const char* title)
{
    for (int y = t; y < b; ++y) {
        // f stays below 1: in a ten-row panel the last row has f = 0.9, and its red is int(45.4) =
        // 45.
        const double f = double(y - t) / std::max(1, b - t);
        img.fill(l, y, r, y + 1, Rgb{int(58 - 14 * f), int(64 - 14 * f), int(76 - 12 * f)});
    }
    // The light top and left edges come before the dark bottom and right ones, so the dark edges
    // win the corners they share.
    img.fill(l, t, r, t + 1, Rgb{110, 118, 134});
    img.fill(l, t, l + 1, b, Rgb{96, 104, 120});
    img.fill(l, b - 1, r, b, Rgb{18, 20, 26});
    img.fill(r - 1, t, r, b, Rgb{22, 24, 30});
    // A null or empty title leaves the plain panel. Otherwise the strip fills the 12 rows below
    // the top edge, inset by one pixel to spare the bevel, with the accent line directly under it.
    if (title && *title) {
        img.fill(l + 1, t + 1, r - 1, t + 13, Rgb{34, 38, 48});
        img.fill(l + 1, t + 13, r - 1, t + 14, kAccent, 0.55);
        text.draw(img, title, l + 6, t + 11, 9, kInk);
    }
}

}  // namespace pravexart
