/*
 * Owns the elements of one scope: the unit creates them, and lookups by index give null or throw
 * when there is no match.
 */
#include "platform/sdk/au/AUScope.h"

#include "platform/sdk/au/AUBase.h"
#include "platform/sdk/au/AUIOElement.h"

void AUScope::SetNumberOfElements(UInt32 count) {
  // Shrinking destroys the elements at the end, and pointers to them with it; growing leaves
  // existing elements where they are.
  if (count < mElements.size()) {
    mElements.resize(count);
    return;
  }
  mElements.reserve(count);
  while (mElements.size() < count) {
    mElements.emplace_back(mCreator->CreateElement(mScope, GetNumberOfElements()));
  }
}

AUElement* AUScope::GetElement(UInt32 index) const {
  return index < mElements.size() ? mElements[index].get() : nullptr;
}

AUElement* AUScope::SafeGetElement(UInt32 index) const {
  AUElement* element = GetElement(index);
  // The cast makes the thrown type OSStatus, which the entry point's handler catches by exact
  // type.
  if (!element) throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
  return element;
}

AUIOElement* AUScope::GetIOElement(UInt32 index) const {
  // A null element stays null through the cast, so one test covers both failures.
  auto* element = dynamic_cast<AUIOElement*>(GetElement(index));
  if (!element) throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
  return element;
}
