// PluginGUIEditor, the VST editor base of the 3.6 face.
#pragma once

#include "vstgui.h"

#include "../common/EditorBases.h"
