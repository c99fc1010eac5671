/*
 * Holds a control's value and works out when that value needs redrawing, brackets edits for the
 * listener and the frame, and follows the properties that show, enable or describe the control. A
 * change is found by comparing the current value with the old one, so setDirty works by moving the
 * old value to meet or miss the current one. An edit runs in the order beginEdit, new value,
 * valueChanged, endEdit. The visible and enable properties report through parameterChanged until
 * they are replaced or the control is destroyed.
 */
#include "sulvex/gui/toolkit/CControl.h"

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/PropertyValueTexts.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/TenroFrameServices.h"

#include <Carbon/Carbon.h>

#include <cstring>

namespace Tenro {

namespace {
// The system's double-click time in ticks is compared with milliseconds as it is, never below
// 250.
long doubleClickInterval()
{
    const long system = static_cast<long>(GetDblTime());
    return system > 250 ? system : 250;
}
} // namespace

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), m_listener(listener), m_tag(tag), m_doubleClickInterval(doubleClickInterval())
{
    m_transparency = false;
    m_mouseEnabled = true;
    setBackground(background);
}

// The copy takes the value, range, tag and listener but starts with no readout, visible or enable
// property. It is therefore not registered with the original's properties, and its destructor has
// nothing of theirs to undo.
CControl::CControl(const CControl& other)
    : CView(other),
      ParameterChangeListener(),
      m_listener(other.m_listener),
      m_tag(other.m_tag),
      m_oldValue(other.m_oldValue.load(std::memory_order_relaxed)),
      m_defaultValue(other.m_defaultValue),
      m_value(other.m_value.load(std::memory_order_relaxed)),
      m_min(other.m_min),
      m_max(other.m_max),
      m_wheelInc(other.m_wheelInc),
      m_lastClickTime(other.m_lastClickTime),
      m_doubleClickInterval(other.m_doubleClickInterval)
{
}

CControl::~CControl()
{
    // Both properties must drop their pointer to this control before it goes, or a later
    // notification would reach a destroyed object.
    if (m_visibleProperty)
        m_visibleProperty->ForgetListener(this);
    if (m_enableProperty)
        m_enableProperty->ForgetListener(this);
}

void CControl::doIdleStuff()
{
    if (m_parentFrame)
        frameDoIdleStuff(m_parentFrame);
}

bool CControl::isDirty() const
{
    // The value is a double and the old value a float; setValue stores a float, so a value set
    // through it can compare equal exactly.
    return static_cast<double>(m_oldValue.load(std::memory_order_relaxed)) !=
               m_value.load(std::memory_order_relaxed) ||
           CView::isDirty();
}

void CControl::setDirty(const bool val)
{
    CView::setDirty(val);
    const double value = m_value.load(std::memory_order_relaxed);
    // Clearing copies the value to the old value. Setting picks an old value that must differ:
    // with value 0.5 it becomes -1, and with value -1 it becomes 0.
    if (!val)
        m_oldValue.store(static_cast<float>(value), std::memory_order_relaxed);
    else
        m_oldValue.store(value == -1.0 ? 0.0f : -1.0f, std::memory_order_relaxed);
}

void CControl::bounceValue()
{
    const double value = m_value.load(std::memory_order_relaxed);
    if (value > m_max)
        m_value.store(m_max, std::memory_order_relaxed);
    else if (value < m_min)
        m_value.store(m_min, std::memory_order_relaxed);
}

bool CControl::checkDefaultValue(long buttons)
{
    // The whole button word has to match: Command with the left button is 34, but adding Shift
    // makes it 50 and the click is left to the caller.
    if (buttons != (kLButton | kControl) && buttons != kMButton)
        return false;
    beginEdit();
    m_value.store(m_defaultValue, std::memory_order_relaxed);
    if (isDirty() && m_listener)
        m_listener->valueChanged(this);
    endEdit();
    return true;
}

void CControl::beginEdit()
{
    if (m_listener)
        m_listener->controlBeginEdit(this);
    if (m_parentFrame) {
        frameSetFocusView(m_parentFrame, this);
        frameBeginEdit(m_parentFrame, m_tag);
    }
}

void CControl::endEdit()
{
    // The reverse of beginEdit's order, so the listener's begin and end enclose the frame's.
    if (m_parentFrame)
        frameEndEdit(m_parentFrame, m_tag);
    if (m_listener)
        m_listener->controlEndEdit(this);
}

void CControl::copyBackOffset()
{
    m_backOffset = CPoint(m_size.left, m_size.top);
}

bool CControl::isDoubleClick()
{
    if (!m_parentFrame)
        return false;
    const long now = frameGetTicks(m_parentFrame);
    // The test above 0 rules out both the initial -1 and the 0 stored after a double click, so a
    // third quick click starts a new pair. With an interval of 250, clicks at 1000, 1200 and 1300
    // give false, true, false.
    if (m_lastClickTime > 0 && now < m_lastClickTime + m_doubleClickInterval) {
        m_lastClickTime = 0;
        return true;
    }
    m_lastClickTime = now;
    return false;
}

long CControl::onMouseMoved(CPoint& where, const long& buttons)
{
    if (hitTest(where, buttons)) {
        updateReadout();
        return kMouseEventHandled;
    }
    return kMouseEventNotImplemented;
}

void CControl::setAttachedProperty(ParameterProperty*) {}

void CControl::setVisibleProperty(ParameterProperty* property)
{
    if (m_visibleProperty)
        m_visibleProperty->ForgetListener(this);
    m_visibleProperty = property;
    if (m_visibleProperty) {
        m_visibleProperty->AddListener(this, true);
        add(m_visibleProperty);
    }
}

void CControl::setEnableProperty(ParameterProperty* property)
{
    if (m_enableProperty)
        m_enableProperty->ForgetListener(this);
    m_enableProperty = property;
    if (m_enableProperty) {
        m_enableProperty->AddListener(this, true);
        add(m_enableProperty);
    }
}

void CControl::parameterChanged(ParameterProperty* property)
{
    // Without this check a null argument would match an unset m_visibleProperty and be
    // dereferenced.
    if (!property)
        return;
    if (property == m_visibleProperty)
        setVisible(property->getValue() >= 0.5f);
    else if (property == m_enableProperty)
        setEnabled(property->getValue() >= 0.5f);
}

void CControl::updateReadout()
{
    ParameterProperty* bound = getBoundProperty();
    if (!m_readoutProperty || !bound)
        return;
    // The text buffer is made on first use and kept for later updates.
    if (!m_readoutText) {
        m_readoutText.reset(new char[kReadoutTextSize]);
        m_readoutText[0] = 0;
    }
    Arbel::renderPropertyText(bound, m_readoutText.get(), false, true, true, kReadoutTextSize);
    m_readoutProperty->setUserData(m_readoutText.get(), kReadoutTextSize);
    if (m_readoutProperty->getNotify())
        m_readoutProperty->notifyListeners();
}

bool CControl::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CControl") == 0 || CView::isTypeOf(s);
}

} // namespace Tenro
