// FSRefs as paths, FSFindFolder over the platform's folder domains, folder iteration, and text
// encoding conversion.
#include "platform/Folders.h"
#include "platform/os/cf/TextEncoding.h"

#include <Carbon/Files.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Maps Carbon file references, classic file specifications and Unicode text onto POSIX paths and
// byte strings. An FSRef carries its path in its own hidden bytes, written by setRef and read by
// refPath, so it owns nothing that needs freeing. Classic specifications name a folder by number
// instead; directoryID hands the numbers out and directoryPath turns them back, through one locked
// table for the whole process. Folder iteration reads and sorts the names when it is opened, and
// FSGetCatalogInfoBulk then deals them out in batches. Text conversion goes character by character
// and reports how much input it used, so a caller can resume.
bool setRef(FSRef* ref, const std::string& path) {
    // A path exactly as long as the field is refused too, because refPath relies on at least one
    // zero byte after the text.
    if (path.size() >= sizeof ref->hidden) return false;
    std::memset(ref->hidden, 0, sizeof ref->hidden);
    std::memcpy(ref->hidden, path.data(), path.size());
    return true;
}

std::string refPath(const FSRef* ref) {
    const char* p = reinterpret_cast<const char*>(ref->hidden);
    // The bounded length keeps the read inside the field even for a reference that setRef did not
    // fill. A zeroed reference gives an empty path, which FSRefMakePath and FSGetCatalogInfo
    // report as fnfErr.
    return std::string(p, strnlen(p, sizeof ref->hidden));
}

}  // namespace

extern "C" {

OSErr FSFindFolder(short vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef) {
    if (!foundRef) return paramErr;
    // Volumes other than kUserDomain all fall to the local domain.
    platform::FolderDomain domain = vRefNum == kUserDomain ? platform::FolderDomain::user : platform::FolderDomain::local;
    platform::FolderKind kind;
    switch (folderType) {
        case kPreferencesFolderType: kind = platform::FolderKind::preferences; break;
        case kApplicationSupportFolderType: kind = platform::FolderKind::applicationSupport; break;
        case kDesktopFolderType: kind = platform::FolderKind::desktop; break;
        case kDocumentsFolderType: kind = platform::FolderKind::documents; break;
        case kDomainLibraryFolderType: kind = platform::FolderKind::library; break;
        case kCachedDataFolderType: kind = platform::FolderKind::caches; break;
        case kAudioSupportFolderType: kind = platform::FolderKind::audio; break;
        case kAudioPresetsFolderType: kind = platform::FolderKind::audioPresets; break;
        case kAudioPlugInsFolderType: kind = platform::FolderKind::audioPlugIns; break;
        case kAudioComponentsFolderType: kind = platform::FolderKind::audioComponents; break;
        default: return fnfErr;
    }
    std::string path = platform::findFolder(domain, kind, createFolder);
    struct stat st;
    // The folder has to exist as a directory by now, whether or not creation was asked for.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fnfErr;
    return setRef(foundRef, path) ? noErr : paramErr;
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
    if (!path || !ref) return paramErr;
    char resolved[PATH_MAX];
    // Resolving links and dot segments gives one spelling for each path, which FSCompareFSRefs
    // depends on: with no links involved, "/x/a/../b" is stored as "/x/b". It also fails for a
    // path that does not exist.
    if (!realpath(reinterpret_cast<const char*>(path), resolved)) return fnfErr;
    struct stat st;
    if (stat(resolved, &st) != 0) return fnfErr;
    if (!setRef(ref, resolved)) return paramErr;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
    if (!ref || !path || maxPathSize == 0) return paramErr;
    std::string p = refPath(ref);
    if (p.empty()) return fnfErr;
    // The terminating zero counts, so "/a" needs a maxPathSize of at least 3.
    if (p.size() + 1 > maxPathSize) return paramErr;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return noErr;
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
    if (!ref1 || !ref2) return paramErr;
    // Compares the stored text without looking at the disk. A link listed by FSGetCatalogInfoBulk
    // keeps its own path, so it differs from a reference that FSPathMakeRef resolved to the link's
    // target.
    return refPath(ref1) == refPath(ref2) ? noErr : -1301;  // diffVolErr: not the same item
}

}  // extern "C"

