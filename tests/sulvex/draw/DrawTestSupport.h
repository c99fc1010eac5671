/*
 * Gives the drawing tests a canvas over memory they can read directly, and the font files as bytes
 * in memory. A test builds a TestCanvas, selects a font on its canvas and draws, then reads the
 * result through px() or compares the pixel vectors.
 */
#pragma once
// Small canvases and font data shared by the drawing tests.

#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/draw/pixel_map.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace drawtest
{

struct Px
{
    int b, g, r, a;
};

// A width x height BGRA canvas with its own pixels, top-down rows.
struct TestCanvas
{
    unsigned width;
    unsigned height;
    std::vector<uint8_t> pixels;
    QuarnAGG canvas;

    TestCanvas(unsigned w, unsigned h) : width(w), height(h), pixels(size_t(w) * h * 4, 0)
    {
        // The canvas draws straight into this vector, so pixels must not be resized or replaced
        // while the canvas is in use.
        canvas.attach(pixels.data(), w, h, int(w * 4));
    }

    uint8_t* at(unsigned x, unsigned y) { return &pixels[(size_t(y) * width + x) * 4]; }
    Px px(unsigned x, unsigned y)
    {
        const uint8_t* p = at(x, y);
        return Px{p[0], p[1], p[2], p[3]};
    }
    void fill(int r, int g, int b, int a) { canvas.clearAll(r, g, b, a); }
    QuarnAGG::Image image()
    {
        QuarnAGG::Image img;
        canvas.createImageFromBuffer(img);
        return img;
    }
};

// Each file is read once, on the first call, and kept until the program ends, so pointers into the
// bytes stay valid for the engines. A missing file gives an empty vector, not an error.
inline const std::vector<char>& fontBytes(bool bold = false)
{
    static const std::vector<char> regular = [] {
        std::ifstream f(PLUGINS_SOURCE_DIR "/assets/fonts/DejaVuSans.ttf", std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(f), {});
    }();
    static const std::vector<char> boldFace = [] {
        std::ifstream f(PLUGINS_SOURCE_DIR "/assets/fonts/DejaVuSans-Bold.ttf", std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(f), {});
    }();
    return bold ? boldFace : regular;
}

inline void selectFont(QuarnAGG& c, double height, int cacheType, const char* name = "libFont.ttf",
                       bool bold = false, double angle = 0.0)
{
    const std::vector<char>& bytes = fontBytes(bold);
    c.font(name, bytes.data(), long(bytes.size()), height, cacheType, angle);
}

} // namespace drawtest
