// Navigation Services open, save and choose-folder dialogs, answered by the desktop's scripted
// user, and the Apple Event descriptors their replies are made of. Main thread only.
#pragma once

#include <Carbon/Files.h>
#include <Carbon/HIToolbox.h>

#ifdef __cplusplus
extern "C" {
#endif

// Declares the calls for file dialogs, the descriptors that carry the chosen files, and an
// edit-text control. A dialog is created from a filled-in options record, run, and then asked for
// the user's action and for a reply. The reply's selection is a descriptor list, walked with
// AECountItems and AEGetNthPtr. The reply and the dialog are separate resources, so each has its
// own dispose call, the reply's coming first.
typedef OSType DescType;
typedef OSType AEKeyword;
typedef struct OpaqueAEDataStorage* AEDataStorage;
typedef struct AEDesc {
    DescType descriptorType;
    AEDataStorage dataHandle;
} AEDesc;
// A list and an address are the same struct as a single descriptor, so the compiler accepts one
// for another. Only descriptorType tells them apart at run time.
typedef AEDesc AEDescList;
typedef AEDesc AEAddressDesc;

// Each code is exactly four characters, so the trailing space in 'fss ' is part of the value.
enum { typeNull = MAC_FOURCC('n', 'u', 'l', 'l'), typeAEList = MAC_FOURCC('l', 'i', 's', 't'), typeFSRef = MAC_FOURCC('f', 's', 'r', 'f'), typeFSS = MAC_FOURCC('f', 's', 's', ' ') };
enum { errAEDescNotFound = -1701, errAEIllegalIndex = -1719, errAECoercionFail = -1700 };

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
OSErr AEDisposeDesc(AEDesc* theAEDesc);
OSErr AECountItems(const AEDescList* theAEDescList, long* theCount);
// Items are numbered from 1. typeFSRef gives the item's FSRef.
OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);

typedef struct OpaqueNavDialogRef* NavDialogRef;
typedef UInt32 NavDialogOptionFlags;
enum {
    // 0xE4 is 0x80 + 0x40 + 0x20 + 0x04, so the defaults already include kNavAllowMultipleFiles
    // and kNavAllowPreviews. A caller that wants a single file must clear the bit: 0xE4 & ~0x80
    // gives 0x64.
    kNavDefaultNavDlogOptions = 0x000000E4,
    kNavNoTypePopup = 0x00000001,
    kNavAllFilesInPopup = 0x00000010,
    kNavAllowPreviews = 0x00000040,
    kNavAllowMultipleFiles = 0x00000080,
    kNavAllowInvisibleFiles = 0x00000100,
    kNavSupportPackages = 0x00001000,
    kNavDontConfirmReplacement = 0x00010000,
    kNavPreserveSaveFileExtension = 0x00020000
};
typedef UInt32 WindowModality;
enum { kWindowModalityNone = 0, kWindowModalitySystemModal = 1, kWindowModalityAppModal = 2, kWindowModalityWindowModal = 3 };

// Fill this with NavGetDefaultDialogCreationOptions first and then change single fields, so that
// the fields a caller doesn't know about hold valid values.
typedef struct NavDialogCreationOptions {
    UInt16 version;
    NavDialogOptionFlags optionFlags;
    Point location;
    CFStringRef clientName;
    CFStringRef windowTitle;
    CFStringRef actionButtonLabel;
    CFStringRef cancelButtonLabel;
    CFStringRef saveFileName;
    CFStringRef message;
    UInt32 preferenceKey;
    CFArrayRef popupExtension;
    WindowModality modality;
    // Matters for kWindowModalityWindowModal, where the dialog belongs to one window.
    WindowRef parentWindow;
    char reserved[16];
} NavDialogCreationOptions;

typedef struct NavReplyRecord {
    UInt16 version;
    // Check this before reading the selection or the name.
    Boolean validRecord;
    Boolean replacing;
    Boolean isStationery;
    Boolean translationNeeded;
    // For a save this holds the folder, not the file; the file's name is in saveFileName, and the
    // caller joins the two.
    AEDescList selection;
    ScriptCode keyScript;
    void** fileTranslation;
    UInt32 reserved1;
    CFStringRef saveFileName;
    Boolean saveFileExtensionHidden;
    UInt8 reserved2;
    char reserved[225];
} NavReplyRecord;

typedef UInt32 NavUserAction;
enum {
    kNavUserActionNone = 0,
    kNavUserActionCancel = 1,
    kNavUserActionOpen = 2,
    kNavUserActionSaveAs = 3,
    kNavUserActionChoose = 4
};

typedef struct NavFileOrFolderInfo {
    UInt16 version;
    Boolean isFolder;
    Boolean visible;
    UInt32 creationDate;
    UInt32 modificationDate;
    char reserved[64];
} NavFileOrFolderInfo;

