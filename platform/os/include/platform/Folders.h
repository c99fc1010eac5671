// The macOS folder domains, mapped under the platform's file-system root
// (platform::fileSystemRoot(): $PLUGIN_FS_ROOT, else $HOME). The local domain "/Library/X" and the
// user domain "~/Library/X" both become "ROOT/Library/X", so nothing is written outside ROOT.
#pragma once

#include <string>

namespace platform {

enum class FolderDomain { local, user };

enum class FolderKind {
    library,             // Library
    preferences,         // Library/Preferences
    applicationSupport,  // Library/Application Support
    audio,               // Library/Audio
    audioPlugIns,        // Library/Audio/Plug-Ins
    audioComponents,     // Library/Audio/Plug-Ins/Components
    vstPlugIns,          // Library/Audio/Plug-Ins/VST
    audioPresets,        // Library/Audio/Presets
    caches,              // Library/Caches
    desktop,             // Desktop
    documents            // Documents
};

// The folder's absolute path (no trailing slash). A root that does not exist is made by the lookup
// (mode 0755, with the folders above it), as every account has its home. With `create`, missing
// folders along the way are made (mode 0755); without it nothing else is created, except the
// folders every macOS account has (Library, Preferences, Application Support, Caches), which a
// lookup makes when they are missing, as a real account never lacks them. Empty when `create` was
// asked and failed, also when the root could not be made.
std::string findFolder(FolderDomain domain, FolderKind kind, bool create);

// The folder's path relative to the root ("Library/Audio/Plug-Ins").
const char* folderRelativePath(FolderKind kind);

}  // namespace platform
