/*
 * Decodes PNG data into premultiplied pixels and blends or copies them between canvases. Each
 * loader disposes the old image, opens its own stream and hands it with a read callback to
 * decode(), which runs loadPNGFromStruct() under libpng's error jump. The pixel map owns the
 * memory; attach() points m_image and the canvas at it and has to run again whenever the buffer
 * changes. m_loaded is set last, and a failed decode or a refused size ends in fail().
 */
#include "sulvex/gui/toolkit/CBitmap.h"

#include <cmath>
#include <csetjmp>
#include <cstddef>

namespace Tenro {

CBitmap::CBitmap()
    : m_context(nullptr, nullptr, nullptr),
      m_pixelMap(new agg::pixel_map),
      m_canvas(new QuarnAGG)
{
    m_context.setAGGRenderer(m_canvas.get());
}

CBitmap::~CBitmap()
{
    m_image = QuarnAGG::Image();
    m_width = m_height = 0.0;
    m_loaded = false;
    // The context was given a raw pointer to the canvas, and the canvas is attached to the map's
    // pixels, so they are released in that order: context, canvas, pixels.
    m_context.setAGGRenderer(nullptr);
    m_canvas.reset();
    m_pixelMap->destroy();
    m_pixelMap.reset();
}

void CBitmap::dispose()
{
    m_image = QuarnAGG::Image();
    m_width = m_height = 0.0;
    m_loaded = false;
}

void CBitmap::attach()
{
    m_image.buf = m_pixelMap->buf();
    m_image.row0 = m_image.buf;
    m_image.width = m_image.buf ? m_pixelMap->width() : 0;
    m_image.height = m_image.buf ? m_pixelMap->height() : 0;
    m_image.stride = m_image.buf ? m_pixelMap->row_bytes() : 0;
    m_canvas->attach(m_image);
}

void CBitmap::fail()
{
    // A refused or broken image leaves nothing behind: the canvas lets go of the pixels first.
    dispose();
    m_pixelMap->destroy();
    attach();
}

void CBitmap::setSize(int width, int height)
{
    dispose();
    m_pixelMap->destroy();
    if (width <= 0 || height <= 0 || unsigned(width) > kMaxSide || unsigned(height) > kMaxSide ||
        !m_pixelMap->create(unsigned(width), unsigned(height), agg::org_color32, 0)) {
        fail();
        return;
    }
    m_width = width;
    m_height = height;
    attach();
    m_loaded = true;
}

bool CBitmap::loadFromResource(const CResourceDescription& desc)
{
    dispose();
    PNGResourceStream source;
    if (!source.open(desc))
        return false;
    return decode(PNGResourceStream::read, &source);
}

bool CBitmap::loadFromNewResource(const char* name)
{
    dispose();
    PNGNewResourceStream source;
    if (!source.open(name))
        return false;
    return decode(PNGNewResourceStream::read, &source);
}

bool CBitmap::loadFromPath(const void* path)
{
    dispose();
    PNGFileStream source;
    if (!source.open(static_cast<const char*>(path)))
        return false;
    return decode(PNGFileStream::read, &source);
}

bool CBitmap::decode(png_rw_ptr read, void* source)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        fail();
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fail();
        return false;
    }
    // Written after setjmp and read after a long jump back to it.
    volatile bool ok = false;
    // With no error handler given, libpng reports an error by jumping back here, where setjmp()
    // then returns non-zero, ok is still false and the clean-up below runs. The jump skips
    // destructors, so loadPNGFromStruct() must not hold locals that need one while it calls
    // libpng.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_user_limits(png, kMaxSide, kMaxSide);
        png_set_read_fn(png, source, read);
        ok = loadPNGFromStruct(png, info);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        fail();
        return false;
    }
    m_loaded = true;
    return true;
}

