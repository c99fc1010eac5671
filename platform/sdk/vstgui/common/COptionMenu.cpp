/*
 * A pop-up menu control whose value is the zero-based index of the chosen entry. A click opens an
 * edit, builds a temporary Menu Manager menu from the entries and their sub-menus, and waits for
 * the choice. The result is mapped back to the kit menu it came from, which gets the new value
 * before the listener is told. Entries hold counted references to their sub-menus, and changes to
 * the number of entries must keep the value range in step.
 */
#include "CControls.h"

#include <Carbon/Carbon.h>

#include <cstdio>
#include <map>

BEGIN_NAMESPACE_VSTGUI

namespace {

// Longest entry text in bytes, without the closing zero. Callers of getEntry() rely on it to size
// their buffer.
constexpr size_t kMaxEntry = 255;

bool isSeparatorText(const std::string& t) { return t == "-"; }
// An entry such as "-GFilters" becomes a disabled heading that reads "Filters".
bool isGroupTitle(const std::string& t) { return t.size() >= 2 && t[0] == '-' && t[1] == 'G'; }

// Builds the Menu Manager menu of a kit menu and its sub-menus; `ids` maps each menu ID back.
MenuRef buildMenu(const COptionMenu* menu, std::map<MenuID, const COptionMenu*>& ids, std::vector<MenuRef>& made,
                  int depth) {
    MenuRef m = nullptr;
    MenuID id = UniqueID(MAC_FOURCC('M', 'E', 'N', 'U'));
    if (CreateNewMenu(id, 0, &m) != noErr || !m) return nullptr;
    // Recorded before any sub-menu is built, so the caller can dispose of every menu created,
    // whatever happens further down.
    made.push_back(m);
    ids[id] = menu;
    InsertMenu(m, -1);  // hierarchical: findable by its ID
    bool checkCurrent = (menu->getStyle() & kCheckStyle) != 0;
    bool checkEach = (menu->getStyle() & kMultipleCheckStyle) != 0;
    long current = static_cast<long>(menu->getValue());
    for (long i = 0; i < menu->getNbEntries(); ++i) {
        std::string t = menu->getEntry(i);
        MenuItemAttributes attrs = 0;
        if (isSeparatorText(t)) {
            attrs = kMenuItemAttrSeparator;
        } else if (isGroupTitle(t)) {
            attrs = kMenuItemAttrSectionHeader | kMenuItemAttrDisabled;
            t = t.substr(2);
        }
        CFStringRef s = CFStringCreateWithCString(nullptr, t.c_str(), kCFStringEncodingUTF8);
        // Text that is not valid UTF-8 gives no string. The placeholder keeps one item per entry,
        // which the index arithmetic here and in takeFocus() depends on.
        if (!s) s = CFStringCreateWithCString(nullptr, "?", kCFStringEncodingUTF8);
        AppendMenuItemTextWithCFString(m, s, attrs, 0, nullptr);
        CFRelease(s);
        // Menu Manager items count from 1, kit entries from 0.
        MenuItemIndex item = static_cast<MenuItemIndex>(i + 1);
        if ((checkCurrent && i == current) || (checkEach && menu->isCheckEntry(i))) CheckMenuItem(m, item, true);
        // The depth limit ends the recursion even when sub-menus contain each other. If a sub-menu
        // cannot be built, its entry stays as a plain item.
        if (COptionMenu* sub = menu->getSubMenu(i))
            if (depth < 8)
                if (MenuRef sm = buildMenu(sub, ids, made, depth + 1)) SetMenuItemHierarchicalMenu(m, item, sm);
    }
    return m;
}

}  // namespace

// The base class takes neither listener nor tag, so they are set here. The range stays 0 to 0
// until entries arrive.
COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                         CBitmap* bgWhenClick, const long style)
    : CParamDisplay(size, background, style), bgWhenClick(bgWhenClick) {
    this->listener = listener;
    this->tag = tag;
    if (bgWhenClick) bgWhenClick->remember();
    vmin = 0.f;
    vmax = 0.f;
    value = 0.f;
}

// Sub-menus, bitmap and scheme are shared with the original, not cloned, so each one gets a
// further reference. The last pop-up result is not taken over.
COptionMenu::COptionMenu(const COptionMenu& m)
    : CParamDisplay(m),
      entries(m.entries),
      bgWhenClick(m.bgWhenClick),
      scheme(m.scheme),
      nbItemsPerColumn(m.nbItemsPerColumn) {
    if (bgWhenClick) bgWhenClick->remember();
    if (scheme) scheme->remember();
    for (Entry& e : entries)
        if (e.subMenu) e.subMenu->remember();
}