// ---- Classic file specifications -------------------------------------------------------------

namespace {

// Directory IDs handed out so far, both ways; "/" is fsRtDirID.
struct DirectoryIDs {
    // Guards both maps and the counter, which have to change together for an ID to translate both
    // ways.
    std::mutex lock;
    std::map<std::string, SInt32> ids;
    std::map<SInt32, std::string> paths;
    // Starts well above the reserved root IDs, so a fresh number does not collide with fsRtDirID.
    SInt32 next = 100;
};

DirectoryIDs& directoryIDs() {
    // The initializer runs once even with several threads calling, and it enters the root both
    // ways before a caller can look anything up.
    static DirectoryIDs* d = [] {
        auto* t = new DirectoryIDs;
        t->ids["/"] = fsRtDirID;
        t->paths[fsRtDirID] = "/";
        return t;
    }();
    return *d;
}

// A folder keeps its number for the life of the process, because entries are not removed. The
// first new folder gets 100 and the next 101, while asking again for the first still gives 100.
// The numbers depend on the order of calls, so they mean nothing in another run.
SInt32 directoryID(const std::string& folder) {
    DirectoryIDs& d = directoryIDs();
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.ids.find(folder);
    if (it != d.ids.end()) return it->second;
    const SInt32 id = d.next++;
    d.ids[folder] = id;
    d.paths[id] = folder;
    return id;
}

// Leaves folder untouched when the ID is unknown.
bool directoryPath(SInt32 id, std::string& folder) {
    DirectoryIDs& d = directoryIDs();
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.paths.find(id);
    if (it == d.paths.end()) return false;
    folder = it->second;
    return true;
}

// "/a/b" gives "/a", while "/a", "/" and a path without a slash all give "/".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An empty name stands for the folder itself. The root is a special case because plain joining
// would give "//name".
std::string joined(const std::string& folder, const std::string& name) {
    if (name.empty()) return folder;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Clipping the length byte to the capacity keeps a bad length from reading past a fixed-size name
// field: a length of 200 with a capacity of 63 reads 63 bytes.
std::string pascal(ConstStr255Param s, size_t capacity) {
    if (!s) return std::string();
    return std::string(reinterpret_cast<const char*>(s + 1), std::min<size_t>(s[0], capacity));
}

}  // namespace

extern "C" {

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpecPtr fsSpec, FSRef* parentRef) {
    if (!ref) return paramErr;
    const std::string path = refPath(ref);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return fnfErr;
    const bool isDir = S_ISDIR(st.st_mode);
    const std::string parent = parentOf(path);
    const std::string name = path == "/" ? std::string() : nameOf(path);
    // Tested before any output is written. The classic name field holds 63 bytes, and a shortened
    // name would not lead back to the same item through FSpMakeFSRef.
    if (fsSpec && name.size() > 63) return bdNamErr;
    if (catalogInfo) {
        // Fields that whichInfo did not ask for read as zero.
        std::memset(catalogInfo, 0, sizeof *catalogInfo);
        if (whichInfo & kFSCatInfoNodeFlags) catalogInfo->nodeFlags = isDir ? kFSNodeIsDirectoryMask : 0;
        if (whichInfo & kFSCatInfoVolume) catalogInfo->volume = kStandInVolume;
        if (whichInfo & kFSCatInfoParentDirID) catalogInfo->parentDirID = static_cast<UInt32>(path == "/" ? fsRtParID : directoryID(parent));
        // Only folders have numbers in the table, so a file's nodeID stays 0.
        if ((whichInfo & kFSCatInfoNodeID) && isDir) catalogInfo->nodeID = static_cast<UInt32>(directoryID(path));
        if (whichInfo & kFSCatInfoDataSizes) catalogInfo->dataLogicalSize = catalogInfo->dataPhysicalSize = static_cast<UInt64>(st.st_size);
    }
    if (outName) {
        std::u16string u;
        // A name that is not valid UTF-8 is reported as empty, with length 0.
        if (!cf::fromUTF8(name.data(), name.size(), u)) u.clear();
        const size_t len = std::min<size_t>(u.size(), 255);
        outName->length = static_cast<UInt16>(len);
        std::copy_n(u.begin(), len, outName->unicode);
    }
    if (fsSpec) {
        std::memset(fsSpec, 0, sizeof *fsSpec);
        fsSpec->vRefNum = kStandInVolume;
        fsSpec->parID = path == "/" ? fsRtParID : directoryID(parent);
        fsSpec->name[0] = static_cast<unsigned char>(name.size());
        std::memcpy(fsSpec->name + 1, name.data(), name.size());
    }
    // The root is its own parent here, since parentOf("/") is "/".
    if (parentRef && !setRef(parentRef, parent)) return paramErr;
    return noErr;
}

OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
    if (!source || !newRef) return paramErr;
    if (source->vRefNum != kStandInVolume) return nsvErr;
    std::string folder;
    // The parent's number must have been handed out earlier in this process, or be the root's.
    if (!directoryPath(source->parID, folder)) return dirNFErr;
    const std::string name = pascal(source->name, 63);
    // A slash or a dot name would let a single name step out of the folder it is looked up in.
    if (name.find('/') != std::string::npos || name == "." || name == "..") return bdNamErr;
    const std::string path = joined(folder, name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return fnfErr;
    return setRef(newRef, path) ? static_cast<OSErr>(noErr) : static_cast<OSErr>(paramErr);
}

OSErr PBGetCatInfoSync(CInfoPBPtr paramBlock) {
    if (!paramBlock) return paramErr;
    DirInfo& pb = paramBlock->dirInfo;
    // Stores the result in the block as well as returning it, so that both ways of checking agree.
    const auto done = [&](OSErr err) {
        pb.ioResult = err;
        return err;
    };
    // Volume 0 is accepted here as well, unlike in FSpMakeFSRef.
    if (pb.ioVRefNum != kStandInVolume && pb.ioVRefNum != 0) return done(nsvErr);
    std::string folder;
    if (!directoryPath(pb.ioDrDirID, folder)) return done(dirNFErr);
    std::string path = folder;
    // Index 0 looks the name up inside the folder, and an empty name means the folder itself. A
    // negative index ignores the name and describes the folder given by ioDrDirID.
    if (pb.ioFDirIndex == 0) {
        const std::string name = pascal(pb.ioNamePtr, 255);
        if (name.find('/') != std::string::npos || name == "." || name == "..") return done(bdNamErr);
        path = joined(folder, name);
    } else if (pb.ioFDirIndex > 0) {
        return done(paramErr);  // indexed walks are not offered
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return done(fnfErr);
    const bool isDir = S_ISDIR(st.st_mode);
    pb.ioFlAttrib = static_cast<SInt8>(isDir ? kioFlAttribDirMask : 0);
    if (isDir) {
        // This field is input and output at once: after a folder is found it holds that folder's
        // own ID, so a caller reusing the block for a sibling has to set it again. For a file it
        // is left as it was.
        pb.ioDrDirID = directoryID(path);
        pb.ioDrParID = path == "/" ? fsRtParID : directoryID(parentOf(path));
    }
    return done(noErr);
}

}  // extern "C"

// ---- Folder iteration, resource files, text encoding ------------------------------------------

struct OpaqueFSIterator {
    std::string folder;
    // A snapshot taken at open; items created later do not appear, and vanished ones are skipped
    // when their turn comes.
    std::vector<std::string> names;
    size_t next = 0;
};

struct OpaqueUnicodeToTextInfo {
    TextEncoding encoding;
};

extern "C" {

OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator) {
    if (!container || !iterator) return paramErr;
    *iterator = nullptr;
    if (iteratorFlags != kFSIterateFlat) return errFSBadIteratorFlags;
    std::string folder = refPath(container);
    DIR* d = opendir(folder.c_str());
    if (!d) return fnfErr;
    auto* it = new OpaqueFSIterator;
    it->folder = folder;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") it->names.push_back(n);
    }
    closedir(d);
    // readdir promises no order. Sorting compares bytes, so "B" comes before "a".
    std::sort(it->names.begin(), it->names.end());
    *iterator = it;
    return noErr;
}

