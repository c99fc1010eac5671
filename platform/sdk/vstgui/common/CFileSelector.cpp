/*
 * Asks the user for a file or folder through a Navigation Services dialog and writes the chosen
 * path into the caller's VstFileSelect record. The run builds the dialog for the record's command,
 * shows it, turns the reply into a UTF-8 path and only then touches the record's result fields.
 * When loading, a filter callback reads the same record to decide which files show. A path buffer
 * made here belongs to the selector, so the caller must read it before the selector goes.
 */
#include "CFileSelector.h"

#include <Carbon/Carbon.h>

#include <strings.h>

#include <string>

BEGIN_NAMESPACE_VSTGUI

namespace {

// Carries the record to filterProc as its user data. It lives on the stack of run, which disposes
// of the dialog before it returns.
struct FilterData {
    const VstFileSelect* select;
};

// Reads a fixed-size character array that may be full and so have no terminator; it stops at the
// first zero byte or at the capacity.
std::string field(const char* s, size_t capacity) {
    size_t n = 0;
    while (n < capacity && s[n]) ++n;
    return std::string(s, n);
}

// Files show when their extension is one of the record's types (dos or unix extension, any case).
Boolean filterProc(AEDesc* item, void* info, void* data, NavFilterModes) {
    const VstFileSelect* vfs = static_cast<FilterData*>(data)->select;
    auto* fileInfo = static_cast<NavFileOrFolderInfo*>(info);
    // Folders stay visible whatever the types are, so the user can still walk through them.
    if (fileInfo && fileInfo->isFolder) return true;
    if (!vfs->fileTypes || vfs->nbFileTypes <= 0) return true;
    FSRef ref;
    if (AEGetNthPtr(item, 1, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr) != noErr) return false;
    UInt8 path[2048];
    if (FSRefMakePath(&ref, path, sizeof path) != noErr) return false;
    std::string p(reinterpret_cast<const char*>(path));
    size_t dot = p.rfind('.'), slash = p.rfind('/');
    // A dot before the last slash belongs to a folder name: in "/a.b/readme" the dot is at 2 and
    // the slash at 4, so the file has no extension and is hidden.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = p.substr(dot + 1);
    for (VstInt32 i = 0; i < vfs->nbFileTypes && i < 64; ++i) {
        const VstFileType& t = vfs->fileTypes[i];
        std::string dos = field(t.dosType, sizeof t.dosType), unix = field(t.unixType, sizeof t.unixType);
        // Empty type fields are skipped, since a name ending in a dot has an empty extension and
        // would match them.
        if ((!dos.empty() && strcasecmp(dos.c_str(), ext.c_str()) == 0) ||
            (!unix.empty() && strcasecmp(unix.c_str(), ext.c_str()) == 0))
            return true;
    }
    return false;
}

}  // namespace

CFileSelector::CFileSelector(void* window) : window(window) {}

// The record is read here, so one that was given the selector's buffer must outlive the selector.
// Its fields are cleared only if it still points to that buffer; a path the caller has put there
// since is left alone.
CFileSelector::~CFileSelector() {
    if (owned && owned->returnPath == ownedPath) {
        owned->returnPath = nullptr;
        owned->sizeReturnPath = 0;
    }
    delete[] ownedPath;
}

long CFileSelector::run(VstFileSelect* vfs) {
    if (!vfs) return 0;
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    std::string title = field(vfs->title, sizeof vfs->title);
    CFStringRef cfTitle = CFStringCreateWithCString(nullptr, title.c_str(), kCFStringEncodingUTF8);
    options.windowTitle = cfTitle;
    options.parentWindow = static_cast<WindowRef>(window);
    options.modality = kWindowModalityAppModal;
    options.optionFlags &= ~kNavAllowMultipleFiles;

    NavDialogRef dialog = nullptr;
    FilterData filter{vfs};
    // Stays in force for a command none of the branches knows, so run returns 0 without a dialog.
    OSStatus status = paramErr;
    if (vfs->command == kVstFileLoad)
        status = NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, filterProc, &filter, &dialog);
    else if (vfs->command == kVstFileSave)
        status = NavCreatePutFileDialog(&options, 0, 0, nullptr, nullptr, &dialog);
    else if (vfs->command == kVstDirectorySelect)
        status = NavCreateChooseFolderDialog(&options, nullptr, nullptr, nullptr, &dialog);
    // Released before the early return, so the title is freed whether or not the dialog was made.
    if (cfTitle) CFRelease(cfTitle);
    if (status != noErr || !dialog) return 0;

    std::string path;
    if (NavDialogRun(dialog) == noErr) {
        NavReplyRecord reply;
        if (NavDialogGetReply(dialog, &reply) == noErr && reply.validRecord) {
            FSRef ref;
            UInt8 buffer[2048];
            if (AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr) == noErr &&
                FSRefMakePath(&ref, buffer, sizeof buffer) == noErr) {
                path = reinterpret_cast<const char*>(buffer);
                // For a save, the reply's selection is the folder and the file name comes
                // separately. "/tmp" and "a.fxp" give "/tmp/a.fxp", while the root "/" gets no
                // second slash. A name that cannot be converted clears the path, so the folder is
                // not returned as the file.
                if (vfs->command == kVstFileSave && reply.saveFileName) {
                    char name[1024];
                    if (CFStringGetCString(reply.saveFileName, name, sizeof name, kCFStringEncodingUTF8))
                        path += (path.size() > 1 ? "/" : "") + std::string(name);
                    else
                        path.clear();
                }
            }
            NavDisposeReply(&reply);
        }
    }
    NavDialogDispose(dialog);
    if (path.empty()) return 0;

    if (!vfs->returnPath) {
        delete[] ownedPath;
        ownedPath = new char[path.size() + 1];
        owned = vfs;
        vfs->returnPath = ownedPath;
        vfs->sizeReturnPath = static_cast<VstInt32>(path.size() + 1);
    } else if (vfs->sizeReturnPath <= 0 || path.size() + 1 > static_cast<size_t>(vfs->sizeReturnPath)) {
        return 0;  // a cut path would name another file
    }
    // Both ways here leave room for the terminator: "/tmp/a" has 6 characters and needs 7 bytes.
    std::memcpy(vfs->returnPath, path.c_str(), path.size() + 1);
    vfs->nbReturnPath = 1;
    return 1;
}

END_NAMESPACE_VSTGUI
