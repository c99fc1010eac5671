#pragma once
// QuarnAGG: the toolkit's 2-D canvas over a 32-bit blue-green-red-alpha pixel buffer it does not
// own. Anti-aliased shapes (filled with the fill colour, stroked with the line colour, round caps
// and joins, non-zero fill), pixel-exact image copies and premultiplied image blends, stack blur,
// and text through the LCD font engine and AGG's glyph cache. Blend mode 28 draws with plain
// alpha blending; 0..27 select the compositing operators of CompOps.h.
// Used by one (the drawing) thread at a time; no locks.

#include "sulvex/gui/draw/CompOps.h"
#include "sulvex/gui/draw/font_engine_ft2_lcd.h"
#include "sulvex/gui/draw/ren_rgba_lcd.h"

#include <agg_basics.h>
#include <agg_color_rgba.h>
#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_font_cache_manager.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>

#include <memory>
#include <string>
#include <vector>

class QuarnAGG
{
public:
    typedef int BlendMode;
    typedef int TextAlignment;
    typedef int FontCacheType;
    typedef int ImageFilter;
    typedef int DrawPathFlag;

    enum
    {
        BlendAlpha = 28,
        BlendAdd = 12,
        BlendSrcOver = 3
    };
    enum
    {
        AlignLeft = 0,
        AlignRight = 1,
        AlignCenter = 2,
        AlignBaseline = 0,
        AlignTop = 1
    };
    enum
    {
        FontMono = 0,
        FontGray = 1,
        FontLcd = 2,
        FontOutline = 3
    };
    enum
    {
        FillOnly = 0,
        StrokeOnly = 1,
        FillAndStroke = 2,
        FillWithLineColor = 3
    };

    // Pixels owned elsewhere: row y starts at row0 + y x stride.
    struct Image
    {
        unsigned char* buf = nullptr;
        unsigned char* row0 = nullptr;
        unsigned width = 0;
        unsigned height = 0;
        int stride = 0;

        unsigned char* row(unsigned y) const
        {
            return row0 ? row0 + static_cast<long>(y) * stride : nullptr;
        }
    };

    QuarnAGG();
    ~QuarnAGG();
    QuarnAGG(const QuarnAGG&) = delete;
    QuarnAGG& operator=(const QuarnAGG&) = delete;

    // State and attachment.
    void attach(unsigned char* buf, unsigned width, unsigned height, int stride);
    void attach(Image& img);
    void clipBox(double x1, double y1, double x2, double y2);
    void clearAll(unsigned r, unsigned g, unsigned b, unsigned a);
    void blendMode(BlendMode m);
    BlendMode blendMode() const { return m_blendMode; }
    void fillColor(unsigned r, unsigned g, unsigned b, unsigned a);
    void fillColor(agg::rgba8 c);
    void lineColor(unsigned r, unsigned g, unsigned b, unsigned a);
    void lineColor(agg::rgba8 c);
    agg::rgba8 fillColor() const { return m_fillColor; }
    agg::rgba8 lineColor() const { return m_lineColor; }
    void noFill();
    void noLine();
    void lineWidth(double w);
    double lineWidth() const { return m_lineWidth; }
    double worldToScreen(double s) const;
    double screenToWorld(double s) const;

    // Paths and shapes (world coordinates; pixel (i, j) covers (i, j)..(i + 1, j + 1)).
    void line(double x1, double y1, double x2, double y2);
    void rectangle(double x1, double y1, double x2, double y2);
    void ellipse(double cx, double cy, double rx, double ry);
    void arc(double cx, double cy, double rx, double ry, double start, double sweep);
    void polygon(double* xy, int numPoints);
    void polyline(double* xy, int numPoints);
    void closePolygon();
    void drawPath(DrawPathFlag flag);
    void render(bool fill);
    const agg::path_storage& path() const { return m_path; }

    // Images, compositing and blur.
    void createImageFromBuffer(Image& img) const;
    void copyImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX, double dstY);
    void blendImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX, double dstY,
                    unsigned alpha);
    void blendImage(Image& img, double dstX, double dstY, unsigned alpha);
    void blurRect(long x1, long y1, long x2, long y2, double rx, double ry);
    void imageBlendMode(BlendMode m) { m_imageBlendMode = m; }
    BlendMode imageBlendMode() const { return m_imageBlendMode; }
    void imageFilter(ImageFilter f) { m_imageFilter = f; }
    ImageFilter imageFilter() const { return m_imageFilter; }

    // Text. Strings are UTF-8.
    void font(const char* name, const char* data, long dataSize, double height,
              FontCacheType cacheType, double angle);
    void textAlignment(TextAlignment alignX, TextAlignment alignY);
    void textCondense(double c);
    void textInterval(double i);
    void textFauxWeight(double w);
    double textWidth(const char* str);
    void text(double x, double y, const char* str, bool roundOff, double dx, double dy);

    // Decodes the code point at *p (well-formed UTF-8 with C2..F4 lead bytes) and advances p;
    // returns false at the terminating zero. A byte that does not start a well-formed sequence is
    // skipped on its own and yields no code point (cp is set to -1).
    static bool nextCodePoint(const unsigned char*& p, long& cp);

    agg::font_engine_ft2_lcd& fontEngine() { return m_fontEngine; }
    agg::font_cache_manager<agg::font_engine_ft2_lcd>& fontCache() { return *m_fontCache; }
    FontCacheType fontCacheType() const { return m_fontCacheType; }

