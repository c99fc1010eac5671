// The in-place text field on the Unicode edit-text control, driven by the desktop's keys and clicks.
#include "FrameFixture.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/ParameterPropertySetup.h"
#include "sulvex/gui/toolkit/Tenro_TextEdit.h"

#include <gtest/gtest.h>

#include <string>

using Arbel::ParameterProperty;
using Tenro::CRect;
using Tenro::Tenro_TextEdit;

namespace {

constexpr uint16_t kReturnKey = 36;
constexpr uint16_t kEnterKey = 76;
constexpr uint16_t kEscapeKey = 53;

// A percent-of-range property over 0..1: "12.5" typed is 0.125.
void setUpPercent(ParameterProperty& p, float value)
{
    const Arbel::ParameterPropertySetup rec{"Amount", "Amount", "Amount", "", 0.0f, 1.0f, value, value, 1, 0.0f,
                                            ParameterProperty::kDisplayPercentOfRange, 7, 0};
    p.setup(&rec);
}

// Counts the reports a control makes, so a test can tell "not reported" from "reported with the
// same value".
struct Counter : Tenro::CControlListener
{
    void valueChanged(Tenro::CControl*) override { ++changes; }
    int changes = 0;
};

// Sets up one window frame with a percent property at 0.5 and a field attached to it. Tests act
// through the scripted desktop, then compare three things that can differ: the control's live
// text, the field's own text and the property.
struct TextEditFixture : ::testing::Test
{
    TextEditFixture() : frame(CRect(0, 0, 200, 100))
    {
        // Runs before the field is made, so the field has "50.00%" to show from the start.
        setUpPercent(property, 0.5f);
        field = make(CRect(20, 20, 100, 40), &property);
    }
    // The body runs before the members are destroyed, so the desktop is reset while the frame
    // still exists.
    ~TextEditFixture() override { platform::desktop::reset(); }

    Tenro_TextEdit* make(const CRect& size, ParameterProperty* p, long maxText = 200)
    {
        Tenro_TextEdit::CInfo info;
        info.size = size;
        info.attachedProperty = p;
        info.mouseEnabled = true;
        info.maxTextLength = maxText;
        // Drawing sets the shared font description's size to the record's: keep it at 12.
        info.fontSize = 12;
        info.createObject();
        auto* view = static_cast<Tenro_TextEdit*>(info.createdView);
        frame.addView(view);
        // Gives up the creating reference only after addView(). From here the frame keeps the view
        // alive, so the returned pointer is good only until the view is removed.
        view->forget();
        return view;
    }
    // Sends a complete first click and then a press whose last argument, the click count, is 2.
    // The first click alone must not open an edit.
    void doubleClick(double x, double y)
    {
        platform::desktop::mouseDown(frame.window, x, y, 1, 0, 1);
        platform::desktop::mouseUp(frame.window, x, y);
        platform::desktop::mouseDown(frame.window, x, y, 1, 0, 2);
        platform::desktop::mouseUp(frame.window, x, y);
    }
    std::string controlText() const
    {
        CFStringRef text = nullptr;
        if (!field->getEditControl() ||
            GetControlData(field->getEditControl(), kControlEditTextPart, kControlEditTextCFStringTag, sizeof text,
                           &text, nullptr) != noErr)
            return "<none>";
        char buffer[256] = {};
        CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
        // The read hands over a reference to the string, which has to be given back here.
        CFRelease(text);
        return buffer;
    }

    views_test::RecordingFrame frame;
    ParameterProperty property;
    // Kept alive by the frame; it dangles once a test removes the view.
    Tenro_TextEdit* field = nullptr;
};

} // namespace

TEST_F(TextEditFixture, ADoubleClickStartsAnEditWithTheWholeTextSelected)
{
    EXPECT_STREQ(field->getText(), "50.00%");
    platform::desktop::mouseDown(frame.window, 30, 30, 1, 0, 1);
    platform::desktop::mouseUp(frame.window, 30, 30);
    EXPECT_FALSE(field->isEditing()) << "a single click does nothing";

    doubleClick(30, 30);
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(frame.getFocusView(), field);
    ControlRef focus = nullptr;
    GetKeyboardFocus(frame.window, &focus);
    EXPECT_EQ(focus, field->getEditControl());
    EXPECT_EQ(controlText(), "50.00%");
    // Starts at -1 so that a failed read cannot pass for a selection starting at 0.
    ControlEditTextSelectionRec selection = {-1, -1};
    GetControlData(field->getEditControl(), kControlEditTextPart, kControlEditTextSelectionTag, sizeof selection,
                   &selection, nullptr);
    EXPECT_EQ(selection.selStart, 0);
    // "50.00%" has six characters, so 0 to 6 covers the whole text.
    EXPECT_EQ(selection.selEnd, 6);
    // This global is set while an edit is open; the tests that end an edit expect it to be null
    // again.
    EXPECT_TRUE(Tenro::gTextEditEventHandler != nullptr);
}

