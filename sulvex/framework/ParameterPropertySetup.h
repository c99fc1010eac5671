// The static record a parameter property is set up from.
#pragma once

#include <cstdint>

namespace Arbel {

struct ParameterPropertySetup {
    const char* identifier;  // key in state chunks
    const char* longName;
    const char* shortName;   // the name shown to hosts
    const char* unitText;    // used by display kind 15
    float minimum;
    float maximum;
    float initialValue;
    float defaultValue;
    int32_t automatable;     // nonzero = automatable
    float skew;              // k of the normalised mapping, 0 = linear
    int32_t displayKind;
    int32_t tag;             // identity number of the property
    int32_t setupFlag;       // kept with the property
};

}  // namespace Arbel
