#include "pravex/editor/Panels.h"

#include "pravex/editor/CSynthEditor.h"

#include <cstdio>

namespace VSTGUI {

namespace {

constexpr long kCommandBitmap = 10004;
constexpr long kBankBitmap = 10007;

const CColor kLabelInk = {226, 232, 240, 255};
const CColor kScreenInk = {140, 230, 200, 255};
const CColor kScreenBack = {20, 34, 40, 255};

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

CKeyboardView::CKeyboardView(const CRect& size, CFrame* frame, CSynthEditor* editor)
    : CViewContainer(size, frame, nullptr), editor(editor)
{
}

void CKeyboardView::LightKey(int note, bool on)
{
    // Octave n holds the notes 12 * n .. 12 * n + 11.
    if (note / 12 != octave)
        return;
    if (lit[note % 12] != on) {
        lit[note % 12] = on;
        setDirty(true);
    }
}

bool CKeyboardView::IsLit(int note) const
{
    return note / 12 == octave && lit[note % 12];
}

void CKeyboardView::draw(CDrawContext* context)
{
    static const int kWhite[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int kBlack[5] = {1, 3, 6, 8, 10};
    static const int kBlackSlot[5] = {1, 2, 4, 5, 6};
    const CCoord w = size.width() / 7.0;
    const CColor litColor = {255, 170, 60, 255};
    for (int i = 0; i < 7; ++i) {
        CRect key(size.left + i * w, size.top, size.left + (i + 1) * w - 1, size.bottom);
        context->setFillColor(lit[kWhite[i]] ? litColor : CColor{236, 236, 230, 255});
        context->fillRect(key);
    }
    for (int i = 0; i < 5; ++i) {
        const CCoord x = size.left + kBlackSlot[i] * w - w * 0.3;
        CRect key(x, size.top, x + w * 0.6, size.top + size.height() * 0.6);
        context->setFillColor(lit[kBlack[i]] ? litColor : CColor{24, 24, 28, 255});
        context->fillRect(key);
    }
    setDirty(false);
}

CDisplayView::CDisplayView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CPanelView(size, frame, listener, background)
{
    CBitmap* bankBitmap = new CBitmap(kBankBitmap);
    CBitmap* cmd = new CBitmap(kCommandBitmap);
    // Local coordinates: the display is 355 x 182.
    addView(Label(CRect(6, 4, 40, 18), "BANK", kScreenInk, kNormalFontSmaller, kLeftText));
    for (int i = 0; i < 4; ++i) {
        bankButtons[i] = new COnOffButton(CRect(40 + 25 * i, 4, 62 + 25 * i, 18), this, kTagBankButton + i,
                                          bankBitmap);
        addView(bankButtons[i]);
        char digit[2] = {static_cast<char>('1' + i), 0};
        addView(Label(CRect(40 + 25 * i, 4, 62 + 25 * i, 18), digit, CColor{10, 10, 12, 255},
                      kNormalFontSmaller, kCenterText));
    }
    programMinus = new CKickButton(CRect(150, 4, 168, 18), listener, 1033, 14, cmd);
    addView(programMinus);
    addView(Label(CRect(150, 4, 168, 18), "-", CColor{10, 10, 12, 255}, kNormalFontSmall, kCenterText));
    programPlus = new CKickButton(CRect(172, 4, 190, 18), listener, 1034, 14, cmd);
    addView(programPlus);
    addView(Label(CRect(172, 4, 190, 18), "+", CColor{10, 10, 12, 255}, kNormalFontSmall, kCenterText));
    optionsMenu = new COptionMenu(CRect(270, 4, 349, 18), listener, 1037, nullptr, nullptr, 0);
    static const char* const kOptions[] = {"Load Preset (.fxp)", "Save Preset (.fxp)", "Load Bank (.fxb)",
                                           "Save Bank (.fxb)", "-", "Copy Preset", "Paste Preset",
                                           "Insert Preset", "Delete Preset", "Init Preset", "Randomize Preset",
                                           "Reset Preset", "-", "Check for updates", "About"};
    for (const char* entry : kOptions)
        optionsMenu->addEntry(entry);
    optionsMenu->setStyle(kNoTextStyle);
    optionsMenu->setTransparency(true);
    addView(optionsMenu);
    addView(Label(CRect(270, 4, 349, 18), "OPTIONS", kScreenInk, kNormalFontSmaller, kCenterText));

    presetMenu = new COptionMenu(CRect(6, 26, 349, 46), listener, 1035, nullptr, nullptr, 0);
    presetMenu->setNbItemsPerColumn(32);
    presetMenu->setStyle(kCheckStyle);
    presetMenu->setFont(kNormalFont);
    presetMenu->setFontColor(kScreenInk);
    presetMenu->setBackColor(kScreenBack);
    presetMenu->setFrameColor(CColor{60, 110, 100, 255});
    presetMenu->setHoriAlign(kLeftText);
    addView(presetMenu);

    const CRect statusRects[4] = {CRect(6, 160, 170, 176), CRect(170, 160, 182, 176), CRect(182, 160, 300, 176),
                                  CRect(300, 160, 349, 176)};
    const CHoriTxtAlign aligns[4] = {kLeftText, kCenterText, kRightText, kLeftText};
    for (int i = 0; i < 4; ++i) {
        status[i] = Label(statusRects[i], "", kScreenInk, kNormalFontSmall, aligns[i]);
        addView(status[i]);
    }
    bankForwarder = new COnOffButton(CRect(0, 0, 0, 0), listener, 1007, nullptr);
    bankBitmap->forget();
    cmd->forget();
}

CDisplayView::~CDisplayView()
{
    bankForwarder->forget();
}

void CDisplayView::SelectBank(int b)
{
    bank = b;
    for (int i = 0; i < 4; ++i) {
        bankButtons[i]->setValue(i == b ? 1.f : 0.f);
        bankButtons[i]->setDirty(true);
    }
}

void CDisplayView::valueChanged(CControl* control)
{
    const long tag = control->getTag();
    if (tag >= kTagBankButton && tag < kTagBankButton + 4) {
        // A bank button never goes dark by its own click: the instrument's answer lights one.
        SelectBank(bank);
        bankForwarder->setValue(static_cast<float>(tag - kTagBankButton));
        if (listener)
            listener->valueChanged(bankForwarder);
    }
}

}  // namespace VSTGUI