typedef SInt32 NavEventCallbackMessage;
typedef SInt16 NavFilterModes;
// The record is only declared, so code using this header can pass the pointer along but can't read
// fields through it.
typedef struct NavCBRec* NavCBRecPtr;
typedef void (*NavEventProcPtr)(NavEventCallbackMessage callBackSelector, NavCBRecPtr callBackParms, void* callBackUD);
typedef NavEventProcPtr NavEventUPP;
// The result decides whether the item is accepted. An open dialog cancels if its scripted answer
// is a file the filter turns down.
typedef Boolean (*NavObjectFilterProcPtr)(AEDesc* theItem, void* info, void* callBackUD, NavFilterModes filterMode);
typedef NavObjectFilterProcPtr NavObjectFilterUPP;
typedef Boolean (*NavPreviewProcPtr)(NavCBRecPtr callBackParms, void* callBackUD);
typedef NavPreviewProcPtr NavPreviewUPP;
typedef void* NavTypeListHandle;
// A UPP here is the plain function pointer: the New functions return their argument and allocate
// nothing, so the Dispose functions have nothing to free.
static inline NavEventUPP NewNavEventUPP(NavEventProcPtr p) { return p; }
static inline NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr p) { return p; }
static inline NavPreviewUPP NewNavPreviewUPP(NavPreviewProcPtr p) { return p; }
static inline void DisposeNavEventUPP(NavEventUPP p) { (void)p; }
static inline void DisposeNavObjectFilterUPP(NavObjectFilterUPP p) { (void)p; }
enum { kNavFilteringBrowserList = 0 };

typedef SInt32 NavCustomControlMessage;
enum { kNavCtlSetLocation = 8 };

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions);
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* inOptions, NavTypeListHandle inTypeList,
                                NavEventUPP inEventProc, NavPreviewUPP inPreviewProc, NavObjectFilterUPP inFilterProc,
                                void* inClientData, NavDialogRef* outDialog);
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* inOptions, OSType inFileType, OSType inFileCreator,
                                NavEventUPP inEventProc, void* inClientData, NavDialogRef* outDialog);
OSStatus NavCreateChooseFolderDialog(const NavDialogCreationOptions* inOptions, NavEventUPP inEventProc,
                                     NavObjectFilterUPP inFilterProc, void* inClientData, NavDialogRef* outDialog);
OSErr NavCustomControl(NavDialogRef inDialog, NavCustomControlMessage inSelector, void* ioParms);
// Takes the scripted answer (recorded in the desktop log). Open: an existing file the filter
// accepts; choose folder: an existing folder; save: a path whose folder exists (the reply
// holds the folder and the name). Anything else, or no answer, cancels.
OSStatus NavDialogRun(NavDialogRef inDialog);
// Meaningful after NavDialogRun. A scripted answer that doesn't fit the dialog counts as a cancel,
// so test for kNavUserActionCancel before asking for a reply.
NavUserAction NavDialogGetUserAction(NavDialogRef inDialog);
OSStatus NavDialogGetReply(NavDialogRef inDialog, NavReplyRecord* outReply);
// Pairs with a successful NavDialogGetReply. Copy what is needed out of the selection and
// saveFileName before calling it.
OSStatus NavDisposeReply(NavReplyRecord* inReply);
void NavDialogDispose(NavDialogRef inDialog);

// ---- The Unicode edit-text control ------------------------------------------------------------

typedef struct RGBColor {
    UInt16 red;
    UInt16 green;
    UInt16 blue;
} RGBColor;
// The flags field says which of the other fields count. To set font and size only, use
// kControlUseFontMask | kControlUseSizeMask, which is 0x0005; just is then ignored.
typedef struct ControlFontStyleRec {
    SInt16 flags;
    SInt16 font;
    SInt16 size;
    SInt16 style;
    SInt16 mode;
    SInt16 just;
    RGBColor foreColor;
    RGBColor backColor;
} ControlFontStyleRec;
// Both offsets are signed 16-bit, so a position past 32767 can't be expressed. Equal values mean
// an insertion point.
typedef struct ControlEditTextSelectionRec {
    SInt16 selStart;
    SInt16 selEnd;
} ControlEditTextSelectionRec;
enum {
    kControlEditTextCFStringTag = MAC_FOURCC('c', 'f', 's', 't'),
    kControlEditTextSelectionTag = MAC_FOURCC('s', 'e', 'l', 'e'),
    kControlEditTextSingleLineTag = MAC_FOURCC('s', 'g', 'l', 'c'),
    kControlFontStyleTag = MAC_FOURCC('f', 'o', 'n', 't')
};
enum { kControlUseFontMask = 0x0001, kControlUseSizeMask = 0x0004, kControlUseJustMask = 0x0040 };
// Values for the just field, used when kControlUseJustMask is set. teFlushDefault follows the
// script direction, while teFlushLeft forces the left side.
enum { teFlushDefault = 0, teCenter = 1, teFlushRight = -1, teFlushLeft = -2 };

// An edit field: keys that reach it (not taken by a handler installed on it) edit the text at
// the selection; Backspace deletes. MAC_FOURCC('c', 'f', 's', 't') gets a new string the caller releases.
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* boundsRect, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* outControl);

// The font family number for a name (0, the system font, when unknown).
void GetFNum(ConstStr255Param name, SInt16* familyID);

#ifdef __cplusplus
}
#endif
