/*
 * Carries a menu choice to a parameter property. valueChanged receives the choice, and holds finds
 * out whether another menu that reports one lies below this menu. takeFocus runs the base's
 * version first and then the callback.
 */
#include "sulvex/gui/toolkit/Tenro_ContextMenu.h"

#include "sulvex/framework/ParameterProperty.h"

#include <cstring>

namespace Tenro {

Tenro_ContextMenu::Tenro_ContextMenu(TenroContextInfo* info)
    : COptionMenu(CRect(), nullptr, -1, nullptr, nullptr, 0),
      m_property(info ? info->property : nullptr),
      m_callback(&Tenro_ContextMenu::callbackFunction),
      m_callbackData(this)
{
    // Set in the body, because the CControlListener base does not exist yet while COptionMenu is
    // constructed.
    m_listener = this;
}

// The copy passes itself as callback data, whatever data the source had.
Tenro_ContextMenu::Tenro_ContextMenu(const Tenro_ContextMenu& other)
    : COptionMenu(other), CControlListener(), m_property(other.m_property), m_callback(other.m_callback),
      m_callbackData(this)
{
    m_listener = this;
}

void Tenro_ContextMenu::callbackFunction(void*, long) {}

void Tenro_ContextMenu::setViewSize(CRect& size, bool)
{
    // Works on a copy, so the caller's relative rectangle stays as it was: 10 to 30 in a parent at
    // 100 becomes 110 to 130.
    CRect rect = size;
    if (m_parentView) {
        const CRect& parent = m_parentView->getViewSize();
        rect.left += parent.left;
        rect.right += parent.left;
        rect.top += parent.top;
        rect.bottom += parent.top;
    }
    CView::setViewSize(rect, true);
}

bool Tenro_ContextMenu::holds(const COptionMenu* menu) const
{
    // The first null ends the search. Menus must form a tree, as a cycle could recurse without
    // end.
    for (long i = 0; COptionMenu* sub = getSubMenu(i); ++i) {
        if (sub == menu)
            return true;
        auto* context = dynamic_cast<Tenro_ContextMenu*>(sub);
        if (context && context->holds(menu))
            return true;
    }
    return false;
}

void Tenro_ContextMenu::valueChanged(CControl* control)
{
    if (control == this) {
        if (m_property)
            m_property->setValue(static_cast<float>(getCurrent(nullptr, false)));
        return;
    }
    // A choice in a sub-menu, at any position or depth, lands in that sub-menu's property.
    auto* sub = dynamic_cast<Tenro_ContextMenu*>(control);
    // A menu outside this tree is ignored; one inside takes the first branch of its own
    // valueChanged.
    if (sub && holds(sub))
        sub->valueChanged(sub);
}

void Tenro_ContextMenu::takeFocus()
{
    COptionMenu::takeFocus();
    if (m_callback)
        m_callback(m_callbackData, m_lastResult);
}

bool Tenro_ContextMenu::isTypeOf(const char* s) const
{
    return std::strcmp(s, "Tenro_ContextMenu") == 0 || COptionMenu::isTypeOf(s);
}

} // namespace Tenro
