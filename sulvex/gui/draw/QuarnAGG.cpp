/*
 * Sets up the canvas and keeps its drawing state: buffer, clipping, colours, line width, blend
 * mode and font cache. One rendering buffer feeds several pixel formats, each with its own
 * renderer and clip box, so a change of buffer or clip has to reach them all. Path data runs from
 * m_path through the curve converter, then either straight to the fill transform or through the
 * stroker to the stroke transform. Until attach supplies pixels the clip boxes are empty; attach
 * also returns most drawing state to its defaults.
 */
#include "sulvex/gui/draw/QuarnAGG.h"

#include <agg_gamma_functions.h>

#include <cmath>
#include <cstring>

namespace
{
const unsigned kMaxFaces = 32;
const unsigned kMaxFontCaches = 32;
// Scale conversions measure the image of the diagonal (s, s) and take this fraction of it.
const double kDiagonalFactor = 0.7071068;
} // namespace

// The AGG pixel formats, renderers and converters keep pointers to the members passed here, so the
// wiring lasts as long as the object and a later m_rbuf.attach needs no rewiring. Those members
// must therefore never move.
QuarnAGG::QuarnAGG()
    : m_rbuf(),
      m_pixFormat(m_rbuf),
      m_pixFormatComp(m_rbuf, BlendSrcOver),
      m_pixFormatPre(m_rbuf),
      m_pixFormatCompPre(m_rbuf, BlendSrcOver),
      m_renBase(m_pixFormat),
      m_renBaseComp(m_pixFormatComp),
      m_renBasePre(m_pixFormatPre),
      m_renBaseCompPre(m_pixFormatCompPre),
      m_renLcd(m_rbuf),
      m_renSolid(m_renBase),
      m_renSolidComp(m_renBaseComp),
      m_renSolidLcd(m_renLcd),
      m_clipBox{0.0, 0.0, 0.0, 0.0},
      m_blendMode(BlendAlpha),
      m_imageBlendMode(2),
      m_fillColor(255, 255, 255, 255),
      m_lineColor(0, 0, 0, 255),
      m_lineCap(agg::round_cap),
      m_lineJoin(agg::round_join),
      m_textAngle(0.0),
      m_textAlignX(AlignLeft),
      m_textAlignY(AlignTop),
      m_hintingMode(agg::glyph_ft2_hining_auto),
      m_fontHeight(0.0),
      m_fontCacheType(FontLcd),
      m_imageFilter(0),
      m_lineWidth(1.0),
      m_curves(m_path),
      m_stroke(m_curves),
      m_fillTransform(m_curves, m_transform),
      m_strokeTransform(m_stroke, m_transform),
      m_fontEngine(kMaxFaces),
      m_fontCache(std::make_unique<FontCache>(m_fontEngine, kMaxFontCaches)),
      m_attachBuf(nullptr),
      m_attachWidth(0),
      m_attachHeight(0),
      m_attachStride(0)
{
    m_renBase.clip_box(0, 0, -1, -1);
    m_renBaseComp.clip_box(0, 0, -1, -1);
    m_renBasePre.clip_box(0, 0, -1, -1);
    m_renBaseCompPre.clip_box(0, 0, -1, -1);
    // Clip boxes include their last pixel, so an empty buffer ends at -1. The LCD renderer counts
    // three subpixels per pixel, which makes its end -3.
    m_renLcd.clip_box(0, 0, -3, -1);
    m_rasterizer.filling_rule(agg::fill_non_zero);
    m_rasterizer.auto_close(true);
    m_rasterizer.gamma(agg::gamma_none());
    m_rasterizer.clip_box(0, 0, 0, 0);
    m_curves.approximation_scale(1.0);
    m_stroke.width(m_lineWidth);
    m_stroke.line_cap(m_lineCap);
    m_stroke.line_join(m_lineJoin);
}

QuarnAGG::~QuarnAGG() = default;

