/*
 * Turns mouse presses into a pressed flag and a property value, and draws the image that belongs
 * to the flag. The flag also follows the property through parameterChanged, so a change from
 * elsewhere moves the button too. Drawing only reads the flag; with fading it also advances the
 * blend level by the time since the previous draw.
 */
#include "sulvex/gui/toolkit/Tenro_ActionButton.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <cmath>
#include <cstring>

namespace Tenro {

namespace {
constexpr long kLeftButton = 2;
}

void Tenro_ActionButton::CInfo::createObject()
{
    createdView = new Tenro_ActionButton(this);
}

Tenro_ActionButton::Tenro_ActionButton(CInfo* info)
    : CControl(info->size, nullptr, 0, nullptr),
      m_buttonRect(info->size.left, info->size.top, info->size.left + 12, info->size.top + 12),
      m_mode(info->mode),
      m_bitmap(info->bitmap),
      m_imageHeight(info->imageHeight),
      m_property(info->attachedProperty),
      m_tickStamp(Tenro_getTicks()),
      m_fade(info->fade)
{
    // Without a bitmap the button area is 12 by 12. A 40 by 60 bitmap with imageHeight 0 gives an
    // area of 40 by 30.
    if (m_bitmap) {
        // The button holds its own reference, which the destructor gives back.
        m_bitmap->remember();
        m_buttonRect.right = m_buttonRect.left + m_bitmap->getWidth();
        if (m_imageHeight == 0)
            m_imageHeight = static_cast<long>(0.5 * m_bitmap->getHeight());
        m_buttonRect.bottom = m_buttonRect.top + m_imageHeight;
    }
    if (m_property) {
        m_property->AddListener(this, true);
        add(m_property);
    }
}

Tenro_ActionButton::Tenro_ActionButton(const Tenro_ActionButton& other)
    : CControl(other),
      m_buttonRect(other.m_buttonRect),
      m_pressed(other.isPressed()),
      m_mode(other.m_mode),
      m_bitmap(other.m_bitmap),
      m_imageHeight(other.m_imageHeight),
      m_property(other.m_property),
      m_fadeLevel(other.m_fadeLevel),
      m_tickStamp(other.m_tickStamp),
      m_fade(other.m_fade)
{
    if (m_bitmap)
        m_bitmap->remember();
}

Tenro_ActionButton::~Tenro_ActionButton()
{
    if (m_bitmap)
        m_bitmap->forget();
    if (m_property)
        m_property->ForgetListener(this);
}

void Tenro_ActionButton::parameterChanged(ParameterProperty* property)
{
    // The flag guards no other data, so relaxed order is enough.
    m_pressed.store(property->getValue() >= 0.5f, std::memory_order_relaxed);
    setDirty(true);
}

long Tenro_ActionButton::onMouseDown(CPoint& where, const long& buttons)
{
    if (!m_buttonRect.pointInside(where) || !(buttons & kLeftButton))
        return 1;
    // The gesture opens before the value is written, so the change falls within it; onMouseUp
    // closes it.
    beginEdit();
    if (m_mode == kMomentary)
        m_pressed.store(true, std::memory_order_relaxed);
    else if (m_mode == kToggle)
        m_pressed.store(!isPressed(), std::memory_order_relaxed);
    if (m_property)
        m_property->setValue(isPressed() ? 1.0f : 0.0f);
    invalid();
    return 1;
}

long Tenro_ActionButton::onMouseUp(CPoint&, const long&)
{
    // The release value is written before endEdit, so it belongs to the same gesture. In toggle
    // mode only the gesture ends here.
    if (m_mode == kMomentary) {
        m_pressed.store(false, std::memory_order_relaxed);
        if (m_property)
            m_property->setValue(0.0f);
    }
    endEdit();
    return 1;
}

long Tenro_ActionButton::onMouseMoved(CPoint&, const long&)
{
    return 1;
}

void Tenro_ActionButton::beginEdit()
{
    // The gesture carries the property's tag; without a frame or a property nothing is sent.
    if (m_parentFrame && m_property)
        frameBeginEdit(m_parentFrame, m_property->getTag());
}

void Tenro_ActionButton::endEdit()
{
    if (m_parentFrame && m_property)
        frameEndEdit(m_parentFrame, m_property->getTag());
}

bool Tenro_ActionButton::isTypeOf(const char* s) const
{
    return std::strcmp(s, "Tenro_ActionButton") == 0 || CControl::isTypeOf(s);
}

void Tenro_ActionButton::draw(CDrawContext* context)
{
    if (!m_bitmap)
        return;
    // Shifts the source down by one image, to the pressed one.
    const CPoint pressedOffset(0, static_cast<double>(m_imageHeight));
    if (!m_fade) {
        m_bitmap->draw(context, m_buttonRect, isPressed() ? pressedOffset : CPoint(0, 0));
    } else {
        // The rate is 120 levels per 60 ms: a redraw after 16 ms moves the level by 32, and a full
        // fade takes about 128 ms.
        const float step = 120.0f * getFPSCoeff(m_tickStamp);
        float level = m_fadeLevel + (isPressed() ? step : -step);
        if (level > 255.0f)
            level = 255.0f;
        if (!(level >= 0.0f))
            level = 0.0f;
        m_fadeLevel = level;
        // The released image is the base each time; the level, held to 0..255, fits the alpha byte
        // of the pressed image blended over it.
        m_bitmap->draw(context, m_buttonRect, CPoint(0, 0));
        if (m_fadeLevel > 0.0f)
            m_bitmap->drawAlphaBlend(context, m_buttonRect, pressedOffset,
                                     static_cast<unsigned char>(static_cast<int>(m_fadeLevel)));
    }
}

} // namespace Tenro
