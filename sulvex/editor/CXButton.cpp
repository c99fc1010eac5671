/*
 * Draws a cross that closes a set of windows when clicked. The record supplies the rectangle and
 * the window pointers at construction. A press only arms a flag, which drawing reads for its
 * colour and the release reads to decide whether to close anything.
 */
#include "sulvex/editor/CXButton.h"

#include <cstring>

#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/editor/Tenro_AttachedWindow.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

namespace {
constexpr long kLeftButton = 2;
}

void CXButton::CInfo::createObject() { createdView = new CXButton(this); }

CXButton::CXButton(CInfo* info) : CControl(info->size, nullptr, 0, nullptr) {
    if (info->visibleProperty) setVisibleProperty(info->visibleProperty);
    const Tenro::CRect& r = info->size;
    // End points are stored in the record's own coordinates, not relative to the view's corner.
    m_diagonal1[0] = Tenro::CPoint(r.left, r.top);
    m_diagonal1[1] = Tenro::CPoint(r.right, r.bottom);
    m_diagonal2[0] = Tenro::CPoint(r.right, r.top);
    m_diagonal2[1] = Tenro::CPoint(r.left, r.bottom);
    // The pointers are borrowed: the button never deletes the windows, so they must still exist
    // when a press is released.
    for (int i = 0; i < kWindows; ++i) m_windows[i] = info->windows[i];
}

CXButton::~CXButton() = default;

void CXButton::draw(Tenro::CDrawContext* context) {
    if (!context) return;
    const Tenro::ClipScope clip(context, getViewSize());
    context->setLineWidth(2.0);
    context->setFrameColor(m_pressed ? kDisplayColor5 : kDisplayColor3);
    context->moveTo(m_diagonal1[0]);
    context->lineTo(m_diagonal1[1]);
    context->moveTo(m_diagonal2[0]);
    context->lineTo(m_diagonal2[1]);
    setDirty(false);
}

long CXButton::onMouseDown(Tenro::CPoint&, const long& buttons) {
    // The buttons value is a bit mask; other buttons are also answered with 1 but do not arm the
    // cross.
    if (buttons & kLeftButton) m_pressed = true;
    setDirty(true);
    return 1;
}

long CXButton::onMouseUp(Tenro::CPoint&, const long&) {
    if (m_pressed)
        for (Tenro_AttachedWindow* w : m_windows)
            if (w) w->setPopupState(false);
    m_pressed = false;
    setDirty(true);
    return 1;
}

bool CXButton::isTypeOf(const char* s) const {
    return (s && std::strcmp(s, "CXButton") == 0) || CControl::isTypeOf(s);
}
