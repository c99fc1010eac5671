// Image operations of the canvas: pixel-for-pixel copies and premultiplied blends, and the blur.

// GCC 12 at -O2 reports a use after free inside AGG's stack blur where its work vector is
// regrown between the two passes; the vector is re-pointed before any use (AddressSanitizer
// runs of the blur tests agree), so the warning is silenced for this file only.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#include "sulvex/gui/draw/QuarnAGG.h"

#include <agg_blur.h>

#include <algorithm>
#include <cstring>

namespace
{
const double kMaxBlurRadius = 254.0;

// The negated comparison also catches NaN, which becomes 0; other values are cut toward zero, so
// -2.7 gives -2. The limits at 1e15 keep the cast defined for huge and infinite positions.
long truncToLong(double v)
{
    if (!(v > -1e15)) return v != v ? 0 : -1000000000000000L;
    if (v >= 1e15) return 1000000000000000L;
    return long(v);
}

// Rounds half up, so 2.4 gives 2 and 2.5 gives 3. Negative, zero and NaN radii all give 0.
unsigned blurRadius(double r)
{
    if (!(r > 0.0)) return 0;
    return unsigned(std::min(r + 0.5, kMaxBlurRadius));
}
} // namespace

void QuarnAGG::createImageFromBuffer(Image& img) const
{
    img.buf = m_attachBuf;
    img.width = m_attachWidth;
    img.height = m_attachHeight;
    img.stride = m_attachStride;
    // row0 is the top row. With a negative stride the top row lies last in memory: a height of 3
    // and a stride of -400 put it 800 bytes after the buffer start.
    if (!m_attachBuf)
        img.row0 = nullptr;
    else if (m_attachStride >= 0)
        img.row0 = m_attachBuf;
    else
        img.row0 = m_attachBuf - static_cast<long>(m_attachHeight - 1) * m_attachStride;
}

// Source corners are inclusive and are both input and output. They are written back together with
// tx and ty only on success, so a false return leaves them as they came, and the callers then draw
// nothing.
bool QuarnAGG::placeImage(const Image& img, int& x1, int& y1, int& x2, int& y2, double dstX,
                          double dstY, const agg::rect_i& clip, int& tx, int& ty) const
{
    if (!img.row0 || img.width == 0 || img.height == 0) return false;
    double px = dstX, py = dstY;
    m_transform.transform(&px, &py);
    long sx1 = x1, sy1 = y1, sx2 = x2, sy2 = y2;
    long dx = truncToLong(px), dy = truncToLong(py);
    if (sx2 < sx1 || sy2 < sy1) return false;

    // Cut the source to the image, moving the destination with it.
    if (sx1 < 0)
    {
        dx -= sx1;
        sx1 = 0;
    }
    if (sy1 < 0)
    {
        dy -= sy1;
        sy1 = 0;
    }
    sx2 = std::min<long>(sx2, long(img.width) - 1);
    sy2 = std::min<long>(sy2, long(img.height) - 1);
    if (sx1 > sx2 || sy1 > sy2) return false;

    // Cut the destination to the clip box, moving the source with it.
    if (dx < clip.x1)
    {
        // For a clip edge of 0 and a dx of -3, sx1 grows by 3 and drawing starts at 0.
        sx1 += clip.x1 - dx;
        dx = clip.x1;
    }
    if (dy < clip.y1)
    {
        sy1 += clip.y1 - dy;
        dy = clip.y1;
    }
    // With dx at 95, source columns 0 to 9 and clip.x2 at 99, sx2 becomes 4, which leaves the five
    // columns 95 to 99.
    if (dx + (sx2 - sx1) > clip.x2) sx2 = sx1 + (clip.x2 - dx);
    if (dy + (sy2 - sy1) > clip.y2) sy2 = sy1 + (clip.y2 - dy);
    // A rectangle wholly outside the clip box ends up with crossed corners here. Past this point
    // the values lie within the image and the clip box, so the casts to int lose nothing.
    if (sx1 > sx2 || sy1 > sy2) return false;

    x1 = int(sx1);
    y1 = int(sy1);
    x2 = int(sx2);
    y2 = int(sy2);
    tx = int(dx);
    ty = int(dy);
    return true;
}

