// The mod-matrix sort and menus, and the effect boxes: layout and reordering by drag.
#include "EditorFixture.h"

#include "sarn/editor/ModMatrix.h"
#include "sarn/engine/FactoryData.h"

using namespace sarnedtest;
using namespace sarnparam;

namespace {

// Covers edits that rearrange the patch: sorting modulation slots, stepping through menus whose
// entry numbers differ from the stored ids, and reordering effects. The sort is first tested on
// bare arrays, which this type presets to empty slots, then through its button. In the editor
// tests a control's value goes through valueChanged to the synth, and the action may set other
// controls in return, so both sides are checked. Selector parameters hold plain ids such as 13
// here, not fractions of one.
struct Slots {
    float S[24] = {}, A[24], D[24] = {}, V[24] = {};
    Slots() { std::fill(std::begin(A), std::end(A), 0.5f); }
};

} // namespace

// The source, amount, destination and fourth value of a slot must travel together. Slots 0 and 1
// trade places because source 1 sorts before 13; slots 2 and 3 each lack one end of the connection
// and are reset.
TEST(SortModSlots, OrdersBySourceAndEmptiesIncompleteSlots)
{
    Slots s;
    // LFO 1, Velocity, none, each with a destination; slot 3 has a source but no destination.
    s.S[0] = 13, s.D[0] = 5, s.A[0] = 0.9f, s.V[0] = 2;
    s.S[1] = 1, s.D[1] = 26, s.A[1] = 0.2f, s.V[1] = 1;
    s.S[2] = 0, s.D[2] = 8, s.A[2] = 0.7f;
    s.S[3] = 3, s.D[3] = 0, s.A[3] = 0.1f, s.V[3] = 4;
    SortModSlots(s.S, s.A, s.D, s.V);
    EXPECT_EQ(s.S[0], 1.0f) << "Velocity first";
    EXPECT_EQ(s.D[0], 26.0f);
    EXPECT_EQ(s.A[0], 0.2f);
    EXPECT_EQ(s.V[0], 1.0f);
    EXPECT_EQ(s.S[1], 13.0f) << "then LFO 1";
    EXPECT_EQ(s.A[1], 0.9f);
    for (int k = 2; k < 24; ++k) {
        EXPECT_EQ(s.S[k], 0.0f) << k;
        EXPECT_EQ(s.D[k], 0.0f) << k;
        EXPECT_EQ(s.A[k], 0.5f) << k << ": emptied slots hold no modulation";
        EXPECT_EQ(s.V[k], 0.0f) << k;
    }
}

TEST(SortModSlots, EqualSourcesOrderByDestinationAndAmountTargetsStay)
{
    Slots s;
    s.S[0] = 13, s.D[0] = 30;
    s.S[1] = 13, s.D[1] = 5;
    // Slot 3 (index 2) is modulated by slot 5's "MM Amount 3": it keeps its place.
    s.S[2] = 20, s.D[2] = 8, s.A[2] = 0.3f;
    // Destination 63 addresses the amount of the slot at index 2 by its position, so moving that
    // slot would make this one modulate something else. The pinned source 20 would come after both
    // 13s in a plain sort; here it stays at index 2 and the second 13 goes round it to index 3.
    s.S[4] = 2, s.D[4] = 63;
    SortModSlots(s.S, s.A, s.D, s.V);
    EXPECT_EQ(s.S[0], 2.0f);
    EXPECT_EQ(s.D[0], 63.0f);
    EXPECT_EQ(s.S[1], 13.0f);
    EXPECT_EQ(s.D[1], 5.0f);
    EXPECT_EQ(s.S[2], 20.0f) << "the amount target keeps slot 3";
    EXPECT_EQ(s.A[2], 0.3f);
    EXPECT_EQ(s.S[3], 13.0f);
    EXPECT_EQ(s.D[3], 30.0f);
}

