/*
 * Builds every control and all nine pages once, then swaps which page is attached. Clicks on the
 * tabs, bank buttons and rename switch come back to valueChanged here, while the menus, arrows and
 * effect switches report straight to the editor. A tab click is passed on as a page number and the
 * page changes when SetFxPage is called; a bank click lights its button first and is then passed
 * on. Views that come and go are removed without being released, so the display keeps them until
 * its destructor.
 */
#include "pravex/editor/CentreDisplay.h"

#include <cstring>

namespace VSTGUI {

namespace {

// The tag ranges that valueChanged tells apart must not overlap: 0 to 8 are pages, 11 to 14 banks,
// 15 the rename switch.
constexpr long kTagRename = 15;
constexpr long kTagFirstBank = 11;

const CColor kStatusInk = {70, 75, 130, 255};
const CColor kStatusShadow = {150, 170, 170, 255};

// The on/off parameter of each effect page, by page.
constexpr long kPageSwitch[8] = {217, 221, 223, 218, 222, 220, 224, 219};

CLabel* NewStatusLabel(const CRect& rect, CHoriTxtAlign align, const char* text)
{
    CLabel* label = new CLabel(rect);
    label->setTransparency(true);
    label->setStyle(kShadowText);
    label->setFont(gNormalFont);
    label->setFontColor(kStatusInk);
    label->setShadowColor(kStatusShadow);
    label->setHoriAlign(align);
    label->setLabel(text);
    return label;
}

// The bitmap holds two equal pictures stacked, so the button is half its height: a 32-pixel bitmap
// gives a 16-pixel button. The local reference is dropped because the button holds its own.
template <typename Button>
Button* NewButton(long tag, long bitmapId, CCoord left, CCoord top, CControlListener* listener)
{
    CBitmap* bitmap = new CBitmap(bitmapId);
    const CCoord h = bitmap->getHeight() / 2;
    Button* button = new Button(CRect(left, top, left + bitmap->getWidth(), top + h), listener, tag, h, bitmap,
                                CPoint(0, 0));
    bitmap->forget();
    return button;
}

}  // namespace

// No page is attached here and currentPage and currentBank stay -1, so SetFxPage and SelectBank
// must be called before the display is complete.
CDisplayView::CDisplayView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background)
    : CViewContainer(size, frame, background), editor(listener)
{
    setTransparency(true);
    pageForwarder = new COnOffButton(CRect(0, 0, 0, 0), nullptr, 1005, nullptr);
    bankForwarder = new COnOffButton(CRect(0, 0, 0, 0), nullptr, 1007, nullptr);
    // A tab's tag is its page index, and page 3 sits at 48 + 16 * 3 = 96, level with the on/off
    // switch placed by the same formula below.
    for (int p = 0; p < 8; ++p)
        tabs[p] = NewButton<CTabBarButton>(p, 10023 + p, 26, 48 + 16 * p, this);
    // Has no area and is not added, so it takes no clicks; it fills slot 8 so that SetFxPage can
    // light and unlight tabs without a special case.
    tabs[kAboutPage] = new CTabBarButton(CRect(0, 0, 0, 0), listener, kAboutPage, 0, nullptr, CPoint(0, 0));
    for (int b = 0; b < 4; ++b)
        bankButtons[b] = NewButton<CTabBarButton>(kTagFirstBank + b, 10062 + b, 10 + 16 * b, 8, this);

    nameLabel = NewStatusLabel(CRect(100, 27, 230, 44), kLeftText, "Welcome To Pravex1");
    equalsLabel = NewStatusLabel(CRect(230, 27, 240, 44), kLeftText, "=");
    valueLabel = NewStatusLabel(CRect(240, 27, 310, 44), kRightText, "20340829");
    unitLabel = NewStatusLabel(CRect(313, 27, 343, 44), kLeftText, "Hz");

    presetMenu = new CBitmapMenu(CRect(88, 7, 330, 24), listener, 1035, nullptr, nullptr, kCheckStyle);
    presetMenu->setFont(gNormalFont);
    presetMenu->setFontColor(CColor{170, 180, 200, 255});
    presetMenu->setBackColor(kGreyCColor);
    presetMenu->setFrameColor(kGreyCColor);
    presetMenu->setHoriAlign(kCenterText);
    presetMenu->setTransparency(true);
    presetMenu->setNbItemsPerColumn(32);

    renameSwitch = NewButton<CSwitchButton>(kTagRename, 10066, 75, 8, this);
    nameEdit = new CTextEdit(CRect(91, 8, 330, 25), listener, 1036, nullptr, nullptr, 128);
    nameEdit->setFont(gNormalFont);
    nameEdit->setTxtFace(kBoldFace);
    nameEdit->setFontColor(kBlackCColor);
    nameEdit->setBackColor(kWhiteCColor);
    nameEdit->setFrameColor(kBlackCColor);
    nameEdit->setHoriAlign(kLeftText);

    optionsMenu = new CBitmapMenu(CRect(10, 30, 92, 47), listener, 1037, nullptr, nullptr, kNoTextStyle);
    static const char* const kOptions[] = {"Load Preset (.fxp)", "Save Preset (.fxp)", "Load Bank (.fxb)",
                                           "Save Bank (.fxb)", "-", "Copy Preset", "Paste Preset",
                                           "Insert Preset", "Delete Preset", "Init Preset", "Randomize Preset",
                                           "Reset Preset", "-", "Check for updates", "About"};
    // Separators take an index like other entries, so "Copy Preset" is 5, and moving an entry
    // changes the index that the listener sees.
    for (const char* entry : kOptions)
        optionsMenu->addEntry(entry);
    optionsMenu->setTransparency(true);

    for (int p = 0; p < 8; ++p)
        fxSwitches[p] = NewButton<CSwitchButton>(kPageSwitch[p], 10031, 10, 48 + 16 * p, listener);
    copyButton = NewButton<CNoteButton>(1009, 10056, 319, 50, listener);
    pasteButton = NewButton<CNoteButton>(1010, 10057, 331, 50, listener);
    programDown = NewButton<CNoteButton>(1033, 10060, 331, 8, listener);
    programUp = NewButton<CNoteButton>(1034, 10061, 331, 17, listener);

    addView(nameLabel);
    addView(equalsLabel);
    addView(valueLabel);
    addView(unitLabel);
    addView(presetMenu);
    addView(renameSwitch);
    addView(optionsMenu);
    addView(programDown);
    addView(programUp);
    for (CTabBarButton* b : bankButtons)
        addView(b);
    for (int p = 0; p < 8; ++p)
        addView(tabs[p]);
    for (CSwitchButton* s : fxSwitches)
        addView(s);

    // Each page is reachable by index and by type but is one object, released through pages. The
    // order must match the tab tags and kPageSwitch.
    pages[0] = arpeggiator = new CArpView(CRect(103, 55, 333, 169), frame, listener, nullptr);
    pages[1] = distortion = new CDistView(CRect(143, 69, 281, 165), frame, listener, nullptr);
    pages[2] = phaser = new CPhaserView(CRect(102, 51, 332, 177), frame, listener, nullptr);
    pages[3] = chorus = new CChorusView(CRect(112, 53, 327, 173), frame, listener, nullptr);
    pages[4] = eq = new CEQView(CRect(109, 64, 339, 164), frame, listener, nullptr);
    pages[5] = delay = new CDelayView(CRect(103, 53, 339, 173), frame, listener, nullptr);
    pages[6] = reverb = new CReverbView(CRect(126, 54, 321, 179), frame, listener, nullptr);
    pages[7] = compressor = new CCompView(CRect(110, 77, 332, 147), frame, listener, nullptr);
    pages[8] = about = new CAboutView(CRect(125, 53, 317, 176), frame, listener, nullptr);
}

