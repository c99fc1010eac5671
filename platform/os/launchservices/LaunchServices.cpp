// Launch Services: open requests are recorded; nothing is run.
#include "platform/LaunchRecorder.h"
#include "platform/os/cf/CFURLObject.h"

#include <LaunchServices/LaunchServices.h>

#include <sys/stat.h>

#include <mutex>

namespace platform {

namespace {

struct Recorder {
    std::mutex lock;
    std::vector<OpenRequest> requests;
};

Recorder& recorder() {
    static Recorder* r = new Recorder;
    return *r;
}

}  // namespace

std::vector<OpenRequest> openRequests() {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> g(r.lock);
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
        q.isFolder = stat(q.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    {
        platform::Recorder& r = platform::recorder();
        std::lock_guard<std::mutex> g(r.lock);
        r.requests.push_back(q);
    }
    return noErr;
}
