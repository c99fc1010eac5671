/*
 * Reads PNG pictures into RGBA pixels and draws them through a CDrawContext. A resource bitmap
 * passes through readHeader, which stores size and path, and pixels() later uses up that path to
 * decode; loadFromFile does both steps at once. The draw methods all end in blit, which fetches
 * the pixels and draws only if the buffer matches the stored size.
 */
#include "CBitmap.h"
#include "KitResources.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <utility>

BEGIN_NAMESPACE_VSTGUI

CFBundleRef gBundleRef = nullptr;

namespace {
// Larger pictures are refused: no editor needs them and they would take gigabytes.
constexpr png_uint_32 kMaxSide = 16384;

// Opens a PNG file's header; false (and nothing to free) when it is unreadable or too large.
bool beginRead(png_image& image, const char* path) {
    // libpng's simplified read interface needs a zeroed structure with its version set before the
    // first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// The RGBA pixels of an image whose header was read; empty when they do not decode.
std::vector<uint8_t> finishRead(png_image& image) {
    // The format must be set first, because PNG_IMAGE_SIZE depends on it. RGBA takes 4 bytes a
    // pixel, so 100 x 50 gives 20000 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    return pixels;
}
}  // namespace

CBitmap::CBitmap(long id) : resourceID(id) {
    char name[32];
    // The number is padded to five digits: 128 becomes bmp00128. If no path is found, the size
    // stays 0 x 0.
    std::snprintf(name, sizeof name, "bmp%05ld", id);
    std::string path = kit::resourcePath(name, "png");
    if (!path.empty()) readHeader(path);
}

void CBitmap::readHeader(const std::string& path) {
    png_image image;
    if (!beginRead(image, path.c_str())) return;
    // Only the header was needed; pixels() opens the file again.
    png_image_free(&image);
    width = image.width;
    height = image.height;
    pendingPath = path;
}

const std::vector<uint8_t>& CBitmap::pixels() const {
    if (!pendingPath.empty()) {
        // The path is taken before decoding, so a file that fails is tried once and later calls
        // return the empty buffer.
        const std::string path = std::move(pendingPath);
        pendingPath.clear();
        png_image image;
        // Sized as the header said; a file that changed since is not drawn.
        if (beginRead(image, path.c_str()) && CCoord(image.width) == width && CCoord(image.height) == height)
            rgba = finishRead(image);
    }
    return rgba;
}

CBitmap::CBitmap(CFrame&, CCoord w, CCoord h) {
    if (w > 0 && h > 0 && w <= CCoord(kMaxSide) && h <= CCoord(kMaxSide)) {
        width = w;
        height = h;
        rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
    }
}

bool CBitmap::loadFromFile(const char* path) {
    // The old picture is dropped first, so a failed load leaves an empty bitmap. The size is set
    // only after the pixels decoded.
    width = height = 0;
    rgba.clear();
    pendingPath.clear();
    png_image image;
    if (!beginRead(image, path)) return false;
    std::vector<uint8_t> pixels = finishRead(image);
    if (pixels.empty()) return false;
    rgba.swap(pixels);
    width = image.width;
    height = image.height;
    return true;
}

void CBitmap::setTransparentColor(const CColor color) {
    transparentColor = color;
    hasTransparentColor = true;
}

void CBitmap::blit(CDrawContext* context, const CRect& rect, const CPoint& offset, int alpha, bool keyed) {
    if (!context || !isLoaded()) return;
    const std::vector<uint8_t>& image = pixels();
    // blitImage receives a bare pointer and a size, so the buffer must hold exactly that many
    // pixels. This also stops a bitmap that kept its size but failed to decode.
    if (image.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return;
    context->blitImage(image.data(), static_cast<int>(width), static_cast<int>(height), rect, offset, alpha,
                       keyed && hasTransparentColor, transparentColor);
}

void CBitmap::draw(CDrawContext* context, CRect& rect, const CPoint& offset) { blit(context, rect, offset, 255, false); }

void CBitmap::drawTransparent(CDrawContext* context, CRect& rect, const CPoint& offset) {
    blit(context, rect, offset, 255, true);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, CRect& rect, const CPoint& offset, unsigned char alpha) {
    blit(context, rect, offset, alpha, false);
}

END_NAMESPACE_VSTGUI
