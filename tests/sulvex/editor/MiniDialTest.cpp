#include <gtest/gtest.h>

#include "sulvex/editor/Tenro_MiniDial.h"
#include "sulvex/framework/ParameterChangeListener.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/CDrawContext.h"

#include <vector>

using Tenro::CPoint;
using Tenro::CRect;

namespace {

constexpr long L = Tenro::kLButton, R = Tenro::kRButton, M = Tenro::kMButton, S = Tenro::kShift,
               C = Tenro::kControl;

struct Counter : Arbel::ParameterChangeListener
{
    void parameterChanged(Arbel::ParameterProperty*) override { ++calls; }
    int calls = 0;
};

struct Dial
{
    explicit Dial(float value, float lo = 0, float hi = 1, float skew = 0, int kind = 1, float def = 0.25f)
    {
        const Arbel::ParameterPropertySetup rec{"d", "Dial", "Dial", "", lo, hi, value, def, 1, skew, kind, 7, 0};
        property.setup(&rec);
        info.size = CRect(10, 100, 115, 112);
        info.property = &property;
        info.displayFlags = 91;
        info.knobRect = CRect(0, 0, 12, 12);
        info.knobOffset = CPoint(45, 0);
        info.snapCenter = 0.5f;
        info.snapWidth = 0.1f;
    }
    Tenro_MiniDial& make()
    {
        dial.reset(new Tenro_MiniDial(&info));
        return *dial;
    }
    float n() const { return property.getValue_Normalized(); }

    Arbel::ParameterProperty property;
    Tenro_MiniDial::CInfo info;
    std::unique_ptr<Tenro_MiniDial> dial;
};

// Press at y 100, then moves to the given upward distances; the value after each.
std::vector<float> drag(Dial& d, long buttons, const std::vector<double>& ups)
{
    Tenro_MiniDial& dial = d.dial ? *d.dial : d.make();
    CPoint press(60, 100);
    dial.onMouseDown(press, buttons);
    std::vector<float> out;
    for (double up : ups) {
        CPoint p(60, 100 - up);
        EXPECT_EQ(dial.onMouseMoved(p, buttons), Tenro::kMouseEventHandled);
        out.push_back(d.n());
    }
    CPoint end(60, 100 - (ups.empty() ? 0 : ups.back()));
    dial.onMouseUp(end, buttons);
    return out;
}

} // namespace

TEST(MiniDial, DragCovers200PixelsOr2000WithTheFineModifier)
{
    struct Case { long buttons; float start; std::vector<double> ups; std::vector<float> expect; };
    const Case cases[] = {
        {L, 0.0f, {50, 100, 200, 260}, {0.25f, 0.5f, 1.0f, 1.0f}},
        {L, 0.5f, {-50, -100, -150}, {0.25f, 0.0f, 0.0f}},
        {L | S, 0.0f, {200, 1000, 2000}, {0.1f, 0.5f, 1.0f}},
        {R, 0.0f, {200, 2000}, {0.1f, 1.0f}},
        {R | S, 0.0f, {1000}, {0.5f}},
    };
    for (const Case& c : cases) {
        Dial d(c.start);
        const std::vector<float> got = drag(d, c.buttons, c.ups);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expect[i], 1e-5f) << "buttons " << c.buttons << " step " << i;
    }
}

TEST(MiniDial, DetentStretchesTheCentreBand)
{
    // Centre 0.5, half-width 0.1: from 0.3 the centre is reached after 40 pixels and held for the
    // next 40; from above, the same on the way down.
    struct Case { float start; std::vector<double> ups; std::vector<float> expect; };
    const Case cases[] = {
        {0.3f, {20, 39, 40, 60, 80, 100, 140}, {0.4f, 0.495f, 0.5f, 0.5f, 0.5f, 0.6f, 0.8f}},
        {0.7f, {-20, -40, -80, -100}, {0.6f, 0.5f, 0.5f, 0.4f}},
        {0.5f, {10, 20, 30}, {0.5f, 0.5f, 0.55f}},
    };
    for (const Case& c : cases) {
        Dial d(c.start);
        d.info.snap = true;
        const std::vector<float> got = drag(d, L, c.ups);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expect[i], 1e-5f) << "from " << c.start << " up " << c.ups[i];
    }
    // On a -1..1 range the detent holds the plain value at 0.
    Dial amount(-0.4f, -1, 1);
    amount.info.snap = true;
    drag(amount, L, {40, 60, 80});
    EXPECT_NEAR(amount.property.getValue(), 0.0f, 1e-5f);
}