bool CBitmap::loadPNGFromStruct(png_struct* png, png_info* info)
{
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colorType = 0;
    if (!png_get_IHDR(png, info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr))
        return false;
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide)
        return false;
    const size_t rowBytes = size_t(w) * 4u;
    if (rowBytes / 4u != w || size_t(h) > SIZE_MAX / rowBytes)
        return false;

    m_width = w;
    m_height = h;
    m_pixelMap->destroy();
    if (!m_pixelMap->create(w, h, agg::org_color32, 0))
        return false;

    // These conversions bring the different PNG kinds to four 8-bit channels: palette and grey
    // become RGB, a tRNS chunk becomes alpha, and an image with neither tRNS nor an alpha channel
    // gets 0xff, so it comes out opaque.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    else if (!(colorType & PNG_COLOR_MASK_ALPHA))
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    if (bitDepth == 16) {
        png_set_swap(png);
        png_set_strip_16(png);
    }
    png_set_bgr(png);

    // Interlace handling has to be requested before png_read_update_info(), which makes
    // png_get_rowbytes() report the converted row size.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Every transformed row must be exactly one row of the pixel map.
    if (png_get_rowbytes(png, info) != rowBytes)
        return false;

    unsigned char* pixels = m_pixelMap->buf();
    // An interlaced image takes several passes over the same rows, each adding its own pixels, so
    // the rows are read straight into the map, where the results of earlier passes persist.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y) {
            png_bytep row = pixels + size_t(y) * rowBytes;
            png_read_rows(png, &row, nullptr, 1);
        }
    png_read_end(png, nullptr);

    const size_t count = size_t(w) * size_t(h);
    for (size_t i = 0; i < count; ++i) {
        unsigned char* p = pixels + i * 4u;
        const unsigned a = p[3];
        // Colour 200 at alpha 128 becomes 25600 >> 8 = 100; at alpha 255 a colour of 255 becomes
        // 254.
        p[0] = static_cast<unsigned char>((p[0] * a) >> 8);
        p[1] = static_cast<unsigned char>((p[1] * a) >> 8);
        p[2] = static_cast<unsigned char>((p[2] * a) >> 8);
    }
    attach();
    return true;
}

void CBitmap::draw(CDrawContext* ctx, CRect& rect, const CPoint& offset)
{
    QuarnAGG* canvas = ctx ? ctx->getAGGRenderer() : nullptr;
    if (!canvas)
        return;
    const int x1 = int(offset.x);
    // The corners are inclusive: a 10 x 10 rect at offset 0 gives x2 = 10 and y2 = int(9.5) = 9,
    // so eleven columns and ten rows. fabs() keeps the size positive when the rect's sides are
    // swapped.
    const int x2 = int(std::fabs(rect.right - rect.left) + offset.x);
    const int y1 = int(offset.y);
    const int y2 = int(std::fabs(rect.bottom - rect.top) - 0.5 + offset.y);
    canvas->blendImage(m_image, x1, y1, x2, y2, rect.left + ctx->getOffset().x,
                       rect.top + ctx->getOffset().y, 255);
}

void CBitmap::drawTransparent(CDrawContext* ctx, CRect& rect, const CPoint& offset)
{
    draw(ctx, rect, offset);
}

void CBitmap::drawAlphaBlend(CDrawContext* ctx, CRect& rect, const CPoint& offset,
                             unsigned char alpha)
{
    QuarnAGG* canvas = ctx ? ctx->getAGGRenderer() : nullptr;
    if (!canvas)
        return;
    const int x1 = int(offset.x);
    // The size is signed here, unlike in draw(), so the rect needs left <= right and top <=
    // bottom.
    const int x2 = int(rect.right - rect.left + offset.x);
    const int y1 = int(offset.y);
    const int y2 = int(rect.bottom - rect.top - 0.5 + offset.y);
    canvas->blendImage(m_image, x1, y1, x2, y2, rect.left + ctx->getOffset().x,
                       rect.top + ctx->getOffset().y, alpha);
}

void CBitmap::copyTo(CBitmap* dest, CRect& rect, const CPoint& offset)
{
    // Here rect is the place in dest and offset the start in this image, and the pixels are
    // blended over what dest already holds.
    if (dest)
        draw(dest->getDrawContext(), rect, offset);
}

void CBitmap::copyFrom(CBitmap* src, CRect& rect, const CPoint& offset)
{
    if (src)
        src->copyTo(this, rect, offset);
}

void CBitmap::copyFrom(CDrawContext* ctx, CRect& rect, const CPoint& offset)
{
    QuarnAGG* canvas = ctx ? ctx->getAGGRenderer() : nullptr;
    if (!canvas)
        return;
    // The roles are the reverse of the bitmap overload: rect selects the source region and offset
    // is the position in this bitmap. The context's drawing offset is not added.
    QuarnAGG::Image img;
    canvas->createImageFromBuffer(img);
    m_canvas->copyImage(img, int(rect.left), int(rect.top), int(rect.right), int(rect.bottom),
                        offset.x, offset.y);
}

} // namespace Tenro
