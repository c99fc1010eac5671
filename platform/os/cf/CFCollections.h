// What the property-list writer needs to know about collections beyond the public API.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>

namespace cf {

// True when the values (and keys) are CF objects: the collection was made with the CFType
// callbacks, so each element may be inspected as an object.
bool arrayHoldsObjects(CFArrayRef array);
bool dictionaryHoldsObjects(CFDictionaryRef dict);

}  // namespace cf
