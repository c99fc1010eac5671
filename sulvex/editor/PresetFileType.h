#pragma once
// The file type of preset files offered by the preset browser's save dialog; set up when the
// bundle loads and read afterwards on the main thread.

#include "sulvex/gui/toolkit/CFileSelector.h"

extern Tenro::TenrosaFileType PresetType;
