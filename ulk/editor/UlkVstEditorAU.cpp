/*
 * Turns the user's work on the panel into parameter events for one unit. beginEdit and endEdit
 * bracket the values that valueChanged sends, and tags outside 0 to 46 send nothing.
 */
#include "ulk/editor/UlkVstEditorAU.h"

namespace ulk {

UlkVstEditorAU::UlkVstEditorAU(AudioUnit unit, SynthEngine* engine)
    : UlkVstEditor(unit), unit_(unit) {}

void UlkVstEditorAU::idle() { UlkVstEditor::idle(); }

void UlkVstEditorAU::gesture(long index, AudioUnitEventType type) {
  if (index < 0 || index > kLastTag) return;
  AudioUnitEvent event{};
  event.mEventType = type;
  event.mArgument.mParameter = {unit_, static_cast<AudioUnitParameterID>(index), kAudioUnitScope_Global, 0};
  AUEventListenerNotify(nullptr, nullptr, &event);
}

void UlkVstEditorAU::beginEdit(long index) { gesture(index, kAudioUnitEvent_BeginParameterChangeGesture); }
void UlkVstEditorAU::endEdit(long index) { gesture(index, kAudioUnitEvent_EndParameterChangeGesture); }

void UlkVstEditorAU::valueChanged(CDrawContext*, CControl* control) {
  const long tag = control->getTag();
  if (tag >= 0 && tag <= kLastTag) {
    const AudioUnitParameter parameter{unit_, static_cast<AudioUnitParameterID>(tag), kAudioUnitScope_Global, 0};
    // With no sender named, no listener is skipped, so UlkView's own listener hears the change too
    // and passes it to setParameter.
    AUParameterSet(nullptr, nullptr, &parameter, control->getValue(), 0);
  }
  control->setDirty(true);
}

}  // namespace ulk
