/*
 * Keeps a menu's entries as parallel vectors of texts and check flags, and turns them into Carbon
 * menus only while one is open. Both click handlers lead to takeFocus, which has popUp build the
 * menu tree through appendItems and run it, takes the tree down, and maps the system's answer back
 * to a COptionMenu and an entry position. Sub-menus are paired with "-M" entries by order alone,
 * so m_subMenus and the entry texts have to stay in step. m_current is a position among all
 * entries, separators included, or -1 for none.
 */
#include "sulvex/gui/toolkit/COptionMenu.h"

#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFrame.h"
#include "sulvex/gui/toolkit/CTextEdit.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tenro {

namespace {

// The resource type "MENU".
constexpr ResType kMenuResourceType = 0x4D454E55;

std::string cut(const char* text)
{
    std::string s(text ? text : "");
    if (s.size() > COptionMenu::kEntrySize - 1)
        s.resize(COptionMenu::kEntrySize - 1);
    return s;
}

void copyOut(const std::string& s, char* text, size_t capacity)
{
    if (text && capacity > 0)
        std::snprintf(text, capacity, "%s", s.c_str());
}

bool isSeparator(const std::string& s)
{
    return s == "-";
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The shortcut after a tab: command key, glyph (0 none) and Carbon modifiers.
struct Shortcut
{
    char key = 0;
    SInt16 glyph = 0;
    UInt8 modifiers = 0;
};

// Turns the text after the tab into Carbon's menu key data and returns false only for an empty
// spec. "Ctrl+S" gives key 'S' with modifiers 0, which Carbon treats as Command-S; "Shift+S" gives
// 8 | 1 = 9, Shift without Command.
bool parseShortcut(const std::string& spec, Shortcut& out)
{
    if (spec.empty())
        return false;
    if (startsWith(spec, "Del")) {
        out.key = 23;
    } else if (startsWith(spec, "Left")) {
        out.key = out.glyph = 100;
    } else if (startsWith(spec, "Right")) {
        out.key = out.glyph = 101;
    } else if (startsWith(spec, "Up")) {
        out.key = out.glyph = 104;
    } else if (startsWith(spec, "Down")) {
        out.key = out.glyph = 106;
    } else {
        out.key = spec.back();
    }
    const auto has = [&](const char* word) { return spec.find(word) != std::string::npos; };
    // Carbon's modifier values are Shift 1, Option 2, Control 4 and "no Command" 8. Command is
    // implied unless the 8 is set, so "Ctrl" works by leaving it out, while "Apple" asks for the
    // Control key.
    if (!has("Ctrl"))
        out.modifiers |= 8; // no Command key
    if (has("Alt"))
        out.modifiers |= 2;
    if (has("Shift"))
        out.modifiers |= 1;
    if (has("Apple"))
        out.modifiers |= 4;
    return true;
}

} // namespace

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                         CBitmap* pressedBitmap, long style)
    : CParamDisplay(size, background, style), m_pressedBitmap(pressedBitmap)
{
    m_listener = listener;
    m_tag = tag;
    if (m_pressedBitmap)
        m_pressedBitmap->remember();
}

COptionMenu::COptionMenu(const COptionMenu& other)
    : CParamDisplay(other),
      m_pressedBitmap(other.m_pressedBitmap),
      m_itemsPerColumn(other.m_itemsPerColumn),
      m_scheme(other.m_scheme)
{
    if (m_pressedBitmap)
        m_pressedBitmap->remember();
}

COptionMenu::~COptionMenu()
{
    removeAllEntry();
    if (m_pressedBitmap)
        m_pressedBitmap->forget();
}

