/*
 * Defines the shared preset file type, with fxp as extension.
 */
#include "sulvex/editor/PresetFileType.h"

Tenro::TenrosaFileType PresetType = {"Sulvex Preset", "fxp", "fxp", "", "", ""};
