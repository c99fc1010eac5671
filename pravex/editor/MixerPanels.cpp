/*
 * Builds four small panels of controls from shared bitmaps, each with fixed tags and positions.
 * The constructors follow one pattern: load a bitmap, create the controls that use it through the
 * PanelKit helpers, then release the local reference. Controls report to the listener passed in,
 * while the voice labels and the level meters are for display only. After construction, the one
 * method here that changes a panel is SetVoiceCounts, which rewrites the two label texts.
 */
#include "pravex/editor/MixerPanels.h"

#include "pravex/editor/PanelKit.h"

#include <cstdio>

namespace VSTGUI {

using namespace panelkit;

namespace {

constexpr long kFaderHandleBitmap = 10004;
constexpr long kSwitchBitmap = 10007;
constexpr long kKnobBitmap = 10009;
constexpr long kPolyphonyBitmap = 10011;
constexpr long kPartSelectBitmap = 10012;
constexpr long kToggleBitmap = 10013;
constexpr long kMeterBitmap = 10022;
constexpr long kBendRangeBitmap = 10048;
constexpr long kWheelBitmap = 10049;

// The caller must add the returned label to a container, which then owns it.
CLabel* VoiceLabel(const CRect& r, const char* text, CColor back)
{
    CLabel* label = new CLabel(r);
    label->setLabel(text);
    label->setFont(kNormalFontSmall);
    label->setTxtFace(kBoldFace);
    label->setFontColor(kBlackCColor);
    label->setHoriAlign(kRightText);
    label->setBackColor(back);
    label->setTransparency(true);
    return label;
}

}  // namespace

CHeaderView::CHeaderView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CViewContainer(size, frame, background)
{
    setTransparency(true);

    CBitmap* bitmap = new CBitmap(kPolyphonyBitmap);
    polyphony = AddKnob(this, listener, 139, bitmap, 17, 97, 4);
    polyphony->SetKnobMode(1);
    bitmap->forget();

    bitmap = new CBitmap(kPartSelectBitmap);
    partSelect = AddSwitch(this, listener, 241, bitmap, 369, 4);
    bitmap->forget();

    bitmap = new CBitmap(kSwitchBitmap);
    solo = AddSwitch(this, listener, 147, bitmap, 527, 2);
    sync = AddSwitch(this, listener, 148, bitmap, 613, 2);
    // Tags from 1000 up lie beyond the parameter range, so this switch and the button after it
    // stand for editor commands, unlike solo and sync.
    midiLearn = AddSwitch(this, listener, 1000, bitmap, 730, 2);
    clearLearn = AddNoteButton(this, listener, 1008, bitmap, 792, 2);
    bitmap->forget();

    // The two labels meet at x 244 and are both right-aligned, so the count with its slash and the
    // maximum read as one text.
    usedVoices = VoiceLabel(CRect(213, 8, 244, 22), "0  /", kGreyCColor);
    addView(usedVoices);
    maxVoices = VoiceLabel(CRect(244, 8, 267, 22), "0", kBlueCColor);
    addView(maxVoices);
}

void CHeaderView::SetVoiceCounts(int used, int available)
{
    char text[20];
    // Padding to three places keeps the digits from shifting: 7 of 64 gives "  7  /" and " 64".
    // Even the longest int with the slash needs 15 bytes, which fits the buffer.
    std::snprintf(text, sizeof text, "%3d  /", used);
    usedVoices->setLabel(text);
    std::snprintf(text, sizeof text, "%3d", available);
    maxVoices->setLabel(text);
}

CMixerView::CMixerView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CViewContainer(size, frame, background)
{
    setTransparency(true);

    CBitmap* bitmap = new CBitmap(kMeterBitmap);
    leftMeter = AddKnob(this, listener, 1001, bitmap, 11, 149, 21);
    // The meters are knobs used as 11-frame pictures; with the mouse off, a user cannot drag them
    // to a false level.
    leftMeter->setMouseEnabled(false);
    rightMeter = AddKnob(this, listener, 1002, bitmap, 11, 188, 21);
    rightMeter->setMouseEnabled(false);
    bitmap->forget();

    bitmap = new CBitmap(kFaderHandleBitmap);
    // The three faders share their last two arguments and differ only in tag and x, which keeps
    // them in line.
    mixA = AddFader(this, listener, 69, bitmap, 25, 43, 79);
    mixB = AddFader(this, listener, 70, bitmap, 53, 43, 79);
    mainVolume = AddFader(this, listener, 68, bitmap, 109, 43, 79);
    bitmap->forget();
}

CWheelView::CWheelView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CViewContainer(size, frame, background)
{
    setTransparency(true);

    CBitmap* bitmap = new CBitmap(kBendRangeBitmap);
    pitchBendRange = AddKnob(this, listener, 138, bitmap, 24, 1, 41);
    pitchBendRange->SetKnobMode(1);
    bitmap->forget();

    bitmap = new CBitmap(kWheelBitmap);
    pitchBend = AddKnob(this, listener, 137, bitmap, 63, 42, 5);
    pitchBend->SetSpringBack(true, 0.5f);
    // The wheel has to start at its rest position, the same 0.5 it springs back to. With 63 frames
    // that is the middle one, number 31 counted from 0.
    pitchBend->setValue(0.5f);
    // Shares the strip with the pitch wheel but gets no spring, so it stays where the user leaves
    // it.
    modWheel = AddKnob(this, listener, 79, bitmap, 63, 71, 5);
    bitmap->forget();
}

CPortaView::CPortaView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CViewContainer(size, frame, background)
{
    setTransparency(true);

    CBitmap* bitmap = new CBitmap(kKnobBitmap);
    portaTime = AddKnob(this, listener, 141, bitmap, 63, 10, 37);
    bitmap->forget();

    bitmap = new CBitmap(kSwitchBitmap);
    monoLegato = AddSwitch(this, listener, 80, bitmap, 45, 0);
    bitmap->forget();

    bitmap = new CBitmap(kToggleBitmap);
    portaMode = AddSwitch(this, listener, 140, bitmap, 50, 37);
    bitmap->forget();
}

}  // namespace VSTGUI
