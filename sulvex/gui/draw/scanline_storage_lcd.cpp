/*
 * Spreads LCD coverage over neighbouring sub-pixels and writes the stored scanlines out as one
 * byte stream. For each glyph prepare() empties the storage; with the filter on, the header's
 * render_filtered() then fills m_source and calls filter_and_store(), whose result passes through
 * m_work into store(). byte_size() gives the buffer size that serialize() fills, so the two must
 * change together.
 */
#include "sulvex/gui/draw/scanline_storage_lcd.h"

#include <cmath>
#include <cstring>

namespace agg
{

namespace
{
// One unit in the last place below 0.4, 0.2 and 0.1: a fully covered cell spreads 251, so five
// neighbouring contributions can never overflow a byte.
const double kPrimaryWeight = 0.39999999999999997;
const double kSecondaryWeight = 0.19999999999999998;
const double kTertiaryWeight = 0.09999999999999999;

void writeInt32(int8u*& p, int32 v)
{
    std::memcpy(p, &v, 4);
    p += 4;
}
} // namespace

scanline_storage_lcd::scanline_storage_lcd()
    : m_lcd_filter(true),
      m_min_x(0x7FFFFFFF),
      m_min_y(0x7FFFFFFF),
      m_max_x(-0x7FFFFFFF),
      m_max_y(-0x7FFFFFFF),
      m_cur_scanline(0)
{
    m_fake_span = span_data{0, 0, 0};
    m_fake_scanline = scanline_data{0, 0, 0};
    for (unsigned i = 0; i < 256; ++i)
    {
        m_primary[i] = int8u(std::floor(i * kPrimaryWeight));
        m_secondary[i] = int8u(std::floor(i * kSecondaryWeight));
        m_tertiary[i] = int8u(std::floor(i * kTertiaryWeight));
    }
}

void scanline_storage_lcd::prepare()
{
    m_covers.remove_all();
    m_spans.remove_all();
    m_scanlines.remove_all();
    // Inverted limits let the first stored span set all four bounds.
    m_min_x = 0x7FFFFFFF;
    m_min_y = 0x7FFFFFFF;
    m_max_x = -0x7FFFFFFF;
    m_max_y = -0x7FFFFFFF;
    m_cur_scanline = 0;
}

void scanline_storage_lcd::prepare_work(unsigned n)
{
    if (m_source.size() < n) m_source.resize(n);
    if (m_filtered.size() < n) m_filtered.resize(n);
    std::memset(m_source.data(), 0, n);
    std::memset(m_filtered.data(), 0, n);
}

void scanline_storage_lcd::filter_and_store(int x0, int x1, unsigned n, int y)
{
    int8u* src = m_source.data();
    int8u* dst = m_filtered.data();
    // The real covers lie between two zero cells at either end, so i - 2 and i + 2 stay inside the
    // buffer. A lone 255 at x = 10 gives x0 = 8, n = 5 and the covers 25, 50, 101, 50, 25 for x =
    // 8 to 12.
    for (unsigned i = 2; i + 3 <= n; ++i)
    {
        const int8u c = src[i];
        dst[i - 2] = int8u(dst[i - 2] + m_tertiary[c]);
        dst[i - 1] = int8u(dst[i - 1] + m_secondary[c]);
        dst[i] = int8u(dst[i] + m_primary[c]);
        dst[i + 1] = int8u(dst[i + 1] + m_secondary[c]);
        dst[i + 2] = int8u(dst[i + 2] + m_tertiary[c]);
    }

    m_work.reset(x0, x1 + 2);
    for (unsigned i = 0; i < n; ++i)
        if (dst[i] != 0) m_work.add_cell(x0 + int(i), dst[i]);
    m_work.finalize(y);
    // Covers of 1 and 2 round down to 0 in all three tables, so a faint row can vanish here;
    // store() reads the first span before it checks the count and must not get an empty scanline.
    if (m_work.num_spans() == 0) return;
    store(m_work);
}

unsigned scanline_storage_lcd::byte_size() const
{
    // One scanline with a single 5-cell span takes 16 + 12 + 8 + 5 = 41 bytes.
    unsigned size = 16;
    for (unsigned i = 0; i < m_scanlines.size(); ++i)
    {
        size += 12;
        const scanline_data& row = m_scanlines[i];
        for (unsigned s = 0; s < row.num_spans; ++s)
        {
            const span_data& sp = m_spans[row.start_span + s];
            size += 8 + (sp.len < 0 ? 1u : unsigned(sp.len));
        }
    }
    return size;
}

void scanline_storage_lcd::serialize(int8u* data) const
{
    writeInt32(data, m_min_x);
    writeInt32(data, m_min_y);
    writeInt32(data, m_max_x);
    writeInt32(data, m_max_y);
    for (unsigned i = 0; i < m_scanlines.size(); ++i)
    {
        const scanline_data& row = m_scanlines[i];
        int8u* sizePtr = data;
        data += 4;
        writeInt32(data, row.y);
        writeInt32(data, int32(row.num_spans));
        for (unsigned s = 0; s < row.num_spans; ++s)
        {
            const span_data& sp = m_spans[row.start_span + s];
            writeInt32(data, sp.x);
            writeInt32(data, sp.len);
            const unsigned count = sp.len < 0 ? 1u : unsigned(sp.len);
            std::memcpy(data, m_covers[sp.covers_id], count);
            data += count;
        }
        // The size counts its own four bytes. It is copied with memcpy because covers of odd
        // lengths leave later records unaligned.
        const int32 recordSize = int32(data - sizePtr);
        std::memcpy(sizePtr, &recordSize, 4);
    }
}

} // namespace agg
