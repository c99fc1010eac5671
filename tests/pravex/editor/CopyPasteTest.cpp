// Section copy and paste of the editor against the built instrument: the editor object works on
// the loaded unit through the Audio Unit calls alone, without a window.
#include <gtest/gtest.h>

#include <AudioUnit/AudioUnit.h>

#include "host/au/AuPlugin.h"
#include "host/lib/PluginLoader.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "pravex/editor/CSynthEditor.h"
#include "pravex/editor/Controls.h"

#include <AudioToolbox/AudioUnitUtilities.h>

#include <utility>
#include <vector>

using namespace host;

namespace {

// Each test that needs the instrument loads its own copy, writes and reads parameters straight
// through the unit, and runs an editor on that same unit in between, so the expectations see what
// the editor really sent. Sections are copied and pasted by number, a knob is dragged with
// synthetic mouse events, and the destination menu is checked through static conversions alone.
// The initialiser below runs before the test bodies, which puts them on a fake clock starting at 0
// that moves only when a test advances it.
const bool kFakeClock = (platform::useFakeClock(0.0), true);

// The plugin is declared first because the unit handle is taken from it.
struct Unit {
    std::unique_ptr<Plugin> plugin =
        loadPlugin(std::string(PLUGINS_BUNDLE_DIR) + "/Pravex1Demo.bundle", Api::AudioUnit);
    AudioUnit unit = static_cast<au::AuPlugin&>(*plugin).unit();
    Unit() { AudioUnitInitialize(unit); }
    float get(int i) const
    {
        // Starts outside the 0..1 the tests write, so a read that leaves it untouched cannot pass
        // for a written value.
        AudioUnitParameterValue v = -1;
        AudioUnitGetParameter(unit, static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0, &v);
        return v;
    }
    void set(int i, float v)
    {
        AudioUnitSetParameter(unit, static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0, v, 0);
    }
    // Distinct values in 0..1 for a range of parameters.
    void fill(int first, int count, float base)
    {
        for (int i = 0; i < count; ++i)
            set(first + i, base + 0.01f * static_cast<float>(i));
    }
};

}  // namespace

TEST(SectionCopyPaste, SectionsOfOneKindShareTheirSlots)
{
    const struct {
        int copy, paste;
        int from, to, count;
    } cases[] = {
        {1015, 1022, 81, 117, 12},  // oscillator A1 into B2
        {1012, 1013, 48, 42, 6},    // filter B into filter A
        {1026, 1027, 75, 0, 4},     // modulation envelope 2 into amplitude envelope A
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        Unit u;
        u.fill(c.from, c.count, 0.2f);
        // The two fills do not overlap (for 12 slots 0.20 to 0.31 against 0.70 to 0.81), so the
        // ranges match only if the paste wrote them.
        u.fill(c.to, c.count, 0.7f);
        VSTGUI::CSynthEditor editor(u.unit);
        // False copies the section, true pastes into it.
        editor.CopySettings(c.copy, false);
        editor.CopySettings(c.paste, true);
        for (int i = 0; i < c.count; ++i)
            EXPECT_FLOAT_EQ(u.get(c.to + i), u.get(c.from + i)) << c.to + i;
    }
}

TEST(SectionCopyPaste, StepGroupsAndPagesRestoreWhatWasCopied)
{
    Unit u;
    VSTGUI::CSynthEditor editor(u.unit);
    // The pattern repeats every 7 parameters while the step groups lie 8 apart, so before the
    // paste no target equals its source: 149 holds 2/7 and 157 holds 3/7.
    for (int i = 149; i <= 196; ++i)
        u.set(i, (i % 7) / 7.f);
    editor.CopySettings(8, false);
    editor.CopySettings(9, true);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(u.get(157 + i), u.get(149 + i));
        EXPECT_FLOAT_EQ(u.get(173 + i), u.get(165 + i));
        EXPECT_FLOAT_EQ(u.get(189 + i), u.get(181 + i));
    }
    // Delay page: its ten parameters come back, its on/off switch (220) stays.
    u.fill(25, 10, 0.3f);
    editor.CopySettings(5, false);
    u.fill(25, 10, 0.6f);
    u.set(220, 1.f);
    editor.CopySettings(5, true);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(u.get(25 + i), 0.3f + 0.01f * i, 1e-6);
    EXPECT_EQ(u.get(220), 1.f);
    // A section number without a row changes nothing.
    u.set(0, 0.4f);
    editor.CopySettings(1040, true);
    EXPECT_FLOAT_EQ(u.get(0), 0.4f);
}

namespace {

// The listener gets this object's address as its user data, so the object has to outlive the
// listener.
struct Heard {
    std::vector<std::pair<AudioUnitEventType, AudioUnitParameterID>> events;
    static void proc(void* self, void*, const AudioUnitEvent* e, UInt64, AudioUnitParameterValue)
    {
        static_cast<Heard*>(self)->events.emplace_back(e->mEventType, e->mArgument.mParameter.mParameterID);
    }
};

}  // namespace

