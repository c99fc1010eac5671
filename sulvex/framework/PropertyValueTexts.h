// Display texts of parameter properties for hosts and controls, and the parse of a typed text.
// Every text goes into a caller buffer of capacity bytes (cut to fit, always terminated).
#pragma once

#include <cstddef>

#include "sulvex/framework/ImplementerConstants.h"

namespace Arbel {

class ParameterProperty;

// The current value's display text; with valueOnly false the long name and ": " come first; with
// withUnit the display kind's unit follows (not for properties with their own formatter); fine
// selects the finer format of the kind.
void renderPropertyText(ParameterProperty* property, char* text, bool valueOnly, bool withUnit, bool fine,
                        size_t capacity = kPropertyTextSize);
// "first name: value unit / second name: value unit".
void renderDualPropertyText(ParameterProperty* first, ParameterProperty* second, char* text,
                            size_t capacity = kPropertyTextSize);

namespace Helpers {
// The text the property's display kind gives for value (clamped to its range), without touching
// the property; its formatters and unit text are not used.
void renderValuesAsString(char* text, float value, ParameterProperty* property,
                          size_t capacity = kPropertyTextSize);
}  // namespace Helpers

}  // namespace Arbel