COptionMenu::~COptionMenu() {
    removeAllEntry();
    if (bgWhenClick) bgWhenClick->forget();
    if (scheme) scheme->forget();
}

// Five entries give vmax 4, the last index. An empty menu gives 0 rather than -1.
void COptionMenu::updateRange() { vmax = entries.empty() ? 0.f : static_cast<float>(entries.size() - 1); }

bool COptionMenu::addEntry(const char* txt, long index) {
    Entry e;
    e.text = txt ? std::string(txt).substr(0, kMaxEntry) : std::string();
    // A negative index, or one past the end, appends.
    if (index < 0 || index >= getNbEntries())
        entries.push_back(e);
    else
        entries.insert(entries.begin() + index, e);
    updateRange();
    return true;
}

// The menu takes its own reference to the sub-menu and gives it up when the entry is removed; the
// caller's reference stays with the caller. A menu cannot be added directly to itself.
bool COptionMenu::addEntry(COptionMenu* subMenu, const char* txt) {
    if (!subMenu || subMenu == this) return false;
    Entry e;
    e.text = txt ? std::string(txt).substr(0, kMaxEntry) : std::string();
    e.subMenu = subMenu;
    subMenu->remember();
    entries.push_back(e);
    updateRange();
    return true;
}

bool COptionMenu::setEntry(long index, const char* txt) {
    if (index < 0 || index >= getNbEntries()) return false;
    entries[static_cast<size_t>(index)].text = txt ? std::string(txt).substr(0, kMaxEntry) : std::string();
    setDirty(true);
    return true;
}

bool COptionMenu::removeEntry(long index) {
    if (index < 0 || index >= getNbEntries()) return false;
    if (COptionMenu* sub = entries[static_cast<size_t>(index)].subMenu) sub->forget();
    entries.erase(entries.begin() + index);
    updateRange();
    return true;
}

bool COptionMenu::removeAllEntry() {
    for (Entry& e : entries)
        if (e.subMenu) e.subMenu->forget();
    entries.clear();
    updateRange();
    return true;
}

// The returned pointer belongs to the entry and is valid only until that entry is changed or
// removed. A txt buffer needs room for kMaxEntry + 1 bytes. A bad index returns null and empties
// txt.
const char* COptionMenu::getEntry(long index, char* txt) const {
    if (index < 0 || index >= getNbEntries()) {
        if (txt) *txt = 0;
        return nullptr;
    }
    const std::string& t = entries[static_cast<size_t>(index)].text;
    if (txt) std::memcpy(txt, t.c_str(), t.size() + 1);
    return t.c_str();
}

COptionMenu* COptionMenu::getSubMenu(long index) const {
    return index >= 0 && index < getNbEntries() ? entries[static_cast<size_t>(index)].subMenu : nullptr;
}

bool COptionMenu::isSeparator(long index) const {
    if (index < 0 || index >= getNbEntries()) return false;
    const std::string& t = entries[static_cast<size_t>(index)].text;
    return isSeparatorText(t) || isGroupTitle(t);
}

// Without separators, the result is the number of selectable entries before the current one. For
// "A", "-", "B" with "B" current, the value is 2 and the result 1.
long COptionMenu::getCurrent(char* txt, bool countSeparator) const {
    long current = static_cast<long>(getValue());
    if (txt) getEntry(current, txt);
    if (countSeparator || current < 0) return current;
    long n = 0;
    for (long i = 0; i < current && i < getNbEntries(); ++i)
        if (!isSeparator(i)) ++n;
    return n;
}

bool COptionMenu::setCurrent(long index, bool countSeparator) {
    long target = index;
    if (!countSeparator) {
        target = -1;
        // Undoes the count in getCurrent(): for "A", "-", "B", index 1 skips the separator and
        // finds entry 2. If there are too few selectable entries, target stays -1 and the call
        // fails.
        for (long i = 0, n = 0; i < getNbEntries(); ++i) {
            if (isSeparator(i)) continue;
            if (n++ == index) {
                target = i;
                break;
            }
        }
    }
    if (target < 0 || target >= getNbEntries()) return false;
    setValue(static_cast<float>(target));
    setDirty(true);
    return true;
}

