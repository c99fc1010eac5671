// The option menu's entries, and choices through the scripted user's menu answers.
#include "FrameFixture.h"

#include "sulvex/gui/toolkit/COptionMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tenro::COptionMenu;
using Tenro::CRect;

namespace {

struct Listener : Tenro::CControlListener
{
    void valueChanged(Tenro::CControl* control) override { changed.push_back(control); }
    std::vector<Tenro::CControl*> changed;
};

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
    EXPECT_EQ(menu.getCurrent(), 0);
    EXPECT_TRUE(menu.setCurrent(3));
    EXPECT_EQ(menu.getCurrent(nullptr, false), 1);
    EXPECT_TRUE(menu.setCurrent(1, false));
    EXPECT_EQ(menu.getCurrent(), 3);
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
    EXPECT_TRUE(menu.setEntry(0, nullptr));
    EXPECT_EQ(entry(menu, 0), "One");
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
    EXPECT_EQ(entry(menu, 2), "03 c");
    menu.setPrefixNumbers(0);
    EXPECT_TRUE(menu.addEntry(std::string(400, 'x').c_str()));
    EXPECT_EQ(entry(menu, 3).size(), 255u);
    char small[4];
    menu.getEntry(0, small, sizeof small);
    EXPECT_STREQ(small, "01 ");
    while (menu.getNbEntries() < COptionMenu::kMaxEntries)
        ASSERT_TRUE(menu.addEntry("more"));
    EXPECT_FALSE(menu.addEntry("one too many"));
    EXPECT_EQ(menu.getNbEntries(), COptionMenu::kMaxEntries);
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
    sub->forget();
    frame.addView(menu);
    Tenro::CPoint where(20, 20);

    struct Case { std::vector<int> answer; long current; long subCurrent; size_t changes; };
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
        EXPECT_EQ(frame.editor.edits.back(), -1007);
    }
    EXPECT_EQ(listener.changed.back(), sub);
    EXPECT_EQ(menu->getLastItemMenu(), sub);
    EXPECT_EQ(menu->onMouseDown(where, 0), 2) << "no button";
}
