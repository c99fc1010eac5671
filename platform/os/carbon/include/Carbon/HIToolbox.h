// Windows, the HIView/Control tree, menus, standard alerts, the keyboard layout and cursors.
// Headless: a window is a BGRA surface with a content view tree; modal UI takes its answers from
// the desktop's script (platform/Desktop.h). Main thread only.
#pragma once

#include <Carbon/CarbonEvents.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Windows --------------------------------------------------------------------------------

typedef UInt32 WindowClass;
typedef UInt32 WindowAttributes;
typedef UInt16 WindowRegionCode;
// Plain numbers, not bits: a window has one class, while its attributes are combined with |.
enum { kDocumentWindowClass = 6, kPlainWindowClass = 13, kUtilityWindowClass = 8 };
// A window with close box, collapse box and resizing is 1 | 8 | 16 = 25. The compositing bit
// changes more than looks: it puts the window's controls in HIView coordinates, relative to their
// superview rather than to the window.
enum {
    kWindowNoAttributes = 0,
    kWindowCloseBoxAttribute = (1u << 0),
    kWindowCollapseBoxAttribute = (1u << 3),
    kWindowResizableAttribute = (1u << 4),
    kWindowStandardHandlerAttribute = (1u << 25),
    kWindowCompositingAttribute = (1u << 19)
};
// The structure region includes the title bar and frame, the content region does not. Read and
// write bounds with the same code, or the window shifts by the size of its frame.
enum { kWindowStructureRgn = 32, kWindowContentRgn = 33 };

// contentBounds are global (screen) coordinates of the content area.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow);
// The view tree is released too. A view that has to outlive its window must be taken out first
// with HIViewRemoveFromSuperview, which makes the caller its owner.
void DisposeWindow(WindowRef window);
// True while the window exists (not yet disposed).
Boolean IsValidWindowPtr(WindowRef window);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* outAttributes);
// Width and height come from differences of the edges: left 100 and right 500 give a width of 400.
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds);
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds);
void SizeWindow(WindowRef window, short w, short h, Boolean fUpdate);
// hGlobal and vGlobal place the top-left corner of the content area, not that of the title bar.
void MoveWindow(WindowRef window, short hGlobal, short vGlobal, Boolean front);
void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
Boolean IsWindowVisible(WindowRef window);
Boolean IsWindowActive(WindowRef window);
OSStatus ActivateWindow(WindowRef window, Boolean activate);
void SelectWindow(WindowRef window);
OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title);
// Make this the current port before calling GetMouse for the window, because GetMouse answers in
// the coordinates of whichever port is current. Put the earlier port back afterwards.
CGrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(CGrafPtr port);
// Marks the area as needing a redraw instead of drawing it; the drawing comes with the pending
// draws that RunCurrentEventLoop carries out.
void InvalWindowRect(WindowRef window, const Rect* bounds);
void InvalWindowRgn(WindowRef window, RgnHandle region);
WindowRef FrontWindow(void);

// ---- HIView and the Control Manager ----------------------------------------------------------

typedef struct HIViewID {
    // Signature and id together identify a view. Nothing in the type makes the pair unique, so
    // code that sets IDs must avoid duplicates for HIViewFindByID to be unambiguous.
    OSType signature;
    SInt32 id;
} HIViewID;
typedef HIViewID ControlID;
// Passed to HIViewFindByID with the window's root view as the start, this finds the content view,
// the usual parent for a window's own views.
extern const HIViewID kHIViewWindowContentID;

typedef UInt32 HICoordinateSpace;
enum { kHICoordSpace72DPIGlobal = 1, kHICoordSpaceScreenPixel = 2, kHICoordSpaceWindow = 3, kHICoordSpaceView = 4 };