// Records the engine's current font signature, keeping the list no longer than the cache's
// capacity.
void QuarnAGG::trackFontSignature()
{
    if (!m_fontEngine.has_face()) return;
    const std::string sig = m_fontEngine.font_signature();
    for (const std::string& s : m_cachedSignatures)
        if (s == sig) return;
    // AGG's cache pool evicts its oldest font with an overlapping memcpy, which is undefined;
    // instead of letting it evict, a full cache is replaced by an empty one.
    if (m_cachedSignatures.size() >= kMaxFontCaches)
    {
        // The 33rd distinct signature lands here. The new cache holds no glyphs, so the list is
        // cleared with it and restarts with this signature. References obtained earlier from
        // fontCache() end with the old cache.
        m_fontCache = std::make_unique<FontCache>(m_fontEngine, kMaxFontCaches);
        m_cachedSignatures.clear();
    }
    m_cachedSignatures.push_back(sig);
}

void QuarnAGG::attach(unsigned char* buf, unsigned width, unsigned height, int stride)
{
    // Without pixels the canvas is attached to an empty buffer and draws nothing.
    if (buf && width > 0 && height > 0)
        m_rbuf.attach(buf, width, height, stride);
    else
        m_rbuf.attach(nullptr, 0, 0, 0);
    // The size is read back from m_rbuf, not from the arguments, so a refused buffer yields 0 by
    // 0.
    const int w = int(m_rbuf.width());
    const int h = int(m_rbuf.height());

    m_renBase.reset_clipping(true);
    m_renBaseComp.reset_clipping(true);
    m_renBasePre.reset_clipping(true);
    m_renBaseCompPre.reset_clipping(true);
    m_renLcd.clip_box(0, 0, 3 * w - 3, h - 1);
    m_transform.reset();
    lineWidth(1.0);
    lineColor(0, 0, 0, 255);
    fillColor(255, 255, 255, 255);
    textAlignment(AlignLeft, AlignTop);
    clipBox(0, 0, width, height);
    m_lineCap = agg::round_cap;
    m_lineJoin = agg::round_join;
    m_stroke.line_cap(m_lineCap);
    m_stroke.line_join(m_lineJoin);
    m_fontEngine.flip_y(true);
    trackFontSignature();
    imageFilter(1);
    m_rasterizer.gamma(agg::gamma_none());
    // Set directly, as blendMode() would leave the compositing operators alone for this value too.
    // The image blend mode, text angle and font height are not reset by attach.
    m_blendMode = BlendAlpha;

    // These keep the arguments as passed, even when m_rbuf received the empty buffer.
    m_attachBuf = buf;
    m_attachWidth = width;
    m_attachHeight = height;
    m_attachStride = stride;
}

void QuarnAGG::attach(Image& img) { attach(img.buf, img.width, img.height, img.stride); }

namespace
{
int truncToInt(double v)
{
    // Casting a double outside the int range is undefined, so such values saturate. The negated
    // test also catches NaN, which becomes 0.
    if (!(v > -2147483648.0)) return v != v ? 0 : -2147483647 - 1;
    if (v >= 2147483647.0) return 2147483647;
    return int(v);
}
} // namespace

void QuarnAGG::clipBox(double x1, double y1, double x2, double y2)
{
    m_clipBox[0] = x1;
    m_clipBox[1] = y1;
    m_clipBox[2] = x2;
    m_clipBox[3] = y2;
    const int ix1 = truncToInt(x1), iy1 = truncToInt(y1);
    const int ix2 = truncToInt(x2), iy2 = truncToInt(y2);
    m_renBase.clip_box(ix1, iy1, ix2, iy2);
    m_renBaseComp.clip_box(ix1, iy1, ix2, iy2);
    m_renBasePre.clip_box(ix1, iy1, ix2, iy2);
    m_renBaseCompPre.clip_box(ix1, iy1, ix2, iy2);
    // Taken from the renderer because it has already limited the box to the buffer: on a
    // 100-pixel-wide buffer x2 = 100 becomes 99, hence 297 in subpixels.
    const agg::rect_i& b = m_renBase.clip_box();
    m_renLcd.clip_box(b.x1 * 3, b.y1, b.x2 * 3, b.y2);
    // The rasterizer takes the untruncated box, so a fractional edge still cuts shapes at its
    // exact position.
    m_rasterizer.clip_box(x1, y1, x2, y2);
}

