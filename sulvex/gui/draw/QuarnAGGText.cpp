// Text operations of the canvas: font selection, UTF-8 measuring and drawing through the glyph
// cache, in monochrome, grey, LCD sub-pixel or outline form.
#include "sulvex/gui/draw/QuarnAGG.h"

#include <agg_conv_transform.h>

#include <cmath>

namespace
{
// The glyph cache keys glyphs by the low 16 bits of the code; characters beyond the Basic
// Multilingual Plane would be served another character's glyph, so they are skipped.
const long kMaxCachedCodePoint = 0xFFFF;
} // namespace

// Steps p over one UTF-8 character and returns false only at the terminating zero. Malformed input
// still returns true, with cp set to -1, so callers must test cp before using it.
bool QuarnAGG::nextCodePoint(const unsigned char*& p, long& cp)
{
    const unsigned b0 = p[0];
    if (b0 == 0) return false;
    if (b0 < 0x80)
    {
        cp = long(b0);
        ++p;
        return true;
    }
    int n;
    long v;
    unsigned lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong forms, so they fall to the last branch together with
    // stray continuation bytes and values above F4.
    if (b0 >= 0xC2 && b0 <= 0xDF)
    {
        n = 1;
        v = b0 & 0x1F;
    }
    else if (b0 >= 0xE0 && b0 <= 0xEF)
    {
        n = 2;
        v = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0; // no overlong forms
        if (b0 == 0xED) hi = 0x9F; // no surrogates
    }
    else if (b0 >= 0xF0 && b0 <= 0xF4)
    {
        n = 3;
        v = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90; // no overlong forms
        if (b0 == 0xF4) hi = 0x8F; // nothing above U+10FFFF
    }
    else
    {
        cp = -1;
        ++p;
        return true;
    }
    // For E2 82 AC, v goes from 2 to 0x82 to 0x20AC. A zero byte is outside every allowed range,
    // so a cut-off sequence stops at the terminator and is not read past it.
    for (int i = 1; i <= n; ++i)
    {
        const unsigned b = p[i];
        const unsigned l = i == 1 ? lo : 0x80u;
        const unsigned u = i == 1 ? hi : 0xBFu;
        if (b < l || b > u)
        {
            cp = -1;
            // Only the lead byte is consumed, so the byte that failed is tried as a new start: C3
            // 41 gives -1 and then 'A'.
            ++p;
            return true;
        }
        v = (v << 6) | long(b & 0x3F);
    }
    p += n + 1;
    cp = v;
    return true;
}

// The face has to be loaded first, because the height and width setters apply the size to the
// current face.
void QuarnAGG::font(const char* name, const char* data, long dataSize, double height,
                    FontCacheType cacheType, double angle)
{
    m_textAngle = angle;
    m_fontCacheType = cacheType;
    m_fontHeight = height;
    const agg::glyph_ft2_lcd_type renType =
        (cacheType >= FontGray && cacheType <= FontOutline)
            ? static_cast<agg::glyph_ft2_lcd_type>(cacheType)
            : agg::glyph_ft2_lcd_mono;
    m_fontEngine.load_font(name, 0, renType, data, dataSize);
    m_fontEngine.hinting((m_hintingMode == 1 || m_hintingMode == 2)
                             ? static_cast<agg::glyph_ft2_hining>(m_hintingMode)
                             : agg::glyph_ft2_hining_none);
    // Outline glyphs stay in world units because text passes them on as a path; the other forms
    // are rasterized at screen size.
    m_fontEngine.height(cacheType == FontOutline ? height : worldToScreen(height));
    // With m_lcd_x_scale at 5, a screen height of 12 asks for a width of 180. For the other forms
    // 0 lets FreeType use the height for both directions.
    m_fontEngine.width(cacheType == FontLcd
                           ? worldToScreen(height) * m_fontEngine.m_lcd_x_scale * 3.0
                           : 0.0);
    trackFontSignature();
}

void QuarnAGG::textAlignment(TextAlignment alignX, TextAlignment alignY)
{
    m_textAlignX = alignX;
    m_textAlignY = alignY;
}

void QuarnAGG::textCondense(double c)
{
    m_fontEngine.condense(c);
    trackFontSignature();
}

void QuarnAGG::textInterval(double i)
{
    m_fontEngine.interval(worldToScreen(i));
    trackFontSignature();
}

void QuarnAGG::textFauxWeight(double w)
{
    m_fontEngine.faux_weight(worldToScreen(w));
    trackFontSignature();
}

// Skips the same characters as text, which relies on this width for alignment. An LCD advance
// counts 15 steps per pixel at a scale of 5, so 105 means 7 pixels.
double QuarnAGG::textWidth(const char* str)
{
    if (!str || !m_fontEngine.has_face()) return 0.0;
    const double lcdDivisor = m_fontEngine.m_lcd_x_scale * 3.0;
    double sum = 0.0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(str);
    long cp;
    while (nextCodePoint(p, cp))
    {
        if (cp < 0 || cp > kMaxCachedCodePoint) continue;
        const agg::glyph_cache* gl = m_fontCache->glyph(unsigned(cp));
        if (!gl) continue;
        sum += m_fontCacheType == FontLcd ? gl->advance_x / lcdDivisor : gl->advance_x;
    }
    return m_fontCacheType == FontOutline ? sum : screenToWorld(sum);
}

