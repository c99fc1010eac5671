#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "sulvex/editor/CMultiDisplay.h"
#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/ParameterPropertySetup.h"
#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/toolkit/CDrawContext.h"

using Tenro::CRect;

namespace {

struct Surface {
    Surface() : pixels(size_t(w) * h * 4, 0) {
        canvas.attach(pixels.data(), w, h, int(w * 4));
        ctx.setAGGRenderer(&canvas);
        ctx.setClipRect(CRect(0, 0, w, h));
    }
    ~Surface() { ctx.setAGGRenderer(nullptr); }
    int alpha(int x, int y) const { return pixels[(size_t(y) * w + x) * 4 + 3]; }
    int red(int x, int y) const { return pixels[(size_t(y) * w + x) * 4 + 2]; }
    int blue(int x, int y) const { return pixels[(size_t(y) * w + x) * 4 + 0]; }
    static constexpr unsigned w = 534, h = 220;
    std::vector<unsigned char> pixels;
    QuarnAGG canvas;
    Tenro::CDrawContext ctx{nullptr, nullptr, nullptr};
};

// The thirteen properties of the editor's display, at the effect's defaults.
struct Props {
    Arbel::ParameterProperty p[CMultiDisplay::kNumProperties];
    Arbel::ParameterProperty* ptr[CMultiDisplay::kNumProperties];
    Props() {
        const struct {
            float min, max, value;
        } r[] = {{10, 22050, 2000}, {10, 22050, 200}, {1, 4, 2},        {1, 4, 2}, {0, 1, 0},
                 {0, 1, 0},         {0.54f, 1.5f, 1}, {0.54f, 1.5f, 1}, {0, 1, 0}, {-1, 1, 0},
                 {-1, 1, 0},        {-1, 1, 0},       {-1, 1, 0}};
        for (int i = 0; i < CMultiDisplay::kNumProperties; ++i) {
            const Arbel::ParameterPropertySetup rec{"k",        "k", "k",  "", r[i].min, r[i].max, r[i].value,
                                                    r[i].value, 1,   0.0f, 0,  i,        0};
            p[i].setup(&rec);
            ptr[i] = &p[i];
        }
    }
};

TEST(MultiDisplay, EditorGeometry) {
    Props props;
    CMultiDisplay d(CRect(19, 53, 515, 209), props.ptr);
    const CRect bars[4] = {{20.5, 68.5, 28.5, 182.5},
                           {30.5, 68.5, 38.5, 182.5},
                           {494.5, 68.5, 502.5, 182.5},
                           {504.5, 68.5, 512.5, 182.5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.barRect(i).left, bars[i].left);
        EXPECT_EQ(d.barRect(i).top, bars[i].top);
        EXPECT_EQ(d.barRect(i).right, bars[i].right);
        EXPECT_EQ(d.barRect(i).bottom, bars[i].bottom);
    }
    EXPECT_EQ(d.plotRect().left, 42.5);
    EXPECT_EQ(d.plotRect().top, 69.5);
    EXPECT_EQ(d.plotRect().right, 493.5);
    EXPECT_EQ(d.plotRect().bottom, 183.5);
    EXPECT_EQ(d.curveCount(), 225);
    // The control itself lies on pixel centres; the mouse keeps the record's rectangle.
    EXPECT_EQ(d.getViewSize(), CRect(19.5, 53.5, 515.5, 209.5));
    EXPECT_EQ(d.getMouseableArea(), CRect(19, 53, 515, 209));
    EXPECT_TRUE(d.isTypeOf("CMultiDisplay"));
    EXPECT_TRUE(d.isTypeOf("CControl"));
    EXPECT_TRUE(d.isTypeOf("CView"));
}

TEST(MultiDisplay, CurvesRecomputeOnlyAfterAWholeHertzOrAShapeChange) {
    Props props;
    CMultiDisplay d(CRect(19, 53, 515, 209), props.ptr);
    Surface s;
    d.draw(&s.ctx);
    EXPECT_FALSE(d.curveDirty(0));
    EXPECT_FALSE(d.curveDirty(1));
    props.p[CMultiDisplay::kLPFreq].setValue(2000.4f);
    EXPECT_FALSE(d.curveDirty(0));
    props.p[CMultiDisplay::kLPFreq].setValue(2001.0f);
    EXPECT_TRUE(d.curveDirty(0));
    EXPECT_FALSE(d.curveDirty(1));
    props.p[CMultiDisplay::kHPWidth].setValue(0.6f);
    EXPECT_TRUE(d.curveDirty(1));
    // A strength shows its marker while it is not 0.
    EXPECT_FALSE(d.markerShown(2));
    props.p[CMultiDisplay::kLFOLPStrength].setValue(0.3f);
    EXPECT_TRUE(d.markerShown(2));
}

TEST(MultiDisplay, NotchDrawsFourCurvesBandPassThree) {
    Props props;
    CMultiDisplay d(CRect(19, 53, 515, 209), props.ptr);
    Surface s;
    d.draw(&s.ctx);
    EXPECT_EQ(d.lastCurvesDrawn(), 3);
    props.p[CMultiDisplay::kMode].setValue(1.0f);
    d.draw(&s.ctx);
    EXPECT_EQ(d.lastCurvesDrawn(), 4);
    // Band-pass between 200 Hz and 2 kHz: near 0 dB at 632 Hz, about -40 dB per decade away.
    const auto& lp = d.curve(0);
    const auto& hp = d.curve(1);
    ASSERT_EQ(lp.size(), 225u);
    ASSERT_EQ(hp.size(), 225u);
    const int mid = static_cast<int>(std::lround(225 * std::log(632.0 / 25) / std::log(720.0)));
    EXPECT_NEAR(Sulvex::sumDb(lp[mid], hp[mid]), 0.0f, 0.5f);
    const int low = static_cast<int>(std::lround(225 * std::log(50.0 / 25) / std::log(720.0)));
    EXPECT_LT(Sulvex::sumDb(lp[low], hp[low]), -20.0f);
    // Without the frequency properties no curve is drawn.
    Arbel::ParameterProperty* none[CMultiDisplay::kNumProperties] = {};
    CMultiDisplay bare(CRect(19, 53, 515, 209), none);
    bare.draw(&s.ctx);
    EXPECT_EQ(bare.lastCurvesDrawn(), 0);
}

// The display clips its spectrum and curves to the plot and gives the context back the clip of
// the update region it was drawn in; nothing is drawn outside that region.
TEST(MultiDisplay, DrawingKeepsTheUpdateRegionsClip) {
    Props props;
    CMultiDisplay d(CRect(19, 53, 515, 209), props.ptr);
    Surface s;
    d.draw(&s.ctx);  // the grid image is made from a full draw
    std::fill(s.pixels.begin(), s.pixels.end(), 0);
    const CRect region(100, 60, 200, 150);
    s.ctx.setClipRect(region);
    d.draw(&s.ctx);
    EXPECT_EQ(s.ctx.getClipRect(), region);
    int outside = 0, inside = 0;
    for (unsigned y = 0; y < Surface::h; ++y)
        for (unsigned x = 0; x < Surface::w; ++x) {
            const bool in = x >= 100 && x <= 200 && y >= 60 && y <= 150;  // the clip box's edges included
            (in ? inside : outside) += s.alpha(int(x), int(y)) != 0;
        }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

// A copy has the display's settings and state (levels, holds, curves and their flags, markers)
// in arrays of its own, and follows the same properties after the original is gone.
TEST(MultiDisplay, CopyKeepsTheStateInArraysOfItsOwn) {
    Props props;
    auto original = std::make_unique<CMultiDisplay>(CRect(19, 53, 515, 209), props.ptr);
    original->setInputVU(0.5f, 0.25f);
    original->setOutputVU(1.0f, 0.125f);
    Surface s;
    original->draw(&s.ctx);
    props.p[CMultiDisplay::kHPWidth].setValue(0.6f);  // high-pass curve dirty again
    props.p[CMultiDisplay::kEnvHPStrength].setValue(0.5f);

    std::unique_ptr<CMultiDisplay> copy(static_cast<CMultiDisplay*>(original->newCopy()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getViewSize(), original->getViewSize());
    EXPECT_EQ(copy->getMouseableArea(), original->getMouseableArea());
    EXPECT_EQ(copy->plotRect(), original->plotRect());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(copy->barRect(i), original->barRect(i));
        EXPECT_EQ(copy->meter(i).levelDb(), original->meter(i).levelDb()) << i;
        EXPECT_EQ(copy->meter(i).holdDb(), original->meter(i).holdDb()) << i;
        EXPECT_EQ(copy->markerShown(i), original->markerShown(i)) << i;
    }
    EXPECT_TRUE(copy->markerShown(1));
    EXPECT_FALSE(copy->curveDirty(0));
    EXPECT_TRUE(copy->curveDirty(1));
    EXPECT_EQ(copy->curve(0), original->curve(0));
    EXPECT_NE(copy->curve(0).data(), original->curve(0).data());

    original.reset();
    props.p[CMultiDisplay::kLPFreq].setValue(3000.0f);
    EXPECT_TRUE(copy->curveDirty(0));
    copy->draw(&s.ctx);
    EXPECT_EQ(copy->lastCurvesDrawn(), 3);
    EXPECT_FALSE(copy->curveDirty(1));
}

TEST(MultiDisplay, LevelBarsLightForTheFedLevel) {
    Props props;
    CMultiDisplay d(CRect(19, 53, 515, 209), props.ptr);
    d.setInputVU(1.0f, 0.0f);  // left at 0 dB, right silent
    Surface s;
    d.draw(&s.ctx);
    // The top segment's line lies on the bar's top snapped to a pixel centre (69.5), the others
    // 2 pixels apart below it: segment 0 (bottom) on row 69 + 2 x 56, the 0 dB segment (50) on
    // row 69 + 2 x 6.
    const int bottomY = 69 + 2 * 56, zeroY = 69 + 2 * 6, topY = 69;
    const int litAlpha = s.alpha(24, bottomY);
    EXPECT_GT(litAlpha, s.alpha(34, bottomY));  // left lit, right unlit
    EXPECT_GT(s.alpha(24, zeroY), s.alpha(24, topY));
    EXPECT_EQ(s.red(24, topY + 2), s.red(34, topY + 2));  // above 0 dB both unlit
    // Over 0 dB the top segments turn red.
    d.setOutputVU(4.0f, 4.0f);
    Surface s2;
    d.draw(&s2.ctx);
    EXPECT_GT(s2.red(498, topY + 2), s2.blue(498, topY + 2));
}

}  // namespace

namespace {

TEST(MultiDisplay, GridIsBuiltOnceWithItsLinesAndLabels) {
    Props props;
    CMultiDisplay d(CRect(19, 53, 515, 209), props.ptr);
    Surface s;
    for (size_t i = 3; i < s.pixels.size(); i += 4) s.pixels[i] = 255;  // opaque black face
    d.draw(&s.ctx);
    EXPECT_FALSE(d.gridDirty());
    // The 1 kHz major line (grid x 252.5) and the 0 dB level line (grid y 38.5).
    const int x1k = 42 + 252, y0dB = 69 + 38;
    EXPECT_GT(s.blue(x1k, 75), 0);
    EXPECT_GT(s.blue(60, y0dB), 0);
    // Labels in the 12 rows under the plot.
    int labelPixels = 0;
    for (int y = 185; y < 196; ++y)
        for (int x = 43; x < 493; ++x) labelPixels += s.blue(x, y) > 0;
    EXPECT_GT(labelPixels, 100);
}

}  // namespace

namespace {

TEST(MultiDisplay, SpectrumIsFilledUpToTheToneLevel) {
    Arbel::ParameterProperty* none[CMultiDisplay::kNumProperties] = {};
    CMultiDisplay d(CRect(19, 53, 515, 209), none);
    std::vector<float> left(2048), right(2048);
    for (int j = 0; j < 2048; ++j)
        left[j] = right[j] = 0.5f * std::sin(2.0 * 3.14159265358979 * 1000.0 * j / 44100.0);
    float* ch[2] = {left.data(), right.data()};
    d.copyFFTBuffer(ch, 2048);
    Surface s;
    for (size_t i = 3; i < s.pixels.size(); i += 4) s.pixels[i] = 255;
    d.draw(&s.ctx);
    // Column of 1 kHz in the plot; well above the bottom the fill is present at the tone only.
    const int x = 42 + static_cast<int>(std::lround(451 * std::log(1000.0 / 25) / std::log(720.0)));
    const int y = 183 - 50;
    EXPECT_GT(s.blue(x, y), s.blue(x + 60, y));
}

}  // namespace
