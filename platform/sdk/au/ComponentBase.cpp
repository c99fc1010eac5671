/*
 * Holds what components share whatever their class: the instance handle, the answers to the
 * version and can-do selectors, and the lock that the entry point takes while opening.
 */
#include "platform/sdk/au/ComponentBase.h"

ComponentBase::ComponentBase(AudioComponentInstance inInstance)
    : mComponentInstance(inInstance) {}

ComponentBase::~ComponentBase() = default;

AudioComponentDescription ComponentBase::GetComponentDescription() const {
  AudioComponentDescription desc{};
  AudioComponentGetDescription(AudioComponentInstanceGetComponent(mComponentInstance), &desc);
  return desc;
}

OSStatus ComponentBase::ComponentEntryDispatch(ComponentParameters* params, ComponentBase* This) {
  switch (params->what) {
    case kComponentVersionSelect:
      return This->Version();
    case kComponentCanDoSelect: {
      if (ComponentParameterCount(params) < 1) return paramErr;
      const SInt16 what = ComponentParameterAt<SInt16>(params, 0);
      // These selectors are negative, from unregister at -7 up to open at -1; with the three
      // exclusions, -4 to -1 give 1.
      return (what >= kComponentUnregisterSelect && what <= kComponentOpenSelect &&
              what != kComponentRegisterSelect && what != kComponentTargetSelect &&
              what != kComponentUnregisterSelect)
                 ? 1
                 : 0;
    }
    default:
      return badComponentSelector;
  }
}

std::mutex& ComponentOpenMutex() {
  // One mutex serves all component classes and is held through construction and PostConstructor.
  // It is not recursive, so neither may open another component through this entry on the same
  // thread.
  static std::mutex m;
  return m;
}
