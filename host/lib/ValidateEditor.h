// The editor checks of `plughost validate`: the editor opened and closed many times, and closed
// while the plug-in renders on another thread with random automation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/lib/Plugin.h"

namespace host {

// Runs one named check; the body throws to fail.
using CheckRunner = std::function<void(const std::string& name, const std::function<void()>& body)>;

// Nothing is checked for a plug-in without an editor. The plug-in is left released.
void validateEditor(Plugin& plugin, uint32_t seed, const CheckRunner& check);

}  // namespace host
