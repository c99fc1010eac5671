/*
 * Ties a parameter's address (unit, id, scope, element) to the info the unit reports for it. The
 * info may hold CF strings that this object must release, so construction and assignment fetch it
 * and assignment and destruction release it. Values are not cached: reads and writes go to the
 * unit.
 */
#include "platform/sdk/au/CAAUParameter.h"

#include <cstring>

CAAUParameter::CAAUParameter() : AudioUnitParameter{} {}

CAAUParameter::CAAUParameter(AudioUnit au, AudioUnitParameterID param, AudioUnitScope scope,
                             AudioUnitElement element)
    : AudioUnitParameter{au, param, scope, element} {
  FetchInfo();
}

// Fetches anew instead of copying the info, as two objects sharing the same strings would release
// them twice.
CAAUParameter::CAAUParameter(const CAAUParameter& other) : AudioUnitParameter(other) {
  FetchInfo();
}

CAAUParameter& CAAUParameter::operator=(const CAAUParameter& other) {
  if (this != &other) {
    ReleaseInfo();
    static_cast<AudioUnitParameter&>(*this) = other;
    FetchInfo();
  }
  return *this;
}

CAAUParameter::~CAAUParameter() { ReleaseInfo(); }

// Overwrites mParamInfo without releasing it, so anything held must go through ReleaseInfo first,
// as in operator=.
void CAAUParameter::FetchInfo() {
  mParamInfo = AudioUnitParameterInfo{};
  mHasInfo = false;
  if (!mAudioUnit) return;
  UInt32 size = sizeof(mParamInfo);
  // This property is asked for by parameter id, which takes the place of the element argument.
  mHasInfo = AudioUnitGetProperty(mAudioUnit, kAudioUnitProperty_ParameterInfo, mScope,
                                  mParameterID, &mParamInfo, &size) == noErr;
  if (!mHasInfo) mParamInfo = AudioUnitParameterInfo{};
}

void CAAUParameter::ReleaseInfo() {
  // The strings are ours to release only when the unit sets this flag; otherwise they are left
  // alone.
  if (mHasInfo && (mParamInfo.flags & kAudioUnitParameterFlag_CFNameRelease)) {
    if (mParamInfo.cfNameString) CFRelease(mParamInfo.cfNameString);
    if (mParamInfo.unitName) CFRelease(mParamInfo.unitName);
  }
  mParamInfo = AudioUnitParameterInfo{};
  mHasInfo = false;
}

std::string CAAUParameter::GetName() const {
  if ((mParamInfo.flags & kAudioUnitParameterFlag_HasCFNameString) && mParamInfo.cfNameString) {
    char buffer[256];
    if (CFStringGetCString(mParamInfo.cfNameString, buffer, sizeof(buffer),
                           kCFStringEncodingUTF8))
      return buffer;
  }
  // Reached also when the CF name does not fit the 256 bytes with its terminator. The length is
  // bounded because a name that fills the array need not end in a zero.
  return std::string(mParamInfo.name, strnlen(mParamInfo.name, sizeof(mParamInfo.name)));
}

AudioUnitParameterValue CAAUParameter::GetValue() const {
  AudioUnitParameterValue value = 0;
  AudioUnitGetParameter(mAudioUnit, mParameterID, mScope, mElement, &value);
  return value;
}

OSStatus CAAUParameter::SetValue(AUParameterListenerRef sender, void* sendingObject,
                                 AudioUnitParameterValue value) const {
  return AUParameterSet(sender, sendingObject, this, value, 0);
}