TEST_F(TextEditFixture, ReturnOrEnterWritesTheTypedTextAndEscapeLeavesIt)
{
    struct Case { const char* typed; uint16_t key; float value; const char* shown; };
    // The rows run in order on one property, so a row that writes nothing expects the value left
    // by the row before: "80" stores 0.8, and the cancelled "3" must still find 0.8. Moving a row
    // changes what its neighbours should expect.
    const Case cases[] = {
        {"12.5", kReturnKey, 0.125f, "12.50%"},
        {"80", kEnterKey, 0.8f, "80.00%"},
        {"3", kEscapeKey, 0.8f, "80.00%"},  // cancelled: property and text stay
        {"25", kReturnKey, 0.25f, "25.00%"}, // the next edit commits normally
        {"abc", kReturnKey, 0.25f, "25.00%"}, // no number: the property stays
        {"nan", kReturnKey, 0.25f, "25.00%"},
    };
    for (const Case& c : cases) {
        doubleClick(30, 30);
        ASSERT_TRUE(field->isEditing()) << c.typed;
        platform::desktop::typeText(frame.window, c.typed);
        // Holds only the typed text because the double click selected the old text, which the
        // first key replaces.
        EXPECT_EQ(controlText(), c.typed);
        platform::desktop::keyDown(frame.window, c.key);
        EXPECT_FALSE(field->isEditing()) << c.typed;
        EXPECT_FLOAT_EQ(property.getValue(), c.value) << c.typed;
        EXPECT_STREQ(field->getText(), c.shown) << c.typed;
        // Handler and focus must be released however the edit ended, or the next row would start
        // from a stale state.
        EXPECT_EQ(Tenro::gTextEditEventHandler, nullptr);
        EXPECT_EQ(frame.getFocusView(), nullptr);
    }
}

TEST_F(TextEditFixture, AClickElsewhereEndsTheEditWithoutWritingTheProperty)
{
    doubleClick(30, 30);
    platform::desktop::typeText(frame.window, "9");
    // The point lies outside the field, which spans 20 to 100 across and 20 to 40 down.
    platform::desktop::mouseDown(frame.window, 150, 80);
    platform::desktop::mouseUp(frame.window, 150, 80);
    EXPECT_FALSE(field->isEditing());
    EXPECT_STREQ(field->getText(), "9") << "the typed text stays on screen";
    EXPECT_FLOAT_EQ(property.getValue(), 0.5f);
}

TEST_F(TextEditFixture, TheWindowsDeactivationEndsTheEdit)
{
    doubleClick(30, 30);
    // Taken while the edit is open, because the control is the event's target below and the field
    // gives it up when the edit ends.
    ControlRef control = field->getEditControl();
    ASSERT_NE(control, nullptr);
    platform::desktop::typeText(frame.window, "7");
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kEventWindowDeactivated, 0, 0, &e);
    // The parameter is passed by address, so the window reference needs a variable of its own.
    WindowRef w = frame.window;
    SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
    // The edit ends, yet the event is reported as not handled, which leaves it free to reach other
    // handlers.
    EXPECT_EQ(SendEventToEventTarget(e, GetControlEventTarget(control)), eventNotHandledErr);
    ReleaseEvent(e);
    EXPECT_FALSE(field->isEditing());
    EXPECT_FLOAT_EQ(property.getValue(), 0.5f);
}

TEST_F(TextEditFixture, TheEditControlIsOneFontSizeHighAndCentred)
{
    // Font size 12 (the normal font): a 40-high field gets a 12-high control at trunc(top + 20 - 6 + 1).
    Tenro_TextEdit* tall = make(CRect(10, 50, 90, 90), &property);
    // The point is inside the tall field and below the fixture's own field, which ends at 40.
    doubleClick(20, 70);
    ASSERT_TRUE(tall->isEditing());
    HIRect r;
    HIViewGetFrame(tall->getEditControl(), &r);
    EXPECT_EQ(r.origin.x, 10);
    // 50 + 20 - 6 + 1 = 65, with 50 the field's top, 20 half its height and 6 half the font size.
    EXPECT_EQ(r.origin.y, 65);
    EXPECT_EQ(r.size.height, 12);
    EXPECT_EQ(r.size.width, 80);
}