// Combined bits, given to CreateUserPaneControl or returned in kEventParamControlFeatures.
// Embedding, focus and tracking together are 2 | 4 | 32 = 38.
enum {
    kControlSupportsEmbedding = 1 << 1,
    kControlSupportsFocus = 1 << 2,
    kControlWantsIdle = 1 << 3,
    kControlWantsActivate = 1 << 4,
    kControlHandlesTracking = 1 << 5,
    kControlSupportsDataAccess = 1 << 13,
    kControlSupportsGetRegion = 1 << 17,
    kControlSupportsDragAndDrop = 1 << 21,
    kControlSupportsLiveFeedback = 1 << 10
};
// Zero and the negative values are requests rather than parts: 0 drops the focus, -1 and -2 ask
// the control to move it to its next or previous part. A control's own part codes must therefore
// be positive.
enum {
    kControlNoPart = 0,
    kControlFocusNoPart = 0,
    kControlFocusNextPart = -1,
    kControlFocusPrevPart = -2,
    kControlEditTextPart = 5,
    kControlIndicatorPart = 129
};
typedef ControlPartCode ControlFocusPart;
typedef UInt32 ClickActivationResult;
// The values work as two bits: 1 activates the window and 2 handles the click, so 3 does both.
enum { kActivateAndIgnoreClick = 1, kDoNotActivateAndHandleClick = 2, kActivateAndHandleClick = 3 };

// Views are CF objects: a view created here belongs to whoever created it until it is embedded;
// then its superview owns it. HIViewRemoveFromSuperview hands the reference back to the caller,
// who releases it (CFRelease) or embeds it again. DisposeWindow releases the window's tree.
OSStatus CreateUserPaneControl(WindowRef window, const Rect* boundsRect, UInt32 features, ControlRef* outControl);
OSStatus CreateRootControl(WindowRef inWindow, ControlRef* outControl);
OSStatus GetRootControl(WindowRef inWindow, ControlRef* outControl);
// The child comes first here, but second in HIViewAddSubview. Both arguments have the same type,
// so the compiler will not notice a swap. Once embedded, the view belongs to its container and the
// creator must not release it.
OSStatus EmbedControl(ControlRef inControl, ControlRef inContainer);
void DisposeControl(ControlRef theControl);
WindowRef GetControlOwner(ControlRef inControl);
WindowRef HIViewGetWindow(HIViewRef inView);
OSStatus GetSuperControl(ControlRef inControl, ControlRef* outParent);
OSStatus CountSubControls(ControlRef inControl, UInt16* outNumChildren);
// inIndex starts at 1, so a loop runs from 1 to the count from CountSubControls inclusive. When
// removing controls, go from the last index down, since the later ones move up.
OSStatus GetIndexedSubControl(ControlRef inControl, UInt16 inIndex, ControlRef* outSubControl);

HIViewRef HIViewGetRoot(WindowRef inWindow);
OSStatus HIViewFindByID(HIViewRef inStartView, HIViewID inID, HIViewRef* outView);
OSStatus HIViewAddSubview(HIViewRef inParent, HIViewRef inNewChild);
OSStatus HIViewRemoveFromSuperview(HIViewRef inView);
HIViewRef HIViewGetSuperview(HIViewRef inView);
HIViewRef HIViewGetFirstSubview(HIViewRef inView);
// Walks the siblings that start at HIViewGetFirstSubview until it gives null. Fetch the next view
// before removing the current one, which loses its place among the siblings.
HIViewRef HIViewGetNextView(HIViewRef inView);
// The frame is in the superview's coordinates and the bounds in the view's own. A view placed at
// (20, 30) has a frame origin of (20, 30), but a bounds origin of (0, 0) until
// HIViewSetBoundsOrigin changes it.
OSStatus HIViewGetFrame(HIViewRef inView, HIRect* outRect);
OSStatus HIViewSetFrame(HIViewRef inView, const HIRect* inRect);
OSStatus HIViewMoveBy(HIViewRef inView, CGFloat inDX, CGFloat inDY);
// Sets an absolute position in the superview, whereas HIViewMoveBy adds to the present one;
// calling this twice with the same values has no further effect.
OSStatus HIViewPlaceInSuperviewAt(HIViewRef inView, CGFloat inX, CGFloat inY);
OSStatus HIViewGetBounds(HIViewRef inView, HIRect* outRect);
// Scrolls the content without moving the view: with the origin at (0, 40), what lies at y = 40 in
// the view's coordinates shows at its top edge.
OSStatus HIViewSetBoundsOrigin(HIViewRef inView, CGFloat inX, CGFloat inY);
OSStatus HIViewConvertPoint(HIPoint* ioPoint, HIViewRef inSourceView, HIViewRef inDestView);
OSStatus HIViewConvertRect(HIRect* ioRect, HIViewRef inSourceView, HIViewRef inDestView);
// Converts in place. The object argument has to suit its space: a WindowRef for
// kHICoordSpaceWindow and an HIViewRef for kHICoordSpaceView. As it is a void pointer, the
// compiler cannot check the match.
void HIPointConvert(HIPoint* ioPoint, HICoordinateSpace inSourceSpace, void* inSourceObject,
                    HICoordinateSpace inDestinationSpace, void* inDestinationObject);
