/*
 * Measures and draws UTF-8 text with FreeType. Both walk the string one code point at a time and
 * fetch each glyph from one shared engine, which loads a face on first use and keeps rendered
 * glyphs. Measuring sums the same whole-pixel advances that drawing moves its pen by, so the two
 * agree. Without a usable font, measuring gives 0 and drawing stops at the first character.
 */
#include "KitText.h"
#include "KitResources.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <tuple>
#include <vector>

BEGIN_NAMESPACE_VSTGUI

namespace kit {

namespace {

struct Glyph {
    std::vector<uint8_t> coverage;
    int width = 0, rows = 0, left = 0, top = 0;
    long advance = 0;  // pixels
};

struct Engine {
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
    // Set before the first attempt, so a font that fails to load is not looked up again for each
    // character.
    bool tried[2] = {false, false};
    std::map<std::tuple<int, long, uint32_t>, Glyph> glyphs;

    Engine() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~Engine() {
        // Faces go before the library, because closing the library destroys its remaining faces
        // and would leave these handles dangling.
        for (FT_Face f : faces)
            if (f) FT_Done_Face(f);
        if (library) FT_Done_FreeType(library);
    }

    FT_Face face(bool bold, long size) {
        int i = bold ? 1 : 0;
        if (!tried[i] && library) {
            tried[i] = true;
            std::string path = fontPath(bold);
            if (path.empty() || FT_New_Face(library, path.c_str(), 0, &faces[i]) != 0) faces[i] = nullptr;
        }
        if (!faces[i]) return nullptr;
        if (size < 1) size = 1;
        if (size > 512) size = 512;
        // One face object serves all sizes, so the size must be right before metrics are read or a
        // glyph is rendered.
        if (faces[i]->size->metrics.y_ppem != size) FT_Set_Pixel_Sizes(faces[i], 0, static_cast<FT_UInt>(size));
        return faces[i];
    }

    const Glyph* glyph(bool bold, long size, uint32_t code) {
        auto key = std::make_tuple(bold ? 1 : 0, size, code);
        auto it = glyphs.find(key);
        if (it != glyphs.end()) return &it->second;
        FT_Face f = face(bold, size);
        if (!f) return nullptr;
        // Clearing invalidates glyph pointers returned earlier, so a caller must finish with one
        // glyph before asking for the next.
        if (glyphs.size() >= 4096) glyphs.clear();
        Glyph g;
        // A failed load still stores an empty glyph with no advance, so it is not tried again
        // while cached.
        if (FT_Load_Char(f, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
            const FT_Bitmap& b = f->glyph->bitmap;
            g.width = static_cast<int>(b.width);
            g.rows = static_cast<int>(b.rows);
            g.left = f->glyph->bitmap_left;
            g.top = f->glyph->bitmap_top;
            // FreeType advances are in 1/64 pixel; adding 32 rounds to nearest: 620 becomes 652 >>
            // 6 = 10.
            g.advance = (f->glyph->advance.x + 32) >> 6;
            if (b.pixel_mode == FT_PIXEL_MODE_GRAY && g.width > 0 && g.rows > 0) {
                g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
                for (int y = 0; y < g.rows; ++y)
                    for (int x = 0; x < g.width; ++x)
                        g.coverage[static_cast<size_t>(y) * g.width + x] = b.buffer[y * b.pitch + x];
            } else {
                // A space ends up here: it has no pixels but keeps its advance.
                g.width = g.rows = 0;
            }
        }
        return &(glyphs[key] = std::move(g));
    }
};

Engine& engine() {
    static Engine e;
    return e;
}

// The next code point of a UTF-8 text (invalid bytes are skipped); 0 at the end.
uint32_t nextCodePoint(const unsigned char*& p) {
    while (*p) {
        unsigned char c = *p++;
        if (c < 0x80) return c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (extra < 0 || c >= 0xF8) continue;
        // Keeps the payload bits of the lead byte. For E2 82 AC the value goes 2, 130, 8364, which
        // is U+20AC.
        uint32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            // The terminating zero fails this test too, so reading stops at the end of the text.
            // The failing byte is not consumed and is tried next as a lead byte.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (*p++ & 0x3F);
        }
        if (ok) return cp;
    }
    return 0;
}

}  // namespace

bool textMetrics(bool bold, long pixelSize, TextMetrics& out) {
    FT_Face f = engine().face(bold, pixelSize);
    if (!f) return false;
    out.ascent = (f->size->metrics.ascender + 32) >> 6;
    // FreeType gives the descender as negative below the baseline, hence the sign change.
    out.descent = (-f->size->metrics.descender + 32) >> 6;
    return true;
}

long textWidth(const char* utf8, bool bold, long pixelSize) {
    if (!utf8) return 0;
    long w = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (uint32_t cp = nextCodePoint(p))
        if (const Glyph* g = engine().glyph(bold, pixelSize, cp)) w += g->advance;
    return w;
}

void drawText(const DrawTarget& t, const char* utf8, bool bold, long pixelSize, long x, long y, CColor color,
              long clipL, long clipT, long clipR, long clipB) {
    if (!utf8 || !t.pixels || color.alpha == 0) return;
    // Cutting the clip to the surface lets the row and column tests below also keep writes inside
    // the pixel buffer.
    if (clipL < 0) clipL = 0;
    if (clipT < 0) clipT = 0;
    if (clipR > t.width) clipR = t.width;
    if (clipB > t.height) clipB = t.height;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    long pen = x;
    while (uint32_t cp = nextCodePoint(p)) {
        const Glyph* g = engine().glyph(bold, pixelSize, cp);
        // Null means the face is unavailable, which holds for the remaining characters as well.
        if (!g) return;
        // The top bearing counts upwards from the baseline while surface rows count downwards, so
        // it is subtracted.
        long gx = pen + g->left, gy = y - g->top;
        for (int row = 0; row < g->rows; ++row) {
            long sy = gy + row;
            if (sy < clipT || sy >= clipB) continue;
            uint8_t* line = t.pixels + static_cast<size_t>(sy) * t.rowBytes;
            for (int col = 0; col < g->width; ++col) {
                long sx = gx + col;
                if (sx < clipL || sx >= clipR) continue;
                // Coverage 128 with alpha 128 gives a weight of 64.
                unsigned a = g->coverage[static_cast<size_t>(row) * g->width + col] * color.alpha / 255u;
                if (!a) continue;
                uint8_t* d = line + sx * 4;
                // Moves each channel towards the colour by that weight: 100 towards 200 at 64
                // gives 125. Bytes are in blue, green, red, alpha order.
                d[0] = static_cast<uint8_t>(d[0] + ((static_cast<int>(color.blue) - d[0]) * static_cast<int>(a)) / 255);
                d[1] = static_cast<uint8_t>(d[1] + ((static_cast<int>(color.green) - d[1]) * static_cast<int>(a)) / 255);
                d[2] = static_cast<uint8_t>(d[2] + ((static_cast<int>(color.red) - d[2]) * static_cast<int>(a)) / 255);
                d[3] = static_cast<uint8_t>(d[3] + ((255 - d[3]) * static_cast<int>(a)) / 255);
            }
        }
        pen += g->advance;
    }
}

}  // namespace kit

END_NAMESPACE_VSTGUI
