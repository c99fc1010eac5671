// The Cocoa open and save panels as C++ stand-ins, answered by the desktop's scripted user
// (platform/Desktop.h: answerDialog, answerDialogCancel). Strings, arrays and URLs are the Core
// Foundation types Cocoa bridges to (NSString = CFStringRef, NSArray = CFArrayRef, NSURL =
// CFURLRef). Each panel, its allowed types and its message are recorded in the desktop log.
// Main thread only.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

typedef long NSInteger;
enum { NSModalResponseCancel = 0, NSModalResponseOK = 1 };
enum { NSFileHandlingPanelCancelButton = NSModalResponseCancel, NSFileHandlingPanelOKButton = NSModalResponseOK };

class NSSavePanel {
public:
    // The process's save panel, set back to its defaults (no message, title or types). The panel
    // stays the platform's: do not delete it.
    static NSSavePanel* savePanel();

    void setMessage(CFStringRef message);
    void setTitle(CFStringRef title);
    // File name extensions without the dot (compared ignoring case); null or empty: any file.
    void setAllowedFileTypes(CFArrayRef types);
    // Runs modally: NSModalResponseOK with a path, NSModalResponseCancel otherwise. A save path
    // must lie in an existing folder; a name without one of the allowed extensions gets the
    // first one appended.
    virtual NSInteger runModal();
    // The chosen file (owned by the panel, valid until the next run), or null.
    CFURLRef URL() const { return url; }

    virtual ~NSSavePanel();

protected:
    NSSavePanel() = default;
    void reset();
    bool typeAllowed(const std::string& path) const;
    void setChosen(const std::string& path);
    std::string describe(const char* kind) const;

    std::string message, title;
    std::vector<std::string> types;
    CFURLRef url = nullptr;
};

class NSOpenPanel : public NSSavePanel {
public:
    // The process's open panel, set back to its defaults: files only, one at a time.
    static NSOpenPanel* openPanel();

    void setCanChooseFiles(bool flag) { chooseFiles = flag; }
    void setCanChooseDirectories(bool flag) { chooseDirectories = flag; }
    void setAllowsMultipleSelection(bool flag) { multiple = flag; }
    // The answer must be an existing file of an allowed type (or a folder when folders may be
    // chosen).
    NSInteger runModal() override;
    // The chosen URLs (owned by the panel), empty after a cancel.
    CFArrayRef URLs() const { return urls; }

    ~NSOpenPanel() override;

private:
    NSOpenPanel() = default;
    void resetOpen();

    bool chooseFiles = true;
    bool chooseDirectories = false;
    bool multiple = false;
    CFMutableArrayRef urls = nullptr;
};
