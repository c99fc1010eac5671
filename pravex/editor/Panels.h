// The panels of the Pravex1Demo editor. Each is a transparent container at its place in the
// frame; the frame's background picture draws the panels' frames and titles. The centre display
// carries the program controls (bank buttons, program minus and plus, preset and options menus)
// and the status line. The section panels (oscillators, filters, modulation, header, mixer,
// wheels, portamento) have files of their own.
#pragma once

#include "vstgui.h"

#include "pravex/editor/CentreDisplay.h"
#include "pravex/editor/FilterPanels.h"
#include "pravex/editor/KeyboardView.h"
#include "pravex/editor/MixerPanels.h"
#include "pravex/editor/ModPanel.h"
#include "pravex/editor/OscPanels.h"

#include <atomic>

namespace VSTGUI {

class CSynthEditor;

class CPanelView : public CViewContainer {
public:
    CPanelView(const CRect& size, CFrame* frame, CControlListener* listener, CBitmap* background);

protected:
    CControlListener* listener;
};

}  // namespace VSTGUI
