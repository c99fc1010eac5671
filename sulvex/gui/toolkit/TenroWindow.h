#pragma once
// What the toolkit asks of a Carbon window.

#include <Carbon/Carbon.h>

namespace Tenro {

// Whether the window draws through the composited HIView tree (its compositing attribute).
bool isWindowComposited(WindowRef window);

} // namespace Tenro
