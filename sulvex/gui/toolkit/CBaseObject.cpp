/*
 * Counts references from the creator's initial one; the last forget() runs delete, so that object
 * must come from new.
 */
#include "sulvex/gui/toolkit/CBaseObject.h"

namespace Tenro {

const char* kMsgCheckIfViewContainer = "kMsgCheckIfViewContainer";

void CBaseObject::forget()
{
    if (--m_nbReference <= 0)
        delete this;
}

void CBaseObject::remember()
{
    ++m_nbReference;
}

long CBaseObject::notify(CBaseObject*, const char*)
{
    return 0;
}

} // namespace Tenro
