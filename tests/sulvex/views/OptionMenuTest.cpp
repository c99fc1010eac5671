// The option menu's entries, and choices through the scripted user's menu answers.
#include "FrameFixture.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/COptionMenu.h"
#include "sulvex/gui/toolkit/Tenro_ContextMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Tenro::COptionMenu;
using Tenro::CRect;

namespace {

// Keeps the reporting controls in order, so a test can count the changes and tell a menu from its
// sub-menu. The pointers are not owned.
struct Listener : Tenro::CControlListener
{
    void valueChanged(Tenro::CControl* control) override { changed.push_back(control); }
    std::vector<Tenro::CControl*> changed;
};

// The buffer starts zeroed, so an entry that writes nothing reads as an empty string.
std::string entry(const COptionMenu& menu, long index)
{
    char text[256] = {};
    menu.getEntry(index, text);
    return text;
}

} // namespace

TEST(OptionMenuTest, CurrentEntryCountsWithAndWithoutSeparators)
{
    COptionMenu menu(CRect(0, 0, 80, 16), nullptr, 0);
    EXPECT_EQ(menu.getCurrent(), -1);
    for (const char* text : {"One", "-", "-TTitle", "Two"})
        EXPECT_TRUE(menu.addEntry(text));
    // The first entry added becomes the current one without a call to setCurrent.
    EXPECT_EQ(menu.getCurrent(), 0);
    EXPECT_TRUE(menu.setCurrent(3));
    // With false, separators and titles are skipped in the count. "One" is 0 and "Two" is 1,
    // although "Two" is entry 3 of the full list, and setCurrent with false maps 1 back to 3.
    EXPECT_EQ(menu.getCurrent(nullptr, false), 1);
    EXPECT_TRUE(menu.setCurrent(1, false));
    EXPECT_EQ(menu.getCurrent(), 3);
    // A refused index, whether a separator or out of range, leaves the current entry where it was.
    EXPECT_FALSE(menu.setCurrent(1)) << "a separator";
    EXPECT_EQ(menu.getCurrent(), 3);
    EXPECT_FALSE(menu.setCurrent(4));
    EXPECT_FALSE(menu.setCurrent(-1));

    // Inserting before the current entry moves it, with its check flag; removing moves it back.
    menu.checkEntry(3, true);
    EXPECT_TRUE(menu.addEntry("Zero", 0));
    EXPECT_EQ(menu.getCurrent(), 4);
    EXPECT_TRUE(menu.isCheckEntry(4));
    EXPECT_FALSE(menu.isCheckEntry(3));
    EXPECT_TRUE(menu.removeEntry(0));
    EXPECT_EQ(menu.getCurrent(), 3);
    EXPECT_TRUE(menu.isCheckEntry(3));
    EXPECT_EQ(menu.getIndex("Two"), 3);
    EXPECT_EQ(menu.getIndex("two"), -1);
    EXPECT_EQ(menu.getIndex(nullptr), -1);
    EXPECT_FALSE(menu.getEntry(9, nullptr));
    // A null text is accepted but changes nothing, so the entry still reads "One".
    EXPECT_TRUE(menu.setEntry(0, nullptr));
    EXPECT_EQ(entry(menu, 0), "One");
    // Checking one entry alone also clears the flag that entry 3 has carried since before the
    // insertion.
    EXPECT_TRUE(menu.checkEntryAlone(0));
    EXPECT_FALSE(menu.isCheckEntry(3));
    EXPECT_TRUE(menu.removeAllEntry());
    EXPECT_EQ(menu.getCurrent(), -1);
}

TEST(OptionMenuTest, EntriesAreBoundedAndNumbered)
{
    COptionMenu menu(CRect(0, 0, 80, 16), nullptr, 0);
    menu.setPrefixNumbers(3);
    menu.addEntry("a");
    menu.addEntry("b");
    menu.addEntry("c");
    // The number is put in front when the entry is added: two digits, then a space. Turning
    // numbering off later affects new entries but not those already there, which is why entry 0
    // still starts with "01 " below.
    EXPECT_EQ(entry(menu, 2), "03 c");
    menu.setPrefixNumbers(0);
    EXPECT_TRUE(menu.addEntry(std::string(400, 'x').c_str()));
    EXPECT_EQ(entry(menu, 3).size(), 255u);
    // Four bytes hold three characters and the terminator, so "01 a" is cut to "01 ".
    char small[4];
    menu.getEntry(0, small, sizeof small);
    EXPECT_STREQ(small, "01 ");
    while (menu.getNbEntries() < COptionMenu::kMaxEntries)
        ASSERT_TRUE(menu.addEntry("more"));
    EXPECT_FALSE(menu.addEntry("one too many"));
    EXPECT_EQ(menu.getNbEntries(), COptionMenu::kMaxEntries);
    // The fraction is dropped, not rounded: 2.7 selects entry 2. A value past the last entry
    // leaves that selection alone.
    menu.setValue(2.7f);
    EXPECT_EQ(menu.getCurrent(), 2);
    menu.setValue(5000.0f);
    EXPECT_EQ(menu.getCurrent(), 2);
}