TEST_F(EditorTest, SortButtonSortsThePatchAndSetsTheMenusAndKnobs)
{
    // Clears all 24 slots first, so that the loaded program's own modulation cannot mix with the
    // three slots set below.
    for (int k = 0; k < 24; ++k) {
        synth->setParameter(kModSrc + k, 0.0f);
        synth->setParameter(kModDst + k, 0.0f);
        synth->setParameter(kModAmt + k, 0.5f);
        synth->setParameter(kModVoc + k, 0.0f);
    }
    synth->setParameter(kModSrc + 0, 13.0f), synth->setParameter(kModDst + 0, 5.0f);
    synth->setParameter(kModAmt + 0, 0.8f);
    synth->setParameter(kModSrc + 1, 1.0f), synth->setParameter(kModDst + 1, 26.0f);
    synth->setParameter(kModAmt + 1, 0.25f);
    synth->setParameter(kModDst + 2, 8.0f);
    // Only the first slot's source menu and amount knob exist; for the other slots the editor
    // finds no control, and the parameters alone show the result.
    auto* src0 = editor->add(kModSrc, new CBaseMenu(CRect(306, 249, 367, 260), editor.get(), kModSrc));
    for (const VocabRow& r : allsource)
        src0->addEntry(r.text);
    auto* amt0 = editor->add(kModAmt, new CKnob(CRect(369, 249, 426, 261), editor.get(), kModAmt, nullptr, nullptr));
    auto* sort = editor->add(353, new COnOffButton(CRect(500, 230, 540, 245), editor.get(), 353, nullptr));
    (void)sort;

    click(510, 235);
    EXPECT_EQ(synth->getParameter(kModSrc + 0), 1.0f);
    EXPECT_EQ(synth->getParameter(kModSrc + 1), 13.0f);
    EXPECT_EQ(synth->getParameter(kModSrc + 2), 0.0f);
    EXPECT_EQ(synth->getParameter(kModDst + 2), 0.0f) << "the slot without a source is emptied";
    EXPECT_EQ(synth->getParameter(kModAmt + 0), 0.25f);
    // The knob held no such value before the click, so this shows that the sort refreshes the
    // controls as well as the parameters.
    EXPECT_EQ(amt0->getValue(), 0.25f);
    EXPECT_EQ(src0->getValue(), 1.0f) << "row 1 of the source table: Velocity";

    // The engine takes the sorted slots at the next block.
    render(64);
    EXPECT_EQ(synth->engine().m_nModSrc[0], 1);
    EXPECT_EQ(synth->engine().m_nModSrc[1], 13);
}

TEST_F(EditorTest, MenusMapEntriesToStoredIds)
{
    auto* src = editor->add(kModSrc, new CBaseMenu(CRect(306, 249, 367, 260), editor.get(), kModSrc));
    for (const VocabRow& r : allsource)
        src->addEntry(r.text);
    src->setEntryCount(26);
    // An entry is a position in the menu and need not equal the id it stores: entry 6 stores 7,
    // and entry 25 stores 22.
    struct Case {
        float entry, stored;
    } cases[] = {{13, 13.0f}, {6, 7.0f}, {25, 22.0f}};
    for (const Case& c : cases) {
        src->setValue(c.entry);
        // setValue does not notify the listener, so the test makes the call that a user's choice
        // would cause.
        editor->valueChanged(src);
        EXPECT_EQ(synth->getParameter(kModSrc), c.stored) << "entry " << c.entry;
    }
    // At the last entry a positive wheel step stays, and the listener still hears it.
    synth->setParameter(kModSrc, 0.0f);
    // The menu is still at entry 25 from the last case while the parameter was just cleared, so
    // reading 22 afterwards proves that the listener was called.
    CPoint p(310, 252);
    src->onWheel(p, 1.0f, 0);
    EXPECT_EQ(src->getValue(), 25.0f);
    EXPECT_EQ(synth->getParameter(kModSrc), 22.0f);

    // The filter rocker skips the separators; UpdateMM shows the stored filter.
    auto* filter = editor->add(kFilterType, new CBaseMenu(CRect(653, 91, 741, 111), editor.get(), kFilterType));
    for (const VocabRow& r : allfilters)
        filter->addEntry(r.text);
    auto* rocker = editor->add(342, new CRockerSwitch(CRect(640, 91, 647, 107), editor.get(), 342, 17, nullptr,
                                                      CPoint(0, 0), kVertical));
    filter->setValue(3.0f); // "LP Ladder 24dB"
    // Minus one moves down the list: from entry 3 over the separator at 4 to entry 5, whose stored
    // id is 8.
    rocker->setValue(-1.0f);
    editor->valueChanged(rocker);
    EXPECT_EQ(synth->getParameter(kFilterType), 8.0f) << "LP24 -> LP12";
    EXPECT_EQ(filter->getValue(), 5.0f);
    rocker->setValue(1.0f);
    editor->valueChanged(rocker);
    EXPECT_EQ(filter->getValue(), 3.0f);
    synth->setParameter(kFilterType, 99.0f); // no row holds it
    // With an id that no row holds, the menu keeps the entry it had.
    editor->UpdateMM();
    EXPECT_EQ(filter->getValue(), 3.0f);
}