void HIRectConvert(HIRect* ioRect, HICoordinateSpace inSourceSpace, void* inSourceObject,
                   HICoordinateSpace inDestinationSpace, void* inDestinationObject);
// Marks the view for a later draw, so several changes can share one redraw. Draw1Control is the
// call for drawing at once.
OSStatus HIViewSetNeedsDisplay(HIViewRef inView, Boolean inNeedsDisplay);
OSStatus HIViewSetNeedsDisplayInRect(HIViewRef inView, const HIRect* inRect, Boolean inNeedsDisplay);
OSStatus HIViewSetNeedsDisplayInRegion(HIViewRef inView, RgnHandle inRgn, Boolean inNeedsDisplay);
OSStatus HIViewSetVisible(HIViewRef inView, Boolean inVisible);
Boolean HIViewIsVisible(HIViewRef inView);
OSStatus SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean inDoDraw);
// The deepest visible view under the event's window mouse location.
OSStatus HIViewGetViewForMouseEvent(HIViewRef inView, EventRef inEvent, HIViewRef* outView);
OSStatus HIViewAdvanceFocus(HIViewRef inRootForFocus, EventModifiers inModifiers);
// inPart may be a part of the control or one of the focus requests; kControlFocusNoPart takes the
// focus away from the control.
OSStatus SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlFocusPart inPart);
OSStatus GetKeyboardFocus(WindowRef inWindow, ControlRef* outControl);
OSStatus SetUserFocusWindow(WindowRef inWindow);
// Not a window: it is cast to WindowRef and passed to SetUserFocusWindow to return to automatic
// focus.
enum { kUserFocusAuto = -1 };
OSStatus SetControlDragTrackingEnabled(ControlRef inControl, Boolean inTracks);
OSStatus SetAutomaticControlDragTrackingEnabledForWindow(WindowRef inWindow, Boolean inTracks);

// Rect has 16-bit integer edges, so a fractional HIRect frame cannot be kept exactly when it is
// read here and written back with SetControlBounds.
Rect* GetControlBounds(ControlRef control, Rect* bounds);
void SetControlBounds(ControlRef control, const Rect* bounds);
void SizeControl(ControlRef theControl, SInt16 w, SInt16 h);
// Here h is the horizontal position and v the vertical one, while in SizeControl h is the height.
void MoveControl(ControlRef theControl, SInt16 h, SInt16 v);
void Draw1Control(ControlRef theControl);
// Holds only 32 bits, so a pointer does not fit in a 64-bit build; store one as bytes with
// SetControlData under a tag of its own.
void SetControlReference(ControlRef theControl, SInt32 data);
SInt32 GetControlReference(ControlRef theControl);
void SetControl32BitValue(ControlRef theControl, SInt32 newValue);
SInt32 GetControl32BitValue(ControlRef theControl);

// Tagged data, kept per part and tag.
OSStatus SetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inSize, const void* inData);
OSStatus GetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inBufferSize,
                        void* inBuffer, Size* outActualSize);
// Call this first when the data has no fixed length, allocate that many bytes, and then pass the
// buffer and its size to GetControlData.
OSStatus GetControlDataSize(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size* outMaxSize);
enum { errDataNotSupported = -30580, errControlHiddenOrDisabled = -30585, errUnknownControl = -30584 };

// ---- Menus ----------------------------------------------------------------------------------

typedef struct OpaqueMenuRef* MenuRef;
// PopUpMenuSelect returns the ID in its high 16 bits: item 3 of menu 200 gives 200 * 65536 + 3 =
// 13107203. Sub-menus need IDs of their own, or their items cannot be told from the parent's.
typedef SInt16 MenuID;
// Items count from 1. As inAfterItem in InsertMenuItemTextWithCFString, 0 puts the new item at the
// top.
typedef UInt16 MenuItemIndex;
typedef UInt32 MenuCommand;
typedef UInt32 MenuAttributes;
typedef UInt32 MenuItemAttributes;
typedef SInt16 CharParameter;
enum {
    kMenuItemAttrDisabled = (1 << 0),
    kMenuItemAttrIconDisabled = (1 << 1),
    kMenuItemAttrSubmenuParentChoosable = (1 << 2),
    kMenuItemAttrDynamic = (1 << 3),
    kMenuItemAttrNotPreviousAlternate = (1 << 4),
    kMenuItemAttrHidden = (1 << 5),
    kMenuItemAttrSeparator = (1 << 6),
    kMenuItemAttrSectionHeader = (1 << 7),
    kMenuItemAttrIgnoreMeta = (1 << 8)
};
enum { kMenuAttrExcludesMarkColumn = (1 << 0), kMenuAttrAutoDisable = (1 << 2) };
// Command is implied, so the value 0 means Command alone. Shift and Option without Command is 1 |
// 2 | 8 = 11.
enum { kMenuShiftModifier = 1, kMenuOptionModifier = 2, kMenuControlModifier = 4, kMenuNoCommandModifier = 8 };
enum { kMenuNullGlyph = 0x00, kMenuCheckmarkGlyph = 0x12 };

