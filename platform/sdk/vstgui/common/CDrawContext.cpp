/*
 * Draws lines, shapes, text and images straight into the pixels of a DrawTarget. A coordinate
 * given to a drawing method goes through two shifts: `offset` makes it a frame coordinate, and the
 * target's origin makes that a surface pixel. Outlines and curved shapes become vertex lists that
 * AGG scan-converts, while rectangles are blended as bars and images pixel by pixel. What is drawn
 * is cut to the box surfaceClip works out from the surface, the target's clip and the clip set by
 * the caller. Colours, pen, line width and font are state that stays until changed.
 */
#include "CDrawContext.h"
#include "CFrame.h"
#include "KitText.h"

#include "platform/Desktop.h"

#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_ellipse.h>
#include <agg_gamma_functions.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <algorithm>
#include <vector>

BEGIN_NAMESPACE_VSTGUI

int standardFontSize(CFont font) {
    // Sizes are in the unit setFont stores in fontSize. Fonts without a case of their own,
    // kSystemFont among them, get 12.
    switch (font) {
    case kNormalFontVeryBig: return 18;
    case kNormalFontBig: return 14;
    case kNormalFontSmall: return 10;
    case kNormalFontSmaller: return 9;
    case kNormalFontVerySmall: return 8;
    default: return 12;
    }
}

// The sources are tried in order: a usable drawing context, then the frame's window, then the bare
// window. When none gives a surface, target.pixels stays null and the drawing methods return
// without touching memory.
CDrawContext::CDrawContext(CFrame* frame, void* systemContext, void* window) : pFrame(frame) {
    platform::ContextTarget ct;
    if (systemContext && platform::contextTarget(static_cast<CGContextRef>(systemContext), ct)) {
        target.pixels = ct.surface.pixels;
        target.width = ct.surface.width;
        target.height = ct.surface.height;
        target.rowBytes = ct.surface.rowBytes;
        // The frame's own position in the window wins over the origin the drawing context reports,
        // which only serves when there is no frame.
        CPoint o = frame ? frame->windowOrigin() : CPoint(ct.originX, ct.originY);
        target.originX = o.h;
        target.originY = o.v;
        target.clip = CRect(ct.clipLeft, ct.clipTop, ct.clipRight, ct.clipBottom);
    } else if (frame) {
        frame->windowTarget(target);
    } else if (window) {
        platform::Surface s = platform::windowSurface(static_cast<WindowRef>(window));
        target.pixels = s.pixels;
        target.width = s.width;
        target.height = s.height;
        target.rowBytes = s.rowBytes;
        target.clip = CRect(0, 0, s.width, s.height);
    }
    setFont(kSystemFont);
}

CDrawContext::CDrawContext(const DrawTarget& t, CFrame* frame) : pFrame(frame), target(t) { setFont(kSystemFont); }

// The clip is stored in frame coordinates, so a later change of `offset` does not move it. With
// offset (10, 20), a clip of (0, 0, 50, 50) is kept as (10, 20, 60, 70).
void CDrawContext::setClipRect(const CRect& clip) {
    clipRect = clip;
    clipRect.offset(offset.h, offset.v);
    hasClip = true;
}

// Gives the clip back in the coordinates of the current `offset`, which may differ from the one in
// force when it was set. With no clip set, the target's clip is first moved from surface pixels to
// frame coordinates.
CRect& CDrawContext::getClipRect(CRect& clip) const {
    if (hasClip) {
        clip = clipRect;
    } else {
        clip = target.clip;
        clip.offset(-target.originX, -target.originY);
    }
    clip.offset(-offset.h, -offset.v);
    return clip;
}

void CDrawContext::resetClipRect() { hasClip = false; }

// Intersects the target's clip, the surface bounds and the caller's clip, in surface pixels with
// right and bottom exclusive. The bound to the surface keeps the direct pixel writes in blitImage
// inside the buffer, even if target.clip is larger than the surface.
void CDrawContext::surfaceClip(long& l, long& t, long& r, long& b) const {
    CRect c = target.clip;
    c.bound(CRect(0, 0, target.width, target.height));
    if (hasClip) {
        CRect k = clipRect;
        k.offset(target.originX, target.originY);
        c.bound(k);
    }
    l = c.left;
    t = c.top;
    r = c.right;
    b = c.bottom;
}

