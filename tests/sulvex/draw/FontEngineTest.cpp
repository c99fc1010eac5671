/*
 * Drives the font engine directly: it loads a face from memory, sets size and effects, prepares
 * one glyph, and then inspects its bounds, advance and serialised bytes. That order matters, since
 * size and glyph calls need a current face, and the bounds and data describe the glyph prepared
 * last. Further tests cover the signature string that reflects the font settings, the limited pool
 * of open faces, and the reuse of cached glyphs through a canvas.
 */
#include "DrawTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool loadDejaVu(agg::font_engine_ft2_lcd& e, const char* name, agg::glyph_ft2_lcd_type type)
{
    const std::vector<char>& bytes = drawtest::fontBytes();
    return e.load_font(name, 0, type, bytes.data(), long(bytes.size()));
}

// The length test keeps s.size() - n from wrapping around when the string is shorter than n.
std::string endOf(const std::string& s, size_t n) { return s.size() < n ? s : s.substr(s.size() - n); }
} // namespace

TEST(FontEngine, SignatureOfAnLcdFont)
{
    agg::font_engine_ft2_lcd e(32);
    ASSERT_TRUE(loadDejaVu(e, "libFont.ttf", agg::glyph_ft2_lcd_lcd));
    e.height(12);
    e.width(180);
    const std::string sig = e.font_signature();
    // Height and width appear in 64ths: 12 * 64 = 768 and 180 * 64 = 11520.
    EXPECT_EQ(sig.rfind("libFont.ttf,0,0,2,0:768x11520,2,0,", 0), 0u) << sig;
    // The expected tail is three fields of nine characters each, hence 27.
    EXPECT_EQ(endOf(sig, 27), ",0.000000,0.000000,1.000000") << sig;
    EXPECT_NE(sig.find(",000100000000000000000000000100000000000000000000,"), std::string::npos)
        << sig;

    const int stamp = e.change_stamp();
    e.height(12.7);
    EXPECT_GT(e.change_stamp(), stamp);
    // 12.7 * 64 = 812.8 is cut to 812, not rounded to 813.
    EXPECT_NE(std::string(e.font_signature()).find(":812x11520,"), std::string::npos);

    // A long name still produces a whole signature.
    const std::string longName(600, 'n');
    ASSERT_TRUE(loadDejaVu(e, longName.c_str(), agg::glyph_ft2_lcd_gray));
    EXPECT_EQ(std::string(e.font_signature()).rfind(longName + ",0,0,1,", 0), 0u);
}

TEST(FontEngine, SettersWithoutAFaceOnlyStore)
{
    agg::font_engine_ft2_lcd e(4);
    // With no face loaded, size calls report failure, the stamp stays at 0 and the signature stays
    // empty.
    EXPECT_FALSE(e.height(10));
    e.faux_weight(0.5);
    EXPECT_EQ(e.change_stamp(), 0);
    EXPECT_STREQ(e.font_signature(), "");
    EXPECT_FALSE(e.prepare_glyph('A'));
    EXPECT_EQ(e.ascender(), 0.0);
}

TEST(FontEngine, FacePool)
{
    agg::font_engine_ft2_lcd e(32);
    ASSERT_TRUE(loadDejaVu(e, "a.ttf", agg::glyph_ft2_lcd_gray));
    // The same name reuses the open face and only changes the rendering type, so the pool still
    // holds one face.
    ASSERT_TRUE(loadDejaVu(e, "a.ttf", agg::glyph_ft2_lcd_lcd));
    EXPECT_EQ(e.num_faces(), 1u);
    EXPECT_EQ(e.glyph_rendering(), agg::glyph_ft2_lcd_lcd);
    // f0 to f30 fill the 31 free places beside "a.ttf". f31 then finds the pool of 32 full and
    // pushes out the oldest, so the others move down and f0 becomes index 0.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(loadDejaVu(e, ("f" + std::to_string(i)).c_str(), agg::glyph_ft2_lcd_gray));
    EXPECT_EQ(e.num_faces(), 32u);
    EXPECT_STREQ(e.face_name(0), "f0"); // "a.ttf", the oldest, was evicted
    EXPECT_STREQ(e.face_name(31), "f31");

    // Bad bytes: no face is current afterwards.
    const char junk[16] = "not a font file";
    EXPECT_FALSE(e.load_font("junk", 0, agg::glyph_ft2_lcd_gray, junk, sizeof(junk)));
    EXPECT_FALSE(e.has_face());
    EXPECT_NE(e.last_error(), 0);
    EXPECT_FALSE(e.prepare_glyph('A'));
}

