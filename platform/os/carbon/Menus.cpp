// Menus, standard alerts, the keyboard layout, cursors and the drag stubs: the modal parts of
// the toolbox, answered by the desktop's scripted user and recorded in its log.
#include "platform/Desktop.h"
#include "platform/os/carbon/CarbonInternal.h"

#include <algorithm>
#include <cstdio>
#include <map>

// Keeps menus and alerts as in-memory records, answers the modal calls from scripted input and
// logs what a user would have seen. One list holds the live menus and validates handles, while a
// map records which menu is installed under an ID; item edits go through a lookup that checks
// handle and index together. PopUpMenuSelect follows a scripted path through submenus, resolving
// each by ID as it gets there. CreateStandardAlert builds an alert that RunStandardAlert logs,
// answers and frees. Key translation reads one US table in both directions, and the drag calls
// report the polled mouse and an empty pasteboard.
struct MenuItem {
    std::string text;
    MenuItemAttributes attributes = 0;
    MenuCommand command = 0;
    // An ID, not a pointer, with 0 for none. It is resolved through byID at each use, so a submenu
    // can be created after its parent item or disposed before it.
    MenuID submenu = 0;
    SInt16 cmdChar = 0;
    SInt16 glyph = 0;
    UInt8 modifiers = 0;
    bool checked = false;
};

// There is no reference count: a menu lives from CreateNewMenu until DisposeMenu.
struct OpaqueMenuRef {
    MenuID id = 0;
    MenuAttributes attributes = 0;
    std::vector<MenuItem> items;
};

// Allocated by CreateStandardAlert and deleted by RunStandardAlert, so one alert can be run once.
struct OpaqueDialogPtr {
    AlertType type;
    std::string error, explanation;
    std::vector<std::string> buttons;  // by number from 1: default, cancel, other
    // Zero means there is no cancel button, and an unanswered alert then falls back to the OK
    // button.
    SInt16 cancelButton = 0;
};

