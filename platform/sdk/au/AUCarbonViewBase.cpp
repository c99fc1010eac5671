/*
 * Connects a Carbon view component to its host window and to the unit it edits. Host calls enter
 * through ComponentEntryDispatch, which unpacks the parameters and calls CreateCarbonView or
 * SetEventListener, or passes the call on to ComponentBase. CreateCarbonView has to succeed in
 * making the pane before controls can be embedded or sized, and it runs CreateUI last, when the
 * pane, window and unit are already stored. Timer and parameter events come back through static
 * procedures that turn their user data into the view and call its virtual methods.
 */
#include "platform/sdk/au/AUCarbonViewBase.h"

#include <algorithm>
#include <cmath>

// The listener runs on the main run loop and gets this as its user data. If creating it fails,
// mParameterListener stays null, which AddListenerEvent, RemoveListenerEvent and the destructor
// check.
AUCarbonViewBase::AUCarbonViewBase(AudioUnitCarbonView inInstance, Float32 inNotificationInterval)
    : ComponentBase(inInstance), mNotificationInterval(inNotificationInterval) {
  AUEventListenerCreate(&AUCarbonViewBase::ListenerProc, this, CFRunLoopGetMain(),
                        kCFRunLoopDefaultMode, inNotificationInterval, inNotificationInterval,
                        &mParameterListener);
}

// The window arrives as the handler's user data, set when CreateCarbonView installs it. Without
// one the event is reported as not handled, so Carbon can offer it elsewhere.
OSStatus AUCarbonViewBase::PaneKeyProc(EventHandlerCallRef, EventRef event, void* window) {
  return window ? SendEventToEventTarget(event, GetWindowEventTarget(static_cast<WindowRef>(window)))
                : static_cast<OSStatus>(eventNotHandledErr);
}

// The timer and the listener go first, because both hold a pointer to this view and could
// otherwise call into it during or after its destruction.
AUCarbonViewBase::~AUCarbonViewBase() {
  RemoveEventLoopTimer();
  if (mParameterListener) AUListenerDispose(mParameterListener);
  // The pane belongs to the view: it leaves the host's window with everything embedded in it.
  if (mCarbonPane) DisposeControl(mCarbonPane);
}

OSStatus AUCarbonViewBase::CreateCarbonView(AudioUnit inAudioUnit, WindowRef inWindow,
                                            ControlRef inParentControl,
                                            const Float32Point& inLocation,
                                            const Float32Point& inSize,
                                            ControlRef& outParentControl) {
  // Cleared first, so that the host sees null after an error return.
  outParentControl = nullptr;
  if (!inAudioUnit || !inWindow) return paramErr;
  if (mCarbonPane) return kAudioUnitErr_CannotDoInCurrentContext;  // one view, one pane
  // NaN and infinity are refused here because the clamping below is meant for real coordinates.
  if (!std::isfinite(inLocation.x) || !std::isfinite(inLocation.y) ||
      !std::isfinite(inSize.x) || !std::isfinite(inSize.y))
    return paramErr;
  // Drops the fraction towards zero and limits the result to what a QuickDraw Rect can hold: -3.7
  // becomes -3 and 40000 becomes 32767.
  auto toShort = [](Float32 v) {
    return static_cast<short>(std::max(-32768.0f, std::min(32767.0f, std::trunc(v))));
  };
  mEditAudioUnit = inAudioUnit;
  mCarbonWindow = inWindow;
  mLocation = inLocation;
  const short left = toShort(inLocation.x), top = toShort(inLocation.y);
  // A Rect is ordered top, left, bottom, right. The far edges are summed before the fraction is
  // dropped: x 10.6 with width 20.6 gives left 10 and right 31. A negative size counts as 0.
  const Rect bounds = {top, left, toShort(inLocation.y + std::max(0.0f, inSize.y)),
                       toShort(inLocation.x + std::max(0.0f, inSize.x))};
  OSStatus result = CreateUserPaneControl(
      inWindow, &bounds, kControlSupportsEmbedding | kControlSupportsFocus, &mCarbonPane);
  if (result != noErr) return result;
  // While the pane holds the keyboard focus its keys go on to the window, as Carbon's target
  // chain passes a key no control takes: the window's Tab then moves the focus into the view.
  static const EventTypeSpec keys[] = {{kEventClassKeyboard, kEventRawKeyDown},
                                       {kEventClassKeyboard, kEventRawKeyRepeat}};
  InstallEventHandler(GetControlEventTarget(mCarbonPane), NewEventHandlerUPP(&AUCarbonViewBase::PaneKeyProc), 2,
                      keys, inWindow, nullptr);
  ControlRef parent = inParentControl;
  // Without a parent from the host the window's root control is used. If there is none either,
  // parent stays null and the embedding is skipped.
  if (!parent) GetRootControl(inWindow, &parent);
  if (parent) {
    // The leading :: selects Carbon's function; the plain name would find the member function,
    // which embeds into the pane.
    result = ::EmbedControl(mCarbonPane, parent);
    if (result != noErr) return result;
  }
  WindowAttributes attributes = 0;
  GetWindowAttributes(inWindow, &attributes);
  const bool composited = (attributes & kWindowCompositingAttribute) != 0;
  // For a pane at (20, 30) the subclass gets offsets (20, 30) in a window that is not composited.
  // They are the truncated values, so they match the pane's bounds.
  result = composited ? CreateUI(0, 0) : CreateUI(left, top);
  if (result != noErr) return result;
  outParentControl = mCarbonPane;
  return noErr;
}

