/*
 * Reads the window's attribute bits; a null window or a failed query counts as not composited.
 */
#include "sulvex/gui/toolkit/TenroWindow.h"

namespace Tenro {

bool isWindowComposited(WindowRef window)
{
    WindowAttributes attributes = 0;
    if (!window || GetWindowAttributes(window, &attributes) != noErr)
        return false;
    return (attributes & kWindowCompositingAttribute) != 0;
}

} // namespace Tenro
