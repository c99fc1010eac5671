/*
 * Feeds hand-made scanlines into the LCD storage, serialises it and parses the bytes back into
 * rows, spans and covers. This checks both the five-tap filter that spreads coverage over
 * neighbouring sub-pixels and the byte layout that a reader of the glyph data depends on.
 * prepare() comes before a new glyph, then render() is called per scanline, and serialize() needs
 * a buffer of byte_size() bytes.
 */
#include "sulvex/gui/draw/scanline_storage_lcd.h"

#include <agg_scanline_p.h>
#include <agg_scanline_u.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A negative len marks a solid run: -7 means seven cells that share the single stored cover.
struct Span
{
    int x, len;
    std::vector<int> covers;
};
struct Row
{
    int y;
    std::vector<Span> spans;
};
struct Parsed
{
    int minX, minY, maxX, maxY;
    std::vector<Row> rows;
};

// Copies the bytes because covers are single bytes, so integers after them may be unaligned.
int32_t readInt(const std::vector<uint8_t>& d, size_t& at)
{
    int32_t v;
    std::memcpy(&v, &d[at], 4);
    at += 4;
    return v;
}

Parsed parse(const agg::scanline_storage_lcd& s)
{
    std::vector<uint8_t> data(s.byte_size());
    s.serialize(data.data());
    Parsed p;
    size_t at = 0;
    p.minX = readInt(data, at);
    p.minY = readInt(data, at);
    p.maxX = readInt(data, at);
    p.maxY = readInt(data, at);
    while (at < data.size())
    {
        const size_t start = at;
        const int size = readInt(data, at);
        Row r;
        r.y = readInt(data, at);
        const int n = readInt(data, at);
        for (int i = 0; i < n; ++i)
        {
            Span sp;
            sp.x = readInt(data, at);
            sp.len = readInt(data, at);
            const int count = sp.len < 0 ? 1 : sp.len;
            for (int c = 0; c < count; ++c) sp.covers.push_back(data[at++]);
            r.spans.push_back(sp);
        }
        // The size field counts the whole row including its own four bytes, which is why start is
        // taken before reading it.
        EXPECT_EQ(size_t(size), at - start);
        p.rows.push_back(r);
    }
    EXPECT_EQ(at, data.size());
    return p;
}

// Adjacent cells join into one span. The scanline must be reset to a range that holds all of them,
// and finalize() sets the row before it is rendered.
void renderCells(agg::scanline_storage_lcd& s, int y, int x, const std::vector<int>& covers)
{
    agg::scanline_u8 sl;
    sl.reset(x - 10, x + int(covers.size()) + 10);
    for (size_t i = 0; i < covers.size(); ++i) sl.add_cell(x + int(i), unsigned(covers[i]));
    sl.finalize(y);
    s.render(sl);
}
} // namespace

TEST(LcdStorage, FilterTables)
{
    agg::scanline_storage_lcd s;
    EXPECT_EQ(s.primary(5), 1);
    EXPECT_EQ(s.secondary(5), 0);
    EXPECT_EQ(s.tertiary(10), 0);
    // A full cell spreads as 25, 50, 101, 50, 25, which adds up to 251 and not 255.
    EXPECT_EQ(s.primary(255), 101);
    EXPECT_EQ(s.secondary(255), 50);
    EXPECT_EQ(s.tertiary(255), 25);
}

