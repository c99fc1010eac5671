// UlkVstEditorAU: UlkPoly's panel bound to its Audio Unit. A control change sets the unit's
// parameter through the parameter listener service (so hosts and the view hear it), and the
// kit's mouse gestures become begin and end gesture events. Main thread only.
#pragma once

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnit.h>

#include "ulk/editor/UlkVstEditor.h"

namespace ulk {

class SynthEngine;

class UlkVstEditorAU : public UlkVstEditor {
 public:
  UlkVstEditorAU(AudioUnit unit, SynthEngine* engine);

  void idle() override;
  void beginEdit(long index) override;
  void endEdit(long index) override;
  void valueChanged(CDrawContext* context, CControl* control) override;

 private:
  void gesture(long index, AudioUnitEventType type);

  AudioUnit unit_;
};

}  // namespace ulk
