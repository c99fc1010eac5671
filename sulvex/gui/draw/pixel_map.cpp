/*
 * Allocates, frees and copies out a 32-bit offscreen whose buffer and sides change together, so an
 * empty buffer goes with zero width and height and makes draw() do nothing.
 */
#include "sulvex/gui/draw/pixel_map.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace agg
{

bool pixel_map::create(unsigned width, unsigned height, unsigned bpp, unsigned clear_val)
{
    destroy();
    if (bpp != org_color32 || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return false;
    const size_t rowBytes = size_t(width) * 4u;
    if (rowBytes / 4u != width || size_t(height) > std::numeric_limits<size_t>::max() / rowBytes)
        return false;
    m_pixels.assign(rowBytes * height, static_cast<unsigned char>(clear_val));
    m_width = width;
    m_height = height;
    return true;
}

void pixel_map::destroy()
{
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<unsigned char>().swap(m_pixels);
    m_width = 0;
    m_height = 0;
}

void pixel_map::draw(unsigned char* dst, unsigned dst_width, unsigned dst_height,
                     std::ptrdiff_t dst_stride, int x, int y, double scale) const
{
    if (!dst || m_pixels.empty() || scale != 1.0) return;
    long x1 = x < 0 ? 0 : x;
    long y1 = y < 0 ? 0 : y;
    long x2 = std::min<long>(long(x) + long(m_width), long(dst_width));
    long y2 = std::min<long>(long(y) + long(m_height), long(dst_height));
    if (x1 >= x2 || y1 >= y2) return;
    const size_t rowBytes = size_t(m_width) * 4u;
    for (long row = y1; row < y2; ++row)
    {
        // The part cut off by the clip is skipped in the source too: with x = -3, x1 is 0 and
        // reading starts 3 pixels, or 12 bytes, into the row.
        const unsigned char* src = m_pixels.data() + size_t(row - y) * rowBytes + size_t(x1 - x) * 4u;
        unsigned char* out = dst + std::ptrdiff_t(row) * dst_stride + x1 * 4;
        std::memcpy(out, src, size_t(x2 - x1) * 4u);
    }
}

} // namespace agg
