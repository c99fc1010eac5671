#include "sulvex/editor/Tenro_AttachedWindow.h"

#include "sulvex/editor/Tenro_MiniDial.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Tenro;

namespace {

std::unique_ptr<char[]> copyText(const char* text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text);
    std::unique_ptr<char[]> copy(new char[n + 1]);
    std::memcpy(copy.get(), text, n + 1);
    return copy;
}

} // namespace

void Tenro_AttachedWindow::CInfo::createObject()
{
    createdView = new Tenro_AttachedWindow(this);
}

double Tenro_AttachedWindow::snapCoordinate(double v)
{
    return std::floor(v + 0.5) + 0.5;
}

CRect Tenro_AttachedWindow::snapRect(const CRect& r)
{
    return CRect(snapCoordinate(r.left), snapCoordinate(r.top), snapCoordinate(r.right),
                 snapCoordinate(r.bottom));
}

Tenro_AttachedWindow::Tenro_AttachedWindow(const CInfo* info)
    : CControl(info->size, nullptr, 0, nullptr),
      m_popupValue(info->pageValue),
      m_fontSize(info->fontSize),
      m_borderColor(kWhiteCColor),
      m_attachMode(info->attachMode),
      m_title(copyText(info->title)),
      m_tabRect(info->tabRect)
{
    setVisibleProperty(info->visibleProperty);
    m_size = snapRect(m_size);
    m_mouseableArea = m_size;
    m_tabRect = snapRect(m_tabRect);
    recalcDynamicValues();
    m_currentRect = m_tabRect;
    m_popupProperty = info->pageProperty;
    if (m_popupProperty)
        m_popupProperty->AddListener(this, true);
}

namespace {
Tenro_AttachedWindow::CInfo plainWindow(const CRect& size)
{
    Tenro_AttachedWindow::CInfo info;
    info.size = size;
    info.tabRect = size;
    return info;
}
// The record lives until the delegated constructor has returned.
const Tenro_AttachedWindow::CInfo* addressOf(const Tenro_AttachedWindow::CInfo& info)
{
    return &info;
}
} // namespace

Tenro_AttachedWindow::Tenro_AttachedWindow(const CRect& size) : Tenro_AttachedWindow(addressOf(plainWindow(size))) {}

Tenro_AttachedWindow::Tenro_AttachedWindow(const Tenro_AttachedWindow& other)
    : CControl(other),
      m_popupProperty(other.m_popupProperty),
      m_popupValue(other.m_popupValue),
      m_masterAlpha(other.m_masterAlpha),
      m_fontSize(other.m_fontSize),
      m_borderColor(other.m_borderColor),
      m_attachMode(other.m_attachMode),
      m_popupState(other.m_popupState),
      m_title(copyText(other.m_title.get())),
      m_tabRect(other.m_tabRect),
      m_arrowRect(other.m_arrowRect),
      m_currentRect(other.m_currentRect),
      m_lastTicks(other.m_lastTicks)
{
    setVisibleProperty(other.m_visibleProperty);
    if (m_popupProperty)
        m_popupProperty->AddListener(this, true);
}

Tenro_AttachedWindow::~Tenro_AttachedWindow()
{
    if (m_popupProperty)
        m_popupProperty->ForgetListener(this);
}

void Tenro_AttachedWindow::recalcDynamicValues()
{
    const double s = 4.0 + m_fontSize;
    const double left = (m_attachMode == kArrowRight || m_attachMode == kArrowRightUpward)
                            ? m_tabRect.right - s - 2.0
                            : m_tabRect.left;
    m_arrowRect = CRect(left, m_tabRect.top, left + s, m_tabRect.top + s);
}

void Tenro_AttachedWindow::setFontSize(double size)
{
    m_fontSize = size;
    recalcDynamicValues();
    setDirty(true);
}

void Tenro_AttachedWindow::setMasterAlpha(unsigned int alpha)
{
    m_masterAlpha = alpha;
    recalcDynamicValues();
    setDirty(true);
}

void Tenro_AttachedWindow::setBorderColor(const CColor& colour)
{
    m_borderColor = colour;
    recalcDynamicValues();
    setDirty(true);
}

void Tenro_AttachedWindow::setPopupState(bool open)
{
    recalcDynamicValues();
    m_popupState = open;
    if (open && m_popupProperty)
        m_popupProperty->setValue(this, static_cast<float>(m_popupValue));
    setDirty(true);
}

