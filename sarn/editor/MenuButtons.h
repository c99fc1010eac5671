#pragma once

#include "vstgui.h"

class SarnEditorActions;

// The editor's menus and picture buttons, on the kit's option menu, control and on/off button.
// Main thread only.

// An option menu that steps through its entries with the mouse wheel.
class CBaseMenu : public COptionMenu {
public:
    CBaseMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
              CBitmap* bgWhenClick = nullptr, long style = 0);
    ~CBaseMenu() override = default;

    // One entry up (distance > 0) or down, kept within the entries and stepping over separators;
    // the listener is told even when the entry stays.
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    using COptionMenu::onWheel;

    // The number of entries the wheel steps through, set by the editor when it fills the menu.
    void setEntryCount(long n) { m_nEntryCount = n; }
    long entryCount() const { return m_nEntryCount; }

    CLASS_METHODS(CBaseMenu, COptionMenu)

protected:
    long m_nEntryCount = 0;
};

// The preset menu: the wheel steps the program.
class CPresetMenu : public CBaseMenu {
public:
    CPresetMenu(const CRect& size, SarnEditorActions* editor, long tag, CBitmap* background = nullptr,
                long style = 0);
    ~CPresetMenu() override = default;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    using CBaseMenu::onWheel;
    CLASS_METHODS(CPresetMenu, CBaseMenu)

private:
    SarnEditorActions* editor;
};

// A mod-matrix destination menu: its entries are sub-menus, so it shows the stored destination
// itself; the wheel steps through the destination table.
class CDestinationMenu : public CBaseMenu {
public:
    CDestinationMenu(const CRect& size, SarnEditorActions* editor, long tag, CBitmap* background = nullptr,
                     long style = 0);
    ~CDestinationMenu() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    using CBaseMenu::onWheel;
    // The destination-table row of the stored destination, -1 when the table lacks it.
    int storedRow() const;
    CLASS_METHODS(CDestinationMenu, CBaseMenu)

private:
    SarnEditorActions* editor;
};

// The file menus: invisible over the picture that labels them; a click still pops them up.
class CMyOptionMenu : public COptionMenu {
public:
    using COptionMenu::COptionMenu;
    ~CMyOptionMenu() override = default;
    void draw(CDrawContext* context) override;
    CLASS_METHODS(CMyOptionMenu, COptionMenu)
};

// The learn menu, popped up over the control that asked for it.
class CLittleRightClickMenu : public COptionMenu {
public:
    using COptionMenu::COptionMenu;
    ~CLittleRightClickMenu() override = default;
    long m_nTargetTag = -1;  // the tag of the control it was popped up for
    CLASS_METHODS(CLittleRightClickMenu, COptionMenu)
};

// A picture that takes the left clicks on it, so they do not reach what lies below.
class CBackgroundAddOn : public CControl {
public:
    CBackgroundAddOn(const CRect& size, CControlListener* listener, long tag, CBitmap* background, long style = 0);
    ~CBackgroundAddOn() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    long getStyle() const { return style; }
    void setStyle(long val) { style = val; }
    CLASS_METHODS(CBackgroundAddOn, CControl)

protected:
    long style;
};

// A click area that draws nothing.
class CMyButton : public CBackgroundAddOn {
public:
    using CBackgroundAddOn::CBackgroundAddOn;
    ~CMyButton() override = default;
    void draw(CDrawContext* context) override;
    CLASS_METHODS(CMyButton, CBackgroundAddOn)
};

// The info button: on, it shows the product's title and the maker's web address, which a click
// on its text opens; the next click turns it off.
class CUrlButton : public COnOffButton {
public:
    CUrlButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background);
    ~CUrlButton() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CLASS_METHODS(CUrlButton, COnOffButton)
};