bool COptionMenu::addEntry(const char* text, long index)
{
    if (getNbEntries() >= kMaxEntries)
        return false;
    const long count = getNbEntries();
    // A negative index, or one at or past the end, appends. An insertion at or before the current
    // entry moves m_current along, so the same entry stays selected: with m_current 2, inserting
    // at 1 makes it 3.
    const long pos = (index >= 0 && index < count) ? index : count;
    if (pos < count && m_current >= pos)
        ++m_current;
    std::string entry;
    if (text && (m_prefixNumbers == 2 || m_prefixNumbers == 3 || m_prefixNumbers == 4)) {
        // Modes 2, 3 and 4 pick formats 0, 1 and 2. Entry 7 gets the prefix "7 ", "07 " or "007 ",
        // as wide as the mode number, which is the width currentText skips.
        static const char* const formats[] = {"%1d %s", "%02d %s", "%03d %s"};
        char buffer[kEntrySize];
        std::snprintf(buffer, sizeof buffer, formats[m_prefixNumbers - 2], int(pos + 1), text);
        entry = buffer;
    } else {
        entry = cut(text);
    }
    // Check flags move with their texts.
    m_entries.insert(m_entries.begin() + pos, entry);
    m_checks.insert(m_checks.begin() + pos, 0);
    if (m_current < 0)
        m_current = 0;
    return true;
}

// Adds at the end only, since appendItems hands out m_subMenus in the order of the "-M" entries.
// The menu takes a reference on subMenu, which removeAllEntry gives back. In mode 3 a second entry
// "Filters" is stored as "-M02 Filters".
bool COptionMenu::addEntry(COptionMenu* subMenu, const char* title)
{
    if (getNbEntries() >= kMaxEntries || !subMenu || !title)
        return false;
    char buffer[kEntrySize];
    const int number = int(getNbEntries() + 1);
    switch (m_prefixNumbers) {
    case 2: std::snprintf(buffer, sizeof buffer, "-M%1d %s", number, title); break;
    case 3: std::snprintf(buffer, sizeof buffer, "-M%02d %s", number, title); break;
    case 4: std::snprintf(buffer, sizeof buffer, "-M%03d %s", number, title); break;
    default: std::snprintf(buffer, sizeof buffer, "-M%s", title); break;
    }
    m_entries.emplace_back(buffer);
    m_checks.push_back(0);
    subMenu->remember();
    m_subMenus.push_back(subMenu);
    if (m_current < 0)
        m_current = 0;
    return true;
}

// The index must be a valid position, as it is not checked here. Disabled "-G" entries and
// sub-menu entries count as choosable; separators and "-T" titles do not.
bool COptionMenu::isChoosable(long index) const
{
    const std::string& s = m_entries[size_t(index)];
    return !isSeparator(s) && !startsWith(s, "-T");
}

long COptionMenu::getCurrent(char* text, bool countSeparator, size_t capacity) const
{
    if (m_current < 0 || m_current >= getNbEntries())
        return -1;
    copyOut(m_entries[size_t(m_current)], text, capacity);
    if (countSeparator)
        return m_current;
    long n = 0;
    for (long i = 0; i < m_current; ++i)
        if (isChoosable(i))
            ++n;
    return n;
}

bool COptionMenu::setCurrent(long index, bool countSeparator)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    if (countSeparator) {
        if (isSeparator(m_entries[size_t(index)]))
            return false;
        m_current = index;
    } else {
        // Finds the choosable entry with that number, the reverse of the count in getCurrent: with
        // "A", "-", "B", index 1 passes over the separator and gives position 2. When there are
        // too few choosable entries, the last entry is taken.
        long pos = getNbEntries() - 1;
        long n = 0;
        for (long i = 0; i < getNbEntries(); ++i) {
            if (!isChoosable(i))
                continue;
            if (n == index) {
                pos = i;
                break;
            }
            ++n;
        }
        m_current = pos;
    }
    // In this style selecting toggles the tick, so selecting the same entry twice clears it again.
    // setValue does the same for a choice made in the open menu.
    if (m_style & kMultipleCheckStyle)
        m_checks[size_t(m_current)] ^= 1;
    setDirty(true);
    return true;
}

bool COptionMenu::getEntry(long index, char* text, size_t capacity) const
{
    if (index < 0 || index >= getNbEntries())
        return false;
    copyOut(m_entries[size_t(index)], text, capacity);
    return true;
}