TEST(FontEngine, GlyphForms)
{
    agg::font_engine_ft2_lcd e(4);
    e.flip_y(true);
    struct Case
    {
        agg::glyph_ft2_lcd_type type;
        agg::glyph_data_type data;
        double width;
    };
    // Only the LCD type gets its own width, 15 times the height. Its advance therefore comes out
    // 15 times too large and is divided by 5 and 3 below.
    const Case cases[] = {
        {agg::glyph_ft2_lcd_mono, agg::glyph_data_mono, 0},
        {agg::glyph_ft2_lcd_gray, agg::glyph_data_gray8, 0},
        {agg::glyph_ft2_lcd_lcd, agg::glyph_data_gray8, 20 * 15},
        {agg::glyph_ft2_lcd_outline, agg::glyph_data_outline, 0},
    };
    for (const Case& k : cases)
    {
        ASSERT_TRUE(loadDejaVu(e, "libFont.ttf", k.type));
        e.height(20);
        e.width(k.width);
        ASSERT_TRUE(e.prepare_glyph('H')) << k.type;
        EXPECT_EQ(e.data_type(), k.data) << k.type;
        // 16 bytes would be the bounds alone, so a drawn glyph must have more.
        EXPECT_GT(e.data_size(), 16u) << k.type;
        // Capital height of DejaVu Sans at 20 px is about 14.6 px, above the baseline (y down).
        const agg::rect_i b = e.bounds();
        EXPECT_NEAR(b.y2 - b.y1, 15, 1.5) << k.type;
        EXPECT_LE(b.y2, 1) << k.type;
        const double advance = k.type == agg::glyph_ft2_lcd_lcd ? e.advance_x() / 5.0 / 3.0
                                                                : e.advance_x();
        EXPECT_NEAR(advance, 15.0, 1.0) << k.type; // 0.752 em
        if (k.type == agg::glyph_ft2_lcd_lcd)
        {
            // Bounds are in sub-pixels although the advance is in fifteenths of a pixel: about 12
            // pixels of ink give 36 here.
            EXPECT_NEAR(b.x2 - b.x1, 3 * 12, 5) << "three sub-pixels per pixel";
        }
        std::vector<agg::int8u> data(e.data_size());
        e.write_glyph_to(data.data());
        if (k.data == agg::glyph_data_gray8)
        {
            // Serialised grey data starts with the bounds as 32-bit integers, minimum x first.
            int32_t minX;
            std::memcpy(&minX, data.data(), 4);
            EXPECT_EQ(minX, b.x1);
        }
    }
}

TEST(FontEngine, SpaceHasNoCoverageButAnAdvance)
{
    agg::font_engine_ft2_lcd e(4);
    for (auto type : {agg::glyph_ft2_lcd_gray, agg::glyph_ft2_lcd_lcd})
    {
        ASSERT_TRUE(loadDejaVu(e, "libFont.ttf", type));
        e.height(12);
        ASSERT_TRUE(e.prepare_glyph(' '));
        // Only the four 32-bit bounds are written, with no rows behind them.
        EXPECT_EQ(e.data_size(), 16u);
        EXPECT_GT(e.advance_x(), 0.0);
    }
}

TEST(FontEngine, FauxWeightIntervalAndCondense)
{
    agg::font_engine_ft2_lcd e(4);
    e.flip_y(true);
    ASSERT_TRUE(loadDejaVu(e, "libFont.ttf", agg::glyph_ft2_lcd_lcd));
    e.height(16);
    e.width(16 * 15);
    // Prepares the glyph anew on each call, so that the current settings take effect. Later calls
    // to bounds() and advance_x() refer to this glyph.
    auto glyph = [&]() {
        EXPECT_TRUE(e.prepare_glyph('l'));
        std::vector<agg::int8u> d(e.data_size());
        e.write_glyph_to(d.data());
        return d;
    };
    const std::vector<agg::int8u> plain = glyph();
    const int plainWidth = e.bounds().x2 - e.bounds().x1;
    const double plainAdvance = e.advance_x();

    e.faux_weight(0.02); // contour width 0.06: not applied
    EXPECT_EQ(glyph(), plain);
    e.faux_weight(0.5);
    glyph();
    EXPECT_GT(e.bounds().x2 - e.bounds().x1, plainWidth);
    EXPECT_NEAR(e.bounds().y2 - e.bounds().y1, 12, 1.5) << "faux weight acts horizontally";
    e.faux_weight(0.0);

    e.interval(1.0);
    glyph();
    // An interval of 1 is one pixel, which is 15 units at this magnified width.
    EXPECT_DOUBLE_EQ(e.advance_x(), plainAdvance + 15.0);
    e.interval(0.0);

    ASSERT_TRUE(e.prepare_glyph('W'));
    const int wideWidth = e.bounds().x2 - e.bounds().x1;
    e.condense(2.0);
    ASSERT_TRUE(e.prepare_glyph('W'));
    // The LCD filter adds two sub-pixels on each side, and condensing does not shrink them, so 4
    // is taken off both widths first. A width of 50 should become about (50 - 4) / 2 = 23 plus 4.
    EXPECT_NEAR(e.bounds().x2 - e.bounds().x1 - 4, (wideWidth - 4) / 2.0, 2.0);
}

TEST(FontEngine, KerningNeedsTwoGlyphs)
{
    agg::font_engine_ft2_lcd e(4);
    ASSERT_TRUE(loadDejaVu(e, "libFont.ttf", agg::glyph_ft2_lcd_gray));
    e.height(20);
    // The non-zero start values reveal any write to x or y when a glyph index is 0.
    double x = 1.5, y = 2.5;
    EXPECT_FALSE(e.add_kerning(0, 36, &x, &y));
    EXPECT_FALSE(e.add_kerning(36, 0, &x, &y));
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, 2.5);
}

TEST(FontEngine, GlyphCacheReusesPreparedGlyphs)
{
    QuarnAGG c;
    drawtest::selectFont(c, 14, QuarnAGG::FontGray);
    const agg::glyph_cache* a1 = c.fontCache().glyph('A');
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(c.fontCache().glyph('A'), a1);
    drawtest::selectFont(c, 20, QuarnAGG::FontGray);
    const agg::glyph_cache* a2 = c.fontCache().glyph('A');
    ASSERT_NE(a2, nullptr);
    EXPECT_NE(a2, a1);
    EXPECT_GT(a2->advance_x, a1->advance_x);
    drawtest::selectFont(c, 14, QuarnAGG::FontGray);
    // The same pointer must come back after another size was used, so the glyphs of the first size
    // were kept and not rebuilt.
    EXPECT_EQ(c.fontCache().glyph('A'), a1);
}