TEST_F(TextEditFixture, TextParametersShowTheirTextCutToTheMaximum)
{
    ParameterProperty text;
    const Arbel::ParameterPropertySetup rec{"Name", "Name", "Name", "", 0.0f, 1.0f, 0.0f, 0.0f, 0, 0.0f,
                                            ParameterProperty::kDisplayText, 8, 0};
    text.setup(&rec);
    std::string buffer(300, 'x');
    // The closing zero is part of the data: 301 bytes are handed over for 300 letters.
    buffer.push_back(0);
    text.setUserData(&buffer[0], buffer.size());
    struct Case { long maximum; size_t shown; };
    // The smaller of the two limits wins: 200 and 40 cut the 300 letters themselves, while with
    // 400 the field's own capacity of 255 does.
    for (Case c : {Case{200, 200}, Case{40, 40}, Case{400, 255}}) {
        Tenro_TextEdit* named = make(CRect(0, 0, 10, 10), &text, c.maximum);
        EXPECT_EQ(std::string(named->getText()).size(), c.shown) << c.maximum;
        // The property is a local of this test and dies before the frame, so a view left behind
        // would outlive the property it is attached to.
        frame.removeView(named, true);
    }
}

TEST_F(TextEditFixture, DestroyingAFieldDuringAnEditWritesNothing)
{
    Counter counter;
    field->setListener(&counter);
    doubleClick(30, 30);
    platform::desktop::typeText(frame.window, "3");
    ControlRef control = field->getEditControl();
    ASSERT_NE(control, nullptr);
    // Removes the view with its edit still open and "3" typed but not committed.
    frame.removeView(field, true);
    EXPECT_EQ(Tenro::gTextEditEventHandler, nullptr);
    UInt16 children = 0;
    CountSubControls(frame.getPlatformControl(), &children);
    // The native edit control must go too; left behind, it would stay in the window without a
    // field.
    EXPECT_EQ(children, 0);
    EXPECT_FLOAT_EQ(property.getValue(), 0.5f);
    // The listener must not hear of the abandoned text either.
    EXPECT_EQ(counter.changes, 0);
}

TEST(TextEditBase, ReturnReportsAChangedTextToTheListener)
{
    views_test::RecordingFrame frame(CRect(0, 0, 120, 60));
    Counter counter;
    auto* field = new Tenro::CTextEdit(CRect(10, 10, 110, 30), &counter, 3, "abc");
    frame.addView(field);
    field->forget();
    platform::desktop::mouseDown(frame.window, 20, 20);
    platform::desktop::mouseUp(frame.window, 20, 20);
    ASSERT_TRUE(field->isEditing()) << "a plain field edits on a single click";
    // Return closes this first edit with "abc" untouched, so the edit ends without a report.
    platform::desktop::keyDown(frame.window, kReturnKey);
    EXPECT_EQ(counter.changes, 0) << "same text";
    platform::desktop::mouseDown(frame.window, 20, 20);
    platform::desktop::typeText(frame.window, "xy");
    platform::desktop::keyDown(frame.window, kReturnKey);
    // The result is "xy" and not "abcxy": here too the click that opens the edit selects the old
    // text.
    EXPECT_STREQ(field->getText(), "xy");
    EXPECT_EQ(counter.changes, 1);
    EXPECT_TRUE(field->getReturnPressed());
}

// Typed text beyond the field's 255 bytes is cut after the last whole character that fits.
TEST(TextEditBase, TypedTextIsCutToTheCapacityAtACharacterBoundary)
{
    views_test::RecordingFrame frame(CRect(0, 0, 120, 60));
    auto* field = new Tenro::CTextEdit(CRect(10, 10, 110, 30), nullptr, 0, "abc");
    frame.addView(field);
    field->forget();
    const std::string e = "\xc3\xa9"; // a two-byte letter
    // The second row needs 254 + 2 = 256 bytes for the letter, one too many, so the whole letter
    // goes and the "c" behind it is not pulled forward. In the third, 253 + 2 fills the 255 bytes
    // exactly and only the final "e" is lost.
    const struct {
        std::string typed, kept;
    } cases[] = {
        {std::string(300, 'a'), std::string(255, 'a')},
        {std::string(254, 'b') + e + "c", std::string(254, 'b')},
        {std::string(253, 'd') + e + "e", std::string(253, 'd') + e},
    };
    for (const auto& c : cases) {
        platform::desktop::mouseDown(frame.window, 20, 20);
        platform::desktop::mouseUp(frame.window, 20, 20);
        ASSERT_TRUE(field->isEditing());
        // The edit control holds what the user typed (the desktop types plain ASCII keys only).
        CFStringRef text = CFStringCreateWithCString(nullptr, c.typed.c_str(), kCFStringEncodingUTF8);
        ASSERT_NE(text, nullptr);
        SetControlData(field->getEditControl(), kControlEditTextPart, kControlEditTextCFStringTag, sizeof text, &text);
        // Released straight after the hand-over, so the control has to hold the string by itself
        // until Return reads it.
        CFRelease(text);
        platform::desktop::keyDown(frame.window, kReturnKey);
        EXPECT_EQ(std::string(field->getText()), c.kept) << c.typed.size() << " bytes typed";
    }
}