SInt16 UniqueID(ResType theType);
OSStatus CreateNewMenu(MenuID inMenuID, MenuAttributes inMenuAttributes, MenuRef* outMenuRef);
void DisposeMenu(MenuRef theMenu);
MenuID GetMenuID(MenuRef menu);
void InsertMenu(MenuRef theMenu, MenuID beforeID);
void DeleteMenu(MenuID menuID);
// Looks in the list filled by InsertMenu, so a menu that was only created is not found by its ID.
// DeleteMenu takes a menu off that list without disposing of it.
MenuRef GetMenuHandle(MenuID menuID);
OSStatus AppendMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString, MenuItemAttributes inAttributes,
                                        MenuCommand inCommandID, MenuItemIndex* outNewItem);
OSStatus InsertMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString, MenuItemIndex inAfterItem,
                                        MenuItemAttributes inAttributes, MenuCommand inCommandID);
OSStatus SetMenuItemTextWithCFString(MenuRef inMenu, MenuItemIndex inItem, CFStringRef inString);
// Follows the CoreFoundation copy rule: the caller owns the returned string and releases it.
OSStatus CopyMenuItemTextAsCFString(MenuRef inMenu, MenuItemIndex inItem, CFStringRef* outString);
// The items below move up by one: after item 2 is deleted, the old item 3 is item 2. Delete
// several from the highest index down.
void DeleteMenuItem(MenuRef theMenu, MenuItemIndex item);
UInt16 CountMenuItems(MenuRef theMenu);
// Refers to the sub-menu by ID, so that menu has to be in the menu list.
// SetMenuItemHierarchicalMenu takes the menu itself and avoids the lookup.
OSErr SetMenuItemHierarchicalID(MenuRef inMenu, MenuItemIndex inItem, MenuID inHierID);
OSStatus SetMenuItemHierarchicalMenu(MenuRef inMenu, MenuItemIndex inItem, MenuRef inHierMenu);
void SetItemCmd(MenuRef theMenu, MenuItemIndex item, CharParameter cmdChar);
OSErr SetMenuItemKeyGlyph(MenuRef theMenu, MenuItemIndex item, SInt16 glyph);
OSErr SetMenuItemModifiers(MenuRef theMenu, MenuItemIndex item, UInt8 modifiers);
void CheckMenuItem(MenuRef theMenu, MenuItemIndex item, Boolean checked);
void EnableMenuItem(MenuRef theMenu, MenuItemIndex item);
void DisableMenuItem(MenuRef theMenu, MenuItemIndex item);
// Call this after changing items and before reading GetMenuHeight or GetMenuWidth, so that the
// measurements match the present contents.
void CalcMenuSize(MenuRef theMenu);
SInt16 GetMenuHeight(MenuRef menu);
SInt16 GetMenuWidth(MenuRef menu);
// The scripted answer: (menuID << 16) | item of the chosen item (in a sub-menu: that sub-menu's
// ID), or 0 when dismissed. The menu as shown is recorded in the desktop log.
SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem);

// ---- Standard alerts ------------------------------------------------------------------------

typedef struct OpaqueDialogPtr* DialogRef;
typedef DialogRef DialogPtr;
typedef SInt16 DialogItemIndex;
typedef SInt16 AlertType;
enum { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };
enum { kAlertStdAlertOKButton = 1, kAlertStdAlertCancelButton = 2, kAlertStdAlertOtherButton = 3 };
enum { kStdCFStringAlertVersionOne = 1 };
enum { kWindowDefaultPosition = 0, kWindowAlertPositionParentWindow = 0xB00A };
// A marker address rather than a string object: compare it, but do not retain, release or read it.
// All three markers are the same value, so the field they stand in decides which default text is
// meant.
#define kAlertDefaultOKText ((CFStringRef)(intptr_t)-1)
#define kAlertDefaultCancelText ((CFStringRef)(intptr_t)-1)
#define kAlertDefaultOtherText ((CFStringRef)(intptr_t)-1)

