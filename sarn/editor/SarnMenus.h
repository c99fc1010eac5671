// The editor's menus and picture controls: the wheel-stepping menu and its preset and
// destination forms, the invisible file menu, the learn menu, the picture backgrounds and the
// info button. Main thread only.
#pragma once

#include "vstcontrols.h"

namespace VSTGUI {

class QebEditor;

class CBaseMenu : public COptionMenu {
public:
    CBaseMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
              CBitmap* bgWhenClick = nullptr, const long style = 0);
    ~CBaseMenu() override = default;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    using COptionMenu::onWheel;
    void setEntryCount(int n) { m_nEntryCount = n; }
    int entryCount() const { return m_nEntryCount; }

protected:
    int m_nEntryCount = 0;
};

class CPresetMenu : public CBaseMenu {
public:
    CPresetMenu(const CRect& size, QebEditor* editor, long tag, CBitmap* background = nullptr, const long style = 0);
    ~CPresetMenu() override = default;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    using CBaseMenu::onWheel;

protected:
    QebEditor* m_pEditor;
};

class CDestinationMenu : public CBaseMenu {
public:
    CDestinationMenu(const CRect& size, QebEditor* editor, long tag, CBitmap* background = nullptr,
                     const long style = 0);
    ~CDestinationMenu() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    using CBaseMenu::onWheel;

protected:
    QebEditor* m_pEditor;
};

// A menu that draws nothing: the picture under it shows its label.
class CMyOptionMenu : public COptionMenu {
public:
    CMyOptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                  CBitmap* bgWhenClick = nullptr, const long style = 0);
    ~CMyOptionMenu() override = default;
    void draw(CDrawContext* context) override;
};

// "MIDI Learn" / "MIDI Forget", opened on the control it serves.
class CLittleRightClickMenu : public COptionMenu {
public:
    CLittleRightClickMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                          CBitmap* bgWhenClick = nullptr, const long style = 0);
    ~CLittleRightClickMenu() override = default;
    long targetTag = -1;
};

// A picture over its rectangle that takes the left clicks made on it.
class CBackgroundAddOn : public CControl {
public:
    CBackgroundAddOn(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style = 0);
    ~CBackgroundAddOn() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    long getStyle() const { return m_nStyle; }
    void setStyle(long style) { m_nStyle = style; }
    CLASS_METHODS(CBackgroundAddOn, CControl)

protected:
    long m_nStyle;
};

class CMyButton : public CBackgroundAddOn {
public:
    CMyButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style = 0);
    ~CMyButton() override = default;
    void draw(CDrawContext* context) override;
    CLASS_METHODS(CMyButton, CBackgroundAddOn)
};

// The info button: off shows the picture's upper half; on the lower half with the product's title
// and the maker's address.
class CUrlButton : public COnOffButton {
public:
    CUrlButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background);
    ~CUrlButton() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CLASS_METHODS(CUrlButton, COnOffButton)
};

}  // namespace VSTGUI