// Fails until CreateCarbonView has made the pane, so subclasses call it from CreateUI or later.
OSStatus AUCarbonViewBase::EmbedControl(ControlRef inControl) {
  if (!mCarbonPane) return kAudioUnitErr_CannotDoInCurrentContext;
  return ::EmbedControl(inControl, mCarbonPane);
}

void AUCarbonViewBase::SizeControl(SInt16 inWidth, SInt16 inHeight) {
  if (mCarbonPane) ::SizeControl(mCarbonPane, inWidth, inHeight);
}

// Takes the furthest right and bottom edges among the pane's direct subviews, measured from the
// pane's top left corner. Without a pane it returns before writing the outputs.
void AUCarbonViewBase::SizeControlToFit(Float32* outWidth, Float32* outHeight) {
  if (!mCarbonPane) return;
  HIRect pane;
  HIViewGetFrame(mCarbonPane, &pane);
  WindowAttributes attributes = 0;
  GetWindowAttributes(mCarbonWindow, &attributes);
  // Children's frames are the pane's own coordinates when composited, the window's otherwise.
  const bool composited = (attributes & kWindowCompositingAttribute) != 0;
  // Starting from 0 keeps the size from going negative, and a pane without children shrinks to 0
  // by 0.
  double right = 0, bottom = 0;
  for (HIViewRef c = HIViewGetFirstSubview(mCarbonPane); c; c = HIViewGetNextView(c)) {
    HIRect f;
    HIViewGetFrame(c, &f);
    // In window coordinates, a child at x 50 with width 100 in a pane at x 20 starts at 30 and
    // ends at 130.
    const double x = composited ? f.origin.x : f.origin.x - pane.origin.x;
    const double y = composited ? f.origin.y : f.origin.y - pane.origin.y;
    right = std::max(right, x + f.size.width);
    bottom = std::max(bottom, y + f.size.height);
  }
  // The limit keeps the conversion within SInt16; the sizes given to the caller below are not
  // limited.
  SizeControl(static_cast<SInt16>(std::min(32767.0, right)),
              static_cast<SInt16>(std::min(32767.0, bottom)));
  if (outWidth) *outWidth = static_cast<Float32>(right);
  if (outHeight) *outHeight = static_cast<Float32>(bottom);
}

// An interval of 0 makes a timer that fires once. Negative times are raised to 0.
OSStatus AUCarbonViewBase::CreateEventLoopTimer(Float32 inDelay, Float32 inInterval) {
  RemoveEventLoopTimer();
  return InstallEventLoopTimer(GetMainEventLoop(), std::max(0.0f, inDelay),
                               std::max(0.0f, inInterval), &AUCarbonViewBase::TimerProc, this,
                               &mTimer);
}

