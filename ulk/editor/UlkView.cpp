#include "ulk/editor/UlkView.h"

#include <cstring>

#include "ulk/editor/UlkVstEditorAU.h"
#include "ulk/engine/SynthEngine.h"
#include "ulk/plugin/ImplementerConstants.h"
#include "ulk/plugin/ParameterTable.h"
#include "ulk/plugin/UlkBase.h"

namespace ulk {

namespace {

// The editor's timer: first after a second, then 24 times a second.
constexpr Float32 kFirstIdle = 1.0f;
constexpr Float32 kIdleInterval = 0.041666668f;
// Notifications of one parameter reach the editor at most this often, in seconds.
constexpr Float32 kNotificationInterval = 0.1f;

// The engine behind the unit's private property, when the address it hands out is one.
SynthEngine* engineOf(AudioUnit unit) {
  SynthEngine* engine = nullptr;
  UInt32 size = sizeof(engine);
  if (AudioUnitGetProperty(unit, kUlkEngineProperty, kAudioUnitScope_Global, 0, &engine, &size) != noErr ||
      size != sizeof(engine) || !engine)
    return nullptr;
  const EngineHeader& header = engine->header();
  return header.magic == kEngineMagic && header.version == kEngineVersion ? engine : nullptr;
}

}  // namespace

UlkView::UlkView(AudioUnitCarbonView instance) : AUCarbonViewBase(instance, kNotificationInterval) {}

UlkView::~UlkView() {
  RemoveEventLoopTimer();
  if (listener_) AUListenerDispose(listener_);
  listener_ = nullptr;
  // The editor's frame leaves the pane before the base disposes of the pane.
  delete editor_;
  editor_ = nullptr;
}

// The kit has placed the view's pane already, so the offsets are not used.
OSStatus UlkView::CreateUI(Float32, Float32) {
  AudioUnit unit = GetEditAudioUnit();
  if (!unit || editor_) return noErr;
  engine_ = engineOf(unit);
  editor_ = new UlkVstEditorAU(unit, engine_);
  editor_->open(GetCarbonWindow());
  CFrame* frame = editor_->getFrame();
  ControlRef control = frame ? frame->getPlatformControl() : nullptr;
  if (control) {
    EmbedControl(control);
    CRect size;
    frame->getViewSize(size);
    SizeControl(static_cast<SInt16>(size.right - size.left), static_cast<SInt16>(size.bottom - size.top));
  }
  CreateEventLoopTimer(kFirstIdle, kIdleInterval);
  if (control) HIViewSetVisible(control, true);
  if (frame) frame->setDirty(true);

  if (AUEventListenerCreate(&UlkView::EventListenerDispatcherView, this, CFRunLoopGetCurrent(),
                            kCFRunLoopDefaultMode, kNotificationInterval, kNotificationInterval,
                            &listener_) == noErr) {
    for (AudioUnitParameterID id = 0; id < static_cast<AudioUnitParameterID>(kNumParams); ++id) {
      AudioUnitEvent event{};
      event.mEventType = kAudioUnitEvent_ParameterValueChange;
      event.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
      AUEventListenerAddEventType(listener_, editor_, &event);
    }
  } else {
    listener_ = nullptr;
  }
  SetParameterUI();
  return noErr;
}

void UlkView::RespondToEventTimer(EventLoopTimerRef) {
  if (editor_) editor_->doIdleStuff();
}

void UlkView::SetParameterUI() {
  if (!editor_) return;
  // Asked again each time: a host may have disposed of the unit while the view stays open, and
  // then the dead handle answers nothing instead of an engine that is gone.
  engine_ = engineOf(GetEditAudioUnit());
  for (int index = 0; index < kNumParams; ++index) {
    float value = 0.0f;
    if (engine_) {
      value = engine_->params().get(index);
      if (index == kParamNumberOfVoices) value *= 5.0f;
    } else {
      // Without an engine to read, the unit's own values (the same numbers, 42 as its item).
      AudioUnitParameterValue v = 0;
      if (AudioUnitGetParameter(GetEditAudioUnit(), index, kAudioUnitScope_Global, 0, &v) != noErr) continue;
      value = v;
    }
    editor_->setParameter(index, value);
  }
}

void UlkView::EventListenerDispatcherView(void* view, void*, const AudioUnitEvent* event, UInt64,
                                          AudioUnitParameterValue value) {
  auto* self = static_cast<UlkView*>(view);
  if (!self || !self->editor_ || !event || event->mEventType != kAudioUnitEvent_ParameterValueChange) return;
  self->editor_->setParameter(static_cast<long>(event->mArgument.mParameter.mParameterID), value);
}

OSStatus UlkViewDispatch(ComponentParameters* params, UlkView* object) {
  return ComponentEntryPoint<UlkView>::Dispatch(params, object);
}

}  // namespace ulk
