// Text for the drawing context: DejaVu Sans through FreeType, anti-aliased glyphs blended into
// the surface. Glyphs are cached per face, size and code point (the cache is emptied when full).
#pragma once

#include "CDrawContext.h"

BEGIN_NAMESPACE_VSTGUI

namespace kit {

struct TextMetrics {
    long ascent = 0;   // pixels above the baseline
    long descent = 0;  // pixels below it
};

// False when the font cannot be loaded (then nothing is drawn and widths are 0).
bool textMetrics(bool bold, long pixelSize, TextMetrics& out);
long textWidth(const char* utf8, bool bold, long pixelSize);
// Draws the text with its baseline origin at (x, y) in surface pixels, clipped to the clip
// rectangle (surface pixels, right and bottom exclusive).
void drawText(const DrawTarget& target, const char* utf8, bool bold, long pixelSize, long x, long y, CColor color,
              long clipL, long clipT, long clipR, long clipB);

}  // namespace kit

END_NAMESPACE_VSTGUI
