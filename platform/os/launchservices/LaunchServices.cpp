// Launch Services: open requests are recorded; nothing is run.
#include "platform/Desktop.h"
#include "platform/LaunchRecorder.h"
#include "platform/os/cf/CFURLObject.h"

#include <LaunchServices/LaunchServices.h>

#include <sys/stat.h>

#include <mutex>
#include <string>

namespace platform {

namespace {

// The lock guards the vector, as requests may be added, copied and cleared from several threads.
struct Recorder {
    std::mutex lock;
    std::vector<OpenRequest> requests;
};

Recorder& recorder() {
    // Built on first use and never deleted, so the recorder stays usable while static objects are
    // being destroyed at exit.
    static Recorder* r = new Recorder;
    return *r;
}

}  // namespace

std::vector<OpenRequest> openRequests() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    // The copy is made before the guard unlocks, so the caller's list doesn't change with later
    // requests.
    return r.requests;
}

std::vector<std::string> openedURLs() {
    std::vector<std::string> out;
    for (const OpenRequest& q : openRequests()) out.push_back(q.url);
    return out;
}

void clearOpenRequests() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
    r.requests.clear();
}

}  // namespace platform

extern "C" OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL) {
    if (outLaunchedURL) *outLaunchedURL = nullptr;
    const cf::URL* url = cf::as<cf::URL>(inURL);
    if (!url) return paramErr;
    platform::OpenRequest q{url->absolute(), url->path(), false};
    if (!q.path.empty()) {
        struct stat st;
        // stat follows symbolic links, so a link to a folder counts as a folder; a path that
        // doesn't exist leaves this false.
        q.isFolder = stat(q.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    {
        // This block releases the lock before addLog runs, so the two are never nested.
        platform::Recorder& r = platform::recorder();
        std::lock_guard<std::mutex> g(r.lock);
        r.requests.push_back(q);
    }
    platform::desktop::addLog(q.isFolder ? "open folder " + q.path : "open " + q.url);
    return noErr;
}

extern "C" OSStatus LSCopyItemInfoForRef(const FSRef* inItemRef, LSRequestedInfo inWhichInfo, LSItemInfoRecord* outItemInfo) {
    if (!inItemRef || !outItemInfo) return paramErr;
    *outItemInfo = LSItemInfoRecord{0, 0, 0, nullptr};
    UInt8 path[sizeof inItemRef->hidden];
    if (FSRefMakePath(inItemRef, path, sizeof path) != noErr) return fnfErr;
    std::string p(reinterpret_cast<const char*>(path));
    struct stat st;
    // lstat describes a link itself, so a dangling link still succeeds and gets the symlink flag.
    if (lstat(p.c_str(), &st) != 0) return fnfErr;
    std::string name = p.substr(p.rfind('/') + 1);
    if (S_ISDIR(st.st_mode)) outItemInfo->flags |= kLSItemInfoIsContainer;
    if (S_ISREG(st.st_mode)) outItemInfo->flags |= kLSItemInfoIsPlainFile;
    if (S_ISLNK(st.st_mode)) outItemInfo->flags |= kLSItemInfoIsSymlink;
    if (!name.empty() && name[0] == '.') outItemInfo->flags |= kLSItemInfoIsInvisible;
    if (inWhichInfo & kLSRequestExtension) {
        size_t dot = name.rfind('.');
        // "a.tar.gz" gives "gz"; ".profile" (dot at 0) and "name." (nothing after the dot) leave
        // the extension null.
        if (dot != std::string::npos && dot != 0 && dot + 1 < name.size())
            outItemInfo->extension =
                CFStringCreateWithCString(nullptr, name.substr(dot + 1).c_str(), kCFStringEncodingUTF8);
    }
    return noErr;
}
