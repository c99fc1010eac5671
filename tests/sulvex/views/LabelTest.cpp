// Bound labels and value displays built from their record.
#include "FrameFixture.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/ParameterPropertySetup.h"
#include "sulvex/framework/PropertyValueTexts.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"
#include "sulvex/gui/toolkit/Tenro_Label.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include <string>

using Arbel::ParameterProperty;
using Tenro::CRect;

namespace {

// The value also serves as the default. The short and long names differ on purpose, because the
// label test tells them apart, and kind selects how the property is rendered as text.
void setUp(ParameterProperty& p, float lo, float hi, float value, int kind)
{
    const Arbel::ParameterPropertySetup rec{"Gain", "Output Gain", "Gain", "", lo, hi, value, value, 1, 0.0f, kind, 0, 0};
    p.setup(&rec);
}

// Fields not set here keep the record's defaults. Tests change them before they build the view
// from the record.
Tenro::CTextLabelInfo record(ParameterProperty* p)
{
    Tenro::CTextLabelInfo info;
    info.size = CRect(0, 0, 60, 20);
    info.attachedProperty = p;
    return info;
}

} // namespace

TEST(LabelTest, ValueDisplayRendersThePropertyWhenItDraws)
{
    struct Case { int kind; float value; bool showUnit; bool unitBelow; const char* text; };
    const Case cases[] = {
        {ParameterProperty::kDisplayNumber, 0.5f, true, false, nullptr},
        {ParameterProperty::kDisplayPercentOfRange, 0.5f, true, false, nullptr},
        {ParameterProperty::kDisplayPercentOfRange, 0.5f, false, false, nullptr},
        {ParameterProperty::kDisplayPercentOfRange, 0.5f, true, true, nullptr},
    };
    for (const Case& c : cases) {
        ParameterProperty p;
        setUp(p, 0, 1, c.value, c.kind);
        Tenro::CTextLabelInfo info = record(&p);
        info.showUnit = c.showUnit;
        info.unitBelow = c.unitBelow;
        Tenro::Tenro_ParamDisplay display(&info);
        char expected[256];
        // The expected text comes from the same renderer the display relies on, so the test checks
        // which options are passed and not the wording. The unit belongs in the text when it is
        // shown and not placed below: the last case has both flags set and so expects text without
        // a unit.
        Arbel::renderPropertyText(&p, expected, true, c.showUnit && !c.unitBelow, true, sizeof expected);
        EXPECT_EQ(std::string(display.getValueText()), expected);
        // A change to the property just marks the display dirty. getValueText keeps returning the
        // old text until updateValueText renders it anew.
        p.setValue(0.75f);
        EXPECT_TRUE(display.isDirty());
        EXPECT_EQ(std::string(display.getValueText()), expected) << "not rendered by the listener";
        Arbel::renderPropertyText(&p, expected, true, c.showUnit && !c.unitBelow, true, sizeof expected);
        EXPECT_EQ(std::string(display.updateValueText()), expected);
        EXPECT_FALSE(display.getMouseEnabled());
        EXPECT_EQ(display.getMouseableArea(), CRect(0, 0, 0, 0));
    }
}

TEST(LabelTest, TextPropertiesAreCutAndLabelsShowTheLongName)
{
    ParameterProperty text;
    setUp(text, 0, 1, 0, ParameterProperty::kDisplayText);
    static char buffer[400];
    std::string longText(300, 'x');
    std::snprintf(buffer, sizeof buffer, "%s", longText.c_str());
    // The property is given the buffer with its capacity. Both buffers in this test are static, so
    // they outlive the property and the display. The 300 characters fit in the buffer but must be
    // cut to 255 or fewer in the display.
    text.setUserData(buffer, sizeof buffer);
    Tenro::CTextLabelInfo info = record(&text);
    Tenro::Tenro_ParamDisplay display(&info);
    EXPECT_LE(std::string(display.updateValueText()).size(), 255u);
    // Just the start is compared, since the exact length after the cut is left open.
    EXPECT_EQ(std::string(display.getValueText()).substr(0, 20), longText.substr(0, 20));
    // A buffer without a terminator is read no further than its capacity.
    static char unterminated[8];
    std::memset(unterminated, 'y', sizeof unterminated);
    text.setUserData(unterminated, sizeof unterminated);
    EXPECT_EQ(std::string(display.updateValueText()), std::string(8, 'y'));

    ParameterProperty p;
    setUp(p, 0, 1, 0, 0);
    Tenro::CTextLabelInfo labelInfo = record(&p);
    // Mouse input is switched on in the record and must carry over to the label, unlike the
    // displays above, which stay disabled.
    labelInfo.mouseEnabled = true;
    Tenro::Tenro_Label label(&labelInfo);
    EXPECT_STREQ(label.getText(), "Output Gain");
    EXPECT_TRUE(label.getMouseEnabled());
    EXPECT_TRUE(label.isTypeOf("Tenro_Label"));
    EXPECT_TRUE(label.isTypeOf("CTextLabel"));
    // A display is built from the same kind of record as a label but does not count as a text
    // label.
    EXPECT_FALSE(display.isTypeOf("CTextLabel"));
    EXPECT_TRUE(display.isTypeOf("CParamDisplay"));

    views_test::RecordingFrame frame(CRect(0, 0, 80, 40));
    Tenro::CDrawContext* context = Tenro::frameCreateDrawContext(&frame);
    // Neither view has been added to the frame. Its context is enough to draw them, and drawing
    // clears their dirty flags.
    label.draw(context);
    display.draw(context);
    EXPECT_FALSE(label.isDirty());
    EXPECT_FALSE(display.isDirty());
    context->forget();
}