TEST(KnobGesture, OneBeginTheValuesAndOneEndForTheKnobsParameter)
{
    Unit u;
    Heard heard;
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(AUEventListenerCreate(&Heard::proc, &heard, nullptr, nullptr, 0.f, 0.f, &listener), noErr);
    const AudioUnitEventType types[] = {kAudioUnitEvent_BeginParameterChangeGesture,
                                        kAudioUnitEvent_EndParameterChangeGesture,
                                        kAudioUnitEvent_ParameterValueChange};
    for (AudioUnitEventType t : types) {
        AudioUnitEvent e{};
        e.mEventType = t;
        e.mArgument.mParameter = AudioUnitParameter{u.unit, 45, kAudioUnitScope_Global, 0};
        AUEventListenerAddEventType(listener, nullptr, &e);
    }
    // AudioUnitSetParameter by itself does not notify listeners, so this start value is not heard
    // ahead of the begin gesture.
    u.set(45, 0.f);
    {
        VSTGUI::CSynthEditor editor(u.unit);
        editor.setKnobMode(kLinearMode);
        VSTGUI::CFrame* frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 200, 200), nullptr, &editor);
        VSTGUI::CBitmap* strip = new VSTGUI::CBitmap(*frame, 36, 36 * 63);
        VSTGUI::CGuiKnob* knob = new VSTGUI::CGuiKnob(VSTGUI::CRect(10, 10, 46, 46), &editor, 45, strip,
                                                      VSTGUI::CPoint(0, 0));
        // The knob holds its own reference to the strip, so the creator's is given up here.
        strip->forget();
        frame->addView(knob);
        // The drag covers 125 - 20 = 105 pixels sideways; at 210 pixels for the full range in
        // linear mode, the knob goes from 0 to 0.5.
        VSTGUI::CPoint down(20, 20), a(60, 20), b(125, 20);
        knob->onMouseDown(down, VSTGUI::kLButton);
        knob->onMouseMoved(a, VSTGUI::kLButton);
        knob->onMouseMoved(b, VSTGUI::kLButton);
        knob->onMouseUp(b, 0);
        // The frame takes the knob with it and must go before the editor it points to.
        delete frame;
    }
    platform::desktop::advanceMs(200);  // the main loop delivers the queued notifications
    EXPECT_NEAR(u.get(45), 105.f / 210, 1e-5);
    // Stops here when too little was heard, as front and back need a filled list.
    ASSERT_GE(heard.events.size(), 3u);
    EXPECT_EQ(heard.events.front().first, kAudioUnitEvent_BeginParameterChangeGesture);
    EXPECT_EQ(heard.events.back().first, kAudioUnitEvent_EndParameterChangeGesture);
    int begins = 0, ends = 0, values = 0;
    for (const auto& e : heard.events) {
        EXPECT_EQ(e.second, 45u);
        begins += e.first == kAudioUnitEvent_BeginParameterChangeGesture;
        ends += e.first == kAudioUnitEvent_EndParameterChangeGesture;
        values += e.first == kAudioUnitEvent_ParameterValueChange;
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    // Only a minimum, because the number of value notifications for the two moves is not fixed.
    EXPECT_GE(values, 1);
    AUListenerDispose(listener);
}

TEST(DestinationMenu, ValuesAndItemsMapBothWays)
{
    using VSTGUI::CSynthEditor;
    const struct {
        // Values count destinations in steps of 1/32, but the item numbers have gaps: step 12 is
        // item 13, step 13 is item 15 and step 19 is item 22. A value of 1 is past the last
        // destination, step 27, and lands on its item, 30.
        float value, item;
    } toItem[] = {{0.f, 0}, {1.f / 32, 2}, {12.f / 32, 13}, {13.f / 32, 15}, {19.f / 32, 22}, {27.f / 32, 30},
                  {1.f, 30}};
    for (const auto& c : toItem)
        EXPECT_EQ(CSynthEditor::DestValueToMenuIndex(c.value), c.item) << c.value;
    const struct {
        float item, value;
    } toValue[] = {{0, 0.f}, {2, 1.f / 32}, {13, 12.f / 32}, {15, 13.f / 32}, {30, 27.f / 32}};
    for (const auto& c : toValue)
        EXPECT_FLOAT_EQ(CSynthEditor::DestMenuIndexToValue(c.item), c.value) << c.item;
    // Covers steps 0 to 27 only, since a value held at item 30 comes back as 27/32.
    for (int k = 0; k < 28; ++k)
        EXPECT_FLOAT_EQ(CSynthEditor::DestMenuIndexToValue(CSynthEditor::DestValueToMenuIndex(k / 32.f)), k / 32.f);
}
