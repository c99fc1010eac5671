// The process-wide component registry and component instances.
#include "ComponentRegistry.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr OSStatus kParamErr = -50;

struct Registry {
  std::mutex mutex;
  // Records stay allocated for the life of the process: instances and iterators hold pointers to
  // them, and an unregistered record only stops matching.
  std::vector<std::unique_ptr<ComponentRecord>> components;
};

Registry& registry() {
  static Registry* instance = new Registry;  // never destroyed: bundles may close late
  return *instance;
}

bool sameDescription(const ComponentDescription& a, const ComponentDescription& b) {
  return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
         a.componentManufacturer == b.componentManufacturer;
}

bool matches(const ComponentDescription& have, const ComponentDescription* looking) {
  if (!looking) return true;
  if (looking->componentType && looking->componentType != have.componentType) return false;
  if (looking->componentSubType && looking->componentSubType != have.componentSubType)
    return false;
  if (looking->componentManufacturer &&
      looking->componentManufacturer != have.componentManufacturer)
    return false;
  const UInt32 mask = looking->componentFlagsMask;
  return (have.componentFlags & mask) == (looking->componentFlags & mask);
}

ComponentResult callEntry(ComponentInstance instance, SInt16 what, const intptr_t* args,
                          int count) {
  constexpr int kMaxSlots = 8;
  if (count < 0 || count > kMaxSlots) return kParamErr;
  struct {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    intptr_t params[kMaxSlots];
  } block{};
  block.flags = 0;
  block.paramSize = static_cast<UInt8>(count * sizeof(intptr_t));
  block.what = what;
  for (int i = 0; i < count; ++i) block.params[i] = args[i];
  return instance->component->entry(reinterpret_cast<ComponentParameters*>(&block),
                                    instance->storage.load());
}

}  // namespace

extern "C" {

Component RegisterComponentEntry(const ComponentDescription* desc, ComponentRoutine entry,
                                 const char* name, UInt32 version) {
  if (!desc || !entry) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto& c : r.components) {
    if (c->registered && sameDescription(c->description, *desc)) return nullptr;
  }
  auto record = std::make_unique<ComponentRecord>();
  record->description = *desc;
  record->entry = entry;
  record->name = name ? name : "";
  record->version = version;
  r.components.push_back(std::move(record));
  return r.components.back().get();
}

OSErr UnregisterComponent(Component component) {
  if (!component) return static_cast<OSErr>(invalidComponentID);
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto& c : r.components) {
    if (c.get() == component && c->registered) {
      c->registered = false;
      return noErr;
    }
  }
  return static_cast<OSErr>(invalidComponentID);
}

Component FindNextComponent(Component previous, const ComponentDescription* looking) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.components.begin();
  if (previous) {
    it = std::find_if(r.components.begin(), r.components.end(),
                      [&](const auto& c) { return c.get() == previous; });
    if (it == r.components.end()) return nullptr;
    ++it;
  }
  for (; it != r.components.end(); ++it) {
    if ((*it)->registered && matches((*it)->description, looking)) return it->get();
  }
  return nullptr;
}

long CountComponents(const ComponentDescription* looking) {
  long n = 0;
  for (Component c = FindNextComponent(nullptr, looking); c; c = FindNextComponent(c, looking))
    ++n;
  return n;
}

OSErr GetComponentInfo(Component component, ComponentDescription* outDesc, char* outName,
                       UInt32 nameCapacity) {
  if (!component) return static_cast<OSErr>(invalidComponentID);
  if (outDesc) *outDesc = component->description;
  if (outName && nameCapacity > 0) {
    const size_t n = std::min<size_t>(component->name.size(), nameCapacity - 1);
    std::memcpy(outName, component->name.data(), n);
    outName[n] = '\0';
  }
  return noErr;
}

long GetComponentVersion(Component component) {
  return component ? static_cast<long>(component->version) : 0;
}

OSErr OpenAComponent(Component component, ComponentInstance* outInstance) {
  if (!outInstance) return static_cast<OSErr>(kParamErr);
  *outInstance = nullptr;
  if (!component || !component->registered) return static_cast<OSErr>(invalidComponentID);
  auto instance = std::make_unique<ComponentInstanceRecord>();
  instance->component = component;
  const intptr_t self = reinterpret_cast<intptr_t>(instance.get());
  const ComponentResult result = callEntry(instance.get(), kComponentOpenSelect, &self, 1);
  if (result != noErr) {
    // The component may have stored its object before failing: let it close.
    if (instance->storage.load()) callEntry(instance.get(), kComponentCloseSelect, &self, 1);
    return static_cast<OSErr>(result);
  }
  *outInstance = instance.release();
  return noErr;
}

ComponentInstance OpenComponent(Component component) {
  ComponentInstance instance = nullptr;
  OpenAComponent(component, &instance);
  return instance;
}

ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType) {
  ComponentDescription looking{componentType, componentSubType, 0, 0, 0};
  return OpenComponent(FindNextComponent(nullptr, &looking));
}

OSErr CloseComponent(ComponentInstance instance) {
  if (!instance) return static_cast<OSErr>(kParamErr);
  const intptr_t self = reinterpret_cast<intptr_t>(instance);
  const ComponentResult result = callEntry(instance, kComponentCloseSelect, &self, 1);
  delete instance;
  return static_cast<OSErr>(result);
}

void* GetComponentInstanceStorage(ComponentInstance instance) {
  return instance ? instance->storage.load() : nullptr;
}

void SetComponentInstanceStorage(ComponentInstance instance, void* storage) {
  if (instance) instance->storage.store(storage);
}

Component GetComponentOfInstance(ComponentInstance instance) {
  return instance ? instance->component : nullptr;
}

ComponentResult CallComponentDispatch(ComponentInstance instance, SInt16 what,
                                      const intptr_t* args, int count) {
  if (!instance) return badComponentInstance;
  return callEntry(instance, what, args, count);
}

long CallComponentVersion(ComponentInstance instance) {
  return CallComponentDispatch(instance, kComponentVersionSelect, nullptr, 0);
}

long CallComponentCanDo(ComponentInstance instance, SInt16 selector) {
  const intptr_t arg = selector;
  return CallComponentDispatch(instance, kComponentCanDoSelect, &arg, 1);
}

}  // extern "C"
