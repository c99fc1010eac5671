// FSRefs as paths, and FSFindFolder over the platform's folder domains.
#include "platform/Folders.h"

#include <Carbon/Files.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool setRef(FSRef* ref, const std::string& path) {
    if (path.size() >= sizeof ref->hidden) return false;
    std::memset(ref->hidden, 0, sizeof ref->hidden);
    std::memcpy(ref->hidden, path.data(), path.size());
    return true;
}

std::string refPath(const FSRef* ref) {
    const char* p = reinterpret_cast<const char*>(ref->hidden);
    return std::string(p, strnlen(p, sizeof ref->hidden));
}

}  // namespace

extern "C" {

OSErr FSFindFolder(short vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef) {
    if (!foundRef) return paramErr;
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
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fnfErr;
    return setRef(foundRef, path) ? noErr : paramErr;
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
    if (!path || !ref) return paramErr;
    char resolved[PATH_MAX];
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
    if (p.size() + 1 > maxPathSize) return paramErr;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return noErr;
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
    if (!ref1 || !ref2) return paramErr;
    return refPath(ref1) == refPath(ref2) ? noErr : -1301;  // diffVolErr: not the same item
}

}  // extern "C"
