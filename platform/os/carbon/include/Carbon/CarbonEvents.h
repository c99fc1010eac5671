// The Carbon Event Manager: events with typed parameters, handler chains per target, the event
// loop with its timers, and the polled input state. Main thread only, except where noted.
#pragma once

#include <Carbon/CarbonTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

// Declares, as a C interface, how input and window changes reach the code that handles them. An
// event is a class and a kind plus named, typed parameters. It is sent to a window, control or
// application target, whose handlers can read the parameters, write answers back into the event,
// or pass it on. The EventTypeSpec list given at installation decides which events a handler sees.
// Timers fire from inside RunCurrentEventLoop. Times and delays are seconds in a double, while
// TickCount uses 60ths of a second.
typedef double EventTime;
typedef EventTime EventTimeout;
typedef EventTime EventTimerInterval;
#define kEventDurationSecond 1.0
// Multiply to get seconds: 250 * kEventDurationMillisecond is 0.25.
#define kEventDurationMillisecond 0.001
#define kEventDurationNoWait 0.0
// A negative marker, not a length of time, so do not add it to another duration or compare it as
// one.
#define kEventDurationForever -1.0

typedef OSType EventParamName;
typedef OSType EventParamType;
typedef UInt32 EventAttributes;
typedef UInt16 EventMouseButton;
typedef UInt16 EventMouseWheelAxis;
// Signed because the focus requests kControlFocusNextPart (-1) and kControlFocusPrevPart (-2)
// travel in the same type as real part numbers.
typedef SInt16 ControlPartCode;
typedef UInt16 EventModifiers;

// Each handle points to its own undefined struct, so the compiler rejects a window passed where a
// control is expected. WindowPtr and HIViewRef are plain aliases: a ControlRef can go to the
// HIView calls without a cast.
typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef struct OpaqueEventLoopRef* EventLoopRef;
typedef struct OpaqueEventLoopTimerRef* EventLoopTimerRef;
typedef struct OpaqueWindowPtr* WindowRef;
typedef WindowRef WindowPtr;
typedef struct OpaqueControlRef* ControlRef;
typedef ControlRef HIViewRef;
typedef struct OpaqueDragRef* DragRef;

// eventNotHandledErr is also an ordinary handler result: it tells the dispatcher that the event
// was not consumed and may go on to the next handler. Returning noErr instead stops it there.
enum {
    eventAlreadyPostedErr = -9860,
    eventTargetBusyErr = -9861,
    eventClassInvalidErr = -9862,
    eventClassIncorrectErr = -9864,
    eventHandlerAlreadyInstalledErr = -9866,
    eventInternalErr = -9868,
    eventKindIncorrectErr = -9869,
    eventParameterNotFoundErr = -9870,
    eventNotHandledErr = -9874,
    eventLoopTimedOutErr = -9875,
    eventLoopQuitErr = -9876,
    eventNotInQueueErr = -9877,
    eventHotKeyExistsErr = -9878,
    eventHotKeyInvalidErr = -9879,
    eventPassToNextTargetErr = -9880
};

typedef struct EventTypeSpec {
    // Class and kind have to be compared together, because kind numbers repeat between classes.
    // Kind 2 is a mouse-up, a raw key repeat, a text input, a window draw or a simulated control
    // hit, depending on the class.
    OSType eventClass;
    UInt32 eventKind;
} EventTypeSpec;

// Event classes.
enum {
    kEventClassMouse = MAC_FOURCC('m', 'o', 'u', 's'),
    kEventClassKeyboard = MAC_FOURCC('k', 'e', 'y', 'b'),
    kEventClassTextInput = MAC_FOURCC('t', 'e', 'x', 't'),
    kEventClassApplication = MAC_FOURCC('a', 'p', 'p', 'l'),
    kEventClassMenu = MAC_FOURCC('m', 'e', 'n', 'u'),
    kEventClassWindow = MAC_FOURCC('w', 'i', 'n', 'd'),
    kEventClassControl = MAC_FOURCC('c', 'n', 't', 'l'),
    kEventClassCommand = MAC_FOURCC('c', 'm', 'd', 's'),
    kEventClassScrollable = MAC_FOURCC('s', 'c', 'r', 'l')
};

