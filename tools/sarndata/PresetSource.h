#pragma once

#include "sarn/engine/Patch.h"

#include <string>
#include <vector>

// Reads the preset sources of assets/sarn and builds the factory records from them.
namespace sarndata {

// Builds the 384 factory records from the patch source file (archetypes, variants and
// templates). Returns false with a message in error when the source is ill-formed.
bool buildFactoryBank(const std::string& path, std::vector<preset>& bank, std::string& error);

// Builds the 21 arpeggiator presets from the arpeggiator source file.
bool buildArpPresets(const std::string& path, std::vector<preset>& arps, std::string& error);

} // namespace sarndata
