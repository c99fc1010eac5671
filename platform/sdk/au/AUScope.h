// A scope of a unit (global, input, output, group, part) and its elements.
#pragma once

#include "platform/sdk/au/AUElement.h"

#include <memory>
#include <vector>

class AUIOElement;

class AUScope {
 public:
  AUScope(AUBase* creator, AudioUnitScope scope) : mCreator(creator), mScope(scope) {}

  AudioUnitScope GetScope() const { return mScope; }
  UInt32 GetNumberOfElements() const { return static_cast<UInt32>(mElements.size()); }
  // Grows with elements the unit's CreateElement makes, or drops the last ones (main thread).
  void SetNumberOfElements(UInt32 count);

  AUElement* GetElement(UInt32 index) const;
  // Throws kAudioUnitErr_InvalidElement for a missing element.
  AUElement* SafeGetElement(UInt32 index) const;
  // Throws kAudioUnitErr_InvalidElement for a missing element or one without a stream.
  AUIOElement* GetIOElement(UInt32 index) const;

 private:
  AUBase* mCreator;
  AudioUnitScope mScope;
  std::vector<std::unique_ptr<AUElement>> mElements;
};
