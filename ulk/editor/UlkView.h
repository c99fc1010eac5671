// UlkView: UlkPoly's Carbon view ('auvw'/'QX71'/'Qorv'). It finds the engine through the private
// engine property (checking the engine's magic and version words), opens UlkVstEditorAU in the
// host's window, embeds its frame in the pane, idles it from an event-loop timer and hands the
// unit's parameter notifications (at most one per parameter every 0.1 s) to it. Main thread.
#pragma once

#include "platform/sdk/au/AUCarbonViewBase.h"

namespace ulk {

class SynthEngine;
class UlkVstEditorAU;

class UlkView : public AUCarbonViewBase {
 public:
  explicit UlkView(AudioUnitCarbonView instance);
  ~UlkView() override;

  OSStatus CreateUI(Float32 xOffset, Float32 yOffset) override;
  void RespondToEventTimer(EventLoopTimerRef timer) override;
  // Brings every control in line with the engine's values.
  void SetParameterUI();

  UlkVstEditorAU* editor() const { return editor_; }

 private:
  static void EventListenerDispatcherView(void* view, void* object, const AudioUnitEvent* event,
                                          UInt64 hostTime, AudioUnitParameterValue value);

  UlkVstEditorAU* editor_ = nullptr;  // owned
  SynthEngine* engine_ = nullptr;     // the unit's, not owned; read again before each use
  AUEventListenerRef listener_ = nullptr;
};

// The component entry of the view; the bundle exports it as UlkViewEntry.
OSStatus UlkViewDispatch(ComponentParameters* params, UlkView* object);

}  // namespace ulk
