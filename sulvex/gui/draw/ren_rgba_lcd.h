#pragma once
// Renderer for LCD sub-pixel coverage on blue-green-red-alpha pixels: x counts sub-pixels, three
// per pixel, left to right red, green, blue. Each coverage blends one colour byte; the alpha byte
// is never written, so LCD text is meant for opaque backgrounds.

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_rendering_buffer.h>

namespace agg
{

// The LCD renderer's channel order: sub-pixel i of a pixel is stored in byte LcdOrder::channel[i].
struct LcdOrder
{
    static constexpr int channel[3] = {2, 1, 0};
};

class ren_rgba_lcd
{
public:
    typedef rgba8 color_type;

    explicit ren_rgba_lcd(rendering_buffer& rbuf) : m_rbuf(&rbuf), m_clip(0, 0, -3, -1) {}

    void attach(rendering_buffer& rbuf) { m_rbuf = &rbuf; }

    // x in sub-pixels, y in rows, both inclusive.
    void clip_box(int x1, int y1, int x2, int y2) { m_clip = rect_i(x1, y1, x2, y2); }
    const rect_i& clip_box() const { return m_clip; }

    // Runs with one shared coverage do not occur in LCD glyph data and are not drawn.
    void blend_hline(int, int, int, const color_type&, cover_type) {}

    void blend_solid_hspan(int x, int y, unsigned len, const color_type& c, const cover_type* covers)
    {
        if (c.a == 0 || y < m_clip.y1 || y > m_clip.y2 || len == 0) return;
        long x1 = x;
        long x2 = long(x) + long(len) - 1;
        if (x1 < m_clip.x1)
        {
            covers += m_clip.x1 - x1;
            x1 = m_clip.x1;
        }
        if (x2 > m_clip.x2) x2 = m_clip.x2;
        if (x1 > x2) return;

        int8u* row = m_rbuf->row_ptr(y);
        const int colour[3] = {c.r, c.g, c.b};
        for (long s = x1; s <= x2; ++s, ++covers)
        {
            const int ch = int(s % 3);
            int8u* d = row + (s / 3) * 4 + LcdOrder::channel[ch];
            const int w = ((*covers + 1) * c.a) >> 8;
            *d = int8u(((colour[ch] - *d) * w + *d * 256) >> 8);
        }
    }

private:
    rendering_buffer* m_rbuf;
    rect_i m_clip;
};

} // namespace agg