TEST(OptionMenuTest, ChoicesAndDismissalsThroughThePopUp)
{
    views_test::RecordingFrame frame(CRect(0, 0, 120, 100));
    Listener listener;
    auto* menu = new COptionMenu(CRect(10, 10, 90, 26), &listener, 7);
    auto* sub = new COptionMenu(CRect(), &listener, 8);
    sub->addEntry("Sub one");
    sub->addEntry("Sub two\tCtrl+Shift+Z");
    for (const char* text : {"First\tCtrl+S", "-", "Second", "-MNo sub-menu object"})
        menu->addEntry(text);
    menu->addEntry(sub, "More");
    // The menu keeps its own reference from addEntry, so the test can drop its own and still use
    // sub below.
    sub->forget();
    frame.addView(menu);
    Tenro::CPoint where(20, 20);

    struct Case { std::vector<int> answer; long current; long subCurrent; size_t changes; };
    // Answers are positions counted from 1 in the menu as shown, one number for each level. {3} is
    // entry 2, "Second". Because the "-M" entry is not shown, position 4 is "More", and {4, 2}
    // picks entry 1 of the sub-menu. The cases share one menu, so the change counts add up, and a
    // choice in the sub-menu leaves the menu's own current entry at 2.
    const Case cases[] = {
        {{3}, 2, 0, 1},      // "Second"
        {{}, 2, 0, 1},       // dismissed: nothing changes
        {{2}, 2, 0, 1},      // the separator: a dismissal
        {{4, 2}, 2, 1, 2},   // into the sub-menu (the "-M" entry without object is left out)
    };
    for (const Case& c : cases) {
        platform::desktop::answerMenu(c.answer);
        EXPECT_EQ(menu->onMouseDown(where, 2), 3);
        EXPECT_EQ(menu->getCurrent(), c.current);
        EXPECT_EQ(sub->getCurrent(), c.subCurrent);
        EXPECT_EQ(listener.changed.size(), c.changes);
        // The edit ends under the tag of the menu that was opened, 7, even after a dismissal or a
        // choice in the sub-menu with tag 8.
        EXPECT_EQ(frame.editor.edits.back(), -1007);
    }
    EXPECT_EQ(listener.changed.back(), sub);
    EXPECT_EQ(menu->getLastItemMenu(), sub);
    EXPECT_EQ(menu->onMouseDown(where, 0), 2) << "no button";
}

// The polling form opens the menu as a click does, unless the listener takes a modifier click;
// values that name no entry (NaN, huge, negative) select nothing.
TEST(OptionMenuTest, PollingClickOpensTheMenuAndValuesOutsideTheEntriesSelectNothing)
{
    struct Taker : Listener
    {
        // Returning 1 claims the click. It does so for whatever it is asked about, yet the plain
        // click below still opens the menu.
        long controlModifierClicked(Tenro::CControl*, long) override { return 1; }
    };
    views_test::RecordingFrame frame(CRect(0, 0, 120, 100));
    Taker listener;
    auto* menu = new COptionMenu(CRect(10, 10, 90, 26), &listener, 7);
    for (const char* text : {"One", "Two", "Three"})
        menu->addEntry(text);
    frame.addView(menu);
    Tenro::CDrawContext* context = frame.createDrawContext();
    ASSERT_NE(context, nullptr);
    Tenro::CPoint where(20, 20);
    platform::desktop::answerMenu({3});
    menu->mouse(context, where, Tenro::kLButton);
    EXPECT_EQ(menu->getCurrent(), 2);
    EXPECT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(frame.editor.edits, (std::vector<long>{7, -1007}));
    platform::desktop::answerMenu({1});
    // No menu opens here, so the answer {1} set above stays unused. Had it opened, the current
    // entry would have become 0.
    menu->mouse(context, where, Tenro::kLButton | Tenro::kShift);
    EXPECT_EQ(menu->getCurrent(), 2) << "the listener took the Shift-click";
    context->forget();

    // The menu has three entries, so 3.0 is the first value past the end. Each of these leaves the
    // selection at 2.
    for (float v : {NAN, INFINITY, 1e30f, -1e30f, 3.0f, -1.0f}) {
        menu->setValue(v);
        EXPECT_EQ(menu->getCurrent(), 2) << v;
    }
    // An ordinary value still selects its entry after the refused ones.
    menu->setValue(1.0f);
    EXPECT_EQ(menu->getCurrent(), 1);
    platform::desktop::reset(); // the answer the Shift-click left unused
}