private:
    typedef agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_exact, agg::rendering_buffer> PixFmt;
    typedef agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_bgra, agg::rendering_buffer>
        PixFmtComp;
    typedef agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_pre_exact, agg::rendering_buffer>
        PixFmtPre;
    typedef agg::pixfmt_custom_blend_rgba<agg::comp_op_adaptor_bgra_pre, agg::rendering_buffer>
        PixFmtCompPre;
    typedef agg::renderer_base<PixFmt> RendererBase;
    typedef agg::renderer_base<PixFmtComp> RendererBaseComp;
    typedef agg::renderer_base<PixFmtPre> RendererBasePre;
    typedef agg::renderer_base<PixFmtCompPre> RendererBaseCompPre;
    typedef agg::renderer_scanline_aa_solid<RendererBase> RendererSolid;
    typedef agg::renderer_scanline_aa_solid<RendererBaseComp> RendererSolidComp;
    typedef agg::renderer_scanline_aa_solid<agg::ren_rgba_lcd> RendererSolidLcd;
    typedef agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip<agg::ras_conv_int>> Rasterizer;
    typedef agg::conv_curve<agg::path_storage> CurveConv;
    typedef agg::conv_stroke<CurveConv> StrokeConv;
    typedef agg::conv_transform<CurveConv> FillTransform;
    typedef agg::conv_transform<StrokeConv> StrokeTransform;
    typedef agg::font_cache_manager<agg::font_engine_ft2_lcd> FontCache;

    bool placeImage(const Image& img, int& x1, int& y1, int& x2, int& y2, double dstX, double dstY,
                    const agg::rect_i& clip, int& tx, int& ty) const;
    template <class Ren> void renderGlyphScanlines(Ren& ren, const agg::rgba8& c);
    // One glyph's stored grey coverage in the fill colour, through the plain or the compositing
    // renderer as the blend mode says (the shapes' render does the same).
    void render(FontCache::gray8_adaptor_type& glyph, FontCache::gray8_scanline_type& scanline);
    void trackFontSignature();

    agg::rendering_buffer m_rbuf;
    PixFmt m_pixFormat;
    PixFmtComp m_pixFormatComp;
    PixFmtPre m_pixFormatPre;
    PixFmtCompPre m_pixFormatCompPre;
    RendererBase m_renBase;
    RendererBaseComp m_renBaseComp;
    RendererBasePre m_renBasePre;
    RendererBaseCompPre m_renBaseCompPre;
    agg::ren_rgba_lcd m_renLcd;
    RendererSolid m_renSolid;
    RendererSolidComp m_renSolidComp;
    RendererSolidLcd m_renSolidLcd;

    double m_clipBox[4];
    BlendMode m_blendMode;
    BlendMode m_imageBlendMode;
    agg::scanline_u8 m_scanline;
    agg::scanline_bin m_scanlineBin;
    Rasterizer m_rasterizer;
    agg::rgba8 m_fillColor;
    agg::rgba8 m_lineColor;
    agg::line_cap_e m_lineCap;
    agg::line_join_e m_lineJoin;

    double m_textAngle;
    TextAlignment m_textAlignX;
    TextAlignment m_textAlignY;
    int m_hintingMode;
    double m_fontHeight;
    FontCacheType m_fontCacheType;

    ImageFilter m_imageFilter;
    double m_lineWidth;
    agg::path_storage m_path;
    agg::trans_affine m_transform;
    CurveConv m_curves;
    StrokeConv m_stroke;
    FillTransform m_fillTransform;
    StrokeTransform m_strokeTransform;

    agg::font_engine_ft2_lcd m_fontEngine;
    std::unique_ptr<FontCache> m_fontCache;
    // Signatures the cache holds glyphs for (at most its capacity).
    std::vector<std::string> m_cachedSignatures;

    unsigned char* m_attachBuf;
    unsigned m_attachWidth;
    unsigned m_attachHeight;
    int m_attachStride;
};