namespace {

// boxes[i] is the box at slot i, not the box of effect i: after a reorder it stays at its place in
// the row and takes the width of the effect now there.
class FxBoxTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        for (int i = 0; i < 6; ++i) {
            synth->setParameter(kFxOrder + i, static_cast<float>(i));
            // The empty rectangles are placeholders; RebuildFxControls gives the boxes their real
            // places, so it must run after the order and the layout rows are set.
            boxes[i] = editor->add(kFxBoxFirstRow + i,
                                   new CSarnFxBox(CRect(10, 10, 10, 10), editor.get(), kFxBoxFirstRow + i, nullptr));
        }
        // Layout of the Reverb's first knob and its on-button, relative to the box.
        editor->layout[91] = {11, 26, 0, 0};
        editor->layout[118] = {136, 4, 152, 17};
        reverbKnob = editor->add(91, new CKnob(CRect(0, 0, 35, 35), editor.get(), 91, nullptr, nullptr));
        editor->RebuildFxControls();
    }
    std::vector<float> order()
    {
        std::vector<float> o;
        for (int i = 0; i < 6; ++i)
            o.push_back(synth->getParameter(kFxOrder + i));
        return o;
    }
    // Drags from the centre of box `from` (slot 0..5) to the centre of box `to`.
    void drag(int from, int to, long mods = 0)
    {
        // Both rectangles are read before the press, because the release can lay the boxes out
        // anew.
        CRect a, b;
        boxes[from]->getViewSize(a);
        boxes[to]->getViewSize(b);
        CPoint p((a.left + a.right) / 2, a.top + 60);
        frame()->onMouseDown(p, kLButton | mods);
        CPoint q((b.left + b.right) / 2, b.top + 60);
        frame()->onMouseMoved(q, kLButton | mods);
        // The box under the pointer lights up during the drag, also when it is the one being
        // dragged.
        EXPECT_TRUE(boxes[to]->isHighlighted());
        frame()->onMouseUp(q, kLButton | mods);
    }
    CSarnFxBox* boxes[6] = {};
    CKnob* reverbKnob = nullptr;
};

} // namespace

TEST_F(FxBoxTest, BoxesStandEdgeToEdgeInEffectOrder)
{
    // Effects 0 to 2 are 120 wide and 3 to 5 are 160, so each left edge is the sum of the widths
    // before it: 3 * 120 + 2 * 160 = 680 for the last.
    const CCoord lefts[6] = {0, 120, 240, 360, 520, 680};
    for (int i = 0; i < 6; ++i) {
        CRect r;
        boxes[i]->getViewSize(r);
        EXPECT_EQ(r, CRect(lefts[i], 480, lefts[i] + (i < 3 ? 120 : 160), 610)) << i;
        EXPECT_EQ(synth->effectSlotNumber(i), i);
    }
    CRect k;
    reverbKnob->getViewSize(k);
    // The Reverb box starts at (680, 480), and the layout offset (11, 26) puts the knob at (691,
    // 506), where it keeps its own size of 35 by 35. Row 118 has no control, so its rectangle is
    // checked from the editor's record.
    EXPECT_EQ(k, CRect(691, 506, 726, 541));
    EXPECT_EQ(editor->rects[118], (std::array<int32_t, 4>{816, 484, 832, 497}));
}

