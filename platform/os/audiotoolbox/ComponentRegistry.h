// Internal records of the Component Manager: registered components and open instances.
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

struct ComponentInstanceRecord {
  ComponentRecord* component = nullptr;
  std::atomic<void*> storage{nullptr};
};