TEST(LcdStorage, FilteredRows)
{
    struct Case
    {
        const char* name;
        int x;
        std::vector<int> in;
        int outX;
        std::vector<int> out; // empty: the row is not stored
    };
    // Overlapping spreads add up: for two full cells the second output is 50 + 25 = 75 and the
    // third 101 + 50 = 151. Zero covers at the ends are trimmed, so cover 5 keeps only its centre
    // value 1 at x = 10.
    const Case cases[] = {
        {"one full cell", 10, {255}, 8, {25, 50, 101, 50, 25}},
        {"two full cells", 10, {255, 255}, 8, {25, 75, 151, 151, 75, 25}},
        {"cover 5", 10, {5}, 10, {1}},
        {"cover 2 filters away", 10, {2}, 0, {}},
    };
    for (const Case& k : cases)
    {
        agg::scanline_storage_lcd s;
        s.prepare();
        renderCells(s, 3, k.x, k.in);
        const Parsed p = parse(s);
        if (k.out.empty())
        {
            EXPECT_TRUE(p.rows.empty()) << k.name;
            EXPECT_EQ(p.minX, 0x7FFFFFFF) << k.name;
            EXPECT_EQ(p.maxY, -0x7FFFFFFF) << k.name;
            continue;
        }
        ASSERT_EQ(p.rows.size(), 1u) << k.name;
        ASSERT_EQ(p.rows[0].spans.size(), 1u) << k.name;
        EXPECT_EQ(p.rows[0].y, 3);
        EXPECT_EQ(p.rows[0].spans[0].x, k.outX) << k.name;
        EXPECT_EQ(p.rows[0].spans[0].covers, k.out) << k.name;
        EXPECT_EQ(p.minX, k.outX) << k.name;
        EXPECT_EQ(p.maxX, k.outX + int(k.out.size()) - 1) << k.name;
    }
}

TEST(LcdStorage, FilteredSolidSpanInterior)
{
    agg::scanline_storage_lcd s;
    agg::scanline_p8 sl;
    sl.reset(0, 100);
    sl.add_span(20, 10, 255); // a solid span (negative length inside the scanline)
    sl.finalize(0);
    s.render(sl);
    const Parsed p = parse(s);
    ASSERT_EQ(p.rows.size(), 1u);
    const Span& sp = p.rows[0].spans[0];
    EXPECT_EQ(sp.x, 18);
    ASSERT_EQ(sp.covers.size(), 14u);
    // Cells 20 to 29 spread to 18 to 31. Only x = 22 to 27, indices 4 to 9, receive all five
    // filter parts, hence the full sum of 251.
    for (int i = 4; i < 10; ++i) EXPECT_EQ(sp.covers[size_t(i)], 251) << i;
}

TEST(LcdStorage, UnfilteredKeepsSolidSpansAndLongRuns)
{
    agg::scanline_storage_lcd s;
    s.lcd_filter(false);
    agg::scanline_p8 sl;
    sl.reset(0, 100);
    sl.add_span(5, 7, 200);
    sl.finalize(2);
    s.render(sl);
    // 16 bytes of bounds, 12 for the row's size, y and span count, then 9 for the span's x, length
    // and one shared cover.
    EXPECT_EQ(s.byte_size(), 16u + 12u + 9u);
    Parsed p = parse(s);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].spans[0].len, -7);
    EXPECT_EQ(p.rows[0].spans[0].covers, std::vector<int>{200});
    EXPECT_EQ(p.minX, 5);
    EXPECT_EQ(p.maxX, 11);

    // Drops the stored row but leaves the filter off, as the unchanged covers below show.
    s.prepare();
    std::vector<int> run(5000);
    // The values run from 1 to 251, so no zero cover occurs and neighbouring cells always differ.
    for (size_t i = 0; i < run.size(); ++i) run[i] = int(i % 251) + 1;
    renderCells(s, 1, -3, run);
    p = parse(s);
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0].spans[0].covers, run);
    EXPECT_EQ(p.minX, -3);
    EXPECT_EQ(p.maxX, -3 + 4999);
}

TEST(LcdStorage, EmptyGlyphSerialisesTheStartBounds)
{
    agg::scanline_storage_lcd s;
    s.prepare();
    EXPECT_EQ(s.byte_size(), 16u);
    const Parsed p = parse(s);
    // The bounds stay inverted, minimum above maximum, which is how a reader can recognise an
    // empty glyph.
    EXPECT_EQ(p.minX, 0x7FFFFFFF);
    EXPECT_EQ(p.minY, 0x7FFFFFFF);
    EXPECT_EQ(p.maxX, -0x7FFFFFFF);
    EXPECT_EQ(p.maxY, -0x7FFFFFFF);
}
