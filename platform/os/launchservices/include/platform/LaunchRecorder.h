// What was asked of Launch Services, for tests and the headless desktop's log. Any thread.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct OpenRequest {
    std::string url;   // the absolute URL text ("file:///...", "https://...")
    std::string path;  // the POSIX path for a file URL, else empty
    bool isFolder;     // a file URL naming an existing folder
};

std::vector<OpenRequest> openRequests();
// The URLs alone, in order.
std::vector<std::string> openedURLs();
void clearOpenRequests();

}  // namespace platform
