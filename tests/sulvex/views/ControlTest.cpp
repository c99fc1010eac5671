/*
 * Checks what every control inherits from the base class: dirty tracking, value limits and
 * default, double clicks, properties that show or enable it, and the readout text. TestControl is
 * the smallest concrete control, and the listener structs turn callbacks into text that can be
 * compared. Tests that need the edit list, the clock or invalidated rectangles attach the control
 * to a recording frame; the others use a control on the stack.
 */
#include "FrameFixture.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/ParameterPropertySetup.h"
#include "sulvex/framework/RenderThread.h"
#include "sulvex/gui/toolkit/CControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using Arbel::ParameterProperty;
using CFrame = views_test::RecordingFrame;
using Tenro::CRect;

namespace {

struct TestControl : Tenro::CControl
{
    using CControl::CControl;
    void draw(Tenro::CDrawContext*) override { setDirty(false); }
    CView* newCopy() const override { return new TestControl(*this); }
};

// Appends one word per callback, so a single string comparison checks both which calls came and in
// what order.
struct Listener : Tenro::CControlListener
{
    void valueChanged(Tenro::CControl*) override { log += "changed "; }
    void controlBeginEdit(Tenro::CControl*) override { log += "begin "; }
    void controlEndEdit(Tenro::CControl*) override { log += "end "; }
    std::string log;
};

struct Recorder : Arbel::ParameterChangeListener
{
    // Copies the text when the notification arrives, because the user data is only a pointer to a
    // buffer that may change later.
    void parameterChanged(ParameterProperty* p) override
    {
        text = static_cast<const char*>(p->getUserData());
    }
    std::string text;
};

void setUp(ParameterProperty& p, const char* name, float lo, float hi, float value, int kind = 0)
{
    const Arbel::ParameterPropertySetup rec{name, name, name, "", lo, hi, value, value, 1, 0.0f, kind, 1, 0};
    p.setup(&rec);
}

} // namespace

// A control is dirty while its value differs from the one last marked as drawn; setDirty(false)
// stores the current value as that one. Forcing it dirty must work for whatever value is held, so
// negative and zero values are tried too.
TEST(CControlTest, DirtyComparesTheDrawnValue)
{
    TestControl control(CRect(0, 0, 10, 10));
    EXPECT_TRUE(control.isDirty()); // old value 1.0, value 0.0
    control.setDirty(false);
    EXPECT_FALSE(control.isDirty());
    for (float value : {-1.0f, 0.0f, 0.25f}) {
        control.setValue(value);
        control.setDirty(false);
        control.setDirty(true);
        EXPECT_TRUE(control.isDirty()) << value;
        control.setDirty(false);
        EXPECT_FALSE(control.isDirty()) << value;
        EXPECT_EQ(control.getOldValue(), value);
    }
}

TEST(CControlTest, BounceAndDefaultValue)
{
    struct Bounce { float min, max, value, expected; };
    // The upper limit is tested first and ends the check. With min 2 and max 1, a value of 1.5 is
    // above max and becomes 1, and is not then raised to min; 0.5 is not above max but is below
    // min, so it becomes 2.
    const Bounce bounces[] = {
        {0, 1, 1.5f, 1}, {0, 1, -0.5f, 0}, {0, 1, 0.3f, 0.3f}, {2, 1, 3, 1}, {2, 1, 1.5f, 1}, {2, 1, 0.5f, 2},
    };
    for (const Bounce& b : bounces) {
        TestControl control(CRect(0, 0, 10, 10));
        control.setMin(b.min);
        control.setMax(b.max);
        control.setValue(b.value);
        control.bounceValue();
        EXPECT_FLOAT_EQ(control.getValue(), b.expected) << b.value;
    }

    struct Click { long buttons; bool restores; };
    // Control with the left button restores the default, and so does the middle button alone;
    // adding Shift cancels it.
    const Click clicks[] = {
        {Tenro::kLButton | Tenro::kControl, true},
        {Tenro::kMButton, true},
        {Tenro::kLButton | Tenro::kControl | Tenro::kShift, false},
        {Tenro::kLButton, false},
    };
    for (const Click& c : clicks) {
        CFrame frame(CRect(0, 0, 100, 100));
        Listener listener;
        auto* control = new TestControl(CRect(0, 0, 10, 10), &listener, 7);
        frame.addView(control);
        control->setDefaultValue(0.75f);
        control->setValue(0.2f);
        control->setDirty(false);
        EXPECT_EQ(control->checkDefaultValue(c.buttons), c.restores) << c.buttons;
        if (c.restores) {
            EXPECT_FLOAT_EQ(control->getValue(), 0.75f);
            // A restore is a complete edit: the change comes between begin and end, and the
            // control also takes the focus.
            EXPECT_EQ(listener.log, "begin changed end ");
            EXPECT_EQ(frame.editor.edits, (std::vector<long>{7, -1007}));
            EXPECT_EQ(frame.getFocusView(), control);
        } else {
            EXPECT_FLOAT_EQ(control->getValue(), 0.2f);
            EXPECT_EQ(listener.log, "");
        }
    }
}

