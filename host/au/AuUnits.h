// Audio Unit parameter units as the short texts the host prints ("dB", "Hz", "%", "ms", ...).
#pragma once

#include <AudioUnit/AudioUnit.h>

#include <string>

namespace host::au {

// The unit's short name; customName is used for the custom unit (and may be null).
std::string unitName(AudioUnitParameterUnit unit, CFStringRef customName);

// UTF-8 text of a CF string (empty for null).
std::string cfText(CFStringRef text);

}  // namespace host::au
