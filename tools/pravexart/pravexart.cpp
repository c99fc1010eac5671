// Draws the pictures of the Pravex1Demo editor and writes them as bmp%05d.png into the folder
// given on the command line:
//   10001 background (907 x 600): the panels' frames and titles at the editor's layout
//   10002 knob strip (63 frames of 36 x 36, stacked vertically)
//   10003 switch strip (2 frames of 24 x 14: off, on)
//   10004 small command button strip (2 frames of 18 x 14: up, pressed)
//   10005 slider handle (14 x 8), 10006 slider track (14 x 60)
//   10007 bank button strip (2 frames of 22 x 14)
// and those of CentreArt.h.
// 10074 is the factory bank, not a picture: this tool never writes it.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

struct Image {
    int w, h;
    std::vector<uint8_t> rgba;
    Image(int w, int h, int alpha = 255) : w(w), h(h), rgba(static_cast<size_t>(w) * h * 4, 0)
    {
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = static_cast<uint8_t>(alpha);
    }
    void blend(int x, int y, Rgb c, double a)
    {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0)
            return;
        a = std::min(a, 1.0);
        uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        const double da = p[3] / 255.0, oa = a + da * (1 - a);
        auto mix = [&](uint8_t d, int s) {
            return static_cast<uint8_t>(std::lround((s * a + d * da * (1 - a)) / std::max(oa, 1e-9)));
        };
        p[0] = mix(p[0], c.r);
        p[1] = mix(p[1], c.g);
        p[2] = mix(p[2], c.b);
        p[3] = static_cast<uint8_t>(std::lround(oa * 255));
    }
    void fill(int x0, int y0, int x1, int y1, Rgb c, double a = 1)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                blend(x, y, c, a);
    }
    bool write(const std::string& path) const
    {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = static_cast<png_uint_32>(w);
        image.height = static_cast<png_uint_32>(h);
        image.format = PNG_FORMAT_RGBA;
        return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    }
};

// Coverage of a pixel by a disc, by 4 x 4 supersampling.
double disc(int x, int y, double cx, double cy, double r)
{
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const double px = x + (sx + 0.5) / 4 - cx, py = y + (sy + 0.5) / 4 - cy;
            if (px * px + py * py <= r * r)
                ++inside;
        }
    return inside / 16.0;
}

// Distance of a point from the segment a-b.
double segment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

