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

// Open instances live in a fixed table. A handle holds its slot's index in the low bits and, above
// them, a serial number given out once in the life of the process: a handle kept after its
// instance was closed names no live slot again, even when the slot holds a newer instance, and
// calls through it answer badComponentInstance. Looking a handle up is one atomic load, with no
// lock, so render calls stay real-time safe. Slots are taken and freed under the registry's mutex
// (open and close run on the main thread).
constexpr unsigned kSlotBits = 12;
constexpr uintptr_t kSlotCount = uintptr_t(1) << kSlotBits;
constexpr uintptr_t kSlotMask = kSlotCount - 1;

struct InstanceSlot {
  std::atomic<uintptr_t> handle{0};  // the live handle of the slot, 0 while free
  std::atomic<ComponentRecord*> component{nullptr};
  std::atomic<void*> storage{nullptr};
};

struct InstanceTable {
  InstanceSlot slots[kSlotCount];
  uintptr_t nextSerial = 1;  // under the registry's mutex
};

InstanceTable& instances() {
  static InstanceTable* table = new InstanceTable;  // never destroyed, as the registry
  return *table;
}

uintptr_t handleValue(ComponentInstance instance) { return reinterpret_cast<uintptr_t>(instance); }

// The slot of a live instance, or null for a handle that was closed or never given out.
InstanceSlot* liveSlot(ComponentInstance instance) {
  const uintptr_t handle = handleValue(instance);
  if ((handle >> kSlotBits) == 0) return nullptr;
  InstanceSlot& slot = instances().slots[handle & kSlotMask];
  return slot.handle.load(std::memory_order_acquire) == handle ? &slot : nullptr;
}

// Takes a free slot for an instance of component and gives its new handle, or null when all
// slots are in use.
ComponentInstance takeSlot(ComponentRecord* component) {
  Registry& r = registry();
  InstanceTable& table = instances();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (uintptr_t i = 0; i < kSlotCount; ++i) {
    InstanceSlot& slot = table.slots[i];
    if (slot.handle.load(std::memory_order_relaxed) != 0) continue;
    const uintptr_t handle = (table.nextSerial++ << kSlotBits) | i;
    slot.component.store(component, std::memory_order_relaxed);
    slot.storage.store(nullptr, std::memory_order_relaxed);
    slot.handle.store(handle, std::memory_order_release);
    return reinterpret_cast<ComponentInstance>(handle);
  }
  return nullptr;
}

// Frees the slot of instance when it is still the instance's; false when it was freed already.
bool freeSlot(ComponentInstance instance) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  InstanceSlot* slot = liveSlot(instance);
  if (!slot) return false;
  slot->handle.store(0, std::memory_order_release);
  slot->storage.store(nullptr, std::memory_order_relaxed);
  slot->component.store(nullptr, std::memory_order_relaxed);
  return true;
}

ComponentResult callEntry(InstanceSlot& slot, SInt16 what, const intptr_t* args, int count) {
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
  ComponentRecord* component = slot.component.load(std::memory_order_relaxed);
  if (!component) return badComponentInstance;
  return component->entry(reinterpret_cast<ComponentParameters*>(&block), slot.storage.load());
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
  const ComponentInstance instance = takeSlot(component);
  if (!instance) return static_cast<OSErr>(memFullErr);
  InstanceSlot* slot = liveSlot(instance);
  const intptr_t self = reinterpret_cast<intptr_t>(instance);
  const ComponentResult result = callEntry(*slot, kComponentOpenSelect, &self, 1);
  if (result != noErr) {
    // The component may have stored its object before failing: let it close.
    if (slot->storage.load()) callEntry(*slot, kComponentCloseSelect, &self, 1);
    freeSlot(instance);
    return static_cast<OSErr>(result);
  }
  *outInstance = instance;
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
  InstanceSlot* slot = liveSlot(instance);
  if (!slot) return static_cast<OSErr>(badComponentInstance);
  // The instance stays live while it closes: what its close does may still call through it.
  const intptr_t self = reinterpret_cast<intptr_t>(instance);
  const ComponentResult result = callEntry(*slot, kComponentCloseSelect, &self, 1);
  freeSlot(instance);
  return static_cast<OSErr>(result);
}

void* GetComponentInstanceStorage(ComponentInstance instance) {
  InstanceSlot* slot = liveSlot(instance);
  return slot ? slot->storage.load() : nullptr;
}

void SetComponentInstanceStorage(ComponentInstance instance, void* storage) {
  if (InstanceSlot* slot = liveSlot(instance)) slot->storage.store(storage);
}

Component GetComponentOfInstance(ComponentInstance instance) {
  InstanceSlot* slot = liveSlot(instance);
  return slot ? slot->component.load(std::memory_order_relaxed) : nullptr;
}

ComponentResult CallComponentDispatch(ComponentInstance instance, SInt16 what,
                                      const intptr_t* args, int count) {
  InstanceSlot* slot = liveSlot(instance);
  if (!slot) return badComponentInstance;
  return callEntry(*slot, what, args, count);
}

long CallComponentVersion(ComponentInstance instance) {
  return CallComponentDispatch(instance, kComponentVersionSelect, nullptr, 0);
}

long CallComponentCanDo(ComponentInstance instance, SInt16 selector) {
  const intptr_t arg = selector;
  return CallComponentDispatch(instance, kComponentCanDoSelect, &arg, 1);
}

}  // extern "C"