// Kinds.
enum {
    kEventMouseDown = 1,
    kEventMouseUp = 2,
    kEventMouseMoved = 5,
    kEventMouseDragged = 6,
    kEventMouseEntered = 8,
    kEventMouseExited = 9,
    kEventMouseWheelMoved = 10
};
enum { kEventRawKeyDown = 1, kEventRawKeyRepeat = 2, kEventRawKeyUp = 3, kEventRawKeyModifiersChanged = 4 };
// The typed text is in kEventParamTextInputSendText as UTF-16. The key code and modifiers are not
// on this event itself; they are read from the raw key event nested in
// kEventParamTextInputSendKeyboardEvent.
enum { kEventTextInputUnicodeForKeyEvent = 2 };
enum {
    kEventWindowDrawContent = 2,
    kEventWindowActivated = 5,
    kEventWindowDeactivated = 6,
    kEventWindowBoundsChanged = 27,
    kEventWindowClose = 72
};
// Several of these are questions that the handler answers by setting a parameter on the same
// event: HitTest sets kEventParamControlPart, Initialize sets kEventParamControlFeatures,
// GetOptimalBounds sets kEventParamControlOptimalBounds, and DragEnter sets
// kEventParamControlLikesDrag. Returning noErr without the parameter leaves the sender with no
// answer.
enum {
    kEventControlHit = 1,
    kEventControlSimulateHit = 2,
    kEventControlHitTest = 3,
    kEventControlDraw = 4,
    kEventControlApplyBackground = 5,
    kEventControlSetFocusPart = 7,
    kEventControlGetFocusPart = 8,
    kEventControlActivate = 9,
    kEventControlDeactivate = 10,
    kEventControlSetCursor = 11,
    kEventControlContextualMenuClick = 12,
    kEventControlClick = 13,
    kEventControlGetClickActivation = 17,
    kEventControlDragEnter = 18,
    kEventControlDragWithin = 19,
    kEventControlDragLeave = 20,
    kEventControlDragReceive = 21,
    kEventControlTrack = 51,
    kEventControlBoundsChanged = 154,
    kEventControlInitialize = 1000,
    kEventControlDispose = 1001,
    kEventControlGetOptimalBounds = 1003
};
// For GetInfo the scrollable view fills in the image size, view size, line size and origin
// parameters, from which a scroll bar works out its range and thumb. ScrollTo goes the other way
// and brings the new origin to the view.
enum { kEventScrollableGetInfo = 1, kEventScrollableScrollTo = 10 };

// Parameter names.
enum {
    // The main object of an event, so its type depends on the class and kind: a window for window
    // events, a control for control events.
    kEventParamDirectObject = MAC_FOURCC('-', '-', '-', '-'),
    kEventParamWindowRef = MAC_FOURCC('w', 'i', 'n', 'd'),
    kEventParamControlRef = MAC_FOURCC('c', 't', 'r', 'l'),
    kEventParamMouseLocation = MAC_FOURCC('m', 'l', 'o', 'c'),
    kEventParamWindowMouseLocation = MAC_FOURCC('w', 'm', 'o', 'u'),
    kEventParamMouseButton = MAC_FOURCC('m', 'b', 't', 'n'),
    kEventParamKeyModifiers = MAC_FOURCC('k', 'm', 'o', 'd'),
    kEventParamClickCount = MAC_FOURCC('c', 'c', 'n', 't'),
    kEventParamMouseWheelAxis = MAC_FOURCC('m', 'w', 'a', 'x'),
    kEventParamMouseWheelDelta = MAC_FOURCC('m', 'w', 'd', 'l'),
    kEventParamKeyCode = MAC_FOURCC('k', 'c', 'o', 'd'),
    kEventParamKeyMacCharCodes = MAC_FOURCC('k', 'c', 'h', 'r'),
    kEventParamKeyUnicodes = MAC_FOURCC('k', 'u', 'n', 'i'),
    kEventParamTextInputSendKeyboardEvent = MAC_FOURCC('t', 's', 'k', 'e'),
    kEventParamTextInputSendText = MAC_FOURCC('t', 's', 't', 'x'),
    kEventParamControlPart = MAC_FOURCC('c', 'p', 'r', 't'),
    kEventParamControlFeatures = MAC_FOURCC('c', 'f', 't', 'r'),
    kEventParamClickActivation = MAC_FOURCC('c', 'l', 'a', 'c'),
    kEventParamControlOptimalBounds = MAC_FOURCC('c', 'o', 'b', 'n'),
    kEventParamRgnHandle = MAC_FOURCC('r', 'g', 'n', 'h'),
    kEventParamCGContextRef = MAC_FOURCC('c', 'n', 't', 'x'),
    kEventParamDragRef = MAC_FOURCC('d', 'r', 'a', 'g'),
    kEventParamControlLikesDrag = MAC_FOURCC('c', 'l', 'd', 'g'),
    kEventParamImageSize = MAC_FOURCC('i', 'm', 's', 'z'),
    kEventParamOrigin = MAC_FOURCC('o', 'r', 'g', 'n'),
    kEventParamLineSize = MAC_FOURCC('l', 'n', 's', 'z'),
    kEventParamViewSize = MAC_FOURCC('v', 'w', 's', 'z')
};