bool COptionMenu::setEntry(long index, const char* text)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    if (text)
        m_entries[size_t(index)] = cut(text);
    return true;
}

bool COptionMenu::removeEntry(long index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    m_entries.erase(m_entries.begin() + index);
    m_checks.erase(m_checks.begin() + index);
    if (m_current >= index)
        --m_current;
    if (m_entries.empty())
        m_current = -1;
    return true;
}

bool COptionMenu::removeAllEntry()
{
    m_entries.clear();
    m_checks.clear();
    for (COptionMenu* sub : m_subMenus)
        sub->forget();
    m_subMenus.clear();
    m_current = -1;
    return true;
}

// Compares with the stored text, prefixes included, so an entry numbered in mode 3 is found as "02
// Saw" and not as "Saw". Of duplicates the first one wins.
long COptionMenu::getIndex(const char* text) const
{
    if (!text)
        return -1;
    for (long i = 0; i < getNbEntries(); ++i)
        if (m_entries[size_t(i)] == text)
            return i;
    return -1;
}

bool COptionMenu::checkEntry(long index, bool checked)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    m_checks[size_t(index)] = checked ? 1 : 0;
    return true;
}

bool COptionMenu::checkEntryAlone(long index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    std::fill(m_checks.begin(), m_checks.end(), 0);
    m_checks[size_t(index)] = 1;
    return true;
}

bool COptionMenu::isCheckEntry(long index) const
{
    if (index < 0 || index >= getNbEntries())
        return false;
    return m_checks[size_t(index)] != 0;
}

COptionMenu* COptionMenu::getSubMenu(long index) const
{
    if (index < 0 || index >= static_cast<long>(m_subMenus.size()))
        return nullptr;
    return m_subMenus[size_t(index)];
}

void COptionMenu::setValue(float val)
{
    // Tested before the conversion: NaN and values beyond any entry select nothing.
    if (!(val > -1.0f && val < static_cast<float>(getNbEntries())))
        return;
    const long i = static_cast<long>(val);
    m_current = i;
    if (m_style & kMultipleCheckStyle)
        m_checks[size_t(i)] ^= 1;
    CControl::setValue(val);
    setDirty(true);
}

// Returns a pointer into the stored entry, valid until the entries change. The prefix is skipped
// by its width: "07 Saw" in mode 3 becomes "Saw", and a text no longer than the prefix becomes
// empty. Null means no current entry, which drawText takes as no text.
const char* COptionMenu::currentText() const
{
    if (m_current < 0 || m_current >= getNbEntries())
        return nullptr;
    const std::string& s = m_entries[size_t(m_current)];
    const size_t skip = (m_prefixNumbers >= 2 && m_prefixNumbers <= 4) ? size_t(m_prefixNumbers) : 0;
    return skip < s.size() ? s.c_str() + skip : "";
}

void COptionMenu::draw(CDrawContext* context)
{
    CBitmap* pressed = (m_parentFrame && m_parentFrame->getFocusView() == this) ? m_pressedBitmap : nullptr;
    drawText(context, currentText(), pressed);
}

long COptionMenu::onMouseDown(CPoint&, const long& buttons)
{
    m_lastButton = buttons;
    if (!(buttons & (kLButton | kRButton | kApple)))
        return 2;
    beginEdit();
    if (m_pressedBitmap)
        invalid();
    takeFocus();
    return 3;
}

void COptionMenu::mouse(CDrawContext* context, CPoint&, long buttons)
{
    if (!getMouseEnabled() || !m_parentFrame)
        return;
    if (buttons == -1)
        buttons = context ? context->getMouseButtons() : 0;
    m_lastButton = buttons;
    if (m_listener && (buttons & (kShift | kControl | kAlt | kApple)) &&
        m_listener->controlModifierClicked(this, buttons) != 0)
        return;
    if (!(buttons & (kLButton | kRButton | kApple)))
        return;
    if (m_pressedBitmap && context)
        drawText(context, currentText(), m_pressedBitmap);
    // The matching endEdit comes from takeFocus, for an empty menu, a cancelled one and a made
    // choice alike.
    beginEdit();
    takeFocus();
}