namespace {

using PixFmt = agg::pixfmt_bgra32;
using RendererBase = agg::renderer_base<PixFmt>;

// The AGG pipeline for one drawing call. Buffer, pixel format and base renderer each refer to the
// one before, so their order of declaration matters, and a copy would still point into the first
// object.
struct Raster {
    agg::rendering_buffer buffer;
    PixFmt pixfmt;
    RendererBase base;
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    Raster(const DrawTarget& t, long l, long tp, long r, long b, bool antialias)
        : buffer(t.pixels, static_cast<unsigned>(t.width), static_cast<unsigned>(t.height), static_cast<int>(t.rowBytes)),
          pixfmt(buffer),
          base(pixfmt) {
        // AGG's clip box includes its last column and row, hence the minus one: a clip from 0 to
        // 100 becomes 0 to 99. Callers must pass a box that is not empty.
        base.clip_box(static_cast<int>(l), static_cast<int>(tp), static_cast<int>(r - 1), static_cast<int>(b - 1));
        // The threshold turns partial coverage into all or nothing, which gives hard edges in draw
        // modes other than kAntialias.
        if (!antialias) ras.gamma(agg::gamma_threshold(0.5));
    }
    void render(CColor c) {
        agg::render_scanlines_aa_solid(ras, sl, base, agg::rgba8(c.red, c.green, c.blue, c.alpha));
    }
};

}  // namespace

// Strokes n points held as x, y pairs in context coordinates. The half pixel added to both axes
// puts the line on pixel centres: a horizontal line of width 1 at y = 10 covers 10 to 11, exactly
// one row, where without it the line would straddle rows 9 and 10.
void CDrawContext::strokePath(const double* xy, int n, bool closed, CColor color) {
    long l, t, r, b;
    surfaceClip(l, t, r, b);
    if (!target.pixels || n < 2 || l >= r || t >= b || color.alpha == 0) return;
    Raster raster(target, l, t, r, b, drawMode == kAntialias);
    agg::path_storage path;
    double ox = target.originX + offset.h + 0.5, oy = target.originY + offset.v + 0.5;
    path.move_to(xy[0] + ox, xy[1] + oy);
    for (int i = 1; i < n; ++i) path.line_to(xy[2 * i] + ox, xy[2 * i + 1] + oy);
    if (closed) path.close_polygon();
    // The dashes are cut from the centre line first and then widened, so the dash converter must
    // feed the stroke. Dash and gap are three line widths long: a width of 2 gives 6 pixels on and
    // 6 off.
    if (lineStyle == kLineOnOffDash) {
        agg::conv_dash<agg::path_storage> dash(path);
        dash.add_dash(3.0 * lineWidth, 3.0 * lineWidth);
        agg::conv_stroke<agg::conv_dash<agg::path_storage>> stroke(dash);
        stroke.width(static_cast<double>(lineWidth));
        raster.ras.add_path(stroke);
    } else {
        agg::conv_stroke<agg::path_storage> stroke(path);
        stroke.width(static_cast<double>(lineWidth));
        raster.ras.add_path(stroke);
    }
    raster.render(color);
}

// Takes the same point layout as strokePath but adds no half pixel, since a fill covers the area
// between pixel edges: a square from 0 to 10 fills pixels 0 to 9. Fewer than three points enclose
// nothing and are ignored.
void CDrawContext::fillPath(const double* xy, int n, CColor color) {
    long l, t, r, b;
    surfaceClip(l, t, r, b);
    if (!target.pixels || n < 3 || l >= r || t >= b || color.alpha == 0) return;
    Raster raster(target, l, t, r, b, drawMode == kAntialias);
    agg::path_storage path;
    double ox = target.originX + offset.h, oy = target.originY + offset.v;
    path.move_to(xy[0] + ox, xy[1] + oy);
    for (int i = 1; i < n; ++i) path.line_to(xy[2 * i] + ox, xy[2 * i + 1] + oy);
    path.close_polygon();
    raster.ras.add_path(path);
    raster.render(color);
}

void CDrawContext::moveTo(const CPoint& point) { penLoc = point; }

// The pen moves to the end point even when the stroke is clipped away or fully transparent, so a
// chain of calls stays connected.
void CDrawContext::lineTo(const CPoint& point) {
    double xy[4] = {double(penLoc.h), double(penLoc.v), double(point.h), double(point.v)};
    strokePath(xy, 2, false, frameColor);
    penLoc = point;
}

void CDrawContext::drawLine(const CPoint& start, const CPoint& end) {
    moveTo(start);
    lineTo(end);
}

// Strokes the points as one path, so corners are joined, which separate lineTo calls would not do.
// The old pen position plays no part, but the pen ends on the last point.
void CDrawContext::polyLine(const CPoint* points, long n) {
    if (!points || n < 2) return;
    std::vector<double> xy;
    xy.reserve(static_cast<size_t>(n) * 2);
    for (long i = 0; i < n; ++i) {
        xy.push_back(double(points[i].h));
        xy.push_back(double(points[i].v));
    }
    strokePath(xy.data(), static_cast<int>(n), false, frameColor);
    penLoc = points[n - 1];
}

