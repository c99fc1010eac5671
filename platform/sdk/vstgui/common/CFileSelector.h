// The kit's file selector: a Navigation Services open, save or choose-folder dialog for a
// VstFileSelect record, answered by the desktop's scripted user. Main thread only.
#pragma once

#include "VSTGUIBase.h"

#include "aeffectx.h"  // VstFileSelect

#include <string>

BEGIN_NAMESPACE_VSTGUI

class CFileSelector {
public:
    // window: the host window the dialog belongs to (may be null).
    explicit CFileSelector(void* window);
    ~CFileSelector();

    // Runs the dialog for vstFileSelect->command (kVstFileLoad, kVstFileSave, kVstDirectorySelect).
    // A chosen path goes into returnPath (at most sizeReturnPath bytes with the terminator; a
    // longer path is refused), or into a buffer the selector owns when returnPath is null.
    // Returns 1 when a path was chosen, 0 when cancelled or refused.
    long run(VstFileSelect* vstFileSelect);

private:
    CFileSelector(const CFileSelector&) = delete;
    CFileSelector& operator=(const CFileSelector&) = delete;

    void* window;
    VstFileSelect* owned = nullptr;  // the record whose returnPath the selector allocated
    char* ownedPath = nullptr;
};

END_NAMESPACE_VSTGUI
