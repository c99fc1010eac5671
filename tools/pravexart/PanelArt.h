// The art of the Pravex1Demo editor's section panels: what the background shows of the header,
// oscillator, filter, mixer, modulation, wheel and portamento panels, and the pictures of their
// controls.
#pragma once

#include "ArtKit.h"

#include <vector>

namespace pravexart {

struct Picture {
    int id;
    Image img;
};

// Paints the section panels over the editor's background (907 x 600) with part A's art.
void DrawSectionPanels(Image& background, Text& text);

// The controls' pictures, and part B's oscillator and filter panels cut from the finished
// background with part B's art painted over it.
std::vector<Picture> SectionPictures(Text& text, const Image& background);

}  // namespace pravexart