void CDrawContext::drawPolygon(const CPoint* points, long n, const CDrawStyle style) {
    if (!points || n < 2) return;
    std::vector<double> xy;
    for (long i = 0; i < n; ++i) {
        xy.push_back(double(points[i].h));
        xy.push_back(double(points[i].v));
    }
    // The fill goes first so that the outline lies on top of it. Two points pass the check above
    // but give only an outline, as fillPath wants three. The pen does not move.
    if (style != kDrawStroked) fillPath(xy.data(), static_cast<int>(n), fillColor);
    if (style != kDrawFilled) strokePath(xy.data(), static_cast<int>(n), true, frameColor);
}

// Blends the rectangle with the fill colour's alpha at full coverage, so the edges are hard
// whatever the draw mode.
void CDrawContext::fillRect(const CRect& rect) {
    long l, t, r, b;
    surfaceClip(l, t, r, b);
    if (!target.pixels || fillColor.alpha == 0) return;
    CRect s = rect;
    s.offset(target.originX + offset.h, target.originY + offset.v);
    s.bound(CRect(l, t, r, b));
    // An empty rectangle must stop here: blend_bar puts swapped corners in order, so left 5 and
    // right 5 would turn into columns 4 to 5 and paint two columns.
    if (s.isEmpty()) return;
    Raster raster(target, l, t, r, b, false);
    raster.base.blend_bar(static_cast<int>(s.left), static_cast<int>(s.top), static_cast<int>(s.right - 1),
                          static_cast<int>(s.bottom - 1),
                          agg::rgba8(fillColor.red, fillColor.green, fillColor.blue, fillColor.alpha), agg::cover_full);
}

void CDrawContext::drawRect(const CRect& rect, const CDrawStyle style) {
    if (style != kDrawStroked) fillRect(rect);
    if (style == kDrawFilled) return;
    // The outline lies inside the rectangle, lineWidth pixels wide.
    CColor keep = fillColor;
    // fillRect paints with fillColor, so the frame colour is lent to it for the four edge strips
    // and the fill colour is put back at the end. The line style has no effect here.
    fillColor = frameColor;
    CCoord w = lineWidth;
    // With a width of 2, a rectangle from 0 to 10 gets strips 0 to 2 and 8 to 10 on both axes. The
    // min and max keep a strip inside a rectangle thinner than the line.
    fillRect(CRect(rect.left, rect.top, rect.right, std::min(rect.bottom, rect.top + w)));
    fillRect(CRect(rect.left, std::max(rect.top, rect.bottom - w), rect.right, rect.bottom));
    fillRect(CRect(rect.left, rect.top, std::min(rect.right, rect.left + w), rect.bottom));
    fillRect(CRect(std::max(rect.left, rect.right - w), rect.top, rect.right, rect.bottom));
    fillColor = keep;
}

// Turns the ellipse into a polygon shared by fill and outline. Dividing by 2.0 keeps the half
// pixel of odd sizes: a width of 5 from 0 gives centre and radius 2.5.
void CDrawContext::drawEllipse(const CRect& rect, const CDrawStyle style) {
    double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
    double rx = rect.width() / 2.0, ry = rect.height() / 2.0;
    if (rx <= 0 || ry <= 0) return;
    agg::ellipse e(cx, cy, rx, ry);
    std::vector<double> xy;
    double x, y;
    e.rewind(0);
    unsigned cmd;
    // AGG also emits a command that closes the polygon and carries no point. Only real vertices
    // are kept, because fillPath and strokePath close the shape themselves.
    while (!agg::is_stop(cmd = e.vertex(&x, &y)))
        if (agg::is_vertex(cmd)) {
            xy.push_back(x);
            xy.push_back(y);
        }
    int n = static_cast<int>(xy.size() / 2);
    if (style != kDrawStroked) fillPath(xy.data(), n, fillColor);
    if (style != kDrawFilled) {
        // Stroke on the inner edge (half a pixel in, as the fill).
        for (size_t i = 0; i < xy.size(); ++i) xy[i] -= 0.5;
        // The half pixel just subtracted cancels the one strokePath adds, so the line is centred
        // on the same curve the fill ends at.
        strokePath(xy.data(), n, true, frameColor);
    }
}

void CDrawContext::fillEllipse(const CRect& rect) { drawEllipse(rect, kDrawFilled); }

// Paints one pixel through fillRect, so the clip applies, while line width and pen position do not
// matter and stay as they are.
void CDrawContext::drawPoint(const CPoint& point, CColor color) {
    CColor keep = fillColor;
    fillColor = color;
    fillRect(CRect(point.h, point.v, point.h + 1, point.v + 1));
    fillColor = keep;
}

// A size of zero or less falls back to the standard size for the font. Size and style are replaced
// on every call, so leaving them out resets them.
void CDrawContext::setFont(CFont f, const long& size, long style) {
    font = f;
    fontSize = size > 0 ? size : standardFontSize(f);
    fontStyle = style;
}

