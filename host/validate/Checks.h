// The check groups of `plughost validate`, in the order they run. Each is defined in its own
// file of this folder.
#pragma once

#include "host/validate/Check.h"

namespace host::validate {

void registerBasicChecks(Registry& registry);        // ValidateBasics.cpp
void registerRenderChecks(Registry& registry);       // ValidateRender.cpp
void registerResponseChecks(Registry& registry);     // ValidateResponse.cpp
void registerParameterChecks(Registry& registry);    // ValidateParameters.cpp
void registerStateChecks(Registry& registry);        // ValidateState.cpp
void registerConsistencyChecks(Registry& registry);  // ValidateConsistency.cpp
void registerRealtimeChecks(Registry& registry);     // ValidateRealtime.cpp
void registerThreadChecks(Registry& registry);       // ValidateThreads.cpp
void registerEventChecks(Registry& registry);        // ValidateEvents.cpp
void registerEditorChecks(Registry& registry);       // ValidateEditors.cpp (it releases the plug-in)
void registerEditorInputChecks(Registry& registry);  // ValidateEditorInput.cpp (on an instance of its own)

}  // namespace host::validate
