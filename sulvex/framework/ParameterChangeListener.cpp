/*
 * Ties a listener to at most one property at a time, leaving the old one before joining the next
 * and on destruction.
 */
#include "sulvex/framework/ParameterChangeListener.h"

#include "sulvex/framework/ParameterProperty.h"

namespace Arbel {

ParameterChangeListener::~ParameterChangeListener() {
    if (m_boundProperty) m_boundProperty->ForgetListener(this);
    m_boundProperty = nullptr;
}

void ParameterChangeListener::listenToProperty(ParameterProperty* p) {
    if (p == m_boundProperty) return;
    if (m_boundProperty) m_boundProperty->ForgetListener(this);
    m_boundProperty = p;
    if (p) {
        // Registers without a notification, because the next line gives it.
        p->AddListener(this, false);
        parameterChanged(p);
    }
}

}  // namespace Arbel