template <class Ren> void QuarnAGG::renderGlyphScanlines(Ren& ren, const agg::rgba8& c)
{
    ren.color(c);
    agg::render_scanlines(m_fontCache->gray8_adaptor(), m_fontCache->gray8_scanline(), ren);
}

void QuarnAGG::render(FontCache::gray8_adaptor_type& glyph, FontCache::gray8_scanline_type& scanline)
{
    if (m_blendMode == BlendAlpha) {
        m_renSolid.color(m_fillColor);
        agg::render_scanlines(glyph, scanline, m_renSolid);
    } else {
        m_renSolidComp.color(m_fillColor);
        agg::render_scanlines(glyph, scanline, m_renSolidComp);
    }
}

void QuarnAGG::text(double x, double y, const char* str, bool roundOff, double dx, double dy)
{
    if (!str || !m_fontEngine.has_face()) return;

    double hoff = 0.0;
    if (m_textAlignX == AlignRight)
        hoff = -textWidth(str);
    else if (m_textAlignX == AlignCenter)
        hoff = -textWidth(str) / 2.0;

    // The height of 'H' serves as the text height in vertical alignment; the ascender is used when
    // the cache yields no such glyph.
    double capHeight = m_fontEngine.ascender();
    if (const agg::glyph_cache* h = m_fontCache->glyph('H'))
        capHeight = double(h->bounds.y2 - h->bounds.y1);
    if (m_fontCacheType != FontOutline) capHeight = screenToWorld(capHeight);

    double voff = 0.0;
    if (m_textAlignY == AlignTop)
        voff = -capHeight;
    else if (m_textAlignY == AlignCenter)
        voff = -capHeight / 2.0;
    if (m_fontEngine.flip_y()) voff = -voff;

    double sx = x + hoff;
    double sy = y + voff;
    // Rounding comes before dx and dy, so a fractional offset survives: 10.7 with a dx of 0.25
    // gives 10.25.
    if (roundOff)
    {
        sx = std::trunc(sx);
        sy = std::trunc(sy);
    }
    sx += dx;
    sy += dy;

    agg::trans_affine rotation;
    // Turns about the anchor (x, y) by moving it to the origin and back. Only the outline case
    // below uses the matrix.
    if (m_textAngle > 0.01)
    {
        rotation *= agg::trans_affine_translation(-x, -y);
        rotation *= agg::trans_affine_rotation(m_textAngle);
        rotation *= agg::trans_affine_translation(x, y);
    }

    if (m_fontCacheType == FontLcd)
    {
        m_transform.transform(&sx, &sy);
        // LCD positions count three sub-pixels per pixel, so pixel 10 becomes 30.
        sx *= 3.0;
    }
    else if (m_fontCacheType != FontOutline)
    {
        m_transform.transform(&sx, &sy);
    }

    const double lcdScale = m_fontEngine.m_lcd_x_scale;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(str);
    long cp;
    while (nextCodePoint(p, cp))
    {
        if (cp < 0 || cp > kMaxCachedCodePoint) continue;
        const agg::glyph_cache* gl = m_fontCache->glyph(unsigned(cp));
        if (!gl) continue;
        // Coverage data of 16 bytes holds only the bounds of an empty glyph (a space): there is
        // nothing to replay, and its start bounds would overflow when offset.
        const bool empty = gl->data_type != agg::glyph_data_outline && gl->data_size <= 16;
        if (!empty) m_fontCache->init_embedded_adaptors(gl, sx, sy);
        // An empty glyph draws nothing but still reaches the advance below, which is how a space
        // moves the pen.
        switch (empty ? agg::glyph_data_invalid : gl->data_type)
        {
        case agg::glyph_data_gray8:
            if (m_fontCacheType == FontLcd)
                renderGlyphScanlines(m_renSolidLcd, m_fillColor);
            else
                render(m_fontCache->gray8_adaptor(), m_fontCache->gray8_scanline());
            break;
        case agg::glyph_data_mono:
            agg::render_scanlines_bin_solid(m_fontCache->mono_adaptor(), m_fontCache->mono_scanline(),
                                            m_renBase, m_fillColor);
            break;
        case agg::glyph_data_outline:
        {
            // Outline glyphs are built in m_path, so a path the caller had begun is replaced.
            m_path.remove_all();
            agg::conv_transform<FontCache::path_adaptor_type> outline(m_fontCache->path_adaptor(),
                                                                      rotation);
            m_path.concat_path(outline, 0);
            drawPath(FillAndStroke);
            break;
        }
        default: break;
        }
        // sx is already in sub-pixels here, so the LCD advance is divided by the scale alone,
        // without the factor 3 of textWidth: 105 becomes 21 at a scale of 5.
        sx += m_fontCacheType == FontLcd ? gl->advance_x / lcdScale : gl->advance_x;
        sy += gl->advance_y;
    }
}