typedef struct AlertStdCFStringAlertParamRec {
    UInt32 version;
    Boolean movable;
    Boolean helpButton;
    CFStringRef defaultText;
    CFStringRef cancelText;
    CFStringRef otherText;
    // defaultButton and cancelButton hold kAlertStdAlert button numbers. cancelButton also settles
    // the outcome when the desktop's script has no answer, because RunStandardAlert then prefers
    // it to the default button.
    SInt16 defaultButton;
    SInt16 cancelButton;
    UInt16 position;
    OptionBits flags;
} AlertStdCFStringAlertParamRec;

typedef Boolean (*ModalFilterProcPtr)(DialogRef theDialog, void* theEvent, DialogItemIndex* itemHit);
typedef ModalFilterProcPtr ModalFilterUPP;

// Call this before setting single fields, so that the fields left alone and the version hold
// proper values.
OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec* param, UInt32 version);
// Only builds the alert. RunStandardAlert shows and disposes of it, so each reference can be run
// once and must not be used afterwards.
OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert);
// Shows the alert (recorded in the desktop log), takes the scripted button and disposes of the
// alert. Without an answer: the cancel button when there is one, else the default button.
OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP filterProc, DialogItemIndex* outItemHit);

// ---- Keyboard layout and cursors --------------------------------------------------------------

typedef struct OpaqueKeyboardLayoutRef* KeyboardLayoutRef;
typedef UInt32 KeyboardLayoutPropertyTag;
enum { kKLKCHRData = 0, kKLuchrData = 1, kKLIdentifier = 2, kKLName = 6 };
// A US layout.
OSStatus KLGetCurrentKeyboardLayout(KeyboardLayoutRef* oKeyboardLayout);
// oValue receives a pointer to the layout's own data, which the caller must not free. The
// kKLKCHRData table is the transData for KeyTranslate. For key code 0x24 with Shift, shiftKey >> 8
// is 0x02, so the keycode argument is 0x0224.
OSStatus KLGetKeyboardLayoutProperty(KeyboardLayoutRef iKeyboardLayout, KeyboardLayoutPropertyTag iPropertyTag,
                                     const void** oValue);
// keycode: the Mac virtual key code in bits 0-6, the modifier byte (modifiers >> 8) in bits
// 8-15. Returns the character code in the low byte (0 when the key has none).
UInt32 KeyTranslate(const void* transData, UInt16 keycode, UInt32* state);

typedef SInt32 ThemeCursor;
// The numbers jump from 10 to 17, so they cannot be walked as a continuous range or used as the
// index of a compact table.
enum {
    kThemeArrowCursor = 0,
    kThemeCopyArrowCursor = 1,
    kThemeAliasArrowCursor = 2,
    kThemeContextualMenuArrowCursor = 3,
    kThemeIBeamCursor = 4,
    kThemeCrossCursor = 5,
    kThemePlusCursor = 6,
    kThemeWatchCursor = 7,
    kThemeClosedHandCursor = 8,
    kThemeOpenHandCursor = 9,
    kThemePointingHandCursor = 10,
    kThemeResizeLeftRightCursor = 17,
    kThemeNotAllowedCursor = 18,
    kThemeResizeUpDownCursor = 21
};
OSStatus SetThemeCursor(ThemeCursor inCursor);
void InitCursor(void);

// ---- Drag Manager and pasteboards (minimal: nothing is ever dragged in) ------------------------

typedef struct OpaquePasteboardRef* PasteboardRef;
OSErr GetDragMouse(DragRef theDrag, Point* mouse, Point* globalPinnedMouse);
OSStatus GetDragPasteboard(DragRef inDrag, PasteboardRef* outPasteboard);
// The last step for a drag handler: it takes the DragRef from kEventParamDragRef, gets the
// pasteboard with GetDragPasteboard and counts the items before accepting.
OSStatus PasteboardGetItemCount(PasteboardRef inPasteboard, ItemCount* outItemCount);

#ifdef __cplusplus
}
#endif