namespace carbon {

namespace {

std::string text(CFStringRef s) {
    if (!s) return {};
    char buf[2048];
    // The conversion fails rather than truncates, so text needing more than 2047 bytes of UTF-8
    // becomes an empty string, as a null reference does.
    return CFStringGetCString(s, buf, sizeof buf, kCFStringEncodingUTF8) ? buf : "";
}

std::vector<MenuRef>& menus() {
    static auto* list = new std::vector<MenuRef>;
    return *list;
}

std::map<MenuID, MenuRef>& installed() {
    static auto* m = new std::map<MenuID, MenuRef>;
    return *m;
}

// Searches by address without reading through the pointer, so a handle that has been disposed can
// be tested.
bool isMenu(MenuRef m) {
    auto& ms = menus();
    return m && std::find(ms.begin(), ms.end(), m) != ms.end();
}

// Indexes run from 1. The result points into the item vector, so it must not be kept across an
// insertion or deletion.
MenuItem* item(MenuRef m, MenuItemIndex i) {
    if (!isMenu(m) || i < 1 || i > m->items.size()) return nullptr;
    return &m->items[i - 1u];
}

// An installed menu wins over others with the same ID; failing that, the first one created is
// taken. If two menus have ID 5 and only the second is installed, the second is returned.
MenuRef byID(MenuID id) {
    auto it = installed().find(id);
    if (it != installed().end()) return it->second;
    for (MenuRef m : menus())
        if (m->id == id) return m;
    return nullptr;
}

// "[Title, -, (Header), x Checked, Sub > [..]]" for the log.
std::string describe(MenuRef m, int depth) {
    std::string s = "[";
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        if (i) s += ", ";
        // A separator's text, check mark and submenu are left out of the log.
        if (it.attributes & kMenuItemAttrSeparator) {
            s += "-";
            continue;
        }
        if (it.checked) s += "x ";
        if (it.attributes & kMenuItemAttrSectionHeader) s += "(";
        s += it.text;
        if (it.attributes & kMenuItemAttrSectionHeader) s += ")";
        if (it.attributes & kMenuItemAttrDisabled) s += " {disabled}";
        if (it.submenu) {
            MenuRef sub = byID(it.submenu);
            // The depth limit ends the recursion when a menu is reachable from itself through
            // submenu IDs. An ID that resolves to no menu prints the same "[?]".
            s += " > " + (sub && depth < 8 ? describe(sub, depth + 1) : std::string("[?]"));
        }
    }
    return s + "]";
}

// Mac virtual key codes of the US layout: unshifted and shifted characters.
struct KeyChar {
    uint16_t code;
    char plain;
    char shifted;
};
// Order matters to keyForCharacter, which takes the first match: the main keys stand before the
// keypad ones, so '1' gives code 18 and not 83, and '*' gives code 28 with shift and not 67.
const KeyChar kUSKeys[] = {
    {0, 'a', 'A'},   {1, 's', 'S'},   {2, 'd', 'D'},   {3, 'f', 'F'},   {4, 'h', 'H'},   {5, 'g', 'G'},
    {6, 'z', 'Z'},   {7, 'x', 'X'},   {8, 'c', 'C'},   {9, 'v', 'V'},   {11, 'b', 'B'},  {12, 'q', 'Q'},
    {13, 'w', 'W'},  {14, 'e', 'E'},  {15, 'r', 'R'},  {16, 'y', 'Y'},  {17, 't', 'T'},  {18, '1', '!'},
    {19, '2', '@'},  {20, '3', '#'},  {21, '4', '$'},  {22, '6', '^'},  {23, '5', '%'},  {24, '=', '+'},
    {25, '9', '('},  {26, '7', '&'},  {27, '-', '_'},  {28, '8', '*'},  {29, '0', ')'},  {30, ']', '}'},
    {31, 'o', 'O'},  {32, 'u', 'U'},  {33, '[', '{'},  {34, 'i', 'I'},  {35, 'p', 'P'},  {36, '\r', '\r'},
    {37, 'l', 'L'},  {38, 'j', 'J'},  {39, '\'', '"'}, {40, 'k', 'K'},  {41, ';', ':'},  {42, '\\', '|'},
    {43, ',', '<'},  {44, '/', '?'},  {45, 'n', 'N'},  {46, 'm', 'M'},  {47, '.', '>'},  {48, '\t', '\t'},
    {49, ' ', ' '},  {50, '`', '~'},  {51, 8, 8},      {53, 27, 27},    {65, '.', '.'},  {67, '*', '*'},
    {69, '+', '+'},  {71, 27, 27},    {75, '/', '/'},  {76, 3, 3},      {78, '-', '-'},  {81, '=', '='},
    {82, '0', '0'},  {83, '1', '1'},  {84, '2', '2'},  {85, '3', '3'},  {86, '4', '4'},  {87, '5', '5'},
    {88, '6', '6'},  {89, '7', '7'},  {91, '8', '8'},  {92, '9', '9'},  {115, 1, 1},     {116, 11, 11},
    {117, 127, 127}, {119, 4, 4},     {121, 12, 12},   {123, 28, 28},   {124, 29, 29},   {125, 31, 31},
    {126, 30, 30},
};

// Only the address is used, as a non-null layout reference.
struct OpaqueKeyboardLayoutRefData {
    int unused;
};

}  // namespace

// For the desktop driver: the key code and modifiers that type a character, or false.
bool keyForCharacter(char c, uint16_t& code, UInt32& mods) {
    for (const KeyChar& k : kUSKeys) {
        // The plain column is tried first, so a key that types the same character either way, such
        // as space, is reported without shift.
        if (k.plain == c) {
            code = k.code;
            mods = 0;
            return true;
        }
        if (k.shifted == c) {
            code = k.code;
            mods = shiftKey;
            return true;
        }
    }
    // The outputs are left unset for a character the table does not hold.
    return false;
}

