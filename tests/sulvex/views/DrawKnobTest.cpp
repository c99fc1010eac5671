/*
 * Draws single controls through drawKnob into a 40 by 40 memory surface and judges them by the
 * alpha of a few pixels. KnobSurface ties buffer, canvas and context together, and setUp gives a
 * property its value and display kind. A test builds both, calls drawKnob and then looks at the
 * pixels and at the line width and font left in the context.
 */
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/ParameterPropertySetup.h"
#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using Tenro::CRect;

namespace {

// Buffer, canvas and context in order of dependence: the canvas writes into pixels and the context
// draws through the canvas. Destruction runs the other way round, after the destructor has
// detached the canvas.
struct KnobSurface
{
    KnobSurface() : pixels(size_t(w) * h * 4, 0)
    {
        canvas.attach(pixels.data(), w, h, int(w * 4));
        ctx.setAGGRenderer(&canvas);
        ctx.setClipRect(CRect(0, 0, w, h));
    }
    ~KnobSurface() { ctx.setAGGRenderer(nullptr); }
    int alpha(int x, int y) const { return pixels[(size_t(y) * w + x) * 4 + 3]; }
    static constexpr unsigned w = 40, h = 40;
    std::vector<unsigned char> pixels;
    QuarnAGG canvas;
    Tenro::CDrawContext ctx{nullptr, nullptr, nullptr};
};

// Gives p the range 0 to 1, no skew and the display kind asked for; kind 0 gets the pointer,
// kDisplaySwitch the box.
void setUp(Arbel::ParameterProperty& p, float value, int kind)
{
    const Arbel::ParameterPropertySetup rec{"k", "k", "k", "", 0, 1, value, 0, 1, 0.0f, kind, 1, 0};
    p.setup(&rec);
}

} // namespace

TEST(DrawKnobTest, SwitchBoxIsFilledFromHalfItsRange)
{
    struct Case { float value; bool filled; };
    // The limit itself counts as on: 0.5 fills the box and 0.49 leaves only the outline.
    const Case cases[] = {{0.5f, true}, {1.0f, true}, {0.49f, false}, {0.0f, false}};
    for (const Case& c : cases) {
        KnobSurface s;
        Arbel::ParameterProperty p;
        setUp(p, c.value, Arbel::ParameterProperty::kDisplaySwitch);
        Tenro::drawKnob(CRect(10, 10, 30, 30), &s.ctx, &p, nullptr, false);
        EXPECT_EQ(s.alpha(20, 20) > 0, c.filled) << c.value;
        EXPECT_GT(s.alpha(10, 20), 0) << c.value; // the outline
        EXPECT_EQ(s.ctx.getLineWidth(), 1.0);
    }
}

TEST(DrawKnobTest, KnobPointerAndLabelLeaveTheContextAsFound)
{
    KnobSurface s;
    Arbel::ParameterProperty p;
    setUp(p, 0.0f, 0);
    // Set on purpose before the call, so that the checks below compare with values chosen here and
    // not with whatever a new context starts with.
    s.ctx.setLineWidth(3.0);
    s.ctx.setFont(Tenro::kNormalFont, 12);
    char empty[] = "";
    Tenro::drawKnob(CRect(0, 0, 40, 40), &s.ctx, &p, empty, true);
    EXPECT_EQ(s.ctx.getLineWidth(), 3.0);
    EXPECT_EQ(s.ctx.getFont(), Tenro::kNormalFont);
    EXPECT_EQ(s.ctx.getFontSize(), 12);
    // At the minimum the pointer runs from the centre to the lower left, not to the right.
    EXPECT_GT(s.alpha(12, 27), 0);
    EXPECT_EQ(s.alpha(28, 27), 0);

    char label[] = "Q";
    Tenro::drawKnob(CRect(0, 0, 40, 40), &s.ctx, &p, label, false);
    EXPECT_EQ(s.ctx.getFont(), Tenro::kNormalFont);
    EXPECT_EQ(s.ctx.getFontSize(), 12);

    KnobSurface untouched;
    Tenro::drawKnob(CRect(0, 0, 40, 40), &untouched.ctx, nullptr, label, false);
    // Index 3 is the first pixel's alpha byte and each step of 4 the next one's, so the loop
    // proves that a null property leaves the whole surface blank.
    for (size_t i = 3; i < untouched.pixels.size(); i += 4)
        ASSERT_EQ(untouched.pixels[i], 0);
}