bool COptionMenu::checkEntry(long index, bool state) {
    if (index < 0 || index >= getNbEntries()) return false;
    entries[static_cast<size_t>(index)].checked = state;
    return true;
}

// A bad index is refused before the loop, so the existing checks survive it.
bool COptionMenu::checkEntryAlone(long index) {
    if (index < 0 || index >= getNbEntries()) return false;
    for (long i = 0; i < getNbEntries(); ++i) entries[static_cast<size_t>(i)].checked = i == index;
    return true;
}

bool COptionMenu::isCheckEntry(long index) const {
    return index >= 0 && index < getNbEntries() && entries[static_cast<size_t>(index)].checked;
}

void COptionMenu::setScheme(COptionMenuScheme* s) {
    if (s) s->remember();
    if (scheme) scheme->forget();
    scheme = s;
}

// Gives null and -1 when the last pop-up was closed without a choice. The menu is returned without
// an added reference.
COptionMenu* COptionMenu::getLastItemMenu(long& idxInMenu) const {
    idxInMenu = lastResult;
    return lastMenu;
}

// Separators, headings and a value without an entry are shown as blank text.
void COptionMenu::draw(CDrawContext* context) {
    const char* txt = getEntry(static_cast<long>(getValue()));
    std::string shown = txt && !isSeparator(static_cast<long>(getValue())) ? txt : "";
    drawText(context, shown.c_str());
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const long& buttons) {
    lastButton = buttons;
    if (!(buttons & (kLButton | kRButton | kApple))) return kMouseEventNotHandled;
    beginEdit();
    if (bgWhenClick) invalid();
    takeFocus();
    // takeFocus() returns only after the pop-up has closed, so the edit encloses the whole choice
    // and no move or release is needed.
    endEdit();
    if (isDirty()) invalid();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::takeFocus() {
    CFrame* frame = liveFrame();
    std::map<MenuID, const COptionMenu*> ids;
    std::vector<MenuRef> made;
    MenuRef menu = buildMenu(this, ids, made, 0);
    if (!menu) return;
    CPoint topLeft(size.left, size.top);
    localToFrame(topLeft);
    // Only the top left corner matters for placing the menu, so the rectangle has no size.
    CRect global = frame ? frame->globalRect(CRect(topLeft.h, topLeft.v, topLeft.h, topLeft.v)) : CRect(topLeft, CPoint());
    long current = static_cast<long>(getValue());
    // Passing the current item opens the menu with that item at the given position; 0 stands for
    // no item.
    SInt32 result = PopUpMenuSelect(menu, static_cast<short>(global.top), static_cast<short>(global.left),
                                    static_cast<short>(current >= 0 ? current + 1 : 0));
    // The native menus are done with once the choice is made; ids still leads from the menu ID to
    // the kit menu.
    for (MenuRef m : made) DisposeMenu(m);
    lastMenu = nullptr;
    lastResult = -1;
    if (result == 0) return;
    // The high word holds the menu ID and the low word the item, counted from 1: 0x00800003 means
    // menu 128, entry 2.
    MenuID id = static_cast<MenuID>(result >> 16);
    long index = (result & 0xFFFF) - 1;
    auto it = ids.find(id);
    if (it == ids.end() || index < 0) return;
    auto* chosen = const_cast<COptionMenu*>(it->second);
    lastMenu = chosen;
    lastResult = index;
    // The chosen sub-menu records the result too, since the listener receives that sub-menu and
    // may ask it for its last item.
    chosen->lastMenu = chosen;
    chosen->lastResult = index;
    chosen->setValue(static_cast<float>(index));
    if (chosen->getStyle() & kMultipleCheckStyle) chosen->checkEntry(index, !chosen->isCheckEntry(index));
    chosen->setDirty(true);
    // The listener may release this menu during the call, so a reference is held until the last
    // use below.
    remember();
    if (chosen == this) {
        notifyValueChanged();
    } else {
        // A sub-menu's choice is told to the top menu's listener, with the sub-menu as the control.
        CControlListener* keep = chosen->getListener();
        chosen->setListener(listener ? listener : keep);
        chosen->remember();
        chosen->notifyValueChanged();
        chosen->setListener(keep);
        chosen->forget();
    }
    invalid();
    forget();
}

END_NAMESPACE_VSTGUI