char characterForKey(uint16_t code, UInt32 mods) {
    for (const KeyChar& k : kUSKeys)
        if (k.code == code) {
            char c = (mods & shiftKey) ? k.shifted : k.plain;
            // Caps lock changes only lowercase letters: 'a' (97) becomes 'A' (65), while key 18
            // still gives '1'. With shift held the letter is already upper case and passes
            // through.
            if ((mods & alphaLock) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            return c;
        }
    return 0;
}

}  // namespace carbon

using carbon::isMenu;

extern "C" {

SInt16 UniqueID(ResType) {
    // placeholder
    static SInt16 next = 1000;
    while (carbon::byID(next)) ++next;
    return next++;
}

// Does not check whether the ID is already in use; byID settles which of several menus answers.
OSStatus CreateNewMenu(MenuID inMenuID, MenuAttributes inMenuAttributes, MenuRef* outMenuRef) {
    if (!outMenuRef) return paramErr;
    MenuRef m = new OpaqueMenuRef;
    m->id = inMenuID;
    m->attributes = inMenuAttributes;
    carbon::menus().push_back(m);
    *outMenuRef = m;
    return noErr;
}

void DisposeMenu(MenuRef theMenu) {
    if (!isMenu(theMenu)) return;
    auto& ms = carbon::menus();
    ms.erase(std::remove(ms.begin(), ms.end(), theMenu), ms.end());
    // An entry left here would make byID return a deleted menu. Erasing invalidates the iterator,
    // so the loop continues from the one that erase returns.
    for (auto it = carbon::installed().begin(); it != carbon::installed().end();)
        it = it->second == theMenu ? carbon::installed().erase(it) : std::next(it);
    delete theMenu;
}

MenuID GetMenuID(MenuRef menu) { return isMenu(menu) ? menu->id : 0; }

// Installs the menu under its own ID, displacing an earlier one there; the position argument has
// no effect.
void InsertMenu(MenuRef theMenu, MenuID) {
    if (isMenu(theMenu)) carbon::installed()[theMenu->id] = theMenu;
}

// Only uninstalls. The menu stays alive, and byID can still find it through the list of created
// menus.
void DeleteMenu(MenuID menuID) { carbon::installed().erase(menuID); }

MenuRef GetMenuHandle(MenuID menuID) { return carbon::byID(menuID); }

OSStatus InsertMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString, MenuItemIndex inAfterItem,
                                        MenuItemAttributes inAttributes, MenuCommand inCommandID) {
    if (!isMenu(inMenu)) return paramErr;
    MenuItem it;
    it.text = carbon::text(inString);
    it.attributes = inAttributes;
    it.command = inCommandID;
    // Item numbers start at 1, so "after item n" is vector index n: 0 inserts at the front, and a
    // number past the end appends. After item 1 of three, the new item becomes number 2 and the
    // later ones move up by one.
    size_t at = std::min<size_t>(inAfterItem, inMenu->items.size());
    inMenu->items.insert(inMenu->items.begin() + static_cast<long>(at), it);
    return noErr;
}

OSStatus AppendMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString, MenuItemAttributes inAttributes,
                                        MenuCommand inCommandID, MenuItemIndex* outNewItem) {
    if (!isMenu(inMenu)) return paramErr;
    OSStatus r = InsertMenuItemTextWithCFString(inMenu, inString, static_cast<MenuItemIndex>(inMenu->items.size()),
                                                inAttributes, inCommandID);
    // Since the item went in last, the new count is also its number.
    if (outNewItem) *outNewItem = static_cast<MenuItemIndex>(inMenu->items.size());
    return r;
}

OSStatus SetMenuItemTextWithCFString(MenuRef inMenu, MenuItemIndex inItem, CFStringRef inString) {
    MenuItem* it = carbon::item(inMenu, inItem);
    if (!it) return paramErr;
    it->text = carbon::text(inString);
    return noErr;
}