TEST_F(FxBoxTest, DragShiftsOrWithShiftSwaps)
{
    // Effect 0 is taken out and put in at slot 3, and effects 1 to 3 each move one slot back to
    // close the gap.
    drag(0, 3);
    EXPECT_EQ(order(), (std::vector<float>{1, 2, 3, 0, 4, 5}));
    EXPECT_EQ(synth->effectSlotNumber(3), 0);
    CRect r;
    boxes[3]->getViewSize(r);
    // The three effects now in front are 120, 120 and 160 wide.
    EXPECT_EQ(r.left, 400) << "after EQ-1, EQ-2 and Phaser/Chorus";
    // Back to 0..5, then the same drag with Shift.
    for (int i = 0; i < 6; ++i)
        synth->setParameter(kFxOrder + i, static_cast<float>(i));
    // The parameters were written directly, so the boxes must be laid out again before drag()
    // reads their positions.
    editor->RebuildFxControls();
    drag(0, 3, kShift);
    EXPECT_EQ(order(), (std::vector<float>{3, 1, 2, 0, 4, 5}));
    // Released over the box where it started: nothing changes.
    drag(2, 2);
    EXPECT_EQ(order(), (std::vector<float>{3, 1, 2, 0, 4, 5}));
    // Dragging back toward the start moves the effects between one slot forward.
    drag(4, 1);
    // Effect 4 goes from slot 4 to slot 1, and 1, 2 and 0 shift along.
    EXPECT_EQ(order(), (std::vector<float>{3, 4, 1, 2, 0, 5}));
}

TEST_F(EditorTest, RockersAndArpeggiatorPresets)
{
    auto* rocker = editor->add(335, new CRockerSwitch(CRect(20, 89, 27, 105), editor.get(), 335, 17, nullptr,
                                                      CPoint(0, 0), kVertical));
    // Pressing down (-1) selects the next wave and up (1) the previous one, stopping at 69 and 0.
    // Waves are stored as wave / 128; that division is exact in a float, so the results can be
    // compared for equality.
    struct Case {
        float wave, press, expected;
    } cases[] = {{69, -1, 69}, {10, -1, 11}, {10, 1, 9}, {0, 1, 0}, {10, 0, 10}};
    for (const Case& c : cases) {
        synth->setParameter(kOsc1Wave, c.wave / 128.0f);
        rocker->setValue(c.press);
        editor->valueChanged(rocker);
        EXPECT_EQ(synth->getParameter(kOsc1Wave), c.expected / 128.0f) << c.wave << " " << c.press;
    }

    // Entry 0 stops the notes and changes nothing else; another entry copies the pattern and
    // shows its mode.
    auto* mode = editor->add(kArpMode, new CBaseMenu(CRect(450, 384, 562, 396), editor.get(), kArpMode));
    auto* presetsMenu = editor->add(354, new CBaseMenu(CRect(450, 420, 562, 432), editor.get(), 354));
    const float steps = synth->getParameter(kArpStep + 3);
    presetsMenu->setValue(0.0f);
    editor->valueChanged(presetsMenu);
    EXPECT_EQ(synth->getParameter(kArpStep + 3), steps);
    presetsMenu->setValue(9.0f); // "Riff 1"
    editor->valueChanged(presetsMenu);
    // Preset values are indexed by parameter number, and the range includes its last index.
    for (int i = kArpStep; i <= kArpSteps; ++i)
        EXPECT_EQ(synth->getParameter(i), arppresets[9].param[i]) << i;
    // The menu shows the row of the mode in its table, not the stored mode value.
    EXPECT_EQ(mode->getValue(), static_cast<float>(vocabularyRow(arpmodes, 7, arppresets[9].param[kArpMode])));
}