CDisplayView::~CDisplayView()
{
    // What the display made but does not hold as children now; the container releases the rest.
    CView* owned[] = {pageForwarder, bankForwarder, tabs[kAboutPage], nameEdit, copyButton, pasteButton};
    // With page 2 shown, the container releases pages[2] and both arrows, and the loops here
    // release the other eight pages. Without the isChild test an attached view would be released
    // twice.
    for (CView* v : owned)
        if (!isChild(v))
            v->forget();
    for (CViewContainer* page : pages)
        if (!isChild(page))
            page->forget();
}

CLabel* CDisplayView::StatusLabel(int i) const
{
    CLabel* const labels[4] = {nameLabel, equalsLabel, valueLabel, unitLabel};
    return i >= 0 && i < 4 ? labels[i] : nullptr;
}

// Asks the effect switches, then the arpeggiator, then pages 1 to 7, and stops at the first that
// takes the index. Slots 1 to 7 are cast to CParamPage, so no page of another type may be stored
// there.
bool CDisplayView::SetParameterControl(long index, float value)
{
    for (CSwitchButton* s : fxSwitches)
        if (s->getTag() == index) {
            s->setValue(value);
            return true;
        }
    if (arpeggiator->SetParameterControl(index, value))
        return true;
    for (int p = 1; p < 8; ++p)
        if (static_cast<CParamPage*>(pages[p])->SetParameterControl(index, value))
            return true;
    return false;
}

