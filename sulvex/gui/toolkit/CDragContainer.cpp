/*
 * Counts the items on a drag's pasteboard once, at construction, and leaves the count at zero if
 * the pasteboard cannot be read.
 */
#include "sulvex/gui/toolkit/CDragContainer.h"

#include <cstdlib>

namespace Tenro {

CDragContainer::CDragContainer(DragRef drag) : m_platformDrag(drag)
{
    PasteboardRef pasteboard = nullptr;
    ItemCount count = 0;
    if (GetDragPasteboard(drag, &pasteboard) == noErr &&
        PasteboardGetItemCount(pasteboard, &count) == noErr && count <= 0x7fffffff)
        m_nbItems = static_cast<long>(count);
}

CDragContainer::~CDragContainer()
{
    std::free(m_lastItem);
}

} // namespace Tenro
