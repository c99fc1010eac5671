/*
 * Builds the modulation panel: envelope faders, LFO knobs and switches, and a matrix of sixteen
 * slots, each with an amount knob and a destination menu, plus four source menus. Places and tags
 * come from constant tables, which the constructor walks to fill the arrays of controls. The index
 * into kSlotTable is also the index into amounts and destinations, so one number names a slot
 * throughout. The two Fill methods give the menus their style and entries, and the position of an
 * entry is what identifies it.
 */
#include "pravex/editor/ModPanel.h"

#include "pravex/editor/PanelKit.h"

namespace VSTGUI {

using namespace panelkit;

namespace {

constexpr long kAmountKnobBitmap = 10002;
constexpr long kFaderHandleBitmap = 10004;
constexpr long kSwitchBitmap = 10007;
constexpr long kKnobBitmap = 10009;
constexpr long kLfoWaveBitmap = 10047;
constexpr long kCopyBitmap = 10058;
constexpr long kPasteBitmap = 10059;

constexpr CCoord kMenuWidth = 80, kMenuHeight = 14;

struct Slot {
    CCoord knobX, knobY;
    long amountTag;
    CCoord menuX, menuY;
    long destinationTag;
};

// The matrix in the editor's field order.
constexpr Slot kSlotTable[CModulationView::kSlots] = {
    {18, 105, 197, 46, 106, 225},  {18, 130, 198, 46, 131, 226},   // ModEnv 1
    {159, 105, 199, 187, 106, 227}, {159, 130, 200, 187, 131, 228},  // ModEnv 2
    {300, 105, 201, 328, 106, 229}, {300, 130, 202, 328, 131, 230},  // LFO 1
    {441, 105, 203, 469, 106, 231}, {441, 130, 204, 469, 131, 232},  // LFO 2
    {581, 38, 205, 610, 39, 233},   {581, 63, 206, 610, 64, 234},    // Misc 1A
    {581, 105, 208, 610, 106, 235}, {581, 130, 209, 610, 131, 236},  // Misc 1B
    {723, 38, 211, 752, 39, 237},   {723, 63, 212, 752, 64, 238},    // Misc 2A
    {723, 105, 214, 752, 106, 239}, {723, 130, 215, 752, 131, 240},  // Misc 2B
};
// The amount knobs are made block by block with the Misc blocks in the order 1A, 2A, 1B, 2B.
constexpr int kAmountOrder[CModulationView::kSlots] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

struct Source {
    CCoord x, y;
    long tag;
};
// In the order 1A, 1B, 2A, 2B, so by position source i stands above slots 8 + 2i and 9 + 2i:
// source 2 goes with slots 12 and 13. The first eight slots have no source menu.
constexpr Source kSourceTable[4] = {{617, 19, 207}, {617, 86, 210}, {759, 19, 213}, {759, 86, 216}};

// The three group headings are entries too and use up an index: Cutoff A is 15, not 14. Inserting
// or moving a name shifts the number of every entry after it.
const char* const kDestinationNames[CModulationView::kDestinationEntries] = {
    "- ",          "-G- Oscillators -", "Volume A", "Volume B", "Volume AB", "Pitch A",   "Pitch B",
    "Pitch AB",    "Phase A",           "Phase B",  "Phase AB", "Pan A",     "Pan B",     "Pan AB",
    "-G- Filters -", "Cutoff A",        "Cutoff B", "Cutoff AB", "Reso A",   "Reso B",    "Reso AB",
    "-G- Misc -",  "Phaser Freq",       "Mix A",    "Mix B",    "Mix AB",    "LFO1 Rate", "LFO1 Gain",
    "LFO2 Rate",   "LFO2 Gain",         "Dist Amount"};

// Entry 0 is the blank choice, so Velocity is 1 and Step Velocity is 11.
const char* const kSourceNames[CModulationView::kSourceEntries] = {
    "- ",        "Velocity", "ModWheel", "KeyTrack", "Amp Env A",  "Amp Env B",
    "Mod Env 1", "Mod Env 2", "LFO 1",   "LFO 2",    "Aftertouch", "Step Velocity"};

void SetMenuTextStyle(COptionMenu* menu)
{
    menu->setFont(kNormalFontSmall);
    menu->setTxtFace(kBoldFace);
    menu->setFontColor(kBlackCColor);
    menu->setFrameColor(kWhiteCColor);
    menu->setHoriAlign(kLeftText);
    menu->setTransparency(true);
}

}  // namespace

// Entries are appended, so fill a menu once only; a second call would list the names twice.
void CModulationView::FillDestinationMenu(COptionMenu* menu)
{
    SetMenuTextStyle(menu);
    // With 14 entries to a column, the Filters heading at index 14 opens the second column.
    menu->setNbItemsPerColumn(14);
    for (const char* name : kDestinationNames)
        menu->addEntry(name);
}

void CModulationView::FillSourceMenu(COptionMenu* menu)
{
    SetMenuTextStyle(menu);
    for (const char* name : kSourceNames)
        menu->addEntry(name);
}

CModulationView::CModulationView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CViewContainer(size, frame, background)
{
    setTransparency(true);

    CBitmap* bitmap = new CBitmap(kFaderHandleBitmap);
    // The field number is stored in each row because fields follow neither the tags nor an
    // unbroken count: field 2 has tag 74 and field 3 has tag 73.
    const struct {
        int field;
        CCoord x;
        long tag;
    } faders[] = {{0, 24, 71}, {1, 50, 72}, {2, 76, 74}, {3, 102, 73}, {4, 168, 75}, {7, 246, 77}};
    for (const auto& f : faders)
        envelopeSliders[f.field] = AddFader(this, listener, f.tag, bitmap, f.x, 30, 79);
    bitmap->forget();

    bitmap = new CBitmap(kCopyBitmap);
    copyEnv1 = AddNoteButton(this, listener, 1025, bitmap, 110, 4);
    copyEnv2 = AddNoteButton(this, listener, 1026, bitmap, 251, 4);
    bitmap->forget();
    bitmap = new CBitmap(kPasteBitmap);
    pasteEnv1 = AddNoteButton(this, listener, 1029, bitmap, 122, 4);
    pasteEnv2 = AddNoteButton(this, listener, 1030, bitmap, 263, 4);
    bitmap->forget();

    bitmap = new CBitmap(kSwitchBitmap);
    lfo1Free = AddSwitch(this, listener, 58, bitmap, 389, 15);
    lfo2Free = AddSwitch(this, listener, 63, bitmap, 529, 15);
    bitmap->forget();

    bitmap = new CBitmap(kKnobBitmap);
    // The second LFO's knobs sit four places after their counterparts of the first: 0 and 4, 2 and
    // 6, 3 and 7.
    lfoKnobs[0] = AddKnob(this, listener, 61, bitmap, 63, 294, 51);
    lfoKnobs[1] = AddKnob(this, listener, 59, bitmap, 63, 338, 51);
    lfoKnobs[2] = AddKnob(this, listener, 60, bitmap, 63, 382, 51);
    lfoKnobs[2]->SetDoubleClickReset(true, 0.5f);
    lfoKnobs[4] = AddKnob(this, listener, 66, bitmap, 63, 437, 51);
    lfoKnobs[6] = AddKnob(this, listener, 65, bitmap, 63, 525, 51);
    lfoKnobs[6]->SetDoubleClickReset(true, 0.5f);
    bitmap->forget();

    bitmap = new CBitmap(kLfoWaveBitmap);
    lfoKnobs[3] = AddKnob(this, listener, 62, bitmap, 11, 318, 19);
    lfoKnobs[7] = AddKnob(this, listener, 67, bitmap, 11, 459, 19);
    // The two wave selectors have 11 frames and get a drag range and knob mode of their own,
    // unlike the 63-frame knobs.
    for (int i : {3, 7}) {
        lfoKnobs[i]->SetDragRange(120.f);
        lfoKnobs[i]->SetKnobMode(1);
    }
    bitmap->forget();

    bitmap = new CBitmap(kAmountKnobBitmap);
    for (int i : kAmountOrder) {
        const Slot& s = kSlotTable[i];
        amounts[i] = AddKnob(this, listener, s.amountTag, bitmap, 63, s.knobX, s.knobY);
        // An amount rests at 0.5, the middle of the knob, and a double click takes it back there.
        amounts[i]->SetDoubleClickReset(true, 0.5f);
    }
    bitmap->forget();

    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = kSlotTable[i];
        // Menus have no bitmap to take a size from, so the rectangle is built from the constants:
        // slot 0 covers 46 to 126 across and 106 to 120 down.
        destinations[i] = new CBitmapMenu(CRect(s.menuX, s.menuY, s.menuX + kMenuWidth, s.menuY + kMenuHeight),
                                          listener, s.destinationTag, nullptr, nullptr, kCheckStyle);
        FillDestinationMenu(destinations[i]);
        addView(destinations[i]);
    }
    for (int i = 0; i < 4; ++i) {
        const Source& s = kSourceTable[i];
        sources[i] = new CBitmapMenu(CRect(s.x, s.y, s.x + kMenuWidth, s.y + kMenuHeight), listener, s.tag,
                                     nullptr, nullptr, kCheckStyle);
        FillSourceMenu(sources[i]);
        addView(sources[i]);
    }
}

}  // namespace VSTGUI