void QuarnAGG::clearAll(unsigned r, unsigned g, unsigned b, unsigned a)
{
    const unsigned w = m_rbuf.width();
    const unsigned h = m_rbuf.height();
    if (w == 0 || h == 0) return;
    // Written in memory order, straight into the rows: clip box and blend mode have no effect, and
    // alpha is stored as given.
    const unsigned char px[4] = {static_cast<unsigned char>(b), static_cast<unsigned char>(g),
                                 static_cast<unsigned char>(r), static_cast<unsigned char>(a)};
    for (unsigned y = 0; y < h; ++y)
    {
        unsigned char* row = m_rbuf.row_ptr(int(y));
        for (unsigned x = 0; x < w; ++x) std::memcpy(row + x * 4, px, 4);
    }
}

void QuarnAGG::blendMode(BlendMode m)
{
    // Values outside 0..28 would index past the operator table; they draw as plain alpha.
    if (m < 0 || m > BlendAlpha) m = BlendAlpha;
    m_blendMode = m;
    // BlendAlpha has no operator in the table, so the compositing formats keep their previous one.
    if (m < agg::comp_op_count_bgra)
    {
        m_pixFormatComp.comp_op(unsigned(m));
        m_pixFormatCompPre.comp_op(unsigned(m));
    }
}

void QuarnAGG::fillColor(unsigned r, unsigned g, unsigned b, unsigned a)
{
    m_fillColor = agg::rgba8(r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF);
}

void QuarnAGG::fillColor(agg::rgba8 c) { m_fillColor = c; }

void QuarnAGG::lineColor(unsigned r, unsigned g, unsigned b, unsigned a)
{
    m_lineColor = agg::rgba8(r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF);
}

void QuarnAGG::lineColor(agg::rgba8 c) { m_lineColor = c; }

// No separate flag exists: alpha 0 stands for no fill, and the former colour is lost.
void QuarnAGG::noFill() { m_fillColor = agg::rgba8(0, 0, 0, 0); }

void QuarnAGG::noLine() { m_lineColor = agg::rgba8(0, 0, 0, 0); }

void QuarnAGG::lineWidth(double w)
{
    m_lineWidth = w;
    // The stroker runs before the transform, so the width is in world units and scales with the
    // drawing.
    m_stroke.width(w);
}

double QuarnAGG::worldToScreen(double s) const
{
    double x1 = 0.0, y1 = 0.0, x2 = s, y2 = s;
    m_transform.transform(&x1, &y1);
    m_transform.transform(&x2, &y2);
    // Subtracting the two images removes translation. At uniform scale 2, s = 3 maps to (6, 6),
    // whose length 8.485 times the factor gives 6; scales 2 and 4 give 3.162 for s = 1, their root
    // mean square.
    const double d = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) * kDiagonalFactor;
    return s >= 0.0 ? d : -d;
}

double QuarnAGG::screenToWorld(double s) const
{
    // Works on a copy, leaving m_transform intact. It undoes worldToScreen only for uniform
    // scaling: with scales 2 and 4, 1 gives 0.395, whereas 1 / 3.162 is 0.316.
    agg::trans_affine inv = m_transform;
    inv.invert();
    double x1 = 0.0, y1 = 0.0, x2 = s, y2 = s;
    inv.transform(&x1, &y1);
    inv.transform(&x2, &y2);
    const double d = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) * kDiagonalFactor;
    return s >= 0.0 ? d : -d;
}
