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

// ---- Folder iteration -----------------------------------------------------------------------

typedef struct OpaqueFSIterator* FSIterator;
typedef OptionBits FSIteratorFlags;
typedef UInt32 FSCatalogInfoBitmap;
typedef SInt16 FSVolumeRefNum;
enum { kFSIterateFlat = 0, kFSIterateSubtree = 1 };
enum {
    kFSCatInfoNone = 0x00000000,
    kFSCatInfoTextEncoding = 0x00000001,
    kFSCatInfoNodeFlags = 0x00000002,
    kFSCatInfoVolume = 0x00000004,
    kFSCatInfoParentDirID = 0x00000008,
    kFSCatInfoNodeID = 0x00000010,
    kFSCatInfoFinderInfo = 0x00000800,
    kFSCatInfoDataSizes = 0x00004000,
    kFSCatInfoValence = 0x00020000
};
enum { kFSNodeLockedMask = 0x0001, kFSNodeIsDirectoryMask = 0x0010 };
enum { kIsOnDesk = 0x0001, kIsInvisible = 0x4000, kIsAlias = 0x8000 };
enum { errFSNoMoreItems = -1417, errFSBadItemCount = -1418, errFSBadIteratorFlags = -1413 };

#pragma pack(push, 2)
typedef struct UTCDateTime {
    UInt16 highSeconds;
    UInt32 lowSeconds;
    UInt16 fraction;
} UTCDateTime;
typedef struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
} HFSUniStr255;
// Finder information: for files {type, creator, flags, location, reserved}, for folders
// {window bounds, flags, location, reserved}; the flags (kIsInvisible) are at byte 8 in both.
typedef struct FSCatalogInfo {
    UInt16 nodeFlags;
    FSVolumeRefNum volume;
    UInt32 parentDirID;
    UInt32 nodeID;
    UInt8 sharingFlags;
    UInt8 userPrivileges;
    UInt8 reserved1;
    UInt8 reserved2;
    UTCDateTime createDate;
    UTCDateTime contentModDate;
    UTCDateTime attributeModDate;
    UTCDateTime accessDate;
    UTCDateTime backupDate;
    UInt32 permissions[4];
    UInt8 finderInfo[16];
    UInt8 extFinderInfo[16];
    UInt64 dataLogicalSize;
    UInt64 dataPhysicalSize;
    UInt64 rsrcLogicalSize;
    UInt64 rsrcPhysicalSize;
    UInt32 valence;
    UInt32 textEncodingHint;
} FSCatalogInfo;
typedef struct FSSpec {
    SInt16 vRefNum;
    SInt32 parID;
    Str63 name;
} FSSpec;
#pragma pack(pop)
typedef FSSpec* FSSpecPtr;

// Entries of one folder (flat only), "." and ".." left out, in byte order of their names. A
// name starting with "." is invisible (kIsInvisible in the Finder flags).
OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator);
OSErr FSCloseIterator(FSIterator iterator);
OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfos,
                           FSRef* refs, FSSpecPtr specs, HFSUniStr255* names);

// ---- Classic file specifications -------------------------------------------------------------
// Folders get directory IDs on first use (2 is "/"); the one volume is -100. An FSSpec names an
// item by its folder's ID and a name of at most 63 bytes.

enum { fsRtParID = 1, fsRtDirID = 2, kStandInVolume = -100 };
enum { bdNamErr = -37, nsvErr = -35 };

// The item's catalog information (node flags, volume, parent and node IDs), name, FSSpec and
// parent folder; any output may be null. bdNamErr when the name does not fit an FSSpec.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpecPtr fsSpec, FSRef* parentRef);
// The FSRef of an existing item named by an FSSpec (the folder itself when the name is empty).
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);

typedef struct DirInfo {
    void* qLink;
    SInt16 qType;
    SInt16 ioTrap;
    void* ioCmdAddr;
    void* ioCompletion;
    OSErr ioResult;
    StringPtr ioNamePtr;
    SInt16 ioVRefNum;
    SInt16 ioFRefNum;
    SInt8 ioFVersNum;
    SInt8 filler1;
    SInt16 ioFDirIndex;
    SInt8 ioFlAttrib;
    SInt8 ioACUser;
    SInt32 ioDrDirID;
    UInt16 ioDrNmFls;
    SInt32 ioDrParID;
} DirInfo;
typedef union CInfoPBRec {
    DirInfo dirInfo;
} CInfoPBRec;
typedef CInfoPBRec* CInfoPBPtr;
enum { kioFlAttribDirMask = 0x10 };

// Catalog information of a folder or file. ioFDirIndex < 0: the folder ioDrDirID itself;
// 0: the item ioNamePtr inside folder ioDrDirID. For a folder, ioDrDirID becomes its own ID and
// ioDrParID its parent's; ioFlAttrib has kioFlAttribDirMask for folders.
OSErr PBGetCatInfoSync(CInfoPBPtr paramBlock);

// ---- The Resource Manager's current file (no resource files exist here) ------------------------

SInt16 CurResFile(void);
void UseResFile(SInt16 refNum);

// ---- Text encoding conversion -----------------------------------------------------------------

typedef UInt32 TextEncoding;
typedef UInt32 ByteOffset;
typedef struct OpaqueUnicodeToTextInfo* UnicodeToTextInfo;
enum { kTextEncodingMacRoman = 0, kTextEncodingISOLatin1 = 0x0201, kTextEncodingWindowsLatin1 = 0x0500 };
enum { smSystemScript = -1, smRoman = 0 };
enum { kTextLanguageDontCare = -128, kTextRegionDontCare = -128 };
enum { kUnicodeUseFallbacksMask = 0x00000001, kUnicodeLooseMappingsMask = 0x00000020 };
enum { kTECUnmappableElementErr = -8734, kTECOutputBufferFullStatus = -8785, kTextUnsupportedEncodingErr = -8738 };

// The system script is Mac Roman.
OSStatus UpgradeScriptInfoToTextEncoding(ScriptCode iTextScriptID, LangCode iTextLanguageID, RegionCode iRegionID,
                                         ConstStr255Param iTextFontname, TextEncoding* oEncoding);
OSStatus CreateUnicodeToTextInfoByEncoding(TextEncoding iEncoding, UnicodeToTextInfo* oUnicodeToTextInfo);
// Converts whole characters while they fit in iOutputBufLen bytes. Characters the encoding
// lacks become '?' with the fallback or loose-mapping flags, else end the conversion with
// kTECUnmappableElementErr. iUnicodeLen is in bytes.
OSStatus ConvertFromUnicodeToText(UnicodeToTextInfo iUnicodeToTextInfo, ByteCount iUnicodeLen, const UniChar* iUnicodeStr,
                                  OptionBits iControlFlags, ItemCount iOffsetCount, const ByteOffset* iOffsetArray,
                                  ItemCount* oOffsetCount, ByteOffset* oOffsetArray, ByteCount iOutputBufLen,
                                  ByteCount* oInputRead, ByteCount* oOutputLen, LogicalAddress oOutputStr);
OSStatus DisposeUnicodeToTextInfo(UnicodeToTextInfo* ioUnicodeToTextInfo);

#ifdef __cplusplus
}
#endif
