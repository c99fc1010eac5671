// Opening a plug-in's editor in a desktop window, as a host does: VST 2 through effEditGetRect,
// effEditOpen with the window, effEditIdle from an event-loop timer and effEditClose; Audio Units
// through the view component the unit names (found in the component registry), created into the
// window's content and sized to the pane it gives back. Main thread only.
#pragma once

#include <Carbon/Carbon.h>

#include <memory>

#include "host/lib/Plugin.h"

namespace host {

// A plug-in without an editor (for the caller to tell apart from other failures).
class NoEditorError : public HostError {
public:
    using HostError::HostError;
};

class EditorSession {
public:
    virtual ~EditorSession() = default;  // closes the editor, then disposes of the window
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    WindowRef window() const { return window_; }
    // The window's content size: the editor's own size.
    int width() const;
    int height() const;

protected:
    EditorSession() = default;
    void disposeWindow();
    WindowRef window_ = nullptr;
};

// Whether the plug-in says it has an editor (VST: the has-editor flag; AU: a view component in
// its UI component list).
bool pluginHasEditor(Plugin& plugin);

// Opens the editor in a new window (composited unless asked otherwise) at the editor's size.
// NoEditorError when the plug-in has none; HostError when it cannot be opened.
std::unique_ptr<EditorSession> openEditor(Plugin& plugin, bool composited = true);

}  // namespace host
