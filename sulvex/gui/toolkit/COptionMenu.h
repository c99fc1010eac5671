#pragma once
// A control that shows its current entry as text and, when clicked, pops up a system menu built
// from its entries. A small prefix language in the entry texts makes separators ("-"), sub-menus
// ("-M", opening the next sub-menu in order of addition), disabled items ("-G") and section
// titles ("-T"); a tab introduces a keyboard shortcut ("Ctrl+S", "Shift", "Alt", "Apple", "Del",
// "Left", "Right", "Up", "Down"). The chosen entry becomes the value of the menu it was chosen in
// and is reported to the listener.

#include "sulvex/gui/toolkit/CParamDisplay.h"

#include <Carbon/Carbon.h>

#include <string>
#include <vector>

namespace Tenro {

class COptionMenu : public CParamDisplay
{
public:
    static constexpr int kMaxEntries = 1024;
    static constexpr size_t kEntrySize = 256; // 255 characters and the terminator
    enum
    {
        kMultipleCheckStyle = 1,
        kPopupStyle = 512,
        kCheckStyle = 1024,
    };

    COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                CBitmap* pressedBitmap = nullptr, long style = 0);
    COptionMenu(const COptionMenu& other);
    ~COptionMenu() override;

    void draw(CDrawContext* context) override;
    long onMouseDown(CPoint& where, const long& buttons) override;
    void looseFocus() override;
    void takeFocus() override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new COptionMenu(*this); }
    const char* getClassName() const override { return "COptionMenu"; }
    // The polling form of the click that opens the menu.
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    void setValue(float val) override;

    virtual bool addEntry(COptionMenu* subMenu, const char* title);
    virtual bool addEntry(const char* text, long index = -1);
    // The current index (-1 without one); without countSeparator, the number of choosable
    // entries before it. text, when given, receives the entry (capacity bytes).
    virtual long getCurrent(char* text = nullptr, bool countSeparator = true, size_t capacity = kEntrySize) const;
    virtual bool setCurrent(long index, bool countSeparator = true);
    virtual bool getEntry(long index, char* text, size_t capacity = kEntrySize) const;
    virtual bool setEntry(long index, const char* text);
    virtual bool removeEntry(long index);
    virtual bool removeAllEntry();
    virtual long getNbEntries() const { return static_cast<long>(m_entries.size()); }
    virtual long getIndex(const char* text) const;
    virtual bool checkEntry(long index, bool checked);
    virtual bool checkEntryAlone(long index);
    virtual bool isCheckEntry(long index) const;
    virtual void setNbItemsPerColumn(long val) { m_itemsPerColumn = val; }
    virtual long getNbItemsPerColumn() const { return m_itemsPerColumn; }
    virtual void* getScheme() const { return m_scheme; }
    virtual void setPrefixNumbers(long n) { m_prefixNumbers = n; }

    COptionMenu* getSubMenu(long index) const;
    long getLastResult() const { return m_lastResult; }
    COptionMenu* getLastItemMenu() const { return m_lastMenu; }

protected:
    // Builds this menu and its sub-menus as system menus; index grows by the entry count.
    MenuRef appendItems(long& index);
    void removeItems();
    COptionMenu* getItemMenu(MenuID id);
    // Pops the built menu up below (or over) the control; returns the system's answer.
    SInt32 popUp();
    bool isChoosable(long index) const;
    // The current entry's text as shown (without its number prefix), or null.
    const char* currentText() const;

    MenuRef m_menu = nullptr;
    std::vector<std::string> m_entries;
    std::vector<COptionMenu*> m_subMenus;
    std::vector<unsigned char> m_checks;
    MenuID m_menuID = 0;
    long m_current = -1;
    CBitmap* m_pressedBitmap;
    long m_lastButton = 8;
    long m_itemsPerColumn = -1;
    long m_lastResult = -1;
    long m_prefixNumbers = 0;
    COptionMenu* m_lastMenu = nullptr;
    void* m_scheme = nullptr;
};

} // namespace Tenro