bool Tenro_AttachedWindow::arrowPointsUp() const
{
    const bool upward = m_attachMode == kArrowRightUpward || m_attachMode == kArrowLeftUpward;
    return m_popupState != upward;
}

void Tenro_AttachedWindow::draw(CDrawContext* context)
{
    context->setLineWidth(1.0);
    CRect target = m_popupState ? m_size : m_tabRect;
    linearZoomRect(m_currentRect, target, getFPSCoeff(m_lastTicks, 2.0f));

    CRect shown = snapRect(m_currentRect);
    context->setClipRect(shown);

    m_masterAlpha = 90;
    recalcDynamicValues();
    setDirty(true);
    m_borderColor.alpha = static_cast<unsigned char>(std::min(m_masterAlpha, 255u));

    if (shown != m_tabRect) {
        CRect whole(std::trunc(shown.left), std::trunc(shown.top), std::trunc(shown.right),
                    std::trunc(shown.bottom));
        context->blurRect(whole, 5, 5);
    }

    context->setFillColor(m_borderColor);
    m_borderColor.alpha = static_cast<unsigned char>(std::min(m_masterAlpha + 160, 255u));
    context->setFrameColor(kDisplayColor5);
    context->setFontColor(kDisplayColor5);
    context->drawRect(shown, kDrawFilledAndStroked);

    context->setFont(kNormalFont, static_cast<long>(m_fontSize), 0);
    if (m_title) {
        const CRect titleRow(m_currentRect.left, m_tabRect.top, m_currentRect.right,
                             m_tabRect.bottom);
        context->drawString(m_title.get(), titleRow, true, kCenterText);
    }

    double d = m_popupState ? 1.0 : -1.0;
    if (m_attachMode == kArrowRightUpward || m_attachMode == kArrowLeftUpward)
        d = -d;
    const CPoint c = m_arrowRect.center();
    const CPoint arrow[3] = {CPoint(c.x + 3, c.y - 4 * d), CPoint(c.x, c.y + 4 * d),
                             CPoint(c.x + 6, c.y + 4 * d)};
    context->drawPolygon(arrow, 3, kDrawFilledAndStroked, true);

    if (m_popupState || m_currentRect != m_tabRect)
        drawControls(context);
}

long Tenro_AttachedWindow::onMouseDown(CPoint& where, const long& buttons)
{
    if ((buttons & kLButton) && m_tabRect.pointInside(where)) {
        recalcDynamicValues();
        m_popupState = !m_popupState;
        if (m_popupState && m_popupProperty)
            m_popupProperty->setValue(this, static_cast<float>(m_popupValue));
        setDirty(true);
        return kMouseEventNotHandled;
    }
    if (m_popupState && (buttons & (kLButton | kMButton | kRButton))) {
        if (Tenro_MiniDial* dial = dialAt(where)) {
            const long result = dial->onMouseDown(where, buttons);
            m_capturedDial = result == kMouseEventHandled ? dial : nullptr;
            return result;
        }
    }
    return kMouseEventNotHandled;
}

long Tenro_AttachedWindow::forwardMouseUp(CPoint& where, const long& buttons)
{
    if (m_capturedDial)
        m_capturedDial->onMouseUp(where, buttons);
    m_capturedDial = nullptr;
    return kMouseEventHandled;
}

long Tenro_AttachedWindow::forwardMouseMoved(CPoint& where, const long& buttons)
{
    if (m_capturedDial)
        return m_capturedDial->onMouseMoved(where, buttons);
    return CControl::onMouseMoved(where, buttons);
}

bool Tenro_AttachedWindow::hitTest(const CPoint& where, const long)
{
    const CRect& r = m_popupState ? m_size : m_tabRect;
    return where.x >= r.left && where.x <= r.right && where.y >= r.top && where.y <= r.bottom;
}

void Tenro_AttachedWindow::parameterChanged(ParameterProperty* property)
{
    if (property && property == m_popupProperty) {
        const long v = static_cast<long>(std::floor(property->getValue() + 0.1f));
        if (v != m_popupValue) {
            recalcDynamicValues();
            m_popupState = false;
            setDirty(true);
        }
        return;
    }
    CControl::parameterChanged(property);
}

bool Tenro_AttachedWindow::isTypeOf(const char* s) const
{
    return std::strcmp(s, "Tenro_AttachedWindow") == 0 || CControl::isTypeOf(s);
}