MenuRef COptionMenu::appendItems(long& index)
{
    // The ID is kept after the system menu is gone, because takeFocus looks up the chosen menu by
    // it once the tree has been taken down.
    m_menuID = static_cast<MenuID>(UniqueID(kMenuResourceType));
    MenuRef menu = nullptr;
    if (CreateNewMenu(m_menuID, 32, &menu) != noErr || !menu)
        return nullptr;
    index += getNbEntries();
    size_t nextSub = 0;
    MenuItemIndex item = 0;
    for (long i = 0; i < getNbEntries(); ++i) {
        std::string text = m_entries[size_t(i)];
        Shortcut shortcut;
        bool hasShortcut = false;
        const size_t tab = text.find('\t');
        if (tab != std::string::npos) {
            hasShortcut = parseShortcut(text.substr(tab + 1), shortcut);
            text.resize(tab);
        }
        // The new item goes in after number item, which starts at 0, so after the increment item
        // is the 1-based number of the entry just added. The shortcut, check and sub-menu calls
        // below rely on that.
        const auto insert = [&](const std::string& title, MenuItemAttributes attributes) {
            CFStringRef s = CFStringCreateWithCString(nullptr, title.c_str(), kCFStringEncodingUTF8);
            InsertMenuItemTextWithCFString(menu, s, item, attributes, 0);
            if (s)
                CFRelease(s);
            ++item;
        };
        if (isSeparator(text)) {
            AppendMenuItemTextWithCFString(menu, CFSTR(""), kMenuItemAttrSeparator, 0, nullptr);
            ++item;
            continue;
        }
        if (startsWith(text, "-M")) {
            if (nextSub >= m_subMenus.size())
                continue; // no sub-menu left for it: not shown
            insert(text.substr(2), kMenuItemAttrIgnoreMeta);
            COptionMenu* sub = m_subMenus[nextSub++];
            // The sub-menu is built and inserted first by the same method, since the parent item
            // refers to it by menu ID and not by its MenuRef.
            if (MenuRef subMenu = sub->appendItems(index)) {
                (void)subMenu;
                SetMenuItemHierarchicalID(menu, item, sub->m_menuID);
            }
            continue;
        }
        if (startsWith(text, "-G"))
            insert(text.substr(2), kMenuItemAttrDisabled | kMenuItemAttrIgnoreMeta);
        else if (startsWith(text, "-T"))
            insert(text.substr(2), kMenuItemAttrSectionHeader | kMenuItemAttrIgnoreMeta);
        else
            insert(text, kMenuItemAttrIgnoreMeta);
        if (hasShortcut) {
            SetItemCmd(menu, item, shortcut.key);
            if (shortcut.glyph)
                SetMenuItemKeyGlyph(menu, item, shortcut.glyph);
            SetMenuItemModifiers(menu, item, shortcut.modifiers);
        }
        if ((m_style & kMultipleCheckStyle) && m_checks[size_t(i)])
            CheckMenuItem(menu, item, true);
    }
    if ((m_style & kCheckStyle) && !(m_style & kMultipleCheckStyle))
        CheckMenuItem(menu, MenuItemIndex(m_current + 1), true);
    // The -1 puts the menu in the hierarchical part of the menu list, where it does not appear in
    // the menu bar but can be found by its ID.
    InsertMenu(menu, -1);
    m_menu = menu;
    return menu;
}

void COptionMenu::removeItems()
{
    for (COptionMenu* sub : m_subMenus)
        sub->removeItems();
    if (m_menuID)
        DeleteMenu(m_menuID);
    if (m_menu)
        DisposeMenu(m_menu);
    m_menu = nullptr;
}

COptionMenu* COptionMenu::getItemMenu(MenuID id)
{
    if (m_menuID == id)
        return this;
    for (COptionMenu* sub : m_subMenus)
        if (COptionMenu* found = sub->getItemMenu(id))
            return found;
    return nullptr;
}