OSErr FSCloseIterator(FSIterator iterator) {
    if (!iterator) return paramErr;
    delete iterator;
    return noErr;
}

OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects, Boolean* containerChanged,
                           FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfos, FSRef* refs, FSSpecPtr specs,
                           HFSUniStr255* names) {
    if (actualObjects) *actualObjects = 0;
    if (containerChanged) *containerChanged = false;
    if (!iterator || !actualObjects) return paramErr;
    if (maximumObjects == 0) return errFSBadItemCount;
    ItemCount n = 0;
    while (n < maximumObjects && iterator->next < iterator->names.size()) {
        // The position moves even when the item turns out to be gone, while n counts only what was
        // written, so the output arrays have no gaps. With a, b and c read, b since deleted and
        // room for two, slots 0 and 1 receive a and c.
        const std::string& name = iterator->names[iterator->next++];
        std::string path = iterator->folder + (iterator->folder == "/" ? "" : "/") + name;
        struct stat st;
        // lstat looks at the entry itself, so a link whose target is missing is still listed, and
        // counts as a file.
        if (lstat(path.c_str(), &st) != 0) continue;  // gone since the folder was read
        bool isDir = S_ISDIR(st.st_mode);
        if (stat(path.c_str(), &st) == 0) isDir = S_ISDIR(st.st_mode);  // a link counts as what it names
        if (catalogInfos) {
            FSCatalogInfo& info = catalogInfos[n];
            std::memset(&info, 0, sizeof info);
            if (whichInfo & kFSCatInfoNodeFlags) info.nodeFlags = isDir ? kFSNodeIsDirectoryMask : 0;
            // Dot files are marked invisible. kIsInvisible is 0x4000, so the two bytes become 0x40
            // and 0x00.
            if ((whichInfo & kFSCatInfoFinderInfo) && name[0] == '.') {
                info.finderInfo[8] = kIsInvisible >> 8;  // big-endian Finder flags
                info.finderInfo[9] = kIsInvisible & 0xFF;
            }
            if (whichInfo & kFSCatInfoDataSizes) info.dataLogicalSize = info.dataPhysicalSize = static_cast<UInt64>(st.st_size);
        }
        if (refs) setRef(&refs[n], path);
        if (specs) {
            std::memset(&specs[n], 0, sizeof specs[n]);
            specs[n].vRefNum = -100;
            size_t len = std::min<size_t>(name.size(), 63);
            specs[n].name[0] = static_cast<unsigned char>(len);
            std::memcpy(specs[n].name + 1, name.data(), len);
        }
        if (names) {
            std::u16string u;
            // Latin-1 gives a character to each byte, so a name that is not UTF-8 still comes out
            // readable in length and order.
            if (!cf::fromUTF8(name.data(), name.size(), u)) cf::decode(reinterpret_cast<const unsigned char*>(name.data()), name.size(), kCFStringEncodingISOLatin1, false, u);
            size_t len = std::min<size_t>(u.size(), 255);
            names[n].length = static_cast<UInt16>(len);
            std::copy_n(u.begin(), len, names[n].unicode);
        }
        ++n;
    }
    *actualObjects = n;
    // The end is reported only by a call that yields nothing: five names in batches of two come as
    // 2, 2 and 1 with noErr, and the fourth call returns errFSNoMoreItems.
    return n ? static_cast<OSErr>(noErr) : static_cast<OSErr>(errFSNoMoreItems);
}