// The string is newly created, so the caller releases it.
OSStatus CopyMenuItemTextAsCFString(MenuRef inMenu, MenuItemIndex inItem, CFStringRef* outString) {
    MenuItem* it = carbon::item(inMenu, inItem);
    if (!it || !outString) return paramErr;
    *outString = CFStringCreateWithCString(nullptr, it->text.c_str(), kCFStringEncodingUTF8);
    return noErr;
}

void DeleteMenuItem(MenuRef theMenu, MenuItemIndex item) {
    if (carbon::item(theMenu, item)) theMenu->items.erase(theMenu->items.begin() + (item - 1));
}

UInt16 CountMenuItems(MenuRef theMenu) { return isMenu(theMenu) ? static_cast<UInt16>(theMenu->items.size()) : 0; }

OSErr SetMenuItemHierarchicalID(MenuRef inMenu, MenuItemIndex inItem, MenuID inHierID) {
    MenuItem* it = carbon::item(inMenu, inItem);
    if (!it) return paramErr;
    it->submenu = inHierID;
    return noErr;
}

OSStatus SetMenuItemHierarchicalMenu(MenuRef inMenu, MenuItemIndex inItem, MenuRef inHierMenu) {
    MenuItem* it = carbon::item(inMenu, inItem);
    if (!it) return paramErr;
    // A dead or null submenu clears the link and still returns noErr.
    it->submenu = isMenu(inHierMenu) ? inHierMenu->id : 0;
    // Only the ID is stored above, so installing the submenu makes byID prefer this very menu over
    // another with the same ID.
    if (isMenu(inHierMenu)) carbon::installed()[inHierMenu->id] = inHierMenu;
    return noErr;
}

void SetItemCmd(MenuRef theMenu, MenuItemIndex item, CharParameter cmdChar) {
    if (MenuItem* it = carbon::item(theMenu, item)) it->cmdChar = cmdChar;
}

OSErr SetMenuItemKeyGlyph(MenuRef theMenu, MenuItemIndex item, SInt16 glyph) {
    MenuItem* it = carbon::item(theMenu, item);
    if (!it) return paramErr;
    it->glyph = glyph;
    return noErr;
}

OSErr SetMenuItemModifiers(MenuRef theMenu, MenuItemIndex item, UInt8 modifiers) {
    MenuItem* it = carbon::item(theMenu, item);
    if (!it) return paramErr;
    it->modifiers = modifiers;
    return noErr;
}

void CheckMenuItem(MenuRef theMenu, MenuItemIndex item, Boolean checked) {
    if (MenuItem* it = carbon::item(theMenu, item)) it->checked = checked;
}

void EnableMenuItem(MenuRef theMenu, MenuItemIndex item) {
    if (MenuItem* it = carbon::item(theMenu, item)) it->attributes &= ~static_cast<MenuItemAttributes>(kMenuItemAttrDisabled);
}

void DisableMenuItem(MenuRef theMenu, MenuItemIndex item) {
    if (MenuItem* it = carbon::item(theMenu, item)) it->attributes |= kMenuItemAttrDisabled;
}

void CalcMenuSize(MenuRef) {}

// Three items give 3 * 19 + 8 = 65.
SInt16 GetMenuHeight(MenuRef menu) { return isMenu(menu) ? static_cast<SInt16>(menu->items.size() * 19 + 8) : 0; }

SInt16 GetMenuWidth(MenuRef menu) {
    if (!isMenu(menu)) return 0;
    size_t longest = 0;
    for (const MenuItem& it : menu->items) longest = std::max(longest, it.text.size());
    // Width follows the longest text in UTF-8 bytes, so an accented letter counts more than once.
    // Ten bytes give 110, and the cap of 1000 keeps the result within SInt16.
    return static_cast<SInt16>(std::min<size_t>(longest * 7 + 40, 1000));
}

SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short) {
    if (!isMenu(menu)) return 0;
    char where[48];
    std::snprintf(where, sizeof where, " at %d,%d", left, top);
    platform::desktop::addLog("menu " + carbon::describe(menu, 0) + where);
    std::vector<int> path;
    // No scripted answer, or an empty one, counts as closing the menu without a choice.
    if (!platform::desktop::nextMenuAnswer(path) || path.empty()) {
        platform::desktop::addLog("menu dismissed");
        return 0;
    }
    MenuRef m = menu;
    for (size_t i = 0; i < path.size(); ++i) {
        // Each step is an item number from 1: the path {2, 1} opens item 2's submenu and picks its
        // first item. Non-positive steps are caught before the cast, which could turn them into
        // large valid-looking indexes.
        MenuItem* it = path[i] > 0 ? carbon::item(m, static_cast<MenuItemIndex>(path[i])) : nullptr;
        // Tested at each level, so a disabled parent item also blocks everything beneath it.
        if (!it || (it->attributes & (kMenuItemAttrDisabled | kMenuItemAttrSeparator | kMenuItemAttrSectionHeader))) {
            platform::desktop::addLog("menu dismissed");
            return 0;  // not a choosable item: the menu closes without a choice
        }
        if (i + 1 == path.size()) {
            platform::desktop::addLog("menu chose " + it->text);
            // The high half is the ID of the menu that holds the chosen item, which may be a
            // submenu, and the low half is the item number. Item 3 of menu 5 gives 0x00050003, or
            // 327683.
            return (static_cast<SInt32>(m->id) << 16) | path[i];
        }
        m = carbon::byID(it->submenu);
        if (!m) {
            platform::desktop::addLog("menu dismissed");
            return 0;
        }
    }
    return 0;
}

OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec* param, UInt32 version) {
    if (!param || version != kStdCFStringAlertVersionOne) return paramErr;
    *param = AlertStdCFStringAlertParamRec{kStdCFStringAlertVersionOne, true, false, kAlertDefaultOKText, nullptr,
                                           nullptr, kAlertStdAlertOKButton, 0, kWindowDefaultPosition, 0};
    return noErr;
}

OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert) {
    if (!outAlert) return paramErr;
    *outAlert = nullptr;
    AlertStdCFStringAlertParamRec p;
    if (param)
        p = *param;
    else
        GetStandardAlertDefaultParams(&p, kStdCFStringAlertVersionOne);
    DialogRef d = new OpaqueDialogPtr;
    d->type = alertType;
    d->error = carbon::text(error);
    d->explanation = carbon::text(explanation);
    auto label = [](CFStringRef s, const char* standard) {
        // kAlertDefaultOKText is a marker compared by address, not text to show. It asks for the
        // standard wording of whichever button it is given for.
        return s == kAlertDefaultOKText ? std::string(standard) : carbon::text(s);
    };
    // The default button is present even when its text is null, so button 1 is there to fall back
    // on.
    d->buttons.push_back(p.defaultText ? label(p.defaultText, "OK") : "OK");
    if (p.cancelText) {
        d->buttons.push_back(label(p.cancelText, "Cancel"));
        d->cancelButton = kAlertStdAlertCancelButton;
    }
    if (p.otherText) {
        // The empty placeholder keeps the third button at number 3 when there is no cancel button.
        // RunStandardAlert refuses an empty label as an answer.
        if (!p.cancelText) d->buttons.push_back(std::string());
        d->buttons.push_back(label(p.otherText, "Don't Save"));
    }
    *outAlert = d;
    return noErr;
}

OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP, DialogItemIndex* outItemHit) {
    if (!inAlert) return paramErr;
    std::string line = "alert \"" + inAlert->error + "\"";
    if (!inAlert->explanation.empty()) line += " \"" + inAlert->explanation + "\"";
    line += " [";
    for (size_t i = 0; i < inAlert->buttons.size(); ++i) line += (i ? ", " : "") + inAlert->buttons[i];
    line += "]";
    platform::desktop::addLog(line);
    int button = 0;
    bool answered = platform::desktop::nextAlertAnswer(button);
    // The range tests come before the label is read, since the answer is used as an index. With
    // "OK", an empty slot and "Don't Save", an answer of 2 falls back to 1 and an answer of 3
    // stands.
    if (!answered || button < 1 || static_cast<size_t>(button) > inAlert->buttons.size() ||
        inAlert->buttons[button - 1].empty())
        button = inAlert->cancelButton ? inAlert->cancelButton : static_cast<int>(kAlertStdAlertOKButton);
    platform::desktop::addLog("alert answered " + std::to_string(button));
    if (outItemHit) *outItemHit = static_cast<DialogItemIndex>(button);
    // Running the alert consumes it, so the reference is invalid once this returns.
    delete inAlert;
    return noErr;
}

OSStatus KLGetCurrentKeyboardLayout(KeyboardLayoutRef* oKeyboardLayout) {
    static carbon::OpaqueKeyboardLayoutRefData layout{0};
    if (!oKeyboardLayout) return paramErr;
    *oKeyboardLayout = reinterpret_cast<KeyboardLayoutRef>(&layout);
    return noErr;
}

OSStatus KLGetKeyboardLayoutProperty(KeyboardLayoutRef iKeyboardLayout, KeyboardLayoutPropertyTag iPropertyTag,
                                     const void** oValue) {
    if (!iKeyboardLayout || !oValue) return paramErr;
    // Static storage keeps the pointer handed out valid for good. KeyTranslate tests it only for
    // null and takes its characters from the table above.
    static const char kchr[] = "US";
    if (iPropertyTag == kKLKCHRData || iPropertyTag == kKLuchrData) {
        *oValue = kchr;
        return noErr;
    }
    if (iPropertyTag == kKLName) {
        *oValue = CFSTR("U.S.");
        return noErr;
    }
    return paramErr;
}

UInt32 KeyTranslate(const void* transData, UInt16 keycode, UInt32* state) {
    if (state) *state = 0;  // no dead keys on this layout
    if (!transData) return 0;
    // The high byte holds the modifiers already in the bit positions that shiftKey and alphaLock
    // test, so it is masked and not shifted. Keycode 0x0200 is key 0 with shift and yields 'A'.
    UInt32 mods = static_cast<UInt32>(keycode & 0xFF00);
    return static_cast<unsigned char>(carbon::characterForKey(keycode & 0x7F, mods));
}

OSStatus SetThemeCursor(ThemeCursor inCursor) {
    static ThemeCursor last = -1;
    // Logs only changes, so setting the same cursor repeatedly adds one line.
    if (inCursor != last) platform::desktop::addLog("cursor " + std::to_string(inCursor));
    last = inCursor;
    return noErr;
}

void InitCursor(void) { SetThemeCursor(kThemeArrowCursor); }

OSErr GetDragMouse(DragRef, Point* mouse, Point* globalPinnedMouse) {
    // There is no separate drag position: both outputs receive the polled mouse.
    Point p = carbon::input().globalMouse;
    if (mouse) *mouse = p;
    if (globalPinnedMouse) *globalPinnedMouse = p;
    return noErr;
}

OSStatus GetDragPasteboard(DragRef, PasteboardRef* outPasteboard) {
    if (outPasteboard) *outPasteboard = nullptr;
    return noErr;
}

// A count of zero tells drop code that there is nothing to read, which matches the null pasteboard
// above.
OSStatus PasteboardGetItemCount(PasteboardRef, ItemCount* outItemCount) {
    if (outItemCount) *outItemCount = 0;
    return noErr;
}

}  // extern "C"