class Text {
public:
    Text()
    {
        if (FT_Init_FreeType(&library_) != 0)
            library_ = nullptr;
        const std::string path = std::string(PRAVEXART_FONT_DIR) + "/DejaVuSans-Bold.ttf";
        if (library_ && FT_New_Face(library_, path.c_str(), 0, &face_) != 0)
            face_ = nullptr;
    }
    ~Text()
    {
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
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px));
        if (centred)
            x -= width(text) / 2;
        for (const char* s = text; *s; ++s) {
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

private:
    int width(const char* text)
    {
        int w = 0;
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
void panel(Image& img, Text& text, int l, int t, int r, int b, const char* title)
{
    for (int y = t; y < b; ++y) {
        const double f = double(y - t) / std::max(1, b - t);
        img.fill(l, y, r, y + 1, Rgb{int(58 - 14 * f), int(64 - 14 * f), int(76 - 12 * f)});
    }
    img.fill(l, t, r, t + 1, Rgb{110, 118, 134});
    img.fill(l, t, l + 1, b, Rgb{96, 104, 120});
    img.fill(l, b - 1, r, b, Rgb{18, 20, 26});
    img.fill(r - 1, t, r, b, Rgb{22, 24, 30});
    if (title && *title) {
        img.fill(l + 1, t + 1, r - 1, t + 13, Rgb{34, 38, 48});
        img.fill(l + 1, t + 13, r - 1, t + 14, kAccent, 0.55);
        text.draw(img, title, l + 6, t + 11, 9, kInk);
    }
}

#include "CentreArt.h"

Image background(Text& text)
{
    Image img(907, 600);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const double f = double(y) / img.h;
            const int n = ((x * 7 + y * 13) % 5) - 2;  // brushed texture
            img.blend(x, y, Rgb{int(30 - 10 * f) + n, int(33 - 10 * f) + n, int(40 - 10 * f) + n}, 1);
        }
    // Side cheeks.
    img.fill(0, 0, 28, 600, Rgb{52, 34, 22});
    img.fill(879, 0, 907, 600, Rgb{52, 34, 22});
    for (int y = 0; y < 600; y += 3) {
        img.fill(0, y, 28, y + 1, Rgb{70, 46, 30}, 0.6);
        img.fill(879, y, 907, y + 1, Rgb{70, 46, 30}, 0.6);
    }
    panel(img, text, 30, 0, 877, 32, nullptr);
    text.draw(img, "PRAVEX 1", 40, 22, 16, kAccent);
    text.draw(img, "DEMO", 136, 22, 11, kInk);
    panel(img, text, 30, 31, 877, 139, "OSCILLATORS");
    panel(img, text, 30, 136, 245, 254, "FILTERS");
    panel(img, text, 30, 257, 245, 349, "FILTER CONTROL");
    panel(img, text, 655, 135, 877, 269, "MIXER");
    panel(img, text, 30, 353, 877, 505, "MODULATION");
    panel(img, text, 30, 503, 130, 586, "WHEELS");
    panel(img, text, 798, 503, 877, 586, "PORTAMENTO");
    // The centre display: a dark screen with a thin frame.
    panel(img, text, 266, 145, 637, 343, nullptr);
    centreBackground(img, text);
    // The keyboard bed.
    img.fill(131, 507, 786, 586, Rgb{10, 10, 12});
    text.draw(img, "OstrumDigital", 453, 596, 8, Rgb{120, 126, 138}, true);
    return img;
}

// 63 frames of a knob: a dark cap with an orange pointer and value arc from 135 to 405 degrees.
Image knobStrip()
{
    constexpr int kSize = 36, kFrames = 63;
    Image img(kSize, kSize * kFrames, 0);
    const double c = kSize / 2.0;
    for (int f = 0; f < kFrames; ++f) {
        const double v = double(f) / (kFrames - 1);
        const double angle = (135 + 270 * v) * M_PI / 180;
        const int oy = f * kSize;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const double dx = x + 0.5 - c, dy = y + 0.5 - c, d = std::sqrt(dx * dx + dy * dy);
                // The arc track and its lit part.
                if (d > 14.5 && d < 17.5) {
                    double a = std::atan2(dy, dx) * 180 / M_PI;
                    if (a < 0)
                        a += 360;
                    if (a < 135)
                        a += 360;
                    if (a <= 405) {
                        const bool lit = a <= 135 + 270 * v;
                        img.blend(x, oy + y, lit ? kAccent : Rgb{60, 64, 74}, 1);
                    }
                }
                const double cap = disc(x, y, c, c, 12.5);
                const double shade = 1 - (dy + dx * 0.3) / 30;
                img.blend(x, oy + y, Rgb{int(70 * shade), int(74 * shade), int(84 * shade)}, cap);
                const double px = c + std::cos(angle) * 10, py = c + std::sin(angle) * 10;
                const double dist = segment(x + 0.5, y + 0.5, c + std::cos(angle) * 3, c + std::sin(angle) * 3, px, py);
                img.blend(x, oy + y, Rgb{250, 240, 225}, std::clamp(1.8 - dist, 0.0, 1.0) * cap);
            }
    }
    return img;
}

// Two frames (off, on) of a small lit button.
Image twoFrames(int w, int h, Rgb on)
{
    Image img(w, h * 2);
    for (int f = 0; f < 2; ++f) {
        const int oy = f * h;
        img.fill(0, oy, w, oy + h, Rgb{20, 22, 28});
        img.fill(1, oy + 1, w - 1, oy + h - 1, f ? on : Rgb{64, 68, 80});
        img.fill(1, oy + 1, w - 1, oy + 2, Rgb{255, 255, 255}, 0.25);
    }
    return img;
}

Image sliderHandle()
{
    Image img(14, 8);
    img.fill(0, 0, 14, 8, Rgb{20, 22, 28});
    img.fill(1, 1, 13, 7, Rgb{200, 204, 214});
    img.fill(1, 3, 13, 5, kAccent);
    return img;
}

Image sliderTrack()
{
    Image img(14, 60);
    img.fill(0, 0, 14, 60, Rgb{40, 44, 54});
    img.fill(6, 2, 8, 58, Rgb{8, 8, 10});
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pravexart <folder>\n");
        return 2;
    }
    Text text;
    if (!text.ok()) {
        std::fprintf(stderr, "pravexart: the font cannot be read\n");
        return 1;
    }
    const std::string dir = argv[1];
    struct Out {
        int id;
        Image img;
    };
    const Out outs[] = {
        {10001, background(text)},
        {10002, knobStrip()},
        {10003, twoFrames(24, 14, kAccent)},
        {10004, twoFrames(18, 14, Rgb{120, 190, 255})},
        {10005, sliderHandle()},
        {10006, sliderTrack()},
        {10007, twoFrames(22, 14, Rgb{110, 230, 140})},
    };
    if (!writePictures(dir, centrePictures(text)))
        return 1;
    for (const Out& o : outs) {
        char name[32];
        std::snprintf(name, sizeof name, "/bmp%05d.png", o.id);
        if (!o.img.write(dir + name)) {
            std::fprintf(stderr, "pravexart: cannot write %s%s\n", dir.c_str(), name);
            return 1;
        }
    }
    return 0;
}
