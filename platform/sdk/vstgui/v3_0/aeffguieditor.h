// AEffGUIEditor, the VST editor base of the 3.0 face.
#pragma once

#include "vstgui.h"

#include "../common/EditorBases.h"
