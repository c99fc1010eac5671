// The centre display and the arpeggiator page on their own, with a recording listener in place
// of the editor: page and bank choices go out through the hidden forwarders and change nothing
// until the editor answers, the about page drops the copy and paste arrows, the step groups
// swap, and the stepped arpeggiator knobs report only their steps. Destroying the display
// releases the views it holds detached (ASan's leak check).
#include <gtest/gtest.h>

#include <CoreFoundation/CoreFoundation.h>

#include <set>
#include <string>
#include <vector>

#include "pravex/editor/CentreDisplay.h"
#include "tests/pravex/editor/BundlePictures.h"

using namespace VSTGUI;

namespace {

class LinearEditor : public VSTGUIEditorInterface {
public:
    int32_t getKnobMode() const override { return kLinearMode; }
};

struct Recorder : CControlListener {
    std::vector<std::pair<long, float>> changes;
    void valueChanged(CControl* c) override { changes.emplace_back(c->getTag(), c->getValue()); }
};

// A frame on the bundle's pictures with the display at its place in the editor.
struct Kit {
    LinearEditor editor;
    Recorder listener;
    BundlePictures pictures;
    CFrame* frame;
    CDisplayView* display;

    Kit()
    {
        frame = new CFrame(CRect(0, 0, 907, 600), nullptr, &editor);
        display = new CDisplayView(CRect(274, 153, 629, 335), frame, &listener, nullptr);
        frame->addView(display);
    }
    ~Kit() { delete frame; }

    void click(CCoord x, CCoord y, long buttons = kLButton)
    {
        CPoint p(x, y);
        frame->onMouseDown(p, buttons);
        frame->onMouseUp(p, 0);
    }
    // Window point of tab p and of bank button b.
    static CPoint tab(int p) { return CPoint(274 + 26 + 30, 153 + 48 + 16 * p + 7); }
    static CPoint bank(int b) { return CPoint(274 + 10 + 16 * b + 7, 153 + 8 + 7); }
};

}  // namespace

TEST(CDisplayView, TabsAskTheEditorAndOnlyItsAnswerChangesThePage)
{
    Kit kit;
    EXPECT_EQ(kit.display->GetFxPage(), -1);
    kit.display->SetFxPage(2);
    for (int p = 0; p < CDisplayView::kPages; ++p)
        EXPECT_EQ(kit.display->tabs[p]->getValue(), p == 2 ? 1.f : 0.f) << p;
    EXPECT_TRUE(kit.display->isChild(kit.display->phaser));

    kit.click(Kit::tab(2).h, Kit::tab(2).v);  // the shown page: nothing
    EXPECT_TRUE(kit.listener.changes.empty());
    kit.click(Kit::tab(5).h, Kit::tab(5).v);
    ASSERT_EQ(kit.listener.changes.size(), 1u);
    EXPECT_EQ(kit.listener.changes[0], (std::pair<long, float>(1005, 5.f)));
    EXPECT_EQ(kit.display->GetFxPage(), 2);

    kit.display->SetFxPage(CDisplayView::kAboutPage);
    EXPECT_FALSE(kit.display->isChild(kit.display->phaser));
    EXPECT_TRUE(kit.display->isChild(kit.display->about));
    EXPECT_FALSE(kit.display->isChild(kit.display->copyButton));
    EXPECT_FALSE(kit.display->isChild(kit.display->pasteButton));
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(kit.display->tabs[p]->getValue(), 0.f) << p;
    kit.display->SetFxPage(0);
    EXPECT_TRUE(kit.display->isChild(kit.display->copyButton));
    // The arrows stay above the page.
    EXPECT_EQ(kit.display->getView(kit.display->getNbViews() - 1), kit.display->pasteButton);
    // The display is destroyed with the about page, the forwarders and the other pages detached.
}

