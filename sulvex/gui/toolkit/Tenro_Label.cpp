/*
 * Shows a property's name or its value as text. Both constructors copy what they need from the
 * record and register as listener; the destructors unregister. The label reads the name at each
 * draw. The value display is only marked dirty when its property changes; the next draw renders
 * the text into m_valueText and then draws from that buffer.
 */
#include "sulvex/gui/toolkit/Tenro_Label.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/PropertyValueTexts.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFontDesc.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Tenro {

// The font has no default in the class, so it is set here for every record.
CTextLabelInfo::CTextLabelInfo() : font(kNormalFont) {}

// ---------------------------------------------------------------------------------------------

Tenro_Label::Tenro_Label(CTextLabelInfo* info)
    : CTextLabel(info->size, "", info->background, info->style),
      m_labelFontColor(info->fontColor),
      m_labelFont(info->font),
      m_labelFontSize(info->fontSize),
      m_labelStyle(info->style),
      m_labelAlign(static_cast<CHoriTxtAlign>(info->alignment)),
      m_property(info->attachedProperty)
{
    m_transparency = info->transparent;
    setFont(info->font);
    if (m_property) {
        m_property->AddListener(this, true);
        add(m_property);
        setText(m_property->getParamLongName());
    }
    if (!info->mouseEnabled)
        setMouseEnabled(false);
}

Tenro_Label::Tenro_Label(const Tenro_Label& other)
    : CTextLabel(other),
      m_labelFontColor(other.m_labelFontColor),
      m_labelFont(other.m_labelFont),
      m_labelFontSize(other.m_labelFontSize),
      m_labelStyle(other.m_labelStyle),
      m_labelAlign(other.m_labelAlign),
      m_property(other.m_property)
{
}

Tenro_Label::~Tenro_Label()
{
    // Without this the property could call a destroyed label.
    if (m_property)
        m_property->ForgetListener(this);
}

void Tenro_Label::draw(CDrawContext* context)
{
    context->setFontColor(m_labelFontColor);
    context->setFont(m_labelFont, m_labelFontSize);
    // Read at each draw, so a new name appears with the next redraw; a null text draws as an empty
    // string.
    const char* text = m_property ? m_property->getParamLongName() : getText();
    context->drawString(text ? text : "", m_size, true, m_labelAlign);
    setDirty(false);
}

bool Tenro_Label::isTypeOf(const char* s) const
{
    return std::strcmp(s, "Tenro_Label") == 0 || CTextLabel::isTypeOf(s);
}

// ---------------------------------------------------------------------------------------------

Tenro_ParamDisplay::Tenro_ParamDisplay(CTextLabelInfo* info)
    : CParamDisplay(info->size, info->background, info->style),
      m_property(info->attachedProperty),
      m_info(*info),
      m_displayFont(info->font),
      m_displayFontColor(info->fontColor),
      m_fontSize(info->fontSize),
      m_fine(info->fine)
{
    // The record was copied into m_info and may go after construction, but the font and properties
    // it points to must outlive the display.
    m_transparency = info->transparent;
    if (m_property) {
        m_property->AddListener(this, true);
        add(m_property);
        // Fills the buffer at once, so getValueText has a text before the first draw.
        updateValueText();
    }
    if (!info->mouseEnabled) {
        setMouseEnabled(false);
        setMouseableArea(CRect(0, 0, 0, 0));
    }
    setDirty(true);
    CParamDisplay::setFont(info->font);
    setHoriAlign(static_cast<CHoriTxtAlign>(info->alignment));
    setBackColor(info->backColor);
    if (info->visibleProperty)
        setVisibleProperty(info->visibleProperty);
}

Tenro_ParamDisplay::Tenro_ParamDisplay(const Tenro_ParamDisplay& other)
    : CParamDisplay(other),
      m_property(other.m_property),
      m_info(other.m_info),
      m_propertyText(other.m_propertyText),
      m_displayFont(other.m_displayFont),
      m_displayFontColor(other.m_displayFontColor),
      m_fontSize(other.m_fontSize),
      m_fine(other.m_fine)
{
    // Copies the rendered text too, so the copy has one before it draws.
    std::memcpy(m_valueText, other.m_valueText, sizeof m_valueText);
}

Tenro_ParamDisplay::~Tenro_ParamDisplay()
{
    if (m_property)
        m_property->ForgetListener(this);
}

void Tenro_ParamDisplay::parameterChanged(ParameterProperty* property)
{
    if (property && property == m_property) {
        // The text is rendered when the display draws: this may run on the audio thread.
        setDirty(true);
        return;
    }
    CControl::parameterChanged(property);
}

const char* Tenro_ParamDisplay::updateValueText()
{
    if (!m_property)
        return m_valueText;
    if (m_property->getDisplayKind() == ParameterProperty::kDisplayText) {
        m_propertyText = static_cast<const char*>(m_property->getUserData());
        // Read no further than the property's buffer holds, which may lack a terminator.
        const size_t capacity = m_property->getUserDataCapacity();
        // A capacity of 16 allows 16 bytes; 0, or 256 and more, falls back to 255, which leaves
        // room for the terminator in m_valueText.
        const size_t length =
            m_propertyText ? strnlen(m_propertyText, capacity && capacity < kValueTextSize ? capacity : kValueTextSize - 1)
                           : 0;
        // The precision stops the read after length bytes, terminator or not.
        std::snprintf(m_valueText, kValueTextSize, "%.*s", int(length), m_propertyText ? m_propertyText : "");
    } else {
        m_propertyText = nullptr;
        // With unitBelow the unit is left out here, because draw writes it on a line of its own.
        Arbel::renderPropertyText(m_property, m_valueText, true, m_info.showUnit && !m_info.unitBelow, m_fine,
                                  kValueTextSize);
    }
    return m_valueText;
}

void Tenro_ParamDisplay::draw(CDrawContext* context)
{
    // Must come first: parameterChanged only sets the dirty mark, so the buffer may hold an old
    // text.
    updateValueText();
    if (!m_info.transparent) {
        context->setFillColor(m_backColor);
        // Each edge moves to the centre of its pixel: 10.2 and 10.7 both become 10.5.
        const CRect r(std::floor(m_size.left) + 0.5, std::floor(m_size.top) + 0.5, std::floor(m_size.right) + 0.5,
                      std::floor(m_size.bottom) + 0.5);
        context->drawRect(r, kDrawFilled);
    }
    context->setFont(m_displayFont, m_fontSize);
    context->setFontColor(m_displayFontColor);
    if (m_info.unitBelow) {
        // Integer division: size 9 gives -4, so the value moves up by 4 and the unit down by 4.
        const long shift = -m_fontSize / 2;
        CRect upper = m_size;
        upper.offset(0, shift);
        context->drawString(m_valueText, upper, true, m_horiAlign);
        // Starts zeroed, so without a property an empty string is drawn.
        char unit[kValueTextSize] = {};
        if (m_property)
            m_property->getUnitName(unit, sizeof unit);
        CRect lower = m_size;
        lower.offset(0, -shift);
        context->drawString(unit, lower, true, m_horiAlign);
    } else {
        context->drawString(m_valueText, m_size, true, m_horiAlign);
    }
    setDirty(false);
}

bool Tenro_ParamDisplay::isTypeOf(const char* s) const
{
    return std::strcmp(s, "Tenro_ParamDisplay") == 0 || CParamDisplay::isTypeOf(s);
}

} // namespace Tenro
