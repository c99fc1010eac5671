/*
 * Builds pages of knobs, switches and menus at fixed places and keeps a table from parameter index
 * to control, so that a value can be pushed in by index. Each page constructor hands a picture id
 * to CParamPage, then calls the Add builders, which create a control with the page's listener, add
 * it to the container and, except for buttons, enter it in the table. A user's change goes from
 * the control to the listener; values come back through SetParameterControl. The container owns
 * the controls, while the table and the pages' fields only point to them.
 */
#include "pravex/editor/EffectPages.h"

namespace VSTGUI {

namespace {

constexpr long kFxKnob = 10040;
constexpr long kFxSwitch = 10031;
// Frame count of the kFxKnob strip. AddKnob divides the strip's height by it, so picture and count
// must change together.
constexpr int kFxKnobFrames = 63;

const CColor kPageInk = {70, 75, 130, 255};
const CColor kPageShadow = {150, 170, 170, 255};

}  // namespace

// The listener is stored and the table is nulled before a derived constructor's body runs, so the
// builders can rely on both.
CParamPage::CParamPage(const CRect& size, CFrame* frame, CControlListener* listener, long backgroundId)
    : CViewContainer(size, frame, nullptr), listener(listener)
{
    if (backgroundId) {
        CBitmap* background = new CBitmap(backgroundId);
        setBackground(background);
        // setBackground holds its own reference, so the one from new is given up here; without
        // this the bitmap would never be freed.
        background->forget();
    }
    setTransparency(true);
}

// A second control with the same tag replaces the first in the table, though both stay on the
// page.
void CParamPage::Register(CControl* control)
{
    const long tag = control->getTag();
    if (tag >= 0 && tag < kNumParameters)
        byParameter[tag] = control;
}

CControl* CParamPage::ControlOf(long index) const
{
    return index >= 0 && index < kNumParameters ? byParameter[index] : nullptr;
}

bool CParamPage::SetParameterControl(long index, float value)
{
    CControl* control = ControlOf(index);
    if (!control)
        return false;
    control->setValue(value);
    return true;
}

CGuiKnob* CParamPage::AddKnob(long tag, long bitmapId, int frames, CCoord left, CCoord top)
{
    CBitmap* strip = new CBitmap(bitmapId);
    // One frame's height is the strip's height over the frame count: 2520 pixels over 63 frames
    // give 40. A count of 0 or less treats the strip as a single picture and avoids a division by
    // zero.
    const CCoord h = frames > 0 ? strip->getHeight() / frames : strip->getHeight();
    CGuiKnob* knob = new CGuiKnob(CRect(left, top, left + strip->getWidth(), top + h), listener, tag, strip,
                                  CPoint(0, 0));
    strip->forget();
    addView(knob);
    Register(knob);
    return knob;
}

// The bitmap stacks two pictures of equal height, so the switch is half as high as the bitmap: 40
// pixels give 20. The same half is passed on as the height of one picture.
CSwitchButton* CParamPage::AddSwitch(long tag, long bitmapId, CCoord left, CCoord top)
{
    CBitmap* bitmap = new CBitmap(bitmapId);
    const CCoord h = bitmap->getHeight() / 2;
    CSwitchButton* button = new CSwitchButton(CRect(left, top, left + bitmap->getWidth(), top + h), listener, tag,
                                              h, bitmap, CPoint(0, 0));
    bitmap->forget();
    addView(button);
    Register(button);
    return button;
}

// Sized like a switch but not entered in the table, so SetParameterControl cannot reach it. Use it
// for command tags, which have no parameter value to show.
CNoteButton* CParamPage::AddButton(long tag, long bitmapId, CCoord left, CCoord top)
{
    CBitmap* bitmap = new CBitmap(bitmapId);
    const CCoord h = bitmap->getHeight() / 2;
    CNoteButton* button = new CNoteButton(CRect(left, top, left + bitmap->getWidth(), top + h), listener, tag, h,
                                          bitmap, CPoint(0, 0));
    bitmap->forget();
    addView(button);
    return button;
}

// Entries are added in array order, and an entry's position is its value, so count must not exceed
// the length of the array.
CBitmapMenu* CParamPage::AddMenu(long tag, const CRect& rect, const char* const* entries, int count)
{
    CBitmapMenu* menu = new CBitmapMenu(rect, listener, tag, nullptr, nullptr, kCheckStyle | kShadowText);
    for (int i = 0; i < count; ++i)
        menu->addEntry(entries[i]);
    menu->setFont(gNormalFontSmaller);
    menu->setFontColor(kPageInk);
    menu->setShadowColor(kPageShadow);
    menu->setHoriAlign(kCenterText);
    menu->setTransparency(true);
    addView(menu);
    Register(menu);
    return menu;
}

// The CBitmap argument is unnamed and unused, here and in the pages below; the picture comes from
// the id handed to CParamPage.
CDistView::CDistView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap*)
    : CParamPage(size, frame, listener, 10033)
{
    // The order fixes the values: OverDrive is 0 and BitCrush is 4. A longer or shorter list also
    // needs a new count in the AddMenu call.
    static const char* const kTypes[] = {"OverDrive", "FoldBack", "Clip", "Decimate", "BitCrush"};
    amount = AddKnob(35, kFxKnob, kFxKnobFrames, 21, 34);
    dryWet = AddKnob(36, kFxKnob, kFxKnobFrames, 89, 34);
    type = AddMenu(37, CRect(37, 2, 117, 16), kTypes, 5);
    type->setBackColor(kPageShadow);
    type->setFrameColor(kWhiteCColor);
}

