/*
 * Paints a value or a string as text and lets the user edit a string in place. The painting is
 * done in CParamDisplay::drawText, which the label and the edit call with their own strings. The
 * edit keeps two strings: text is the settled one, editText the one being typed, and the editing
 * flag tells which is drawn. An edit starts in takeFocus, collects bytes in onKeyDown and ends in
 * looseFocus, which copies editText to text and tells the listener and the parent.
 */
#include "CControls.h"

#include <cstdio>

BEGIN_NAMESPACE_VSTGUI

namespace {
constexpr size_t kMaxText = 255;

std::string cut(const char* txt) {
    std::string s = txt ? txt : "";
    if (s.size() > kMaxText) {
        // s[n] is the first byte to be dropped; while it is a UTF-8 continuation byte, the cut
        // moves back. With 254 ASCII bytes and then a two-byte character, s[255] is a continuation
        // byte, so n becomes 254 and the character goes whole.
        size_t n = kMaxText;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;  // whole characters
        s.resize(n);
    }
    return s;
}
}  // namespace

// ---- CParamDisplay ------------------------------------------------------------------------------

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, const long style)
    : CControl(size, nullptr, 0, background), style(style) {
    backOffset = CPoint(0, 0);
}

CParamDisplay::CParamDisplay(const CParamDisplay& p) = default;

CParamDisplay::~CParamDisplay() = default;

void CParamDisplay::draw(CDrawContext* context) {
    char string[256];
    // Without a converter the value is shown with two decimals, 0.5 as 0.50.
    if (stringConvert)
        stringConvert(getValue(), string);
    else
        std::snprintf(string, sizeof string, "%2.2f", static_cast<double>(getValue()));
    string[sizeof string - 1] = 0;
    drawText(context, string);
}

void CParamDisplay::drawText(CDrawContext* context, const char* string, CBitmap* newBack) {
    // Cleared before the style test, so that a display that draws nothing does not stay dirty.
    setDirty(false);
    if (style & kNoDrawStyle) return;
    CBitmap* back = newBack ? newBack : pBackground;
    if (back) {
        CRect r = size;
        if (bTransparencyEnabled)
            back->drawTransparent(context, r, backOffset);
        else
            back->draw(context, r, backOffset);
    } else if (!bTransparencyEnabled && !bTextTransparencyEnabled) {
        context->setFillColor(backColor);
        context->fillRect(size);
        if (!(style & (k3DIn | k3DOut | kNoFrame))) {
            context->setFrameColor(frameColor);
            context->drawRect(size);
        }
    }
    if (!string || (style & kNoTextStyle)) return;
    context->setFont(fontID_, 0, txtFace);
    CRect text = size;
    // The shadow is drawn first, one unit right and down, so that the text lies over it.
    if (style & kShadowText) {
        CRect shadow = text;
        shadow.offset(1, 1);
        context->setFontColor(shadowColor);
        context->drawString(string, shadow, false, horiTxtAlign);
    }
    context->setFontColor(fontColor);
    context->drawString(string, text, false, horiTxtAlign);
}

// ---- CTextLabel ---------------------------------------------------------------------------------

CTextLabel::CTextLabel(const CRect& size, const char* txt, CBitmap* background, const long style)
    : CParamDisplay(size, background, style), text(cut(txt)) {}

void CTextLabel::setText(const char* txt) {
    std::string t = cut(txt);
    // Compared after the cut, so a long string that differs only beyond the limit causes no
    // redraw.
    if (t == text) return;
    text = t;
    setDirty(true);
}

void CTextLabel::draw(CDrawContext* context) { drawText(context, text.c_str()); }

// ---- CTextEdit ----------------------------------------------------------------------------------

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* txt, CBitmap* background,
                     const long style)
    : CParamDisplay(size, background, style), text(cut(txt)) {
    this->listener = listener;
    this->tag = tag;
}

CTextEdit::~CTextEdit() = default;

void CTextEdit::setText(const char* txt) {
    std::string t = cut(txt);
    if (t == text) return;
    text = t;
    setDirty(true);
}

void CTextEdit::getText(char* txt) const {
    if (!txt) return;
    // The caller's buffer needs 256 bytes: up to 255 of text and the terminator.
    std::memcpy(txt, text.c_str(), text.size() + 1);
}