TEST(CDisplayView, BankButtonsLightAtOnceAndTellTheEditor)
{
    Kit kit;
    kit.display->SelectBank(1);
    kit.click(Kit::bank(1).h, Kit::bank(1).v);  // the lit bank: nothing
    EXPECT_TRUE(kit.listener.changes.empty());
    kit.click(Kit::bank(3).h, Kit::bank(3).v);
    ASSERT_EQ(kit.listener.changes.size(), 1u);
    EXPECT_EQ(kit.listener.changes[0], (std::pair<long, float>(1007, 3.f)));
    EXPECT_EQ(kit.display->GetBank(), 3);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(kit.display->bankButtons[b]->getValue(), b == 3 ? 1.f : 0.f) << b;
}

TEST(CDisplayView, ParameterValuesReachHiddenPagesAndTheEffectSwitches)
{
    Kit kit;
    kit.display->SetFxPage(1);
    const struct {
        long index;
        CControl* control;
    } cases[] = {
        {221, kit.display->fxSwitches[1]},       {130, kit.display->phaser->dryWet},
        {242, kit.display->eq->mode},             {29, kit.display->delay->pingPong},
        {37, kit.display->distortion->type},      {13, kit.display->arpeggiator->wrap},
        {152, kit.display->arpeggiator->steps1to8->hold[3]},
        {196, kit.display->arpeggiator->steps9to16->velocity[7]},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(kit.display->SetParameterControl(c.index, 0.75f)) << c.index;
        EXPECT_EQ(c.control->getValue(), 0.75f) << c.index;
    }
    for (long none : {-1L, 0L, 54L, 64L, 241L, 243L, 1005L})
        EXPECT_FALSE(kit.display->SetParameterControl(none, 1.f)) << none;
}

TEST(CArpView, OneStepGroupIsShownOnceChosen)
{
    Kit kit;
    CArpView* arp = kit.display->arpeggiator;
    EXPECT_EQ(arp->ShownGroup(), 0);
    EXPECT_FALSE(arp->isChild(arp->steps1to8));
    EXPECT_FALSE(arp->isChild(arp->steps9to16));
    const struct {
        float value;
        int group;
    } cases[] = {{0.5f, 2}, {0.49f, 1}, {0.49f, 1}, {1.f, 2}, {1.f, 2}, {0.f, 1}};
    for (const auto& c : cases) {
        arp->ShowStepGroup(c.value);
        EXPECT_EQ(arp->ShownGroup(), c.group) << c.value;
        EXPECT_EQ(arp->isChild(arp->steps1to8), c.group == 1) << c.value;
        EXPECT_EQ(arp->isChild(arp->steps9to16), c.group == 2) << c.value;
    }
}

TEST(CArpView, TheOctaveKnobPassesFourValuesOverItsRangeAndTheWrapKnobSeventeen)
{
    Kit kit;
    kit.display->SetFxPage(0);
    const struct {
        CGuiKnob* knob;
        int pixels;
        size_t values;
    } cases[] = {{kit.display->arpeggiator->octave, 70, 4}, {kit.display->arpeggiator->wrap, 210, 17}};
    for (const auto& c : cases) {
        c.knob->setValue(0.f);
        kit.listener.changes.clear();
        CRect r;
        c.knob->getViewSize(r);
        CPoint origin(r.left + 4, r.top + 4);
        c.knob->localToFrame(origin);
        CPoint p = origin;
        kit.frame->onMouseDown(p, kLButton);
        for (int dx = 1; dx <= c.pixels + 20; ++dx) {
            CPoint q(origin.h + dx, origin.v);
            kit.frame->onMouseMoved(q, kLButton);
        }
        kit.frame->onMouseUp(p, 0);
        std::set<float> seen{0.f};
        for (const auto& change : kit.listener.changes)
            seen.insert(change.second);
        EXPECT_EQ(seen.size(), c.values);
        EXPECT_EQ(c.knob->getValue(), 1.f);
    }
}