CPhaserView::CPhaserView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap*)
    : CParamPage(size, frame, listener, 10034)
{
    centerFreq = AddKnob(129, kFxKnob, kFxKnobFrames, 10, 8);
    spread = AddKnob(135, kFxKnob, kFxKnobFrames, 67, 8);
    lrOffset = AddKnob(134, kFxKnob, kFxKnobFrames, 124, 8);
    // The only knob of this page with a double-click reset; 0.5 is the middle of a 0 to 1 range.
    lrOffset->SetDoubleClickReset(true, 0.5f);
    width = AddKnob(136, kFxKnob, kFxKnobFrames, 181, 8);
    lfoRate = AddKnob(133, kFxKnob, kFxKnobFrames, 10, 67);
    lfoGain = AddKnob(132, kFxKnob, kFxKnobFrames, 67, 67);
    feedback = AddKnob(131, kFxKnob, kFxKnobFrames, 124, 67);
    dryWet = AddKnob(130, kFxKnob, kFxKnobFrames, 181, 67);
}

CChorusView::CChorusView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap*)
    : CParamPage(size, frame, listener, 10035)
{
    delay = AddKnob(14, kFxKnob, kFxKnobFrames, 0, 6);
    rate = AddKnob(19, kFxKnob, kFxKnobFrames, 57, 6);
    depth = AddKnob(15, kFxKnob, kFxKnobFrames, 114, 6);
    feedback = AddKnob(17, kFxKnob, kFxKnobFrames, 0, 65);
    width = AddKnob(20, kFxKnob, kFxKnobFrames, 87, 65);
    dryWet = AddKnob(16, kFxKnob, kFxKnobFrames, 171, 65);
    mode = AddSwitch(18, kFxSwitch, 185, 13);
}

CEQView::CEQView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap*)
    : CParamPage(size, frame, listener, 10036)
{
    bass = AddKnob(38, kFxKnob, kFxKnobFrames, 2, 38);
    bassFreq = AddKnob(39, kFxKnob, kFxKnobFrames, 59, 38);
    treble = AddKnob(40, kFxKnob, kFxKnobFrames, 116, 38);
    trebleFreq = AddKnob(41, kFxKnob, kFxKnobFrames, 173, 38);
    // Tag 242 is the last index the table can hold, one below kNumParameters.
    mode = AddSwitch(242, 10073, 70, 5);
}

CDelayView::CDelayView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap*)
    : CParamPage(size, frame, listener, 10037)
{
    // Five columns stand 48 pixels apart, from 0 to 192; the switch takes the place of a knob at
    // the top of the fifth.
    timeLeft = AddKnob(32, kFxKnob, kFxKnobFrames, 0, 6);
    timeRight = AddKnob(33, kFxKnob, kFxKnobFrames, 48, 6);
    lowCut = AddKnob(28, kFxKnob, kFxKnobFrames, 96, 6);
    highCut = AddKnob(27, kFxKnob, kFxKnobFrames, 144, 6);
    smear = AddKnob(30, kFxKnob, kFxKnobFrames, 0, 65);
    spread = AddKnob(31, kFxKnob, kFxKnobFrames, 48, 65);
    feedback = AddKnob(26, kFxKnob, kFxKnobFrames, 96, 65);
    width = AddKnob(34, kFxKnob, kFxKnobFrames, 144, 65);
    dryWet = AddKnob(25, kFxKnob, kFxKnobFrames, 192, 65);
    pingPong = AddSwitch(29, kFxSwitch, 206, 17);
}

CReverbView::CReverbView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap*)
    : CParamPage(size, frame, listener, 10038)
{
    predelay = AddKnob(144, kFxKnob, kFxKnobFrames, 37, 7);
    damp = AddKnob(142, kFxKnob, kFxKnobFrames, 108, 7);
    roomSize = AddKnob(145, kFxKnob, kFxKnobFrames, 3, 64);
    width = AddKnob(146, kFxKnob, kFxKnobFrames, 73, 64);
    dryWet = AddKnob(143, kFxKnob, kFxKnobFrames, 145, 64);
}

CCompView::CCompView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap*)
    : CParamPage(size, frame, listener, 10039)
{
    ratio = AddKnob(22, kFxKnob, kFxKnobFrames, 1, 8);
    threshold = AddKnob(24, kFxKnob, kFxKnobFrames, 58, 8);
    attack = AddKnob(21, kFxKnob, kFxKnobFrames, 115, 8);
    release = AddKnob(23, kFxKnob, kFxKnobFrames, 172, 8);
}

// Nothing here enters the table, so SetParameterControl returns false for every index.
CAboutView::CAboutView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap*)
    : CParamPage(size, frame, listener, 10067)
{
    webLink = AddButton(1038, 10068, 25, 97);
}

CFilterCtlView::CFilterCtlView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap*)
    : CParamPage(size, frame, listener, 0)
{
    // The frame count is written out because these knobs use other strips than kFxKnob; it must
    // match both 10021 and 10009.
    cutoff = AddKnob(54, 10021, 63, 20, 31);
    reso = AddKnob(56, 10021, 63, 79, 31);
    keyTrack = AddKnob(55, 10009, 63, 152, 43);
    warmDrive = AddSwitch(57, 10007, 172, 15);
}

}  // namespace VSTGUI
