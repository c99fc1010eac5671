// Launch Services: asking the system to open a URL or a folder. On this platform nothing is
// launched: each request is recorded (platform/LaunchRecorder.h) for tests and the desktop log.
#pragma once

#include <Carbon/Files.h>
#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kLSUnknownErr = -10810,
    kLSApplicationNotFoundErr = -10814,
    kLSLaunchInProgressErr = -10818,
    kLSNoExecutableErr = -10827
};

// Records the URL; noErr. paramErr for a null or non-URL argument. No application runs, so
// outLaunchedURL, when given, is set to NULL.
OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL);

typedef OptionBits LSRequestedInfo;
enum {
    kLSRequestExtension = 0x00000001,
    kLSRequestTypeCreator = 0x00000002,
    kLSRequestBasicFlagsOnly = 0x00000004,
    kLSRequestAllFlags = 0x00000010,
    kLSRequestAllInfo = (int)0xFFFFFFFF
};
typedef OptionBits LSItemInfoFlags;
enum {
    kLSItemInfoIsPlainFile = 0x00000001,
    kLSItemInfoIsPackage = 0x00000002,
    kLSItemInfoIsApplication = 0x00000004,
    kLSItemInfoIsContainer = 0x00000008,
    kLSItemInfoIsSymlink = 0x00000020,
    kLSItemInfoIsInvisible = 0x00000040
};
typedef struct LSItemInfoRecord {
    LSItemInfoFlags flags;
    OSType filetype;
    OSType creator;
    CFStringRef extension;  // the caller releases it
} LSItemInfoRecord;

// Linux files have no type and creator (both 0); the extension is the text after the last dot
// of the name (NULL when there is none); a name starting with "." is invisible.
OSStatus LSCopyItemInfoForRef(const FSRef* inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo);

#ifdef __cplusplus
}
#endif
