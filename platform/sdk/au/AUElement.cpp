/*
 * Stores one element's parameter values, stream format and name. Parameters live either in an
 * array indexed by id or in a map keyed by id, and UseIndexedParameters switches to the array.
 * Values are atomic, so one thread can set a parameter while another reads it.
 */
#include "platform/sdk/au/AUElement.h"

AUElement::AUElement(AUBase* audioUnit)
    : mAudioUnit(audioUnit), mStreamFormat(CAStreamBasicDescription::CanonicalFloat()) {}

AUElement::~AUElement() {
  if (mName) CFRelease(mName);
}

// Discards earlier values and starts the new ones at 0, so defaults have to be set afterwards.
// Valid ids are then 0 to numberOfParameters - 1.
void AUElement::UseIndexedParameters(UInt32 numberOfParameters) {
  mMappedValues.clear();
  mIndexed = true;
  mIndexedCount = numberOfParameters;
  mIndexedValues = std::make_unique<std::atomic<AudioUnitParameterValue>[]>(numberOfParameters);
  for (UInt32 i = 0; i < numberOfParameters; ++i) mIndexedValues[i].store(0.0f);
}

UInt32 AUElement::GetNumberOfParameters() const {
  return mIndexed ? mIndexedCount : static_cast<UInt32>(mMappedValues.size());
}

// outList needs room for GetNumberOfParameters ids.
void AUElement::GetParameterList(AudioUnitParameterID* outList) const {
  if (mIndexed) {
    for (UInt32 i = 0; i < mIndexedCount; ++i) outList[i] = i;
    return;
  }
  for (const auto& entry : mMappedValues) *outList++ = entry.first;
}

bool AUElement::HasParameterID(AudioUnitParameterID id) const {
  return mIndexed ? id < mIndexedCount : mMappedValues.count(id) > 0;
}

// An unknown id throws an OSStatus instead of returning a value; HasParameterID tells beforehand.
AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID id) const {
  if (mIndexed) {
    if (id >= mIndexedCount) throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    return mIndexedValues[id].load(std::memory_order_relaxed);
  }
  auto it = mMappedValues.find(id);
  if (it == mMappedValues.end()) throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
  return it->second.load(std::memory_order_relaxed);
}

void AUElement::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
  if (mIndexed) {
    if (id >= mIndexedCount) throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    mIndexedValues[id].store(value, std::memory_order_relaxed);
    return;
  }
  auto it = mMappedValues.find(id);
  if (it == mMappedValues.end()) {
    // In map mode, setting an unknown id creates it. The value is built in place because an atomic
    // cannot be copied or moved.
    mMappedValues.emplace(std::piecewise_construct, std::forward_as_tuple(id),
                          std::forward_as_tuple(value));
  } else {
    it->second.store(value, std::memory_order_relaxed);
  }
}

OSStatus AUElement::SetStreamFormat(const CAStreamBasicDescription& format) {
  mStreamFormat = format;
  return noErr;
}

void AUElement::SetName(CFStringRef name) {
  // Retaining before releasing keeps the string alive when the same one is set again.
  if (name) CFRetain(name);
  if (mName) CFRelease(mName);
  mName = name;
}
