// The Component Manager of the stand-in platform: component descriptions, the entry convention
// shared by hosts and bundles, the component registry and component instances.
//
// Entry convention: ComponentResult Entry(ComponentParameters* params, void* storage).
// params->what is the selector; params->params holds one pointer-sized slot per argument of the
// selector, in the order of the selector's parameters (the instance itself is not passed, except
// to open and close, which receive it in slot 0). storage is what the component stored with
// SetComponentInstanceStorage (null for the open call).
#pragma once

#include <MacTypes.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#define AT_API __attribute__((visibility("default")))

// A four-character code from its text ("aufx"), without multi-character literals.
constexpr OSType FourCharCodeOf(const char (&text)[5]) {
  return (OSType(UInt8(text[0])) << 24) | (OSType(UInt8(text[1])) << 16) |
         (OSType(UInt8(text[2])) << 8) | OSType(UInt8(text[3]));
}


struct ComponentDescription {
  OSType componentType;
  OSType componentSubType;
  OSType componentManufacturer;
  UInt32 componentFlags;
  UInt32 componentFlagsMask;
};
static_assert(sizeof(ComponentDescription) == 20, "ComponentDescription layout");

struct ComponentParameters {
  UInt8 flags;
  UInt8 paramSize;  // bytes of argument slots that follow
  SInt16 what;      // the selector
  intptr_t params[1];  // really paramSize / sizeof(intptr_t) slots
};
static_assert(offsetof(ComponentParameters, params) == 8, "ComponentParameters layout");

struct ComponentRecord;
struct ComponentInstanceRecord;  // never defined: an instance is a handle, not an address
typedef ComponentRecord* Component;
typedef ComponentInstanceRecord* ComponentInstance;

typedef ComponentResult (*ComponentRoutine)(ComponentParameters* params, void* storage);

// Selectors every component answers.
enum : SInt16 {
  kComponentOpenSelect = -1,
  kComponentCloseSelect = -2,
  kComponentCanDoSelect = -3,
  kComponentVersionSelect = -4,
  kComponentRegisterSelect = -5,
  kComponentTargetSelect = -6,
  kComponentUnregisterSelect = -7,
};

enum : OSStatus {
  badComponentInstance = (OSStatus)0x80008001,
  badComponentSelector = (OSStatus)0x80008002,
  invalidComponentID = -3000,
};

// Reading and writing argument slots. Integers and enumerations are stored by value, pointers as
// their address, floating-point values by their bit pattern in the low bytes of the slot.
template <typename T>
inline intptr_t ComponentParameterSlot(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<intptr_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    static_assert(sizeof(T) <= sizeof(intptr_t), "slot too small");
    intptr_t slot = 0;
    std::memcpy(&slot, &value, sizeof(T));
    return slot;
  } else {
    return static_cast<intptr_t>(value);
  }
}

template <typename T>
inline T ComponentParameterAt(const ComponentParameters* p, int index) {
  const intptr_t slot = p->params[index];
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(slot);
  } else if constexpr (std::is_floating_point_v<T>) {
    T value;
    std::memcpy(&value, &slot, sizeof(T));
    return value;
  } else {
    return static_cast<T>(slot);
  }
}

// Number of argument slots present in params.
inline int ComponentParameterCount(const ComponentParameters* p) {
  return p->paramSize / static_cast<int>(sizeof(intptr_t));
}

extern "C" {

// ---- Registry (main thread) ----

// Registers an entry point under a description. Returns null when the description is already
// registered or an argument is missing.
AT_API Component RegisterComponentEntry(const ComponentDescription* desc, ComponentRoutine entry,
                                        const char* name, UInt32 version);
AT_API OSErr UnregisterComponent(Component component);

// Iterates the registered components that match looking (fields that are 0 match anything;
// componentFlags is compared under componentFlagsMask). Pass null to start.
AT_API Component FindNextComponent(Component previous, const ComponentDescription* looking);
AT_API long CountComponents(const ComponentDescription* looking);

// Description, name (copied into a buffer of capacity bytes, cut and terminated) and version.
AT_API OSErr GetComponentInfo(Component component, ComponentDescription* outDesc, char* outName,
                              UInt32 nameCapacity);
AT_API long GetComponentVersion(Component component);

// ---- Instances ----

// Opens an instance (the component's open selector runs). On failure *outInstance is null and the
// component's error is returned.
AT_API OSErr OpenAComponent(Component component, ComponentInstance* outInstance);
AT_API ComponentInstance OpenComponent(Component component);
AT_API ComponentInstance OpenDefaultComponent(OSType componentType, OSType componentSubType);
// A closed instance's handle stays dead for the life of the process (no later instance gets the
// same value): every call through it answers badComponentInstance, and closing it again that
// result cut to an OSErr.
AT_API OSErr CloseComponent(ComponentInstance instance);

AT_API void* GetComponentInstanceStorage(ComponentInstance instance);
AT_API void SetComponentInstanceStorage(ComponentInstance instance, void* storage);
AT_API Component GetComponentOfInstance(ComponentInstance instance);

// Calls the instance's entry with selector what and argument slots args[0..count);
// badComponentInstance for a handle that is not of a live instance. Any thread.
AT_API ComponentResult CallComponentDispatch(ComponentInstance instance, SInt16 what,
                                             const intptr_t* args, int count);
AT_API long CallComponentVersion(ComponentInstance instance);
AT_API long CallComponentCanDo(ComponentInstance instance, SInt16 selector);

}  // extern "C"