SInt16 CurResFile(void) { return 0; }
void UseResFile(SInt16) {}

OSStatus UpgradeScriptInfoToTextEncoding(ScriptCode, LangCode, RegionCode, ConstStr255Param, TextEncoding* oEncoding) {
    if (!oEncoding) return paramErr;
    *oEncoding = kTextEncodingMacRoman;
    return noErr;
}

OSStatus CreateUnicodeToTextInfoByEncoding(TextEncoding iEncoding, UnicodeToTextInfo* oUnicodeToTextInfo) {
    if (!oUnicodeToTextInfo) return paramErr;
    *oUnicodeToTextInfo = nullptr;
    if (iEncoding != kTextEncodingMacRoman && iEncoding != kTextEncodingISOLatin1 && iEncoding != kTextEncodingWindowsLatin1)
        return kTextUnsupportedEncodingErr;
    *oUnicodeToTextInfo = new OpaqueUnicodeToTextInfo{iEncoding};
    return noErr;
}

OSStatus ConvertFromUnicodeToText(UnicodeToTextInfo info, ByteCount iUnicodeLen, const UniChar* iUnicodeStr,
                                  OptionBits iControlFlags, ItemCount, const ByteOffset*, ItemCount* oOffsetCount,
                                  ByteOffset*, ByteCount iOutputBufLen, ByteCount* oInputRead, ByteCount* oOutputLen,
                                  LogicalAddress oOutputStr) {
    if (oOffsetCount) *oOffsetCount = 0;
    if (oInputRead) *oInputRead = 0;
    if (oOutputLen) *oOutputLen = 0;
    if (!info || (iUnicodeLen && !iUnicodeStr) || (iOutputBufLen && !oOutputStr)) return paramErr;
    // Either flag hands '?' to the encoder as the substitute character. Without one the value is
    // 0, and a failed encode stops the loop below.
    unsigned char loss = (iControlFlags & (kUnicodeUseFallbacksMask | kUnicodeLooseMappingsMask)) ? '?' : 0;
    // The length comes in bytes; an odd last byte is dropped, so 7 bytes count as 3 units.
    size_t count = iUnicodeLen / 2;
    size_t in = 0, out = 0;
    OSStatus status = noErr;
    unsigned char* dst = static_cast<unsigned char*>(oOutputStr);
    while (in < count) {
        // A surrogate pair has to be encoded as one character, so both units go together. A high
        // surrogate at the very end of the input goes alone.
        size_t step = (iUnicodeStr[in] >= 0xD800 && iUnicodeStr[in] < 0xDC00 && in + 1 < count) ? 2 : 1;
        std::string bytes;
        if (!cf::encode(std::u16string(iUnicodeStr + in, iUnicodeStr + in + step), info->encoding, loss, false, bytes)) {
            status = kTECUnmappableElementErr;
            break;
        }
        // Tested before copying, so a character is not split between two buffers, and neither
        // counter moves past one that did not fit.
        if (out + bytes.size() > iOutputBufLen) {
            status = kTECOutputBufferFullStatus;
            break;
        }
        std::memcpy(dst + out, bytes.data(), bytes.size());
        out += bytes.size();
        in += step;
    }
    // Set on the error paths too, so the caller can carry on from there. Five ASCII characters
    // into a 3-byte buffer report 6 bytes read, 3 written and kTECOutputBufferFullStatus.
    if (oInputRead) *oInputRead = in * 2;
    if (oOutputLen) *oOutputLen = out;
    return status;
}

OSStatus DisposeUnicodeToTextInfo(UnicodeToTextInfo* ioUnicodeToTextInfo) {
    if (!ioUnicodeToTextInfo) return paramErr;
    // The caller's pointer is cleared afterwards, and deleting null does nothing, so disposing
    // twice through the same variable is harmless.
    delete *ioUnicodeToTextInfo;
    *ioUnicodeToTextInfo = nullptr;
    return noErr;
}

}  // extern "C"
