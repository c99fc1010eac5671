// Where the kit finds its files: the resources of gBundleRef, else of the bundle this kit copy is
// compiled into, else (fonts only) the repository's font folder for tests outside a bundle.
#pragma once

#include "VSTGUIBase.h"

#include <string>

BEGIN_NAMESPACE_VSTGUI

namespace kit {

// The path of Resources/<name>.<type>, or empty when no bundle has it.
std::string resourcePath(const char* name, const char* type);
// The font file for a face (DejaVuSans.ttf or DejaVuSans-Bold.ttf).
std::string fontPath(bool bold);

}  // namespace kit

END_NAMESPACE_VSTGUI