void AUCarbonViewBase::RemoveEventLoopTimer() {
  if (mTimer) ::RemoveEventLoopTimer(mTimer);
  // Cleared so that a later call, such as the destructor's, does not remove the same timer twice.
  mTimer = nullptr;
}

void AUCarbonViewBase::TimerProc(EventLoopTimerRef inTimer, void* inUserData) {
  static_cast<AUCarbonViewBase*>(inUserData)->RespondToEventTimer(inTimer);
}

// inObject comes back in ParameterEvent, and RemoveListenerEvent needs the same object and event
// to undo this.
OSStatus AUCarbonViewBase::AddListenerEvent(const AudioUnitEvent& inEvent, void* inObject) {
  if (!mParameterListener) return kAudioUnitErr_CannotDoInCurrentContext;
  return AUEventListenerAddEventType(mParameterListener, inObject, &inEvent);
}

OSStatus AUCarbonViewBase::RemoveListenerEvent(const AudioUnitEvent& inEvent, void* inObject) {
  if (!mParameterListener) return kAudioUnitErr_CannotDoInCurrentContext;
  return AUEventListenerRemoveEventType(mParameterListener, inObject, &inEvent);
}

void AUCarbonViewBase::ListenerProc(void* inRefCon, void* inObject, const AudioUnitEvent* inEvent,
                                    UInt64, AudioUnitParameterValue inValue) {
  if (inRefCon && inEvent)
    static_cast<AUCarbonViewBase*>(inRefCon)->ParameterEvent(inObject, *inEvent, inValue);
}

// Replaces the previous listener; a null one makes TellListener do nothing.
void AUCarbonViewBase::SetEventListener(AudioUnitCarbonViewEventListener inListener,
                                        void* inUserData) {
  mEventListener = inListener;
  mEventListenerUserData = inUserData;
}

void AUCarbonViewBase::TellListener(const AudioUnitParameter& inParameter,
                                    AudioUnitCarbonViewEventID inEvent, const void* inEventParam) {
  if (mEventListener)
    mEventListener(mEventListenerUserData, mComponentInstance, &inParameter, inEvent,
                   inEventParam);
}

OSStatus AUCarbonViewBase::ComponentEntryDispatch(ComponentParameters* params,
                                                  AUCarbonViewBase* This) {
  if (!params || !This) return paramErr;
  switch (params->what) {
    case kAudioUnitCarbonViewCreateSelect: {
      // The count is checked before the parameters are read, here and in the cases below.
      if (ComponentParameterCount(params) < 6) return paramErr;
      auto unit = ComponentParameterAt<AudioUnit>(params, 0);
      auto window = ComponentParameterAt<WindowRef>(params, 1);
      auto parent = ComponentParameterAt<ControlRef>(params, 2);
      auto location = ComponentParameterAt<const Float32Point*>(params, 3);
      auto size = ComponentParameterAt<const Float32Point*>(params, 4);
      auto out = ComponentParameterAt<ControlRef*>(params, 5);
      if (!location || !size || !out) return paramErr;
      return This->CreateCarbonView(unit, window, parent, *location, *size, *out);
    }
    case kAudioUnitCarbonViewSetEventListenerSelect: {
      if (ComponentParameterCount(params) < 2) return paramErr;
      This->SetEventListener(
          reinterpret_cast<AudioUnitCarbonViewEventListener>(params->params[0]),
          ComponentParameterAt<void*>(params, 1));
      return noErr;
    }
    case kComponentCanDoSelect: {
      if (ComponentParameterCount(params) < 1) return paramErr;
      const SInt16 what = ComponentParameterAt<SInt16>(params, 0);
      // For this selector the return value is an answer, not an error code: 1 means supported.
      if (what == kAudioUnitCarbonViewCreateSelect ||
          what == kAudioUnitCarbonViewSetEventListenerSelect)
        return 1;
      return ComponentBase::ComponentEntryDispatch(params, This);
    }
    default:
      return ComponentBase::ComponentEntryDispatch(params, This);
  }
}
