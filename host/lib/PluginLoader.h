// Finds the plug-in file of a bundle and opens it with the right driver. This is the one place
// that chooses a driver from --api.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/lib/Plugin.h"

namespace host {

// "vst2" or "au"; anything else throws HostError.
Api parseApi(const std::string& text);

// The executable of "<Name>.bundle" (Contents/MacOS/<Name>.so) or a bare .so, checked to exist.
std::string pluginBinaryPath(const std::string& bundleOrSo);

// The interfaces a bundle offers: VST 2 when its executable exports VSTPluginMain; Audio Unit
// when its Info.plist lists components (once the Audio Unit driver is built in).
std::vector<Api> availableApis(const std::string& bundleOrSo);

// Opens the plug-in. Without api, the one interface the bundle offers; a bundle with both needs
// api. Throws HostError with a message for the user.
std::unique_ptr<Plugin> loadPlugin(const std::string& bundleOrSo, std::optional<Api> api = {});

}  // namespace host