void QuarnAGG::copyImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX,
                         double dstY)
{
    int tx, ty;
    if (!placeImage(img, imgX1, imgY1, imgX2, imgY2, dstX, dstY, m_renBase.clip_box(), tx, ty))
        return;
    const int rows = imgY2 - imgY1 + 1;
    const size_t bytes = size_t(imgX2 - imgX1 + 1) * 4u;
    // Source and destination may be the same buffer, as with an image from createImageFromBuffer.
    // Moving down copies the last row first, so no row is overwritten before it is read; memmove
    // covers overlap within a row.
    const bool bottomUp = ty > imgY1;
    for (int i = 0; i < rows; ++i)
    {
        const int r = bottomUp ? rows - 1 - i : i;
        const unsigned char* src = img.row(unsigned(imgY1 + r));
        if (!src) continue;
        unsigned char* dst = m_rbuf.row_ptr(ty + r) + size_t(tx) * 4u;
        std::memmove(dst, src + size_t(imgX1) * 4u, bytes);
    }
}

void QuarnAGG::blendImage(Image& img, int imgX1, int imgY1, int imgX2, int imgY2, double dstX,
                          double dstY, unsigned alpha)
{
    const unsigned k = alpha & 0xFF;
    // A constant alpha of 0 composites nothing.
    if (k == 0) return;
    const bool plain = m_blendMode == BlendAlpha;
    const agg::rect_i& clip = plain ? m_renBasePre.clip_box() : m_renBaseCompPre.clip_box();
    int tx, ty;
    if (!placeImage(img, imgX1, imgY1, imgX2, imgY2, dstX, dstY, clip, tx, ty)) return;
    const agg::comp_op_func_bgra op = plain ? nullptr : agg::comp_op_table_bgra()[m_blendMode];

    const int rows = imgY2 - imgY1 + 1;
    const int cols = imgX2 - imgX1 + 1;
    const bool bottomUp = ty > imgY1;
    // Pixels are blended one at a time, so a shift to the right within one buffer needs the same
    // care along the row as a shift down needs between rows.
    const bool rightToLeft = tx > imgX1;
    for (int i = 0; i < rows; ++i)
    {
        const int r = bottomUp ? rows - 1 - i : i;
        const unsigned char* srcRow = img.row(unsigned(imgY1 + r));
        if (!srcRow) continue;
        unsigned char* dstRow = m_rbuf.row_ptr(ty + r);
        for (int j = 0; j < cols; ++j)
        {
            const int c = rightToLeft ? cols - 1 - j : j;
            const unsigned char* s = srcRow + size_t(imgX1 + c) * 4u;
            unsigned char* d = dstRow + size_t(tx + c) * 4u;
            // The four source bytes, in blue, green, red, alpha order, are read before the write,
            // so s and d may be the same pixel.
            const unsigned sb = s[0], sg = s[1], sr = s[2], sa = s[3];
            if (plain)
                agg::blend_pix_pre_exact(d, sr, sg, sb, sa, k);
            else
                op(d, agg::int8u(sr), agg::int8u(sg), agg::int8u(sb), agg::int8u(sa),
                   agg::cover_type(k));
        }
    }
}

void QuarnAGG::blendImage(Image& img, double dstX, double dstY, unsigned alpha)
{
    blendImage(img, 0, 0, int(img.width) - 1, int(img.height) - 1, dstX, dstY, alpha);
}

void QuarnAGG::blurRect(long x1, long y1, long x2, long y2, double rx, double ry)
{
    const long w = long(m_rbuf.width());
    const long h = long(m_rbuf.height());
    x1 = std::max(x1, 0L);
    y1 = std::max(y1, 0L);
    x2 = std::min(x2, w - 1);
    y2 = std::min(y2, h - 1);
    // Corners are inclusive, so equal ones mean a single column or row; such strips are left
    // unblurred.
    if (!(x1 < x2 && y1 < y2)) return;

    const unsigned vw = unsigned(x2 - x1 + 1);
    const unsigned vh = unsigned(y2 - y1 + 1);
    const int stride = m_rbuf.stride();
    // The view's memory start is its first row in memory: row y1, or row y2 bottom-up.
    unsigned char* start = m_rbuf.row_ptr(int(stride < 0 ? y2 : y1)) + x1 * 4;
    // The view shares the canvas pixels, so the blur works in place and takes the rectangle's
    // edges as the image edges; pixels outside are neither read nor changed.
    agg::rendering_buffer view(start, vw, vh, stride);
    agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_exact, agg::rendering_buffer> pixf(view);
    agg::stack_blur_rgba32(pixf, blurRadius(rx), blurRadius(ry));
}