// Parameter types.
enum {
    // Some type codes equal a parameter name: typeWindowRef and kEventParamWindowRef are both
    // 'wind'. Swapping the name and type arguments therefore compiles, and for such pairs even
    // works, but fails for others such as kEventParamMouseLocation with typeHIPoint.
    typeWindowRef = MAC_FOURCC('w', 'i', 'n', 'd'),
    typeControlRef = MAC_FOURCC('c', 't', 'r', 'l'),
    // HIPoint holds doubles and the QuickDraw Point holds 16-bit integers. GetEventParameter does
    // not convert between them, so a reader must ask for the type that the sender stored or get
    // paramErr.
    typeHIPoint = MAC_FOURCC('h', 'i', 'p', 't'),
    typeHISize = MAC_FOURCC('h', 'i', 's', 'z'),
    typeHIRect = MAC_FOURCC('h', 'i', 'r', 'c'),
    typeQDPoint = MAC_FOURCC('Q', 'D', 'p', 't'),
    typeQDRectangle = MAC_FOURCC('q', 'd', 'r', 't'),
    typeMouseButton = MAC_FOURCC('m', 'b', 't', 'n'),
    typeMouseWheelAxis = MAC_FOURCC('m', 'w', 'a', 'x'),
    typeUInt16 = MAC_FOURCC('u', 's', 'h', 'r'),
    typeSInt16 = MAC_FOURCC('s', 'h', 'o', 'r'),
    // Signed and unsigned integers have different codes, so a value stored as typeUInt32 and
    // requested as typeSInt32 is a type mismatch, even though both take four bytes.
    typeUInt32 = MAC_FOURCC('m', 'a', 'g', 'n'),
    typeSInt32 = MAC_FOURCC('l', 'o', 'n', 'g'),
    typeBoolean = MAC_FOURCC('b', 'o', 'o', 'l'),
    typeChar = MAC_FOURCC('T', 'E', 'X', 'T'),
    typeUnicodeText = MAC_FOURCC('u', 't', 'x', 't'),
    typeEventRef = MAC_FOURCC('e', 'v', 'r', 'f'),
    typeControlPartCode = MAC_FOURCC('c', 'p', 'r', 't'),
    typeQDRgnHandle = MAC_FOURCC('r', 'g', 'n', 'h'),
    typeCGContextRef = MAC_FOURCC('c', 'n', 't', 'x'),
    typeDragRef = MAC_FOURCC('d', 'r', 'a', 'g'),
    typeClickActivationResult = MAC_FOURCC('c', 'l', 'a', 'c'),
    typeWildCard = MAC_FOURCC('*', '*', '*', '*')
};

// Numbered from 1 with the secondary (right) button second and the middle one third, unlike
// toolkits that count left, middle, right.
enum { kEventMouseButtonPrimary = 1, kEventMouseButtonSecondary = 2, kEventMouseButtonTertiary = 3 };
enum { kEventMouseWheelAxisX = 0, kEventMouseWheelAxisY = 1 };

// Modifier masks.
enum {
    // Bits to be combined and tested with &: Command with Shift is 0x0100 | 0x0200 = 0x0300. Test
    // single bits rather than the whole value, since alphaLock or btnState may be set as well.
    activeFlag = 0x0001,
    btnState = 0x0080,
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    alphaLock = 0x0400,
    optionKey = 0x0800,
    controlKey = 0x1000
};

enum { kEventAttributeNone = 0, kEventAttributeUserEvent = 1 };

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent, void* inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;
// The UPP is the function pointer itself and nothing is allocated, which is why the matching
// dispose call has nothing to free.
static inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr p) { return p; }
static inline void DisposeEventHandlerUPP(EventHandlerUPP p) { (void)p; }

