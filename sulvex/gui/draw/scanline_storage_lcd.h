#pragma once
// Scanline storage for glyph coverage. With the LCD filter off it keeps each scanline as it comes
// (grey glyphs); with it on, the scanline was rasterised at three x units per pixel and is spread
// through a symmetric five-tap filter first, so that each colour sub-pixel gets some of its
// neighbours' energy (less colour fringing). The serialised form is the one AGG's
// serialized_scanlines_adaptor_aa<int8u> replays.

#include <agg_array.h>
#include <agg_basics.h>
#include <agg_scanline_storage_aa.h>
#include <agg_scanline_u.h>

#include <cstdint>
#include <vector>

namespace agg
{

class scanline_storage_lcd
{
public:
    typedef int8u cover_type;

    struct span_data
    {
        int32 x;
        int32 len;     // negative: one cover for -len cells
        int32 covers_id;
    };

    struct scanline_data
    {
        int32 y;
        unsigned num_spans;
        unsigned start_span;
    };

    scanline_storage_lcd();

    void lcd_filter(bool on) { m_lcd_filter = on; }
    bool lcd_filter() const { return m_lcd_filter; }

    // Empties the storage; called before each glyph.
    void prepare();

    // Stores one finished scanline (filtered first when the LCD filter is on).
    template <class Scanline> void render(const Scanline& sl)
    {
        if (sl.num_spans() == 0) return;
        if (m_lcd_filter)
            render_filtered(sl);
        else
            store(sl);
    }

    int min_x() const { return m_min_x; }
    int min_y() const { return m_min_y; }
    int max_x() const { return m_max_x; }
    int max_y() const { return m_max_y; }

    unsigned num_scanlines() const { return m_scanlines.size(); }
    const scanline_data& scanline_by_index(unsigned i) const
    {
        return i < m_scanlines.size() ? m_scanlines[i] : m_fake_scanline;
    }
    const span_data& span_by_index(unsigned i) const
    {
        return i < m_spans.size() ? m_spans[i] : m_fake_span;
    }
    const int8u* covers_by_index(int i) const { return m_covers[i]; }

    unsigned byte_size() const;
    void serialize(int8u* data) const;

    // The filter weights, exposed for inspection.
    int8u primary(unsigned i) const { return m_primary[i & 0xFF]; }
    int8u secondary(unsigned i) const { return m_secondary[i & 0xFF]; }
    int8u tertiary(unsigned i) const { return m_tertiary[i & 0xFF]; }

private:
    template <class Scanline> void store(const Scanline& sl)
    {
        const int y = sl.y();
        if (y < m_min_y) m_min_y = y;
        if (y > m_max_y) m_max_y = y;

        scanline_data row;
        row.y = y;
        row.num_spans = sl.num_spans();
        row.start_span = m_spans.size();
        unsigned n = row.num_spans;
        typename Scanline::const_iterator span = sl.begin();
        for (;;)
        {
            span_data sp;
            sp.x = span->x;
            sp.len = span->len;
            const int len = span->len < 0 ? -span->len : span->len;
            sp.covers_id = m_covers.add_cells(span->covers, span->len < 0 ? 1u : unsigned(len));
            m_spans.add(sp);
            const int x1 = sp.x;
            const int x2 = sp.x + len - 1;
            if (x1 < m_min_x) m_min_x = x1;
            if (x2 > m_max_x) m_max_x = x2;
            if (--n == 0) break;
            ++span;
        }
        m_scanlines.add(row);
    }

    template <class Scanline> void render_filtered(const Scanline& sl)
    {
        typename Scanline::const_iterator first = sl.begin();
        typename Scanline::const_iterator last = first;
        for (unsigned i = 1; i < sl.num_spans(); ++i) ++last;
        const int lastLen = last->len < 0 ? -last->len : last->len;
        const int x0 = first->x - 2;
        const int x1 = last->x + lastLen - 1;
        const unsigned n = unsigned((x1 + 2) - x0 + 1);
        prepare_work(n);

        typename Scanline::const_iterator span = sl.begin();
        for (unsigned s = 0; s < sl.num_spans(); ++s, ++span)
        {
            int8u* dst = &m_source[unsigned(span->x - x0)];
            if (span->len < 0)
                for (int i = 0; i < -span->len; ++i) dst[i] = *span->covers;
            else
                for (int i = 0; i < span->len; ++i) dst[i] = span->covers[i];
            if (s + 1 == sl.num_spans()) break;
        }
        filter_and_store(x0, x1, n, sl.y());
    }

    void prepare_work(unsigned n);
    void filter_and_store(int x0, int x1, unsigned n, int y);

    bool m_lcd_filter;
    scanline_cell_storage<int8u> m_covers;
    pod_bvector<span_data, 10> m_spans;
    pod_bvector<scanline_data, 8> m_scanlines;
    span_data m_fake_span;
    scanline_data m_fake_scanline;
    int m_min_x;
    int m_min_y;
    int m_max_x;
    int m_max_y;
    unsigned m_cur_scanline;
    int8u m_primary[256];
    int8u m_secondary[256];
    int8u m_tertiary[256];
    std::vector<int8u> m_source;
    std::vector<int8u> m_filtered;
    scanline_u8 m_work;
};

} // namespace agg