void CDisplayView::SetFxPage(int page)
{
    if (page < 0 || page >= kPages)
        return;
    const int previous = currentPage;
    currentPage = page;
    tabs[page]->setValue(1.f);
    tabs[page]->setDirty(true);
    // Showing the current page again takes it off and adds it back, so it is not attached twice,
    // and its tab stays lit.
    if (previous >= 0) {
        if (previous != page) {
            tabs[previous]->setValue(0.f);
            tabs[previous]->setDirty(true);
        }
        removeView(pages[previous], false);
    }
    addView(pages[page]);
    // The arrows stay above the page, and the about page has none.
    removeView(copyButton, false);
    removeView(pasteButton, false);
    if (page != kAboutPage) {
        addView(copyButton);
        addView(pasteButton);
    }
    setDirty(true);
    if (CFrame* f = liveFrame())
        f->updateDirtyViews();
}

void CDisplayView::SelectBank(int bank)
{
    if (bank < 0 || bank > 3)
        return;
    const int previous = currentBank;
    currentBank = bank;
    bankButtons[bank]->setValue(1.f);
    bankButtons[bank]->setDirty(true);
    // Selecting the lit bank again must skip this, or the button just turned on would be turned
    // off.
    if (previous >= 0 && previous != bank) {
        bankButtons[previous]->setValue(0.f);
        bankButtons[previous]->setDirty(true);
    }
}

void CDisplayView::valueChanged(CControl* control)
{
    const long tag = control->getTag();
    const float value = control->getValue();
    if (tag >= 0 && tag < kPages) {
        if (tag == currentPage)
            return;
        // The tab is not lit here; that waits for SetFxPage, so tab and page change together.
        pageForwarder->setValue(static_cast<float>(tag));
        editor->valueChanged(pageForwarder);
    } else if (tag >= kTagFirstBank && tag < kTagFirstBank + 4) {
        const int bank = static_cast<int>(tag - kTagFirstBank);
        if (bank == currentBank)
            return;
        // Done before the editor is told, so GetBank already gives the new bank during that call.
        // Tag 13 gives bank 2.
        SelectBank(bank);
        bankForwarder->setValue(static_cast<float>(bank));
        editor->valueChanged(bankForwarder);
    } else if (tag == kTagRename) {
        if (value <= 0.5f) {
            renameSwitch->setValue(0.f);
            setDirty(true);
            return;
        }
        if (!isChild(nameEdit))
            addView(nameEdit);
        // Zeroed so that the box opens empty if getCurrent writes nothing; "012: Bass" gives
        // "Bass".
        char entry[256] = {};
        presetMenu->getCurrent(entry, true);
        // Entries read "%.3d: name": the name follows the five-character prefix.
        nameEdit->setText(std::strlen(entry) > 5 ? entry + 5 : "");
        // Opens the edit that notify closes with endEdit when the focus is lost.
        nameEdit->beginEdit();
        nameEdit->takeFocus();
        setDirty(true);
    }
}

void CDisplayView::notify(CView* sender, const char* message)
{
    // The switch doubles as the renaming flag, so focus lost while no rename is running changes
    // nothing here. The box is removed without release so that the next rename can add it again.
    if (message && std::strcmp(message, "LooseFocus") == 0 && renameSwitch->getValue() > 0.5f) {
        nameEdit->endEdit();
        removeView(nameEdit, false);
        renameSwitch->setValue(0.f);
        renameSwitch->setDirty(true);
        setDirty(true);
        if (CFrame* f = liveFrame())
            f->updateDirtyViews();
    }
    CViewContainer::notify(sender, message);
}

}  // namespace VSTGUI
