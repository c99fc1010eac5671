/*
 * Builds the same set of filter controls for either of two parts, with tags, pictures and
 * background chosen by the part number. CFilterAView and CFilterBView only pass 0 or 1 to the
 * shared constructor. Each control's tag is the part's first parameter plus a fixed offset, so the
 * layout is written once. The controls report to the listener given at construction.
 */
#include "pravex/editor/FilterPanels.h"

#include "pravex/editor/PanelKit.h"

namespace VSTGUI {

using namespace panelkit;

namespace {

constexpr long kKnobBitmap = 10009;
constexpr long kToggleBitmap = 10013;
constexpr long kTypeBitmap = 10014;
constexpr long kInputBitmap[2] = {10015, 10017};
constexpr long kRoutingBitmap[2] = {10016, 10018};
constexpr long kPartBBitmap = 10020;
constexpr long kCopyBitmap = 10058;
constexpr long kPasteBitmap = 10059;
constexpr float kDragRangeStepped = 70.f;

// Filter A's parameters start at 42, filter B's at 48, in alphabetical order of their names.
enum { kCutoff, kDrive, kInput, kReso, kType, kDB };
constexpr long kFirst[2] = {42, 48};
constexpr long kCopyTag[2] = {1011, 1012};
constexpr long kPasteTag[2] = {1013, 1014};

}  // namespace

// part indexes the two-element tables, so it must be 0 or 1.
CFilterPanel::CFilterPanel(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background,
                           int part)
    : CViewContainer(size, frame, background)
{
    if (part == 0) {
        setTransparency(true);
    } else {
        CBitmap* art = new CBitmap(kPartBBitmap);
        setBackground(art);
        art->forget();
    }
    const long first = kFirst[part];

    CBitmap* bitmap = new CBitmap(kToggleBitmap);
    dB = AddSwitch(this, listener, first + kDB, bitmap, 183, 49);
    // Drop the local reference only after the last control using the bitmap is built; the pointer
    // is then reused for the next picture.
    bitmap->forget();

    bitmap = new CBitmap(kKnobBitmap);
    cutoff = AddKnob(this, listener, first + kCutoff, bitmap, 63, 17, 69);
    reso = AddKnob(this, listener, first + kReso, bitmap, 63, 71, 69);
    drive = AddKnob(this, listener, first + kDrive, bitmap, 63, 133, 69);
    bitmap->forget();

    bitmap = new CBitmap(kRoutingBitmap[part]);
    // Carries the same tag as input below, so a new value has to be set on both for picture and
    // knob to agree.
    inputPicture = AddKnob(this, listener, first + kInput, bitmap, 3, 14, 16);
    inputPicture->setMouseEnabled(false);
    bitmap->forget();

    bitmap = new CBitmap(kInputBitmap[part]);
    input = AddKnob(this, listener, first + kInput, bitmap, 3, 74, 38);
    input->SetDragRange(kDragRangeStepped);
    input->SetKnobMode(1);
    bitmap->forget();

    bitmap = new CBitmap(kTypeBitmap);
    type = AddKnob(this, listener, first + kType, bitmap, 4, 129, 38);
    type->SetDragRange(kDragRangeStepped);
    type->SetKnobMode(1);
    bitmap->forget();

    bitmap = new CBitmap(kCopyBitmap);
    copyArrow = AddNoteButton(this, listener, kCopyTag[part], bitmap, 185, 4);
    bitmap->forget();
    bitmap = new CBitmap(kPasteBitmap);
    pasteArrow = AddNoteButton(this, listener, kPasteTag[part], bitmap, 197, 4);
    bitmap->forget();
}

CFilterAView::CFilterAView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CFilterPanel(size, frame, listener, background, 0)
{
}

CFilterBView::CFilterBView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CFilterPanel(size, frame, listener, background, 1)
{
}

}  // namespace VSTGUI