TEST(CControlTest, DoubleClicksPairUpWithinTheInterval)
{
    CFrame frame(CRect(0, 0, 100, 100));
    auto* control = new TestControl(CRect(0, 0, 10, 10));
    frame.addView(control);
    EXPECT_EQ(control->getDoubleClickInterval(), 250); // the system's 30 ticks are raised to 250
    struct Click { long ticks; bool isDouble; };
    // Milliseconds the frame's 60 Hz clock can read.
    const Click clicks[] = {{1000, false}, {1233, true}, {1266, false}, {1600, false}, {1700, true}};
    // 1233 comes 233 ms after the first click and makes a pair. That uses the pair up, so 1266 is
    // single although only 33 ms later. 1600 is 334 ms after that, too late, and 1700 pairs with
    // it.
    for (const Click& c : clicks) {
        CFrame::setTicks(c.ticks);
        EXPECT_EQ(control->isDoubleClick(), c.isDouble) << c.ticks;
    }
}

TEST(CControlTest, VisibleAndEnablePropertiesApplyAtOnceAndFromTheAudioThread)
{
    // Declared before the frame so that they outlive the control that listens to them.
    ParameterProperty visible, enable;
    setUp(visible, "vis", 0, 1, 0.5f);
    setUp(enable, "ena", 0, 1, 0.49f);
    CFrame frame(CRect(0, 0, 100, 100));
    auto* control = new TestControl(CRect(0, 0, 10, 10));
    frame.addView(control);
    control->setVisibleProperty(&visible);
    control->setEnableProperty(&enable);
    EXPECT_TRUE(control->isVisible()); // exactly 0.5 shows
    EXPECT_FALSE(control->getEnabled());
    visible.setValue(0.49f);
    EXPECT_FALSE(control->isVisible());

    control->setDirty(false);
    frame.invalidated.clear();
    // Inside the scope this thread counts as the render thread. The new state applies at once, but
    // the control only marks itself dirty; the main thread turns that into a redraw later.
    std::thread audio([&] {
        Arbel::RenderThreadScope render;
        visible.setValue(1.0f);
        enable.setValue(1.0f);
    });
    // Joined before the checks, so the control is not read while the other thread is still
    // changing it.
    audio.join();
    EXPECT_TRUE(control->isVisible());
    EXPECT_TRUE(control->getEnabled());
    EXPECT_TRUE(control->isDirty());
    EXPECT_TRUE(frame.invalidated.empty()); // the redraw waits for the main thread's idle
    frame.invalidateDirtyViews();
    EXPECT_EQ(frame.invalidated.size(), 1u);

    // Unbinding leaves the property without the control.
    control->setVisibleProperty(nullptr);
    EXPECT_EQ(visible.getListenerCount(), 0);
    // Removal with true destroys the control, which must take itself off the enable property's
    // listener list.
    frame.removeView(control, true);
    EXPECT_EQ(enable.getListenerCount(), 0);
}

TEST(CControlTest, ReadoutPublishesTheBoundPropertysText)
{
    ParameterProperty cutoff, readout;
    setUp(cutoff, "Cutoff", 0, 100, 42);
    setUp(readout, "Readout", 0, 1, 0, ParameterProperty::kDisplayText);
    TestControl control(CRect(0, 0, 10, 10));
    control.listenToProperty(&cutoff);
    Tenro::CPoint inside(5, 5), outside(50, 50);

    EXPECT_EQ(control.onMouseMoved(inside, 0), 1); // no readout property: nothing made
    EXPECT_EQ(control.getReadoutText(), nullptr);

    Recorder display;
    readout.AddListener(&display, false);
    control.setReadoutProperty(&readout);
    // Outside the control the move returns 0 and publishes nothing.
    EXPECT_EQ(control.onMouseMoved(outside, 0), 0);
    EXPECT_EQ(display.text, "");
    EXPECT_EQ(control.onMouseMoved(inside, 0), 1);
    ASSERT_NE(control.getReadoutText(), nullptr);
    // The readout property carries a pointer to the control's own buffer, not a copy, so the text
    // is valid only as long as the control.
    EXPECT_EQ(readout.getUserData(), control.getReadoutText());
    EXPECT_EQ(display.text, control.getReadoutText());
    EXPECT_EQ(display.text.rfind("Cutoff: ", 0), 0u) << display.text;
    EXPECT_NE(display.text.find("42"), std::string::npos) << display.text;
    // Strictly less, because the terminating zero has to fit in the buffer too.
    EXPECT_LT(std::strlen(control.getReadoutText()), Tenro::CControl::kReadoutTextSize);
    // The recorder is declared after the property and destroyed before it, so it is taken off the
    // list first.
    readout.ForgetListener(&display);
}
