/*
 * Turns a property's value into shown text and a typed text back into a value. A change reported
 * on the render thread only raises m_textStale, and draw or takeFocus rebuilds the text before
 * using it; on other threads the text is rebuilt at once. A double click moves the focus here and
 * opens the edit, and looseFocus closes it and decides whether the property is written. Edit
 * gestures surround that write alone, not the time the field is open.
 */
#include "sulvex/gui/toolkit/Tenro_TextEdit.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/PropertyValueTexts.h"
#include "sulvex/framework/RenderThread.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/CFrame.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tenro {

namespace {

// True when a typed value text holds a number the property can read: a finite number at its
// start or, for a ratio, after a colon. Anything else leaves the property as it was.
bool readsAsValue(const char* text, long displayKind)
{
    char* end = nullptr;
    const double x = std::strtod(text, &end);
    // strtod also accepts "inf" and "nan", which the finite check turns down. Text after the
    // number is ignored, so "3.5 dB" passes.
    if (end != text && std::isfinite(x))
        return true;
    if (displayKind == ParameterProperty::kDisplayRatio)
        if (const char* colon = std::strchr(text, ':')) {
            // Reached when the start of the text gave no finite number, as in ":4". A text such as
            // "1:4" has already passed on its 1.
            std::strtod(colon + 1, &end);
            return end != colon + 1;
        }
    return false;
}

} // namespace

// The font is the one field of this record without a default in its declaration.
Tenro_TextEdit::CInfo::CInfo() : font(kNormalFont) {}

void Tenro_TextEdit::CInfo::createObject()
{
    createdView = new Tenro_TextEdit(this);
}

Tenro_TextEdit::Tenro_TextEdit(CInfo* info)
    : CTextEdit(info->size, nullptr, 0, nullptr, nullptr, 0),
      m_maxPropertyTextLength(int(info->maxTextLength < 255 ? info->maxTextLength : 255)),
      m_property(info->attachedProperty),
      m_info(*info),
      m_fine(info->fineText)
{
    m_transparency = info->transparent;
    // Together with the cap in the initialiser this keeps the length within 0 to 255: 300 becomes
    // 255 and -5 becomes 0. A negative length would turn into a huge one when takePropertyText
    // converts it to size_t.
    if (m_maxPropertyTextLength < 0)
        m_maxPropertyTextLength = 0;
    if (m_property)
        m_property->AddListener(this, true);
    // Besides switching the mouse off, the field gives up its mouse area, so no part of it is left
    // to hit.
    if (!info->mouseEnabled) {
        setMouseEnabled(false);
        setMouseableArea(CRect(0, 0, 0, 0));
    }
    setFont(info->font);
    setHoriAlign(static_cast<CHoriTxtAlign>(info->alignment));
    setFontColor(info->fontColor);
    setBackColor(info->backColor);
    if (info->visibleProperty)
        setVisibleProperty(info->visibleProperty);
}

Tenro_TextEdit::Tenro_TextEdit(const Tenro_TextEdit& other)
    : CTextEdit(other),
      m_maxPropertyTextLength(other.m_maxPropertyTextLength),
      m_property(other.m_property),
      m_info(other.m_info),
      m_fine(other.m_fine)
{
    // An atomic has no copy constructor, so the flag is carried over by hand. A copy of a stale
    // field then rebuilds its text when it first draws.
    m_textStale.store(other.m_textStale.load());
}

Tenro_TextEdit::~Tenro_TextEdit()
{
    // Done first, so that property changes stop reaching the field before its edit is taken down.
    if (m_property)
        m_property->ForgetListener(this);
    // Cleared before the edit is closed, so that closing it has no listener to notify.
    m_listener = nullptr;
    // The text field's end of the edit: the property is not written.
    if (m_editControl)
        CTextEdit::looseFocus();
}

// Callers check m_property first. Without user data the field becomes empty.
void Tenro_TextEdit::takePropertyText()
{
    const char* text = static_cast<const char*>(m_property->getUserData());
    char cut[kTextSize] = {};
    if (text) {
        const size_t capacity = m_property->getUserDataCapacity();
        // The search for the terminator is bounded, so text that fills its whole buffer is not
        // read past the end. A capacity of 0 falls back to kTextSize as the bound.
        size_t length = strnlen(text, capacity ? capacity : kTextSize);
        if (length > size_t(m_maxPropertyTextLength))
            length = size_t(m_maxPropertyTextLength);
        // Only the characters are copied; the zero-filled buffer supplies the terminator.
        std::memcpy(cut, text, length);
    }
    setText(cut);
}

void Tenro_TextEdit::updateFromProperty()
{
    // Lowered before the property is read, so a change that arrives during the read raises it
    // again instead of being lost.
    m_textStale.store(false, std::memory_order_relaxed);
    if (!m_property)
        return;
    if (m_property->getDisplayKind() == ParameterProperty::kDisplayText) {
        takePropertyText();
    } else {
        char text[kTextSize] = {};
        // The unit becomes part of the text only when it shares the line. With unitBelow, draw
        // fetches it and puts it on a line of its own.
        Arbel::renderPropertyText(m_property, text, true, m_info.showUnit && !m_info.unitBelow, m_fine, kTextSize);
        setText(text);
    }
    setDirty(true);
}

