#include "pravex/editor/Panels.h"

#include "pravex/editor/CSynthEditor.h"

#include <cstdio>

namespace VSTGUI {

namespace {

constexpr long kSwitchBitmap = 10003;
constexpr long kCommandBitmap = 10004;

const CColor kLabelInk = {226, 232, 240, 255};

CTextLabel* Label(const CRect& r, const char* text, CColor ink, CFont font, CHoriTxtAlign align)
{
    CTextLabel* label = new CTextLabel(r, text, nullptr, kNoFrame);
    label->setTransparency(true);
    label->setFont(font);
    label->setFontColor(ink);
    label->setHoriAlign(align);
    return label;
}

}  // namespace

CPanelView::CPanelView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CViewContainer(size, frame, background), listener(listener)
{
    setTransparency(true);
}

CHeaderView::CHeaderView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CPanelView(size, frame, listener, background)
{
    CBitmap* sw = new CBitmap(kSwitchBitmap);
    CBitmap* cmd = new CBitmap(kCommandBitmap);
    // Local coordinates: the header is 847 x 32.
    addView(Label(CRect(560, 9, 596, 23), "PART", kLabelInk, kNormalFontSmaller, kRightText));
    partSelect = new COnOffButton(CRect(600, 9, 624, 23), listener, 241, sw);
    addView(partSelect);
    addView(Label(CRect(628, 9, 660, 23), "A / B", kLabelInk, kNormalFontSmaller, kLeftText));
    addView(Label(CRect(668, 9, 706, 23), "LEARN", kLabelInk, kNormalFontSmaller, kRightText));
    midiLearn = new COnOffButton(CRect(710, 9, 734, 23), listener, 1000, sw);
    addView(midiLearn);
    clearLearn = new CKickButton(CRect(738, 9, 756, 23), listener, 1008, 14, cmd);
    addView(clearLearn);
    voices = Label(CRect(764, 9, 842, 23), "0 / 0", kLabelInk, kNormalFontSmaller, kRightText);
    addView(voices);
    sw->forget();
    cmd->forget();
}

CHeaderView::~CHeaderView() = default;

void CHeaderView::SetVoiceCounts(int used, int available)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d / %d", used, available);
    voices->setText(text);
}

}  // namespace VSTGUI
