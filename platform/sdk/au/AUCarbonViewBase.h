// The base of Audio Unit Carbon views: the view component a host opens for a unit. The host's
// create call makes the view's pane in the host's window, remembers the edited unit and calls
// CreateUI, where the subclass builds its controls into the pane. The base also offers an
// event-loop timer, a parameter and event listener on the edited unit, and the host's event
// listener (mouse down and up in a control). Main thread only.
#pragma once

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnitCarbonView.h>
#include <Carbon/Carbon.h>

#include "platform/sdk/au/ComponentBase.h"

class AUCarbonViewBase : public ComponentBase {
 public:
  // inNotificationInterval: seconds between two value-change notifications of one parameter.
  explicit AUCarbonViewBase(AudioUnitCarbonView inInstance, Float32 inNotificationInterval = 0.1f);
  // Removes the timer and the listener, and disposes of the pane with what it holds.
  ~AUCarbonViewBase() override;

  // The host's create call: makes the pane at inLocation in inParentControl (the window's
  // content when null), stores the unit, calls CreateUI and gives the pane back. In a window
  // that is not composited, controls live in window coordinates, so CreateUI receives the pane's
  // position as offsets; in a composited one they are the pane's own (offsets 0).
  OSStatus CreateCarbonView(AudioUnit inAudioUnit, WindowRef inWindow, ControlRef inParentControl,
                            const Float32Point& inLocation, const Float32Point& inSize,
                            ControlRef& outParentControl);

  // Builds the view's controls into the pane. The base builds nothing.
  virtual OSStatus CreateUI(Float32 inXOffset, Float32 inYOffset) { return noErr; }

  AudioUnit GetEditAudioUnit() const { return mEditAudioUnit; }
  WindowRef GetCarbonWindow() const { return mCarbonWindow; }
  ControlRef GetCarbonPane() const { return mCarbonPane; }

  // Embeds a control in the pane.
  OSStatus EmbedControl(ControlRef inControl);
  // Sizes the pane to w x h pixels.
  void SizeControl(SInt16 inWidth, SInt16 inHeight);
  // Sizes the pane to enclose the controls it holds; gives the size.
  void SizeControlToFit(Float32* outWidth = nullptr, Float32* outHeight = nullptr);

  // One event-loop timer per view, calling RespondToEventTimer; a second call replaces it.
  OSStatus CreateEventLoopTimer(Float32 inDelay, Float32 inInterval);
  void RemoveEventLoopTimer();
  virtual void RespondToEventTimer(EventLoopTimerRef inTimer) {}

  // Events of the edited unit (parameter values, gestures, properties) reach ParameterEvent from
  // the main loop, value changes at most once per notification interval.
  OSStatus AddListenerEvent(const AudioUnitEvent& inEvent, void* inObject = nullptr);
  OSStatus RemoveListenerEvent(const AudioUnitEvent& inEvent, void* inObject = nullptr);
  AUEventListenerRef GetParameterListener() const { return mParameterListener; }
  virtual void ParameterEvent(void* inObject, const AudioUnitEvent& inEvent,
                              AudioUnitParameterValue inValue) {}

  // The host's listener, told of mouse downs and ups in the view's controls.
  void SetEventListener(AudioUnitCarbonViewEventListener inListener, void* inUserData);
  void TellListener(const AudioUnitParameter& inParameter, AudioUnitCarbonViewEventID inEvent,
                    const void* inEventParam);

  // The view selectors (create, set event listener), then the component ones.
  static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUCarbonViewBase* This);

 protected:
  static void TimerProc(EventLoopTimerRef inTimer, void* inUserData);
  static OSStatus PaneKeyProc(EventHandlerCallRef inCall, EventRef inEvent, void* inWindow);
  static void ListenerProc(void* inRefCon, void* inObject, const AudioUnitEvent* inEvent,
                           UInt64 inHostTime, AudioUnitParameterValue inValue);

  AudioUnit mEditAudioUnit = nullptr;
  WindowRef mCarbonWindow = nullptr;
  ControlRef mCarbonPane = nullptr;
  Float32 mNotificationInterval;
  Float32Point mLocation = {0, 0};
  AUEventListenerRef mParameterListener = nullptr;
  EventLoopTimerRef mTimer = nullptr;
  AudioUnitCarbonViewEventListener mEventListener = nullptr;
  void* mEventListenerUserData = nullptr;
};