void CTextEdit::draw(CDrawContext* context) {
    if (!editing) {
        drawText(context, text.c_str());
        return;
    }
    drawText(context, editText.c_str());
    // The caret after the text.
    context->setFont(fontID_, 0, txtFace);
    CCoord w = context->getStringWidth(editText.c_str());
    // With left 10, right 110 and text 20 wide, the caret is at 30 for left-aligned text, and at
    // 10 + (100 + 20) / 2 = 70 for centred text, which is where that text ends.
    CCoord x = horiTxtAlign == kLeftText    ? size.left + w
               : horiTxtAlign == kRightText ? size.right - 1
                                            : size.left + (size.width() + w) / 2;
    if (x >= size.right) x = size.right - 1;
    context->setFillColor(fontColor);
    context->fillRect(CRect(x, size.top + 2, x + 1, size.bottom - 2));
}

CMouseEventResult CTextEdit::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    if (!editing) takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
    CFrame* frame = liveFrame();
    if (editing || !frame) return;
    frame->setFocusView(nullptr);  // ends another edit first
    editing = true;
    bWasReturnPressed = false;
    editText = text;
    allSelected = true;  // the first key typed replaces the text
    frame->setFocusView(this);
    setDirty(true);
    invalid();
}

void CTextEdit::looseFocus() {
    if (!editing) return;
    // The frame no longer sends keys here; the typed text becomes the text.
    if (CFrame* frame = liveFrame())
        if (frame->getFocusView() == this) {
            editing = false;  // setFocusView calls looseFocus again: nothing more to do then
            frame->setFocusView(nullptr);
            editing = true;
        }
    text = editText;
    endEditing(true);
}

void CTextEdit::endEditing(bool notify) {
    editing = false;
    setDirty(true);
    invalid();
    if (!notify) return;
    remember();  // the listener may remove this edit
    notifyValueChanged();
    notifyParent("LooseFocus");
    forget();
}

long CTextEdit::onKeyDown(VstKeyCode& key) {
    if (!editing) return -1;
    if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER) {
        // Set before looseFocus, so that it already holds when the listener is called.
        bWasReturnPressed = true;
        looseFocus();
        return 1;
    }
    if (key.virt == VKEY_ESCAPE) {
        // looseFocus stores whatever editText holds, so putting the old text back is what undoes
        // the typing. The listener is still told.
        editText = text;
        looseFocus();
        return 1;
    }
    if (key.virt == VKEY_TAB) {
        looseFocus();
        return 1;
    }
    if (key.virt == VKEY_BACK || key.virt == VKEY_DELETE) {
        if (allSelected) editText.clear();
        allSelected = false;
        while (!editText.empty() && (static_cast<unsigned char>(editText.back()) & 0xC0) == 0x80) editText.pop_back();
        // The loop above has taken the continuation bytes, so this removes the lead byte or a
        // plain ASCII character. For C3 A9 the loop pops A9 and this pops C3. After a clear there
        // is nothing left to pop.
        if (!editText.empty()) editText.pop_back();
        setDirty(true);
        return 1;
    }
    if (key.virt && key.virt != VKEY_SPACE) return 1;  // arrows and the like: taken, no change
    unsigned char c = static_cast<unsigned char>(key.character);
    if (c >= 0x20 && c != 0x7F && allSelected) editText.clear();
    // A control character ends the selection as well, but leaves the text as it is.
    allSelected = false;
    if (c >= 0x20 && c != 0x7F && editText.size() < kMaxText) {
        if (c < 0x80) {
            editText.push_back(static_cast<char>(c));
        } else if (editText.size() + 1 < kMaxText) {  // Mac Roman is not used here: Latin-1 to UTF-8
            // Two bytes must fit, so the last length that takes such a character is 253. 0xE9
            // becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            editText.push_back(static_cast<char>(0xC0 | (c >> 6)));
            editText.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        setDirty(true);
    }
    return 1;
}

bool CTextEdit::removed(CView* parent) {
    if (editing) {
        if (CFrame* frame = liveFrame())
            if (frame->getFocusView() == this) {
                // Cleared first, so that a looseFocus call from the frame returns at once and
                // neither stores the typed text nor calls the listener.
                editing = false;
                frame->setFocusView(nullptr);
            }
        editing = false;  // taken away while editing: the edit is dropped
    }
    return CParamDisplay::removed(parent);
}

END_NAMESPACE_VSTGUI
