#include "platform/Folders.h"
#include "platform/Platform.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {

const char* folderRelativePath(FolderKind kind) {
    switch (kind) {
        case FolderKind::library: return "Library";
        case FolderKind::preferences: return "Library/Preferences";
        case FolderKind::applicationSupport: return "Library/Application Support";
        case FolderKind::audio: return "Library/Audio";
        case FolderKind::audioPlugIns: return "Library/Audio/Plug-Ins";
        case FolderKind::audioComponents: return "Library/Audio/Plug-Ins/Components";
        case FolderKind::vstPlugIns: return "Library/Audio/Plug-Ins/VST";
        case FolderKind::audioPresets: return "Library/Audio/Presets";
        case FolderKind::caches: return "Library/Caches";
        case FolderKind::desktop: return "Desktop";
        case FolderKind::documents: return "Documents";
    }
    return "Library";
}

namespace {

// The folders every macOS account holds from the start: a lookup finds them even where the
// lookup does not ask for them to be made.
bool everyAccountHasIt(FolderKind kind) {
    switch (kind) {
        case FolderKind::library:
        case FolderKind::preferences:
        case FolderKind::applicationSupport:
        case FolderKind::caches: return true;
        default: return false;
    }
}

// Makes each missing folder of the path below `base`, never `base` itself.
bool makeBelow(const std::string& base, const std::string& path) {
    for (size_t i = base.size() + 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        struct stat st;
        if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

// The root is the account's home, which every account has: a missing one is made, with the
// folders above it. False when it cannot be (a regular file in the way, no permission).
bool haveRoot(const std::string& root) {
    struct stat st;
    if (stat(root.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return makeBelow(std::string(), root);
}

}  // namespace

std::string findFolder(FolderDomain, FolderKind kind, bool create) {
    std::string root = fileSystemRoot();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string path = root + "/" + folderRelativePath(kind);
    const bool rooted = haveRoot(root);
    if (create) return rooted && makeBelow(root, path) ? path : std::string();
    // Where they cannot be made the lookup answers as for any absent folder.
    if (rooted && everyAccountHasIt(kind)) makeBelow(root, path);
    return path;
}

}  // namespace platform
