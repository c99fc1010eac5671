#pragma once
// A plain 32-bit offscreen (blue, green, red, alpha bytes, rows top-down) that the frame and the
// draw context render into and then copy to a window surface. Sizes above 16384 x 16384 are
// refused: there is no offscreen and drawing into it does nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace agg
{

enum pix_format_bits
{
    org_color32 = 32
};

class pixel_map
{
public:
    static constexpr unsigned kMaxSide = 16384;

    pixel_map() = default;

    // Allocates width x height pixels of bpp bits (only 32 is supported), every byte set to
    // clear_val. Returns false (and holds no pixels) for a size it refuses.
    bool create(unsigned width, unsigned height, unsigned bpp = org_color32, unsigned clear_val = 0);
    void destroy();

    unsigned char* buf() { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    const unsigned char* buf() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    unsigned width() const { return m_width; }
    unsigned height() const { return m_height; }
    int row_bytes() const { return int(m_width * 4u); }
    unsigned bpp() const { return 32; }

    // Copies the offscreen into a BGRA surface of dst_width x dst_height pixels (stride in
    // bytes) with its top-left corner at (x, y), clipped to the surface. scale must be 1.0; other
    // scales are not supported and copy nothing.
    void draw(unsigned char* dst, unsigned dst_width, unsigned dst_height, std::ptrdiff_t dst_stride,
              int x = 0, int y = 0, double scale = 1.0) const;

private:
    std::vector<unsigned char> m_pixels;
    unsigned m_width = 0;
    unsigned m_height = 0;
};

} // namespace agg