// Events. An event is reference counted (CreateEvent/RetainEvent/ReleaseEvent).
OSStatus CreateEvent(CFAllocatorRef alloc, UInt32 inClassID, UInt32 kind, EventTime when, EventAttributes flags,
                     EventRef* outEvent);
// Needed when an event is kept after the handler returns. Each retain has to be balanced by one
// ReleaseEvent, in addition to the one that the creator owes for CreateEvent.
EventRef RetainEvent(EventRef inEvent);
void ReleaseEvent(EventRef inEvent);
UInt32 GetEventClass(EventRef inEvent);
UInt32 GetEventKind(EventRef inEvent);
EventTime GetEventTime(EventRef inEvent);
// Stores a copy of the bytes under the name (replacing any earlier value).
OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, ByteCount inSize,
                           const void* inDataPtr);
// Copies at most inBufferSize bytes; eventParameterNotFoundErr when absent, paramErr when the
// stored type differs from a desired type other than typeWildCard.
OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, ByteCount inBufferSize, ByteCount* outActualSize,
                           void* outData);

// Targets and handlers. Handlers run newest first; CallNextEventHandler passes the event on to
// the next handler of the chain, and finally to the target's standard handler.
EventTargetRef GetWindowEventTarget(WindowRef inWindow);
EventTargetRef GetControlEventTarget(ControlRef inControl);
EventTargetRef GetApplicationEventTarget(void);
// inNumTypes counts the entries of inList, not bytes. inUserData is handed back to the handler as
// a bare pointer, so the object behind it must stay alive until RemoveEventHandler is called with
// the reference from outRef.
OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, ItemCount inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef);
// Lets a handler run the rest of the chain first and then adjust the result. inCallRef belongs to
// the handler call in progress and must not be stored for later.
OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent);
// Runs the handlers before it returns, so answers they wrote into the event can be read straight
// afterwards. The caller still owns its reference and has to release the event.
OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);

// The event loop and its timers, on the platform clock.
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef inTimer, void* inUserData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;
static inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr p) { return p; }
static inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP p) { (void)p; }

EventLoopRef GetCurrentEventLoop(void);
EventLoopRef GetMainEventLoop(void);
// inInterval 0 fires once.
OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc, void* inTimerData,
                               EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer);
// inNextFire is a delay counted from now, not a point in time: pass 0.5 for half a second, not
// GetCurrentEventTime() + 0.5.
OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire);
// Runs timers (and the desktop's pending draws) for inTimeout seconds of the platform clock; on a
// fake clock the time passes at once. Returns eventLoopTimedOutErr, or eventLoopQuitErr after
// QuitEventLoop.
OSStatus RunCurrentEventLoop(EventTimeout inTimeout);
// Both documented results of RunCurrentEventLoop are nonzero, so a caller should compare against
// eventLoopTimedOutErr and eventLoopQuitErr rather than treat anything but noErr as a failure.
OSStatus QuitEventLoop(EventLoopRef inEventLoop);
EventTime GetCurrentEventTime(void);

// Time and polled input state. TickCount is the platform clock in 60ths of a second.
UInt32 TickCount(void);
// In ticks like TickCount, so 30 would mean half a second. Compare it with the unsigned difference
// of two TickCount values, which stays right when the 32-bit count wraps after about 828 days.
UInt32 GetDblTime(void);
// A bit mask, not a button number: button n is bit n - 1, so the primary and secondary buttons
// held together give 1 | 2 = 3, the same number as kEventMouseButtonTertiary.
UInt32 GetCurrentButtonState(void);
UInt32 GetCurrentKeyModifiers(void);
// The modifiers as of the event being handled, whereas GetCurrentKeyModifiers reads the keys as
// they are now. The two differ when a key is released before its event is processed.
UInt32 GetCurrentEventKeyModifiers(void);
// The pointer in the current port's (window's) local coordinates.
void GetMouse(Point* mouseLoc);
Boolean Button(void);
Boolean StillDown(void);

OSErr Gestalt(OSType selector, SInt32* response);
enum { gestaltSystemVersion = MAC_FOURCC('s', 'y', 's', 'v') };

#ifdef __cplusplus
}
#endif