// Needs a frame and at least one entry, since m_parentFrame is used unchecked and the item height
// is divided by count; takeFocus tests both before calling.
SInt32 COptionMenu::popUp()
{
    CPoint offset;
    for (CView* parent = m_parentView; parent; parent = parent->getParentView()) {
        if (parent->notify(this, kMsgCheckIfViewContainer) != 1)
            continue;
        offset.x += parent->getViewSize().left;
        offset.y += parent->getViewSize().top;
    }
    double fx = 0, fy = 0;
    m_parentFrame->getPosition(fx, fy);
    const long count = getNbEntries();
    const double edge = (m_style & kPopupStyle) ? m_size.top : m_size.bottom;
    const long anchor = static_cast<long>(fy + offset.y + edge);
    const long left = static_cast<long>(fx + offset.x + m_size.left);
    long index = 0;
    MenuRef menu = appendItems(index);
    if (!menu)
        return 0;
    CalcMenuSize(menu);
    Rect grey = {};
    GetRegionBounds(GetGrayRgn(), &grey);
    const long screenBottom = grey.bottom;
    const long h = GetMenuHeight(menu);
    // Rounds up, so 96 pixels over 5 entries give 20. On a screen 768 high, a menu 95 high with 5
    // entries (19 each) opens at anchor 300, since 395 < 759. From anchor 700 it would end at 795,
    // so it is moved up to 768 - 95 - 19 = 654.
    const long itemHeight = (h - 1 + count) / count;
    setDirty(false);
    SInt32 result;
    if (anchor + h < screenBottom - itemHeight / 2)
        result = PopUpMenuSelect(menu, short(anchor), short(left), 1);
    else if (itemHeight * count < screenBottom)
        result = PopUpMenuSelect(menu, short(screenBottom - h - itemHeight), short(left), 1);
    else
        result = PopUpMenuSelect(menu, short(anchor), short(left), short(std::min(m_current + 2, count)));
    return result;
}

void COptionMenu::takeFocus()
{
    if (!m_parentFrame)
        return;
    m_lastResult = -1;
    m_lastMenu = nullptr;
    if (getNbEntries() == 0) {
        endEdit();
        m_parentFrame->setFocusView(nullptr);
        return;
    }
    const SInt32 result = popUp();
    for (COptionMenu* sub : m_subMenus)
        sub->removeItems();
    if (m_menuID)
        DeleteMenu(m_menuID);
    if (m_menu)
        DisposeMenu(m_menu);
    m_menu = nullptr;

    // PopUpMenuSelect returns the menu ID in the high word and the 1-based item in the low word.
    // 0x00850003 means item 3 of menu 0x85, so m_lastResult becomes 2; a result of 0 gives -1 and
    // no menu.
    m_lastResult = static_cast<long>(result & 0xFFFF) - 1;
    const MenuID chosen = static_cast<MenuID>((result >> 16) & 0xFFFF);
    if (chosen == 0) {
        m_parentFrame->setFocusView(nullptr);
        endEdit();
        if (m_pressedBitmap)
            setDirty(true);
        return;
    }
    if (m_pressedBitmap)
        setDirty(true);
    COptionMenu* found = getItemMenu(chosen);
    m_parentFrame->setFocusView(nullptr);
    endEdit();
    m_lastMenu = found;
    if (found) {
        found->setValue(static_cast<float>(m_lastResult));
        if (m_listener)
            m_listener->valueChanged(found);
    }
}

void COptionMenu::looseFocus()
{
    m_menu = nullptr;
    if (!m_parentFrame)
        return;
    CView* start = m_parentView ? m_parentView : static_cast<CView*>(m_parentFrame);
    // Offers the loss of focus to the parents from the inside out; the first that answers 1 ends
    // the walk.
    for (CView* v = start; v; v = v->getParentView())
        if (v->notify(this, kMsgLooseFocus) == 1)
            break;
    m_parentFrame->invalid();
}

bool COptionMenu::isTypeOf(const char* s) const
{
    return std::strcmp(s, "COptionMenu") == 0 || CParamDisplay::isTypeOf(s);
}

} // namespace Tenro
