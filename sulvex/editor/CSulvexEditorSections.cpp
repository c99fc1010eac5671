// The editor's section windows: where the five pop-up windows are built into the face and fed.
// Until the windows exist the face carries none and these steps do nothing.
#include "sulvex/editor/CSulvexEditor.h"

void CSulvexEditor::addSectionWindows() {}

void CSulvexEditor::feedSectionWindows() {}

void CSulvexEditor::idleSectionWindows() {}

void CSulvexEditor::resetSectionWindows() {}