void Tenro_TextEdit::parameterChanged(ParameterProperty* property)
{
    // Notifications for other properties, or with none, go to the base class.
    if (property && property == m_property) {
        if (Arbel::RenderThreadScope::active()) {
            // Texts are made on the main thread only.
            m_textStale.store(true, std::memory_order_relaxed);
            setDirty(true);
            return;
        }
        updateFromProperty();
        return;
    }
    CControl::parameterChanged(property);
}

void Tenro_TextEdit::draw(CDrawContext* context)
{
    // Comes before any drawing so that this pass shows the new text. The update marks the view
    // dirty, which the end of draw clears again.
    if (m_textStale.load(std::memory_order_relaxed))
        updateFromProperty();
    if (!m_info.transparent) {
        context->setFillColor(m_info.backColor);
        // Each edge moves to the middle of its pixel: 10.2 and 10.7 both become 10.5.
        const CRect r(std::floor(m_size.left) + 0.5, std::floor(m_size.top) + 0.5, std::floor(m_size.right) + 0.5,
                      std::floor(m_size.bottom) + 0.5);
        context->drawRect(r, kDrawFilled);
    }
    context->setFont(m_info.font, m_info.fontSize, m_info.fontStyle);
    context->setFontColor(m_info.fontColor);
    if (!m_info.unitBelow) {
        context->drawString(m_text, m_size, true, m_horiAlign);
    } else {
        // The value moves up and the unit down by half the font size, in whole units. Size 9 gives
        // 4, so the two lines end up 8 apart.
        const long shift = m_info.fontSize / 2;
        CRect upper = m_size;
        upper.offset(0, -shift);
        context->drawString(m_text, upper, true, m_horiAlign);
        char unit[kTextSize] = {};
        if (m_property)
            m_property->getUnitName(unit, sizeof unit);
        CRect lower = m_size;
        lower.offset(0, shift);
        context->drawString(unit, lower, true, m_horiAlign);
    }
    setDirty(false);
}

long Tenro_TextEdit::onMouseDown(CPoint&, const long& buttons)
{
    if (!(buttons & kLButton) || !(buttons & kDoubleClick))
        return kMouseEventNotHandled;
    // A field that already has the focus leaves the click alone, so a running edit is not
    // restarted and its typed text is not replaced.
    if (m_parentFrame && m_parentFrame->getFocusView() == this)
        return kMouseEventNotHandled;
    if ((m_style & 0x2000) && !(buttons & kDoubleClick))
        return kMouseEventNotHandled;
    if (m_property && m_property->getDisplayKind() == ParameterProperty::kDisplayText)
        takePropertyText();
    // The frame learns of the new focus view before the edit opens.
    beginEdit();
    takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void Tenro_TextEdit::takeFocus()
{
    // The edit must start from the current value, and a change made on the render thread may not
    // have been drawn yet.
    if (m_textStale.load(std::memory_order_relaxed))
        updateFromProperty();
    if (m_property && m_property->getDisplayKind() == ParameterProperty::kDisplayText)
        takePropertyText();
    CTextEdit::takeFocus();
}

void Tenro_TextEdit::looseFocus()
{
    // The frame's focus change inside the text field's looseFocus comes back here: only the
    // outer call writes.
    if (m_endingEdit)
        return;
    // Read before the base call, which ends the edit; afterwards it could no longer tell whether
    // one was open.
    const bool editing = m_editControl != nullptr;
    CTextEdit::looseFocus();
    if (!editing || !m_property || !m_returnPressed)
        return;
    // A text parameter takes whatever was typed, an empty text included. Other kinds need a
    // readable number, so "abc" falls through to the branch that restores the shown value.
    if (m_property->getDisplayKind() == ParameterProperty::kDisplayText ||
        readsAsValue(m_text, m_property->getDisplayKind())) {
        // The host hears the typed value as one gesture on the field's own property: begin,
        // the new value, end.
        const long tag = m_property->getTag();
        if (m_parentFrame)
            frameBeginEdit(m_parentFrame, tag);
        // Raised around setValue alone, so listeners called from inside it find isCommitting true.
        m_committing = true;
        m_property->setValue(m_text);
        m_committing = false;
        if (m_parentFrame)
            frameEndEdit(m_parentFrame, tag);
    } else {
        // Nothing to read: the field shows the property's value again.
        updateFromProperty();
    }
}

void Tenro_TextEdit::beginEdit()
{
    // Opening the field only takes the focus; the edit gesture waits for a value to write.
    if (m_parentFrame)
        frameSetFocusView(m_parentFrame, this);
}

// Nothing to close here, since looseFocus sends both the begin and the end of the gesture itself.
void Tenro_TextEdit::endEdit() {}

void Tenro_TextEdit::setMaxTextLen(int length)
{
    m_maxPropertyTextLength = length < 255 ? length : 255;
}

bool Tenro_TextEdit::isTypeOf(const char* s) const
{
    return std::strcmp(s, "Tenro_TextEdit") == 0 || CTextEdit::isTypeOf(s);
}

} // namespace Tenro
