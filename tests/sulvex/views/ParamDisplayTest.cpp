/*
 * Draws value displays and text labels into a small canvas in memory and judges them by the
 * resulting pixels and dirty flags. A test attaches a surface, draws a control through the
 * surface's context and then reads the bytes back. Text is not compared with stored images: the
 * expected string is drawn by a label in the same box on a second surface, and the two buffers
 * must match. Label tests also cover when a text change counts as a change and how copies share
 * the font.
 */
#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/CParamDisplay.h"
#include "sulvex/gui/toolkit/CTextLabel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Tenro::CRect;

namespace {

// The canvas points into the pixel vector and the context points to the canvas, so the vector must
// not be resized once attached. The destructor takes the canvas out of the context before any
// member is destroyed.
struct TextSurface
{
    TextSurface() : pixels(size_t(w) * h * 4, 0)
    {
        canvas.attach(pixels.data(), w, h, int(w * 4));
        ctx.setAGGRenderer(&canvas);
        ctx.setClipRect(CRect(0, 0, w, h));
    }
    ~TextSurface() { ctx.setAGGRenderer(nullptr); }
    // Four bytes to a pixel, row after row: (30, 10) starts at byte (10 * 60 + 30) * 4 = 2520.
    // There is no range check, so x must stay below 60 and y below 20.
    const unsigned char* at(int x, int y) const { return &pixels[(size_t(y) * w + x) * 4]; }
    bool blank() const
    {
        for (unsigned char b : pixels)
            if (b)
                return false;
        return true;
    }
    static constexpr unsigned w = 60, h = 20;
    std::vector<unsigned char> pixels;
    QuarnAGG canvas;
    Tenro::CDrawContext ctx{nullptr, nullptr, nullptr};
};

const CRect kBox(0, 0, 60, 20);
const Tenro::CColor kBlue{0, 0, 255, 255};
const Tenro::CColor kRed{255, 0, 0, 255};

// The label is transparent, which leaves just the glyphs in the buffer. It can match a display
// that is transparent too and has the same box.
std::vector<unsigned char> drawLabel(const char* text)
{
    TextSurface s;
    Tenro::CTextLabel label(kBox, text);
    label.setTransparency(true);
    label.draw(&s.ctx);
    return s.pixels;
}

} // namespace

TEST(CParamDisplayTest, ValueIsShownWithTwoDecimalsOrThroughTheConversion)
{
    TextSurface s;
    Tenro::CParamDisplay display(kBox);
    display.setTransparency(true);
    display.setValue(0.5f);
    display.draw(&s.ctx);
    EXPECT_FALSE(s.blank());
    EXPECT_EQ(s.pixels, drawLabel("0.50"));
    // Guards the check above: it shows that the comparison really can tell two similar texts
    // apart.
    EXPECT_NE(s.pixels, drawLabel("0.5"));
    EXPECT_FALSE(display.isDirty());

    TextSurface converted;
    float seen = 0;
    // The lambda captures nothing, so that it can serve as a plain function pointer, and reports
    // the value it was given through the data pointer. A fresh surface is used because the first
    // still holds "0.50".
    display.setStringConvert([](float v, char* text, void* data) {
        *static_cast<float*>(data) = v;
        std::strcpy(text, "Hz");
    }, &seen);
    display.draw(&converted.ctx);
    EXPECT_EQ(seen, 0.5f);
    EXPECT_EQ(converted.pixels, drawLabel("Hz"));
}

TEST(CParamDisplayTest, NoDrawStyleDrawsNothingAndStartsClean)
{
    TextSurface s;
    Tenro::CParamDisplay display(kBox, nullptr, Tenro::kNoDrawStyle);
    EXPECT_FALSE(display.isDirty());
    // An opaque background would normally be filled in, so the blank surface shows that the style
    // suppresses that as well as the text.
    display.setTransparency(false);
    display.draw(&s.ctx);
    EXPECT_TRUE(s.blank());
}

TEST(CParamDisplayTest, BackgroundFrameAndBevel)
{
    struct Case { long style; bool redRightEdge; };
    const Case cases[] = {
        {0, true},                      // outlined in the frame colour
        {Tenro::kNoFrame, false},
        {Tenro::k3DOut, false},         // bevel: back colour on the right
        {Tenro::k3DIn, true},           // bevel: frame colour on the right
    };
    for (const Case& c : cases) {
        TextSurface s;
        // Text is switched off so that no glyph can cover the sample in the middle.
        Tenro::CParamDisplay display(kBox, nullptr, c.style | Tenro::kNoTextStyle);
        display.setTransparency(false);
        display.setBackColor(kBlue);
        display.setFrameColor(kRed);
        display.draw(&s.ctx);
        EXPECT_EQ(s.at(30, 10)[0], 255) << c.style; // filled with blue
        EXPECT_EQ(s.at(30, 10)[2], 0) << c.style;
        int reddest = 0;
        // The scan runs down the last column and leaves out three rows at each end, where the top
        // and bottom edges meet it. Taking the strongest red and a limit of 100 accepts an edge
        // that is not drawn at full strength.
        for (int y = 3; y < 17; ++y)
            reddest = std::max<int>(reddest, s.at(59, y)[2]);
        EXPECT_EQ(reddest > 100, c.redRightEdge) << c.style;
    }
}

TEST(CTextLabelTest, TextChangesMarkDirtyOnlyWhenDifferent)
{
    Tenro::CTextLabel label(kBox);
    EXPECT_EQ(label.getText(), nullptr);
    label.setDirty(false);
    // A new label has a null text, so setting null again is no change. Later texts are compared by
    // content, and going from "Cutoff" to an empty text does count.
    label.setText(nullptr);
    EXPECT_FALSE(label.isDirty());
    label.setText("Cutoff");
    EXPECT_TRUE(label.isDirty());
    EXPECT_STREQ(label.getText(), "Cutoff");
    label.setDirty(false);
    label.setText("Cutoff");
    EXPECT_FALSE(label.isDirty());
    label.setText("");
    EXPECT_TRUE(label.isDirty());

    TextSurface s;
    label.setTransparency(true);
    label.draw(&s.ctx);
    EXPECT_TRUE(s.blank()); // an empty text draws only the (absent) background

    // The font is shared, so the copy takes one more reference to it and gives it back when
    // released. Counting relative to the starting number keeps the test independent of other users
    // of the font.
    const int before = Tenro::kNormalFont->getNbReference();
    Tenro::CView* copy = label.newCopy();
    EXPECT_EQ(Tenro::kNormalFont->getNbReference(), before + 1);
    EXPECT_STREQ(static_cast<Tenro::CTextLabel*>(copy)->getText(), "");
    EXPECT_TRUE(copy->isTypeOf("CTextLabel"));
    EXPECT_TRUE(copy->isTypeOf("CParamDisplay"));
    EXPECT_TRUE(copy->isTypeOf("CControl"));
    EXPECT_STREQ(copy->getClassName(), "CTextLabel");
    copy->forget();
    EXPECT_EQ(Tenro::kNormalFont->getNbReference(), before);
}