// Only the bold bit of the style affects the measured width; underline does not.
CCoord CDrawContext::getStringWidth(const char* string) {
    return kit::textWidth(string, (fontStyle & kBoldFace) != 0, fontSize);
}

void CDrawContext::drawString(const char* string, const CRect& rect, const short opaque, const CHoriTxtAlign hAlign) {
    if (!string) return;
    // The background is painted before the metrics are asked for, so it appears even when they
    // fail and no text follows.
    if (opaque) fillRect(rect);
    bool bold = (fontStyle & kBoldFace) != 0;
    kit::TextMetrics m;
    if (!kit::textMetrics(bold, fontSize, m)) return;
    CCoord width = kit::textWidth(string, bold, fontSize);
    // For a text 40 wide in a rectangle from 0 to 100, x is 0 at the left, 30 centred and 60 at
    // the right. A text wider than the rectangle starts left of it when centred or right-aligned
    // and is cut by the clip below.
    CCoord x = rect.left;
    if (hAlign == kCenterText)
        x = rect.left + (rect.width() - width) / 2;
    else if (hAlign == kRightText)
        x = rect.right - width;
    // Centres ascent plus descent in the height, then steps down to the baseline. With height 20,
    // ascent 12 and descent 4 the baseline is 2 + 12 = 14 below the top.
    CCoord baseline = rect.top + (rect.height() - (m.ascent + m.descent)) / 2 + m.ascent;
    long l, t, r, b;
    surfaceClip(l, t, r, b);
    CRect s = rect;
    s.offset(target.originX + offset.h, target.originY + offset.v);
    s.bound(CRect(l, t, r, b));
    if (s.isEmpty()) return;
    // The kit draws in surface pixels, so position and clip are converted here. x and baseline
    // stay in context coordinates for the underline, which fillRect converts itself.
    long sx = target.originX + offset.h + x, sy = target.originY + offset.v + baseline;
    kit::drawText(target, string, bold, fontSize, sx, sy, fontColor, s.left, s.top, s.right, s.bottom);
    if (fontStyle & kUnderlineFace) {
        CColor keep = fillColor;
        fillColor = fontColor;
        // The underline is one pixel high, one row below the baseline row, and is cut to the text
        // rectangle.
        CRect u(x, baseline + 1, x + width, baseline + 2);
        u.bound(rect);
        fillRect(u);
        fillColor = keep;
    }
}

// Copies one source pixel to one destination pixel without scaling. Where dest reaches beyond the
// image, the surface keeps its old pixels.
void CDrawContext::blitImage(const uint8_t* rgba, int w, int h, const CRect& dest, const CPoint& source, int alpha,
                             bool keyed, CColor key) {
    long l, t, r, b;
    surfaceClip(l, t, r, b);
    if (!target.pixels || !rgba || alpha <= 0) return;
    if (alpha > 255) alpha = 255;
    long dx0 = target.originX + offset.h + dest.left, dy0 = target.originY + offset.v + dest.top;
    long cols = dest.width(), rows = dest.height();
    for (long y = 0; y < rows; ++y) {
        long sy = source.v + y, ty = dy0 + y;
        // Both rows are tested before they are cast to size_t for the pointer sums, where a
        // negative value would become huge.
        if (sy < 0 || sy >= h || ty < t || ty >= b) continue;
        const uint8_t* src = rgba + static_cast<size_t>(sy) * w * 4;
        uint8_t* line = target.pixels + static_cast<size_t>(ty) * target.rowBytes;
        for (long x = 0; x < cols; ++x) {
            long sx = source.h + x, tx = dx0 + x;
            if (sx < 0 || sx >= w || tx < l || tx >= r) continue;
            const uint8_t* p = src + sx * 4;
            if (keyed && p[0] == key.red && p[1] == key.green && p[2] == key.blue) continue;
            // The two alphas multiply: a pixel alpha of 128 with an overall alpha of 128 gives
            // 16384 / 255 = 64.
            int a = p[3] * alpha / 255;
            if (!a) continue;
            uint8_t* d = line + tx * 4;
            // The source is RGBA and the surface BGRA, so red and blue swap places. Each channel
            // moves towards the source by a / 255: from 100 to 200 with a = 64 adds 25 and gives
            // 125. At a = 255 the source value is reached exactly.
            d[0] = static_cast<uint8_t>(d[0] + ((p[2] - d[0]) * a) / 255);
            d[1] = static_cast<uint8_t>(d[1] + ((p[1] - d[1]) * a) / 255);
            d[2] = static_cast<uint8_t>(d[2] + ((p[0] - d[2]) * a) / 255);
            d[3] = static_cast<uint8_t>(d[3] + ((255 - d[3]) * a) / 255);
        }
    }
}

END_NAMESPACE_VSTGUI
