// Draws the Sulvex editor's images into PNG files:
//   sulveximages <font.ttf> <bold.ttf> <output folder>
// Everything is drawn from code: a small anti-aliased rasteriser (coverage from signed
// distances), FreeType for the labels and libpng for the files. The layout numbers follow the
// editor's control positions, so labels and engravings sit beside the controls they name.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgba {
    double r, g, b, a;
};

// Colour channels are given as 0 to 255, but alpha stays in 0 to 1.
Rgba rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

// Interpolates the four channels separately and does not limit t, so callers clamp a computed t
// first. Outside 0 to 1 it would extrapolate past the two colours.
Rgba mix(const Rgba& x, const Rgba& y, double t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Signed distance to a rounded box (negative inside).
struct BoxSdf {
    double x0, y0, x1, y1, rad;
    // The half extents are shrunk by the radius and the radius is taken off the distance again,
    // which rounds the corners. For a box from 0 to 10 with radius 2, the point (12, 5) gives qx =
    // 7 - 3 = 4 and a result of 4 - 2 = 2; the centre gives -3 - 2 = -5. The radius must not
    // exceed half the shorter side.
    double operator()(double x, double y) const {
        const double cx = (x0 + x1) * 0.5, cy = (y0 + y1) * 0.5;
        const double hx = (x1 - x0) * 0.5 - rad, hy = (y1 - y0) * 0.5 - rad;
        const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
        return outside + std::min(std::max(qx, qy), 0.0) - rad;
    }
};

// Straight-alpha RGBA canvas in doubles; "over" compositing.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, Rgba{0, 0, 0, 0}) {}
    int width() const { return w_; }
    int height() const { return h_; }
    // Does no bounds check; blend tests the coordinates before it calls this.
    Rgba& at(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }

    void blend(int x, int y, const Rgba& c, double cover) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        const double a = clamp01(c.a * cover);
        if (a <= 0) return;
        Rgba& d = at(x, y);
        // Colours are stored without alpha multiplied in, so the weighted sum is divided by the
        // new alpha. On an empty pixel this gives back exactly c's colour, without a dark fringe.
        // White at half cover over opaque black gives alpha 1 and 0.5 in each channel.
        const double outA = a + d.a * (1 - a);
        if (outA <= 0) return;
        d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
        d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
        d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
        d.a = outA;
    }

    // Fills every pixel whose centre lies within the bounding box, with coverage from a signed
    // distance function (negative inside) and the colour from a shader.
    template <class Sdf, class Shade>
    void shape(double x0, double y0, double x1, double y1, Sdf sdf, Shade shade) {
        // The range is widened by a pixel on each side so the soft edge is not cut off, then
        // limited to the canvas. Shapes partly outside are therefore clipped, and ones wholly
        // outside draw nothing.
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1);
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
        const int ix1 = std::min(w_ - 1, static_cast<int>(std::ceil(x1)) + 1);
        const int iy1 = std::min(h_ - 1, static_cast<int>(std::ceil(y1)) + 1);
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // Turns distance into a ramp one pixel wide: -0.5 or less is full cover, 0 is half
                // and 0.5 or more is none. A box with whole-number edges stays crisp, because its
                // outermost pixel centres lie exactly 0.5 inside.
                const double cover = clamp01(0.5 - sdf(px, py));
                if (cover > 0) blend(x, y, shade(px, py), cover);
            }
    }

    void rect(double x0, double y0, double x1, double y1, const Rgba& c) { roundRect(x0, y0, x1, y1, 0, c); }
    void roundRect(double x0, double y0, double x1, double y1, double rad, const Rgba& c) {
        shape(x0, y0, x1, y1, BoxSdf{x0, y0, x1, y1, rad}, [&](double, double) { return c; });
    }
    void roundRectGradient(double x0, double y0, double x1, double y1, double rad, const Rgba& top,
                           const Rgba& bottom) {
        // The blend runs from top at y0 to bottom at y1, so y1 must differ from y0. The clamp
        // matters for the margin pixels that shape visits beyond the box.
        shape(x0, y0, x1, y1, BoxSdf{x0, y0, x1, y1, rad},
              [&](double, double y) { return mix(top, bottom, clamp01((y - y0) / (y1 - y0))); });
    }
    void circle(double cx, double cy, double r, const Rgba& c) {
        shape(
            cx - r, cy - r, cx + r, cy + r,
            [=](double x, double y) { return std::hypot(x - cx, y - cy) - r; },
            [&](double, double) { return c; });
    }
    // The stroke is centred on r and reaches half the width to either side. The bounding box
    // allows the full width, which leaves room to spare.
    void ring(double cx, double cy, double r, double width, const Rgba& c) {
        shape(
            cx - r - width, cy - r - width, cx + r + width, cy + r + width,
            [=](double x, double y) { return std::fabs(std::hypot(x - cx, y - cy) - r) - width * 0.5; },
            [&](double, double) { return c; });
    }
    // Arc of a ring between two angles (radians, clockwise from 12 o'clock), with round caps.
    void arc(double cx, double cy, double r, double width, double a0, double a1, const Rgba& c) {
        if (a1 < a0) std::swap(a0, a1);
        const double hw = width * 0.5;
        shape(
            cx - r - width, cy - r - width, cx + r + width, cy + r + width,
            [=](double x, double y) {
                // With the arguments in this order the angle is 0 at the top and grows clockwise,
                // since y points down: a point to the right gives pi/2. The result lies between
                // -pi and pi, so a0 and a1 must too, and a sweep cannot cross 6 o'clock.
                double ang = std::atan2(x - cx, -(y - cy));
                if (ang >= a0 && ang <= a1) return std::fabs(std::hypot(x - cx, y - cy) - r) - hw;
                const double ex0 = cx + r * std::sin(a0), ey0 = cy - r * std::cos(a0);
                const double ex1 = cx + r * std::sin(a1), ey1 = cy - r * std::cos(a1);
                // Outside the sweep the distance is taken to the nearer end point of the centre
                // line, which adds a half disc of radius hw beyond each end. The visible arc is
                // thus slightly longer than its angles.
                return std::min(std::hypot(x - ex0, y - ey0), std::hypot(x - ex1, y - ey1)) - hw;
            },
            [&](double, double) { return c; });
    }
    void line(double x0, double y0, double x1, double y1, double width, const Rgba& c) {
        const double hw = width * 0.5;
        shape(
            std::min(x0, x1) - width, std::min(y0, y1) - width, std::max(x0, x1) + width,
            std::max(y0, y1) + width,
            [=](double x, double y) {
                const double dx = x1 - x0, dy = y1 - y0;
                const double len2 = dx * dx + dy * dy;
                // t is the position of the pixel's projection along the segment, 0 at the first
                // end and 1 at the second. Clamping it gives round ends, and a segment of zero
                // length becomes a dot instead of dividing by zero.
                double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
                t = clamp01(t);
                return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - hw;
            },
            [&](double, double) { return c; });
    }
    void triangle(double ax, double ay, double bx, double by, double cx, double cy, const Rgba& c) {
        auto edge = [](double px, double py, double x0, double y0, double x1, double y1) {
            const double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
            // The cross product divided by the edge length is the signed perpendicular distance to
            // the edge's line. Its sign tells the side, and the edge's two points must differ.
            return ((px - x0) * dy - (py - y0) * dx) / len;
        };
        // Inside is where all three edge distances share the sign they have at the centroid.
        const double mx = (ax + bx + cx) / 3, my = (ay + by + cy) / 3;
        // Flips the sign where needed so that the inside is negative, as shape expects. Corners
        // may therefore be passed in either winding order.
        const double orient = edge(mx, my, ax, ay, bx, by) > 0 ? -1.0 : 1.0;
        shape(
            std::min({ax, bx, cx}), std::min({ay, by, cy}), std::max({ax, bx, cx}), std::max({ay, by, cy}),
            [=](double x, double y) {
                // The largest of the three distances is negative only where all three are, that
                // is, inside the triangle.
                return std::max({orient * edge(x, y, ax, ay, bx, by), orient * edge(x, y, bx, by, cx, cy),
                                 orient * edge(x, y, cx, cy, ax, ay)});
            },
            [&](double, double) { return c; });
    }

    // Copies another canvas in at (dx, dy) with "over" compositing.
    void paste(const Canvas& src, int dx, int dy) {
        for (int y = 0; y < src.h_; ++y)
            for (int x = 0; x < src.w_; ++x) {
                const Rgba& s = src.px_[static_cast<size_t>(y) * src.w_ + x];
                blend(x + dx, y + dy, {s.r, s.g, s.b, 1.0}, s.a);
            }
    }

    bool writePng(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        // The setjmp test comes last because it needs a valid png. When a later libpng call fails,
        // control returns to this point with a nonzero value, and the branch releases the
        // structures, closes the file and reports failure.
        if (!png || !info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(f);
            return false;
        }
        png_init_io(png, f);
        // PNG stores alpha unmultiplied, the same as the canvas, so the channels only need scaling
        // to 8 bits.
        png_set_IHDR(png, info, w_, h_, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(static_cast<size_t>(w_) * 4);
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                const Rgba& p = px_[static_cast<size_t>(y) * w_ + x];
                row[x * 4 + 0] = static_cast<png_byte>(std::lround(clamp01(p.r) * 255));
                row[x * 4 + 1] = static_cast<png_byte>(std::lround(clamp01(p.g) * 255));
                row[x * 4 + 2] = static_cast<png_byte>(std::lround(clamp01(p.b) * 255));
                row[x * 4 + 3] = static_cast<png_byte>(std::lround(clamp01(p.a) * 255));
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Buffered data may reach the disk only at this close, so its result counts as part of the
        // write.
        return std::fclose(f) == 0;
    }

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

// Text through FreeType: grey-scale glyph coverage blended onto the canvas.
class Font {
public:
    // Keeps the outcome instead of throwing. The other methods use the face without a test, so
    // ok() has to be checked before width or draw is called.
    Font(FT_Library lib, const char* path) { ok_ = FT_New_Face(lib, path, 0, &face_) == 0; }
    ~Font() {
        if (ok_) FT_Done_Face(face_);
    }
    bool ok() const { return ok_; }

    // Each byte is looked up as one character code, so multi-byte UTF-8 text would come out as
    // several glyphs. Advances are in 1/64 pixel, hence the division by 64.
    double width(const std::string& s, int px, double tracking = 0) {
        FT_Set_Pixel_Sizes(face_, 0, px);
        double w = 0;
        for (unsigned char ch : s) {
            if (FT_Load_Char(face_, ch, FT_LOAD_DEFAULT) != 0) continue;
            w += face_->glyph->advance.x / 64.0 + tracking;
        }
        // Tracking belongs between glyphs, so the one added after the last glyph is taken off.
        // Three glyphs with a tracking of 1 gain 2 pixels, not 3.
        return w - (s.empty() ? 0 : tracking);
    }

    // Draws s with its baseline at y; align -1 left, 0 centred on x, 1 right.
    void draw(Canvas& c, const std::string& s, double x, double y, int px, const Rgba& colour, int align = 0,
              double tracking = 0) {
        const double w = width(s, px, tracking);
        double pen = align == 0 ? x - w * 0.5 : (align > 0 ? x - w : x);
        // The text starts on a whole pixel. Centring a width of 33 on x = 100 gives 83.5, which
        // becomes 84. Fractions from advances and tracking still build up in pen and are cut off
        // for each glyph as it is placed.
        pen = std::floor(pen + 0.5);
        FT_Set_Pixel_Sizes(face_, 0, px);
        for (unsigned char ch : s) {
            if (FT_Load_Char(face_, ch, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face_->glyph;
            const FT_Bitmap& b = g->bitmap;
            const int ox = static_cast<int>(pen) + g->bitmap_left;
            // bitmap_top counts upwards from the baseline to the bitmap's first row, so it is
            // subtracted on a canvas whose y grows downwards.
            const int oy = static_cast<int>(std::floor(y)) - g->bitmap_top;
            for (unsigned row = 0; row < b.rows; ++row)
                for (unsigned col = 0; col < b.width; ++col) {
                    // Rows are pitch bytes apart, which can be more than the glyph's width. The
                    // bytes are grey levels from 0 to 255 and become the coverage.
                    const double cover = b.buffer[row * b.pitch + col] / 255.0;
                    c.blend(ox + static_cast<int>(col), oy + static_cast<int>(row), colour, cover);
                }
            pen += g->advance.x / 64.0 + tracking;
        }
    }

private:
    FT_Face face_ = nullptr;
    bool ok_ = false;
};

// Deterministic noise for the brushed metal.
uint32_t hashNoise(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
// Unsigned arithmetic makes the multiplications wrap in a defined way. The low 16 bits are scaled
// so that both 0 and 1 can occur, and the same pair of arguments gives the same value on each run.
double noise01(int a, int b) {
    return (hashNoise(static_cast<uint32_t>(a) * 73856093U ^ static_cast<uint32_t>(b) * 19349663U) & 0xFFFF) /
           65535.0;
}

const Rgba kLabel = rgb(196, 200, 214);
const Rgba kLabelDim = rgb(130, 135, 152);
const Rgba kAccent = rgb(232, 182, 64);

// Dark brushed aluminium: per-row streaks smeared horizontally, a soft vertical light fall-off.
void brushedPanel(Canvas& c) {
    const int w = c.width(), h = c.height();
    std::vector<double> streak(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // Running average of noise along the row gives long horizontal strokes.
        double acc = 0;
        const int run = 24;
        // The row is longer than the image by one window length, because the step at the last
        // pixel, x = w - 1, still reads raw[w - 1 + run].
        std::vector<double> raw(w + run);
        for (int x = 0; x < w + run; ++x) raw[x] = noise01(x, y) - 0.5;
        for (int x = 0; x < run; ++x) acc += raw[x];
        for (int x = 0; x < w; ++x) {
            // The mean of 24 values is much flatter than the raw noise, so it is scaled up by 2.2.
            // The second term is the same for the whole row and shifts its brightness by up to
            // 0.175 either way.
            streak[static_cast<size_t>(y) * w + x] = acc / run * 2.2 + (noise01(y, 991) - 0.5) * 0.35;
            // Slides the window by adding the entering value and removing the leaving one, so the
            // cost per pixel does not depend on run.
            acc += raw[x + run] - raw[x];
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Light is 1.0 at mid-width, 35 % of the way down, and falls off from there. At a
            // bottom corner it is about 1 - 0.25 * 0.65^1.2 - 0.05 = 0.80.
            const double light =
                1.0 - 0.25 * std::pow(std::fabs(y - h * 0.35) / h, 1.2) - 0.10 * std::fabs(x - w * 0.5) / w;
            const double n = streak[static_cast<size_t>(y) * w + x];
            const double base = (44 + 9 * n) * light;
            Rgba& p = c.at(x, y);
            // Assigns instead of blending, so it replaces whatever was there and leaves each pixel
            // opaque. The panel must be painted before anything else. The small additions to green
            // and blue give the grey a cool tint.
            p = {base / 255.0, (base + 1.5) / 255.0, (base + 5) / 255.0, 1.0};
        }
}

// A recessed area: dark fill, shadowed top edge and a light lower lip.
void recess(Canvas& c, double x0, double y0, double x1, double y1, double rad, const Rgba& fill) {
    // The light box extends one pixel past the area on all sides. The dark box laid over it stops
    // at y1 instead of y1 + 1, so the light remains plainly visible only as the lower lip. The
    // fill must come last to cover the middle of both.
    c.roundRect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, rad + 1, rgb(255, 255, 255, 0.10));
    c.roundRect(x0 - 1, y0 - 1, x1 + 1, y1, rad + 1, rgb(0, 0, 0, 0.75));
    c.roundRectGradient(x0, y0, x1, y1, rad, mix(fill, rgb(0, 0, 0), 0.3), fill);
}

void screw(Canvas& c, double cx, double cy) {
    c.circle(cx, cy + 0.8, 5.2, rgb(0, 0, 0, 0.6));
    c.shape(
        cx - 5, cy - 5, cx + 5, cy + 5, [=](double x, double y) { return std::hypot(x - cx, y - cy) - 4.8; },
        [=](double x, double y) {
            return mix(rgb(150, 152, 160), rgb(60, 62, 70), clamp01((y - cy + 5) / 10 + (x - cx) * 0.03));
        });
    c.line(cx - 3.2, cy - 1.2, cx + 3.2, cy + 1.2, 1.2, rgb(30, 30, 34, 0.9));
}

// The dial: a lit value arc on a dim track (-135 to +135 degrees), a dark cap with a metal edge
// and a pointer. With a small cap the dial keeps its centre free for the readout text.
void drawDial(Canvas& c, int oy, int size, double value, bool small) {
    const double cx = size * 0.5, cy = oy + size * 0.5;
    // The radii are nested from the outside in. For size 87 the track is at 40.5, the skirt
    // reaches 34.8 and the cap 30.8. The track's outer edge, 40.5 + 1.6 = 42.1, stays within the
    // half size of 43.5, so a frame does not spill into its neighbours.
    const double rTrack = size * 0.5 - 3.0;
    const double trackW = small ? 2.6 : 3.2;
    const double a0 = -135.0 * kPi / 180.0, a1 = 135.0 * kPi / 180.0;
    // Angles count clockwise from the top, so a value of 0.5 gives 0 and the pointer stands
    // upright.
    const double av = a0 + (a1 - a0) * value;
    c.arc(cx, cy, rTrack, trackW, a0, a1, rgb(12, 13, 16, 0.9));
    // Skipped near zero because the arc's round caps would otherwise leave a lit dot at the start.
    // The arc is 0.6 narrower than the track, which leaves a dark rim of 0.3 on each side.
    if (value > 0.002) c.arc(cx, cy, rTrack, trackW - 0.6, a0, av, kAccent);
    const double rBody = rTrack - trackW - 2.5;
    // Shadow, knurled metal skirt, dark cap.
    c.circle(cx, cy + 1.5, rBody + 0.5, rgb(0, 0, 0, 0.55));
    c.shape(
        cx - rBody, cy - rBody, cx + rBody, cy + rBody,
        [=](double x, double y) { return std::hypot(x - cx, y - cy) - rBody; },
        [=](double x, double y) {
            const double ang = std::atan2(x - cx, -(y - cy));
            // The doubled angle gives two bright areas on opposite sides of the skirt, like light
            // on turned metal. In both cosines the factor on the angle is a whole number, so the
            // pattern closes without a seam at the bottom.
            const double sheen = 0.5 + 0.5 * std::cos(ang * 2 + 0.8);
            const double knurl = 0.5 + 0.5 * std::cos(ang * (small ? 36 : 48));
            // Ranges from 70 to 154, so even with 8 added for blue it stays within 0 to 255.
            const double v = 70 + 70 * sheen + 14 * knurl;
            return rgb(static_cast<int>(v), static_cast<int>(v + 2), static_cast<int>(v + 8));
        });
    const double rCap = rBody - (small ? 3.0 : 4.0);
    c.shape(
        cx - rCap, cy - rCap, cx + rCap, cy + rCap,
        [=](double x, double y) { return std::hypot(x - cx, y - cy) - rCap; },
        [=](double, double y) {
            return mix(rgb(58, 60, 68), rgb(24, 25, 30), clamp01((y - cy + rCap) / (2 * rCap)));
        });
    c.ring(cx, cy, rCap, 0.8, rgb(0, 0, 0, 0.6));
    // Pointer across the metal skirt into the cap's rim.
    const double sx = std::sin(av), sy = -std::cos(av);
    // The pointer starts inside the cap and ends one pixel short of the skirt's edge: from 23.8 to
    // 33.8 for size 87, and from 10.9 to 17.9 for size 54.
    const double p0 = rCap - (small ? 5.0 : 7.0), p1 = rBody - 1.0;
    c.line(cx + sx * p0, cy + sy * p0, cx + sx * p1, cy + sy * p1, small ? 2.0 : 2.6, rgb(250, 246, 236));
}

// Stacks 128 frames from top to bottom, frame i beginning at row i * size, with the first at value
// 0 and the last at 1. No frame is exactly central: frame 64 is 64/127, about 1 degree past
// upright. At 32 bytes a pixel the 87-pixel strip takes about 31 MB while in memory.
Canvas dialStrip(int size, bool small) {
    Canvas c(size, size * 128);
    for (int i = 0; i < 128; ++i) drawDial(c, i * size, size, i / 127.0, small);
    return c;
}

// One slope selector item: a rounded LED lens, lit amber or dark.
Canvas led(bool on) {
    Canvas c(30, 15);
    c.roundRect(5, 3.5, 25, 11.5, 3.5, rgb(0, 0, 0, 0.8));
    if (on) {
        // The translucent glow goes over the dark surround but under the lens, so it tints the rim
        // without washing out the lens. Both states use the same canvas size and lens position.
        c.roundRect(2, 1, 28, 14, 6, rgb(255, 170, 40, 0.18));
        c.roundRectGradient(6, 4.5, 24, 10.5, 2.8, rgb(255, 226, 130), rgb(236, 150, 30));
        c.roundRect(8, 5.3, 22, 7, 1, rgb(255, 255, 235, 0.55));
    } else {
        c.roundRectGradient(6, 4.5, 24, 10.5, 2.8, rgb(70, 60, 44), rgb(40, 34, 26));
        c.roundRect(8, 5.3, 22, 7, 1, rgb(255, 255, 255, 0.08));
    }
    return c;
}

// Two-state strip (off on top): a bevelled button with "LINK" and a chain icon; the lit state
// glows amber. Only the inner 66 x 28 area reacts to the mouse.
Canvas linkButton(Font& bold) {
    const int w = 84, h = 48;
    Canvas c(w, h * 2);
    for (int s = 0; s < 2; ++s) {
        const double oy = s * h;
        const double x0 = 9, y0 = oy + 16, x1 = 75, y1 = oy + 44;
        c.roundRect(x0 - 1, y0 + 1, x1 + 1, y1 + 2, 5, rgb(0, 0, 0, 0.6));
        c.roundRectGradient(x0, y0, x1, y1, 4.5, rgb(92, 95, 106), rgb(40, 42, 49));
        // The inner face is inset by 1.5 pixels, so the wider contrast of the gradient beneath
        // shows round it as a bevel.
        c.roundRectGradient(x0 + 1.5, y0 + 1.5, x1 - 1.5, y1 - 1.5, 3.5, rgb(66, 68, 78), rgb(46, 48, 56));
        const Rgba ink = s ? rgb(255, 206, 96) : rgb(150, 154, 168);
        if (s) c.roundRect(x0 + 1.5, y0 + 1.5, x1 - 1.5, y1 - 1.5, 3.5, rgb(255, 180, 60, 0.12));
        // Chain: two interlocked rounded links.
        const double cy = (y0 + y1) * 0.5;
        c.shape(
            x0 + 7, cy - 4, x0 + 21, cy + 4,
            [=](double x, double y) {
                // The absolute value of the box distance turns the filled shape into an outline,
                // 1.8 pixels thick. The box is 7 high with a radius of 3.5, so its ends are full
                // half circles.
                return std::fabs(BoxSdf{x0 + 7, cy - 3.5, x0 + 19, cy + 3.5, 3.5}(x, y)) - 0.9;
            },
            [&](double, double) { return ink; });
        c.shape(
            x0 + 13, cy - 4, x0 + 27, cy + 4,
            [=](double x, double y) {
                // Set 7 pixels to the right of the first link, which is 12 long, so the two
                // overlap by 5 and read as a chain.
                return std::fabs(BoxSdf{x0 + 14, cy - 3.5, x0 + 26, cy + 3.5, 3.5}(x, y)) - 0.9;
            },
            [&](double, double) { return ink; });
        bold.draw(c, "LINK", x0 + 46, cy + 4.5, 12, ink, 0, 0.8);
    }
    return c;
}

// Two-state strip of the horizontal mode switch: the lever left (band-pass) on top, right
// (notch) below.
Canvas dipSwitch() {
    const int w = 30, h = 18;
    Canvas c(w, h * 2);
    for (int s = 0; s < 2; ++s) {
        const double oy = s * h;
        c.roundRect(1, oy + 2, 29, oy + 17, 3, rgb(0, 0, 0, 0.7));
        c.roundRectGradient(2, oy + 3, 28, oy + 15, 2.5, rgb(14, 14, 18), rgb(34, 35, 40));
        // The lever is 11 wide and moves by 12, covering 3.5 to 14.5 or 15.5 to 26.5. Both
        // positions lie inside the slot from 2 to 28.
        const double lx = s ? 15.5 : 3.5;
        c.roundRect(lx - 0.5, oy + 3.5, lx + 11.5, oy + 15.5, 2, rgb(0, 0, 0, 0.5));
        c.roundRectGradient(lx, oy + 3.5, lx + 11, oy + 14.5, 2, rgb(214, 216, 224), rgb(120, 122, 132));
        c.line(lx + 3.5, oy + 6.5, lx + 3.5, oy + 11.5, 1, rgb(70, 72, 80, 0.7));
        c.line(lx + 7.5, oy + 6.5, lx + 7.5, oy + 11.5, 1, rgb(70, 72, 80, 0.7));
    }
    return c;
}

// Arrow button strips, normal above and pressed below, 12 x 14 per state.
enum class Dir { Left, Right, Down };
Canvas arrow(Dir d) {
    const int w = 12, h = 14;
    Canvas c(w, h * 2);
    for (int s = 0; s < 2; ++s) {
        const double oy = s * h;
        // The pressed state turns the gradient round, dark above and lighter below, so the button
        // looks pushed in.
        c.roundRectGradient(0.5, oy + 1.5, 11.5, oy + 13.5, 2.5, s ? rgb(30, 31, 36) : rgb(82, 85, 96),
                            s ? rgb(52, 54, 62) : rgb(40, 42, 48));
        const Rgba ink = s ? kAccent : rgb(214, 216, 226);
        const double cx = 6, cy = oy + 7.5;
        switch (d) {
            case Dir::Left:
                c.triangle(cx + 2.5, cy - 3.5, cx + 2.5, cy + 3.5, cx - 2.5, cy, ink);
                break;
            case Dir::Right:
                c.triangle(cx - 2.5, cy - 3.5, cx - 2.5, cy + 3.5, cx + 2.5, cy, ink);
                break;
            case Dir::Down:
                c.triangle(cx - 3.5, cy - 2, cx + 3.5, cy - 2, cx, cy + 2.5, ink);
                break;
        }
    }
    return c;
}

// Scale ticks round a dial (drawn on the face, outside the dial image).
void dialTicks(Canvas& c, double x, double y, double size, int count) {
    // x and y are the top left corner of the dial image, and size is its side, so the ticks share
    // the centre that drawDial uses within a frame.
    const double cx = x + size * 0.5, cy = y + size * 0.5;
    for (int i = 0; i < count; ++i) {
        // Spreads the ticks over the same 270 degrees as the dial's track; count must be at least
        // 2. With 11 ticks they are 27 degrees apart and tick 5 points straight up. An odd count
        // is needed for the longer middle tick to be truly central.
        const double a = (-135.0 + 270.0 * i / (count - 1)) * kPi / 180.0;
        const double r0 = size * 0.5 + 1.5,
                     r1 = size * 0.5 + ((i == 0 || i == count - 1 || i == count / 2) ? 5.5 : 3.5);
        c.line(cx + std::sin(a) * r0, cy - std::cos(a) * r0, cx + std::sin(a) * r1, cy - std::cos(a) * r1,
               1.0, rgb(170, 174, 190, 0.7));
    }
}

Canvas background(Font& regular, Font& bold) {
    Canvas c(534, 488);
    brushedPanel(c);
    // Bevel of the whole face.
    c.rect(0, 0, 534, 1, rgb(255, 255, 255, 0.16));
    c.rect(0, 487, 534, 488, rgb(0, 0, 0, 0.6));
    c.rect(0, 0, 1, 488, rgb(255, 255, 255, 0.08));
    c.rect(533, 0, 534, 488, rgb(0, 0, 0, 0.5));
    for (double sx : {9.0, 525.0})
        for (double sy : {9.0, 479.0}) screw(c, sx, sy);

    // Top strip: preset field and the maker's mark.
    regular.draw(c, "PRESET", 44, 26, 8, kLabelDim, 1, 0.6);
    recess(c, 47, 11, 201, 33, 3, rgb(10, 10, 13));
    recess(c, 201, 13, 243, 31, 3, rgb(22, 22, 26));
    bold.draw(c, "SULVEX", 513, 31, 22, rgb(220, 222, 232), 1, 3.0);
    regular.draw(c, "STEREO FILTER", 513, 44, 8, kAccent, 1, 1.6);

    // Main display window.
    recess(c, 17, 51, 517, 211, 6, rgb(12, 14, 19));
    c.roundRectGradient(19, 53, 515, 209, 5, rgb(18, 21, 30), rgb(8, 9, 13));
    regular.draw(c, "IN", 29, 64, 7, kLabelDim, 0, 0.5);
    // Left of the output bars: the close-all cross takes the corner above them.
    regular.draw(c, "OUT", 487, 64, 7, kLabelDim, 0, 0.5);
    c.line(19, 53.5, 515, 53.5, 1, rgb(255, 255, 255, 0.04));

    // Divider between display row and controls.
    c.line(14, 216.5, 520, 216.5, 1, rgb(0, 0, 0, 0.5));
    c.line(14, 217.5, 520, 217.5, 1, rgb(255, 255, 255, 0.06));

    // Gains.
    for (double x : {15.0, 426.0}) dialTicks(c, x, 221, 87, 11);
    bold.draw(c, "INPUT", 58.5, 320, 10, kLabel, 0, 1.2);
    bold.draw(c, "OUTPUT", 469.5, 320, 10, kLabel, 0, 1.2);

    // Section panels for the two filters.
    const struct {
        // x0 and x1 are the panel's edges. slopeX, freqX and resoX are left edges, so labels are
        // centred by adding half a width: 15 for the 30-pixel LED and 43.5 for the 87-pixel dial.
        double x0, x1;
        const char* title;
        double slopeX;
        double freqX, resoX;
    } sections[] = {{10, 262, "LOW PASS", 149, 15, 123}, {272, 524, "HIGH PASS", 344, 426, 318}};
    for (const auto& s : sections) {
        c.roundRect(s.x0, 330, s.x1, 468, 6, rgb(0, 0, 0, 0.18));
        c.roundRect(s.x0, 330, s.x1, 331, 0, rgb(255, 255, 255, 0.05));
        bold.draw(c, s.title, (s.x0 + s.x1) * 0.5, 462, 11, kAccent, 0, 2.0);
        dialTicks(c, s.freqX, 336, 87, 11);
        dialTicks(c, s.resoX, 336, 87, 11);
        regular.draw(c, "FREQUENCY", s.freqX + 43.5, 440, 9, kLabel, 0, 0.8);
        regular.draw(c, "RESONANCE", s.resoX + 43.5, 440, 9, kLabel, 0, 0.8);
        regular.draw(c, "inner: amount  outer: width", s.resoX + 43.5, 450, 7, kLabelDim, 0, 0.2);
        // Slope selector engravings.
        bold.draw(c, "SLOPE", s.slopeX + 15, 228, 8, kLabel, 0, 1.0);
        const char* slopes[] = {"12", "24", "48", "96"};
        for (int i = 0; i < 4; ++i) {
            // The baselines fall at 244, 259, 274 and 289. The step of 15 equals the height of one
            // LED image, which keeps each number level with its item.
            regular.draw(c, slopes[i], s.slopeX + 33, 233 + i * 15 + 11, 8, kLabel, -1, 0.2);
        }
        regular.draw(c, "dB/oct", s.slopeX + 15, 302, 7, kLabelDim, 0, 0.3);
    }

    // Centre: link button well and the mode switch.
    c.roundRect(230, 313, 302, 347, 6, rgb(0, 0, 0, 0.35));
    bold.draw(c, "FILTER MODE", 267, 366, 8, kLabel, 0, 1.0);
    // Under the switch's two ends, clear of the resonance dials on either side.
    regular.draw(c, "BAND", 260, 400, 8, kLabelDim, 0, 0.4);
    regular.draw(c, "NOTCH", 296, 400, 8, kLabelDim, 0, 0.4);
    bold.draw(c, "LINK FILTERS", 266, 306, 7, kLabelDim, 0, 1.0);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sulveximages <font.ttf> <bold.ttf> <output folder>\n");
        return 2;
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return 1;
    int rc = 0;
    {
        // The enclosing block makes the fonts close their faces before FT_Done_FreeType runs.
        // Closing a face after its library is gone would touch freed memory.
        Font regular(lib, argv[1]), bold(lib, argv[2]);
        if (!regular.ok() || !bold.ok()) {
            std::fprintf(stderr, "sulveximages: cannot open the fonts\n");
            rc = 1;
        } else {
            const std::string out = std::string(argv[3]) + "/";
            // All the images are drawn while this array is built, before the first file is
            // written, and they stay in memory together until the block ends.
            const struct {
                const char* name;
                Canvas image;
            } images[] = {
                {"Background.png", background(regular, bold)},
                {"dial87px.png", dialStrip(87, false)},
                {"dial54px_small.png", dialStrip(54, true)},
                {"ledOn.png", led(true)},
                {"ledOff.png", led(false)},
                {"linkBtn.png", linkButton(bold)},
                {"HorizontalDip.png", dipSwitch()},
                {"ArrowDownBig.png", arrow(Dir::Down)},
                {"ArrowLeftBig.png", arrow(Dir::Left)},
                {"ArrowRightBig.png", arrow(Dir::Right)},
            };
            // A failed file does not stop the loop, so one run names each image that could not be
            // written and still ends with code 1. The output folder must already exist, as fopen
            // does not create it.
            for (const auto& im : images)
                if (!im.image.writePng(out + im.name)) {
                    std::fprintf(stderr, "sulveximages: cannot write %s\n", im.name);
                    rc = 1;
                }
        }
    }
    FT_Done_FreeType(lib);
    return rc;
}
