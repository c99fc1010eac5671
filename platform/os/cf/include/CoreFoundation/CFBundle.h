// CFBundle: a folder "<Name>.bundle/Contents/{Info.plist, MacOS/<executable>, Resources/}".
// Bundles are uniqued per normalised path: CFBundleCreate for a bundle that already exists returns
// that same object, retained again. Main thread, or the caller's own locking, for creation.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CFBundleObject* CFBundleRef;
typedef int CFBundleRefNum;

extern const CFStringRef kCFBundleInfoDictionaryVersionKey;
extern const CFStringRef kCFBundleExecutableKey;
extern const CFStringRef kCFBundleIdentifierKey;
extern const CFStringRef kCFBundleVersionKey;
extern const CFStringRef kCFBundleDevelopmentRegionKey;
extern const CFStringRef kCFBundleNameKey;
extern const CFStringRef kCFBundleLocalizationsKey;

CFTypeID CFBundleGetTypeID(void);

// NULL when the URL is not an existing folder. A folder without an Info.plist (or with an
// unreadable one) is still a bundle with an empty info dictionary.
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
// The bundle of the running program's image, or NULL when the program is not in a bundle.
CFBundleRef CFBundleGetMainBundle(void);
// A bundle already created (and still alive) whose CFBundleIdentifier matches; Get rule.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);
// Every bundle currently alive; Get rule (the array is owned by the platform and replaced on
// the next call).
CFArrayRef CFBundleGetAllBundles(void);

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
CFURLRef CFBundleCopySupportFilesDirectoryURL(CFBundleRef bundle);
CFURLRef CFBundleCopyPrivateFrameworksURL(CFBundleRef bundle);
// Finds "<resourceName>.<resourceType>" (type may be NULL or empty, or already part of the name)
// in Resources/<subDirName>/, then in Resources/<lang>.lproj/<subDirName>/ for the development
// region and "English"/"en". NULL when absent. Names that leave the resources folder ("..",
// absolute paths) are refused.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);
// Every resource of that type (all files when resourceType is NULL) in Resources/<subDirName>/.
CFArrayRef CFBundleCopyResourceURLsOfType(CFBundleRef bundle, CFStringRef resourceType, CFStringRef subDirName);

// The parsed Info.plist; Get rule. Never NULL for a live bundle.
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
CFDictionaryRef CFBundleGetLocalInfoDictionary(CFBundleRef bundle);
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
UInt32 CFBundleGetVersionNumber(CFBundleRef bundle);
CFStringRef CFBundleGetDevelopmentRegion(CFBundleRef bundle);

// The executable is "Contents/MacOS/<CFBundleExecutable>.so" (or without ".so" when that file
// exists). Loading opens it with dlopen; unloading closes it.
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
void CFBundleUnloadExecutable(CFBundleRef bundle);
// Loads the executable when needed and looks the symbol up; NULL when absent.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
void* CFBundleGetDataPointerForName(CFBundleRef bundle, CFStringRef symbolName);

// The text for key in Resources/<lang>.lproj/<tableName or "Localizable">.strings (either an XML
// property list or "key" = "value"; lines). Not found: value when given and non-empty, else key.
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName);

// Resource Manager maps do not exist on this platform: open returns a placeholder reference
// number and close does nothing.
CFBundleRefNum CFBundleOpenBundleResourceMap(CFBundleRef bundle);
void CFBundleCloseBundleResourceMap(CFBundleRef bundle, CFBundleRefNum refNum);

#ifdef __cplusplus
}
#endif
