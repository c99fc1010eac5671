// VSTGUI 3.0 face of the kit stand-in: frame, views, controls, bitmaps and drawing.
#pragma once

#include "../common/VSTGUIBase.h"

#if VSTGUI_FACE != 300
#error "this is the 3.0 face: link vstgui30"
#endif

#include "../common/CBitmap.h"
#include "../common/CControls.h"
#include "../common/CDrawContext.h"
#include "../common/CFileSelector.h"
#include "../common/CFrame.h"
#include "../common/CVSTGUITimer.h"
#include "../common/CView.h"

using namespace VSTGUI;
