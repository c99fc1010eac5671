// Internal records of the Component Manager: registered components. Open instances are slots of
// the instance table in ComponentRegistry.cpp; a ComponentInstance is a handle, not an address.
#pragma once

#include <CoreServices/Components.h>

#include <atomic>
#include <string>

struct ComponentRecord {
  ComponentDescription description{};
  ComponentRoutine entry = nullptr;
  std::string name;
  UInt32 version = 0;
  std::atomic<bool> registered{true};
};
