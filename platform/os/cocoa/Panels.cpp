// The open and save panels, answered by the scripted user.
#include <AppKit/AppKit.h>

#include "platform/Desktop.h"

#include <strings.h>
#include <sys/stat.h>

namespace {

// Null gives an empty string. So does text needing more than 2047 UTF-8 bytes plus the NUL,
// because a failed conversion is dropped as a whole, not cut.
std::string text(CFStringRef s) {
    if (!s) return {};
    char buffer[2048];
    return CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "";
}

// isDir is written only on success. The call inside needs its leading :: to reach the system
// function instead of this overload.
bool stat(const std::string& path, bool& isDir) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    isDir = S_ISDIR(st.st_mode);
    return true;
}

// The dot must come after the last slash and have text behind it: "/a.b/c" and "/a/c." give
// nothing, "/a/c.txt" gives "txt".
std::string extension(const std::string& path) {
    size_t slash = path.rfind('/'), dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size()) return {};
    return path.substr(dot + 1);
}

CFURLRef fileURL(const std::string& path) {
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.c_str()),
                                                   static_cast<CFIndex>(path.size()), false);
}

}  // namespace

// ---- NSSavePanel ------------------------------------------------------------------------------

NSSavePanel* NSSavePanel::savePanel() {
    // All callers share this one panel, so asking for it again also releases the URL left by the
    // previous run.
    static NSSavePanel* panel = new NSSavePanel;
    panel->reset();
    return panel;
}

NSSavePanel::~NSSavePanel() {
    if (url) CFRelease(url);
}

void NSSavePanel::reset() {
    message.clear();
    title.clear();
    types.clear();
    if (url) CFRelease(url);
    url = nullptr;
}

void NSSavePanel::setMessage(CFStringRef m) { message = text(m); }
void NSSavePanel::setTitle(CFStringRef t) { title = text(t); }

void NSSavePanel::setAllowedFileTypes(CFArrayRef list) {
    types.clear();
    if (!list) return;
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        auto s = static_cast<CFStringRef>(CFArrayGetValueAtIndex(list, i));
        // Entries that are not strings are skipped; if none remain, the panel accepts any file.
        if (s && CFGetTypeID(s) == CFStringGetTypeID()) types.push_back(text(s));
    }
}

bool NSSavePanel::typeAllowed(const std::string& path) const {
    if (types.empty()) return true;
    std::string ext = extension(path);
    for (const std::string& t : types)
        if (!ext.empty() && strcasecmp(t.c_str(), ext.c_str()) == 0) return true;
    return false;
}

// The panel takes over the reference that fileURL creates. url can end up null if no URL could be
// made, which is why both runModal methods check it afterwards.
void NSSavePanel::setChosen(const std::string& path) {
    if (url) CFRelease(url);
    url = fileURL(path);
}

// Builds the log line, leaving out an empty title or message. With the title Export and types png
// and jpg, a save panel gives: panel save title "Export" types [png, jpg].
std::string NSSavePanel::describe(const char* kind) const {
    std::string line = std::string("panel ") + kind;
    if (!title.empty()) line += " title \"" + title + "\"";
    if (!message.empty()) line += " \"" + message + "\"";
    line += " types [";
    for (size_t i = 0; i < types.size(); ++i) line += (i ? ", " : "") + types[i];
    return line + "]";
}

NSInteger NSSavePanel::runModal() {
    platform::desktop::addLog(describe("save"));
    // Dropped before the answer is read, so that every cancelled path below leaves URL() null.
    if (url) CFRelease(url);
    url = nullptr;
    std::string path;
    bool cancelled = true;
    if (!platform::desktop::nextDialogAnswer(path, cancelled) || cancelled) {
        platform::desktop::addLog("panel cancelled");
        return NSModalResponseCancel;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "/a/b.txt" splits into "/a" and "b.txt", and "/b" into "/" and "b". A path without a slash
    // leaves the folder empty, which stat refuses, so relative bare names are cancelled.
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    bool isDir = false;
    if (!stat(folder, isDir) || !isDir || name.empty() || name == "." || name == "..") {
        platform::desktop::addLog("panel cancelled: no such folder for " + path);
        return NSModalResponseCancel;
    }
    // types cannot be empty here, since typeAllowed accepts everything in that case. The extension
    // is added, not swapped: "/a/b.png" with only jpg allowed becomes "/a/b.png.jpg".
    if (!typeAllowed(path)) path += "." + types.front();
    setChosen(path);
    platform::desktop::addLog("panel chose " + path);
    return url ? NSModalResponseOK : NSModalResponseCancel;
}

// ---- NSOpenPanel ------------------------------------------------------------------------------

NSOpenPanel* NSOpenPanel::openPanel() {
    static NSOpenPanel* panel = new NSOpenPanel;
    panel->reset();
    // reset() covers only the base class state. This call also creates the urls array, which is
    // null until then and which runModal relies on.
    panel->resetOpen();
    return panel;
}

NSOpenPanel::~NSOpenPanel() {
    if (urls) CFRelease(urls);
}

void NSOpenPanel::resetOpen() {
    chooseFiles = true;
    chooseDirectories = false;
    multiple = false;
    if (urls) CFRelease(urls);
    urls = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
}

NSInteger NSOpenPanel::runModal() {
    platform::desktop::addLog(describe("open"));
    if (url) CFRelease(url);
    url = nullptr;
    CFArrayRemoveAllValues(urls);
    std::string path;
    bool cancelled = true;
    if (!platform::desktop::nextDialogAnswer(path, cancelled) || cancelled) {
        platform::desktop::addLog("panel cancelled");
        return NSModalResponseCancel;
    }
    bool isDir = false;
    bool exists = stat(path, isDir);
    // A folder needs only chooseDirectories and is not checked against the types; a file needs
    // both chooseFiles and an allowed extension.
    bool ok = exists && (isDir ? chooseDirectories : (chooseFiles && typeAllowed(path)));
    if (!ok) {
        platform::desktop::addLog("panel cancelled: cannot choose " + path);
        return NSModalResponseCancel;
    }
    setChosen(path);
    if (!url) return NSModalResponseCancel;
    // The array retains the URL itself, so url and urls each hold a reference and are released
    // separately.
    CFArrayAppendValue(urls, url);
    platform::desktop::addLog("panel chose " + path);
    return NSModalResponseOK;
}