namespace {

// The callback is a plain function with a data pointer, so the static function casts that pointer
// back to the log. The log's own address must therefore be passed to setCallback.
struct CallbackLog
{
    static void record(void* data, long index) { static_cast<CallbackLog*>(data)->indices.push_back(index); }
    std::vector<long> indices;
};

} // namespace

TEST(ContextMenuTest, ChoicesLandInTheirMenusProperty)
{
    Arbel::ParameterProperty top, inner, deep;
    for (Arbel::ParameterProperty* p : {&top, &inner, &deep}) {
        // The range starts at -1 so that "nothing chosen yet" can be told apart from a choice of
        // the first entry, which writes 0.
        p->setMin(-1);
        p->setMax(100);
        p->setValue(-1.0f);
    }
    views_test::RecordingFrame frame(CRect(0, 0, 120, 100));
    Tenro::Tenro_ContextMenu::TenroContextInfo info{CRect(), &top};
    auto* menu = new Tenro::Tenro_ContextMenu(&info);
    for (const char* text : {"-TTitle", "-", "One", "Two"})
        menu->addEntry(text);
    // Sub-menus beyond the tenth and below the first level still reach their own property.
    Tenro::Tenro_ContextMenu* eleventh = nullptr;
    for (int i = 0; i < 11; ++i) {
        Tenro::Tenro_ContextMenu::TenroContextInfo subInfo{CRect(), &inner};
        auto* sub = new Tenro::Tenro_ContextMenu(&subInfo);
        sub->addEntry("A");
        sub->addEntry("B");
        // The last of the eleven sub-menus gets one more level, with a property of its own. All
        // eleven share inner, so the test sees that a choice reached it but not which sub-menu
        // wrote it.
        if (i == 10) {
            Tenro::Tenro_ContextMenu::TenroContextInfo deepInfo{CRect(), &deep};
            auto* deeper = new Tenro::Tenro_ContextMenu(&deepInfo);
            deeper->addEntry("X");
            deeper->addEntry("Y");
            sub->addEntry(deeper, "Deeper");
            deeper->forget();
            eleventh = sub;
        }
        menu->addEntry(sub, "Sub");
        sub->forget();
    }
    ASSERT_NE(eleventh, nullptr);
    CallbackLog log;
    // The callback is set on the outermost menu alone, yet it also hears choices made in the
    // levels below.
    menu->setCallback(&CallbackLog::record, &log);
    frame.addView(menu);
    CRect place(5, 5, 10, 10);
    menu->setViewSize(place);
    EXPECT_EQ(menu->getViewSize(), CRect(5, 5, 10, 10));

    struct Case { std::vector<int> answer; float top, inner, deep; long callback; };
    // The property receives the index among choosable entries, the callback the index among all
    // entries. Position 4 is "Two": choosable index 1, entry index 3. Four ordinary entries come
    // before the sub-menus, so position 15 is the eleventh of them. In its list "Deeper" is third,
    // so {15, 3, 1} picks "X" and writes 0 to deep. Earlier values stay in place from case to
    // case.
    const Case cases[] = {
        {{4}, 1, -1, -1, 3},             // the second ordinary entry: index 1 among choosable ones
        {{}, 1, -1, -1, -1},             // dismissed: nothing written, the callback hears -1
        {{15, 2}, 1, 1, -1, 1},          // the eleventh sub-menu
        {{15, 3, 1}, 1, 1, 0, 0},        // a sub-menu of it
    };
    for (const Case& c : cases) {
        platform::desktop::answerMenu(c.answer);
        // Taking the focus is what opens the menu here, with no mouse click, and the scripted
        // answer is used up within the call.
        menu->takeFocus();
        EXPECT_EQ(top.getValue(), c.top);
        EXPECT_EQ(inner.getValue(), c.inner);
        EXPECT_EQ(deep.getValue(), c.deep);
        ASSERT_FALSE(log.indices.empty());
        EXPECT_EQ(log.indices.back(), c.callback);
    }
    // The current entry stays at 3, the last choice made in the outermost menu itself.
    top.setValue(0.0f);
    EXPECT_EQ(menu->getCurrent(), 3) << "the menu does not follow its property";
    EXPECT_TRUE(menu->isTypeOf("COptionMenu"));
    EXPECT_STREQ(menu->getClassName(), "Tenro_ContextMenu");
}
