// File Manager references as paths, and the folder domains (FSFindFolder) under the platform root.
#pragma once

#include <Carbon/CarbonTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

// An FSRef holds the absolute UTF-8 POSIX path of an existing item, NUL-terminated.
typedef struct FSRef {
    UInt8 hidden[80 * 16];
} FSRef;
typedef FSRef* FSRefPtr;

enum { kOnSystemDisk = -32768, kOnAppropriateDisk = -32767, kSystemDomain = -32766, kLocalDomain = -32765,
       kNetworkDomain = -32764, kUserDomain = -32763 };
enum { kCreateFolder = 1, kDontCreateFolder = 0 };
enum {
    kPreferencesFolderType = MAC_FOURCC('p', 'r', 'e', 'f'),
    kApplicationSupportFolderType = MAC_FOURCC('a', 's', 'u', 'p'),
    kDesktopFolderType = MAC_FOURCC('d', 'e', 's', 'k'),
    kDocumentsFolderType = MAC_FOURCC('d', 'o', 'c', 's'),
    kDomainLibraryFolderType = MAC_FOURCC('d', 'l', 'i', 'b'),
    kCachedDataFolderType = MAC_FOURCC('c', 'a', 'c', 'h'),
    kAudioSupportFolderType = MAC_FOURCC('a', 'd', 'i', 'o'),
    kAudioPresetsFolderType = MAC_FOURCC('a', 'p', 'r', 'e'),
    kAudioPlugInsFolderType = MAC_FOURCC('a', 'p', 'l', 'g'),
    kAudioComponentsFolderType = MAC_FOURCC('a', 'c', 'm', 'p')
};

// Folders under PLUGIN_FS_ROOT (platform/Folders.h); fnfErr when absent and not created.
OSErr FSFindFolder(short vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);
// noErr only for an existing item; fnfErr otherwise; paramErr for a path too long for an FSRef.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// Copies the path with a NUL; paramErr when maxPathSize is too small.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);

#ifdef __cplusplus
}
#endif
