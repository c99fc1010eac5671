/*
 * Checks the editor's static data: display colours, the preset file type, the table of named
 * bitmaps and the panel images loaded from it. The first two are read without any setup call,
 * while the image tests call the shared loader first, because the pointers in gBitmaps are copied
 * into the case tables right after it. Pixels are then read straight from the loaded images to
 * confirm that the background is dark and that the dial frames follow their position.
 */
#include <gtest/gtest.h>

#include "sulvex/editor/PresetFileType.h"

#include <string>

#include "sulvex/editor/SulvexEditorData.h"

using Sulvex::gBitmaps;

namespace {

// Holds a pointer, so the check reads the global colour itself and not a copy.
struct ColourCase {
    const Tenro::CColor* colour;
    Tenro::CColor expected;
};

TEST(EditorData, DisplayColoursAreSetAtLoad) {
    const ColourCase cases[] = {
        {&kDisplayTextColor, {250, 200, 60, 225}}, {&kDisplayColor1, {161, 163, 193, 20}},
        {&kDisplayColor2, {161, 163, 193, 60}},    {&kDisplayColor3, {161, 163, 193, 120}},
        {&kDisplayColor4, {161, 163, 193, 130}},   {&kDisplayColor5, {161, 163, 193, 200}},
        {&kDisplayColorBand, {162, 152, 43, 225}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.colour->red, c.expected.red);
        EXPECT_EQ(c.colour->green, c.expected.green);
        EXPECT_EQ(c.colour->blue, c.expected.blue);
        EXPECT_EQ(c.colour->alpha, c.expected.alpha);
    }
}

TEST(EditorData, PresetFileTypeIsSetAtLoad) {
    EXPECT_STREQ(PresetType.name, "Sulvex Preset");
    EXPECT_STREQ(PresetType.type, "fxp");
    EXPECT_STREQ(PresetType.extension, "fxp");
    EXPECT_STREQ(PresetType.secondExtension, "");
    EXPECT_STREQ(PresetType.unused1, "");
    EXPECT_STREQ(PresetType.unused2, "");
}

TEST(EditorData, BitmapTableSearchEndsAtTheNullEntry) {
    EXPECT_EQ(Sulvex::findNamedBitmap("Background.png"), &Sulvex::constantPics()[0]);
    EXPECT_EQ(Sulvex::findNamedBitmap("ArrowRightBig.png"), &Sulvex::constantPics()[9]);
    EXPECT_EQ(Sulvex::findNamedBitmap("background.png"), nullptr);
    EXPECT_EQ(Sulvex::findNamedBitmap("Missing.png"), nullptr);
    // The closing entry has a null name as well, so a null search must give nullptr and not that
    // entry.
    EXPECT_EQ(Sulvex::findNamedBitmap(nullptr), nullptr);
    EXPECT_EQ(Sulvex::constantPics()[Sulvex::kNamedBitmaps].name, nullptr);
}

// Premultiplied BGRA pixel of a loaded bitmap.
struct Pixel {
    int b, g, r, a;
};
// Four bytes per pixel, with no bounds check here, so callers must keep x and y inside the image.
Pixel pixelAt(const Tenro::CBitmap* bmp, unsigned x, unsigned y) {
    const unsigned char* p = bmp->getImage().row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(EditorData, PanelImagesLoadOnceAtTheLayoutsSizes) {
    Sulvex::loadSharedBitmaps();
    struct SizeCase {
        Tenro::CBitmap* bmp;
        double w, h;
    };
    // The rows follow the order of constantPics(), because the loop below uses one index for both.
    // The dials are strips of 128 square frames stacked downwards, hence the heights of 87 * 128
    // and 54 * 128.
    const SizeCase cases[] = {
        {gBitmaps.back, 534, 488},     {gBitmaps.knob, 87, 87 * 128}, {gBitmaps.smallKnob, 54, 54 * 128},
        {gBitmaps.onBitmap, 30, 15},   {gBitmaps.offBitmap, 30, 15},  {gBitmaps.linkBtnBMP, 84, 96},
        {gBitmaps.dipBMP, 30, 36},     {gBitmaps.arrowDwn, 12, 28},   {gBitmaps.arrowLeft, 12, 28},
        {gBitmaps.arrowRight, 12, 28},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(Sulvex::constantPics()[i].name);
        ASSERT_NE(cases[i].bmp, nullptr);
        // The shared pointer must refer to the bitmap inside the table entry, not to a copy of it.
        EXPECT_EQ(cases[i].bmp, &Sulvex::constantPics()[i].bitmap);
        ASSERT_TRUE(cases[i].bmp->isLoaded());
        EXPECT_EQ(cases[i].bmp->getWidth(), cases[i].w);
        EXPECT_EQ(cases[i].bmp->getHeight(), cases[i].h);
    }
    // A second editor reuses the same objects.
    Tenro::CBitmap* const back = gBitmaps.back;
    Sulvex::loadSharedBitmaps();
    EXPECT_EQ(gBitmaps.back, back);

    // The background is opaque and dark.
    for (unsigned y : {2u, 240u, 480u}) {
        const Pixel p = pixelAt(gBitmaps.back, 300, y);
        EXPECT_EQ(p.a, 255);
        EXPECT_LT(p.r + p.g + p.b, 3 * 90);
    }
}

// The dials show their position: the lit value arc reaches 3 o'clock (five sixths of the travel) only
// from there on.
TEST(EditorData, DialFramesShowTheirPosition) {
    Sulvex::loadSharedBitmaps();
    struct DialCase {
        Tenro::CBitmap* bmp;
        unsigned size;
    };
    for (const DialCase& d : {DialCase{gBitmaps.knob, 87}, DialCase{gBitmaps.smallKnob, 54}}) {
        const unsigned x = d.size - 4, y = d.size / 2;  // on the arc track at 3 o'clock
        auto amber = [&](int frame) {
            // Frames are stacked downwards, so frame 110 of the 87-pixel dial is probed at row 110
            // * 87 + 43 = 9613.
            const Pixel p = pixelAt(d.bmp, x, frame * d.size + y);
            return p.r > 150 && p.r > p.b + 80;
        };
        EXPECT_FALSE(amber(0));
        EXPECT_FALSE(amber(63));
        // Five sixths of the last frame number, 127, is about 106, so the arc has not reached the
        // probe at frame 100 but has passed it at 110.
        EXPECT_FALSE(amber(100));
        EXPECT_TRUE(amber(110));
        EXPECT_TRUE(amber(127));
    }
}

}  // namespace