TEST(MiniDial, StepModeSnapsToItsPositions)
{
    struct Case { std::vector<double> ups; std::vector<float> expect; };
    const Case cases[] = {{{10, 30, 60, 80, 130, 160, 190}, {0.0f, 0.25f, 0.25f, 0.5f, 0.75f, 0.75f, 1.0f}}};
    for (const Case& c : cases) {
        Dial d(0.0f);
        d.info.useSteps = true;
        d.info.numSteps = 4;
        Counter other;
        d.property.AddListener(&other, false);
        const std::vector<float> got = drag(d, L, c.ups);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expect[i], 1e-6f) << "up " << c.ups[i];
        EXPECT_EQ(other.calls, int(c.ups.size()));
        d.property.ForgetListener(&other);
    }
    // 171 steps over 29..200 with 400 pixels: one BPM at a time.
    Dial bpm(29.0f, 29, 200, 0, 13);
    bpm.info.useSteps = true;
    bpm.info.numSteps = 171;
    bpm.make().setRange(400);
    const std::vector<float> got = drag(bpm, L, {2.34, 4.68, 400});
    EXPECT_FLOAT_EQ(bpm.property.getValue(), 200.0f);
    EXPECT_NEAR(got[0] * 171, 1.0f, 1e-4f);
    EXPECT_NEAR(got[1] * 171, 2.0f, 1e-4f);
}

TEST(MiniDial, ShiftInMidDragChangesTheRateNotTheValue)
{
    Dial d(0.2f);
    Tenro_MiniDial& dial = d.make();
    CPoint p(60, 100);
    dial.onMouseDown(p, L);
    p = CPoint(60, 60); // 40 up: 0.4
    dial.onMouseMoved(p, L);
    EXPECT_NEAR(d.n(), 0.4f, 1e-5f);
    // Shift comes with the next move: that move still goes at the coarse rate, so the value
    // does not jump; from there on each pixel is a tenth as much.
    p = CPoint(60, 59);
    dial.onMouseMoved(p, L | S);
    EXPECT_NEAR(d.n(), 0.405f, 1e-5f);
    p = CPoint(60, 39);
    dial.onMouseMoved(p, L | S);
    EXPECT_NEAR(d.n(), 0.415f, 1e-5f);
    // Shift released: the release move at the fine rate, then the coarse one again.
    p = CPoint(60, 38);
    dial.onMouseMoved(p, L);
    EXPECT_NEAR(d.n(), 0.4155f, 1e-5f);
    p = CPoint(60, 28);
    dial.onMouseMoved(p, L);
    EXPECT_NEAR(d.n(), 0.4655f, 1e-5f);
    dial.onMouseUp(p, L);
}

TEST(MiniDial, ResetToggleAndRepeatedPoint)
{
    // Command-click and a middle click restore the default; other clicks start a drag.
    struct Case { long buttons; bool resets; };
    for (const Case& c : {Case{L | C, true}, Case{M, true}, Case{L, false}, Case{L | S | C, false}}) {
        Dial d(0.8f);
        Tenro_MiniDial& dial = d.make();
        CPoint p(60, 100);
        const long answer = dial.onMouseDown(p, c.buttons);
        EXPECT_EQ(dial.isDragging(), !c.resets) << c.buttons;
        EXPECT_FLOAT_EQ(d.property.getValue(), c.resets ? 0.25f : 0.8f) << c.buttons;
        if (c.resets) {
            EXPECT_EQ(answer, Tenro::kMouseEventHandled);
        }
        dial.onMouseUp(p, c.buttons);
    }

    // A left click on a switch toggles it and wants no further events.
    Dial sw(0.0f, 0, 1, 0, Arbel::ParameterProperty::kDisplaySwitch);
    Tenro_MiniDial& dial = sw.make();
    CPoint p(60, 100);
    EXPECT_EQ(dial.onMouseDown(p, L), Tenro::kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ(sw.property.getValue(), 1.0f);
    EXPECT_FALSE(dial.isDragging());
    dial.onMouseDown(p, L);
    EXPECT_FLOAT_EQ(sw.property.getValue(), 0.0f);

    // A move to the point processed last changes nothing and notifies nobody.
    Dial d(0.5f);
    Tenro_MiniDial& same = d.make();
    Counter other;
    d.property.AddListener(&other, false);
    p = CPoint(60, 100);
    same.onMouseDown(p, L);
    p = CPoint(60, 80);
    same.onMouseMoved(p, L);
    const int calls = other.calls;
    same.onMouseMoved(p, L);
    EXPECT_EQ(other.calls, calls);
    EXPECT_NEAR(d.n(), 0.6f, 1e-5f);
    same.onMouseUp(p, L);
    d.property.ForgetListener(&other);
}

TEST(MiniDial, SkewedPropertyDragsFromItsOwnPosition)
{
    // Frequency 200..12000 with skew 30: a press and a one-pixel move shift the normalised value
    // by 1/200 from where the property is.
    Dial d(2000.0f, 200, 12000, 30, 5);
    const float start = d.n();
    drag(d, L, {1});
    EXPECT_NEAR(d.n(), start + 1.0f / 200, 1e-4f);
}
