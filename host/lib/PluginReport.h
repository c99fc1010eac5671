// What `plughost info` prints: the plug-in's description as JSON.
#pragma once

#include <nlohmann/json.hpp>

#include "host/lib/Plugin.h"

namespace host {

// Keys: name, vendor, version, api, kind ("effect"/"instrument"), inputs, outputs, latency
// (samples), tail (seconds), hasEditor, parameters [{id, name, label, min, max, default, value,
// text}], programs {count, current, names}.
nlohmann::ordered_json describePlugin(Plugin& plugin);

}  // namespace host
