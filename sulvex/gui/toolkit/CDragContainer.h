#pragma once
// One drag operation as it passes through the drop operations of the views: the platform drag
// and the number of items on its pasteboard. Nothing in the toolkit reads the items.

#include "sulvex/gui/toolkit/CBaseObject.h"

#include <Carbon/Carbon.h>

namespace Tenro {

class CDragContainer : public CBaseObject
{
public:
    explicit CDragContainer(DragRef drag);
    ~CDragContainer() override;

    DragRef getPlatformDrag() const { return m_platformDrag; }
    long getCount() const { return m_nbItems; }

private:
    DragRef m_platformDrag;
    long m_nbItems = 0;
    void* m_lastItem = nullptr; // malloc block or none
};

} // namespace Tenro
