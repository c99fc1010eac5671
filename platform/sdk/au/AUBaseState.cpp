// AUBase: the class-info state (property 0 and .aupreset files).
//
// "data" holds, big-endian, per saved scope: UInt32 scope, UInt32 element count, then per
// element UInt32 parameter count and (UInt32 id, Float32 value) pairs. The base saves the global
// scope's one element.
#include "platform/sdk/au/AUBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr SInt32 kClassInfoVersion = 0;

// Returns a string the caller owns and has to release.
CFStringRef key(const char* text) {
  return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

// Both the key and the number are released after the store, because the dictionary made in
// SaveState uses the CF type callbacks and retains what it holds.
void setNumber(CFMutableDictionaryRef dict, const char* name, SInt32 value) {
  CFStringRef k = key(name);
  CFNumberRef v = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
  CFDictionarySetValue(dict, k, v);
  CFRelease(v);
  CFRelease(k);
}

// The result is borrowed from the dictionary, so callers must not release it. It is null when the
// key is absent.
CFTypeRef getValue(CFDictionaryRef dict, const char* name) {
  CFStringRef k = key(name);
  CFTypeRef v = CFDictionaryGetValue(dict, k);
  CFRelease(k);
  return v;
}

// An absent key or a value that is not a number gives false. Reading into 64 bits keeps a large
// version number whole for the caller's comparison: 4294967296 is not mistaken for 0.
bool getNumber(CFDictionaryRef dict, const char* name, SInt64& out) {
  CFTypeRef v = getValue(dict, name);
  if (!v || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  return CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt64Type, &out);
}

// Shifting makes the byte order independent of the machine: 0x01020304 is stored as 01 02 03 04.
void putU32(std::vector<UInt8>& out, UInt32 v) {
  out.push_back(UInt8(v >> 24));
  out.push_back(UInt8(v >> 16));
  out.push_back(UInt8(v >> 8));
  out.push_back(UInt8(v));
}

// Reads what putU32 writes and moves pos on by 4. With fewer than 4 bytes left it returns false
// and changes neither pos nor v. Testing pos > size first keeps the unsigned subtraction from
// wrapping.
bool getU32(const UInt8* data, size_t size, size_t& pos, UInt32& v) {
  if (pos > size || size - pos < 4) return false;
  v = (UInt32(data[pos]) << 24) | (UInt32(data[pos + 1]) << 16) | (UInt32(data[pos + 2]) << 8) |
      UInt32(data[pos + 3]);
  pos += 4;
  return true;
}

}  // namespace

// Writes what ParseClassInfo accepts, so a change to the keys or the byte layout has to be made in
// both. On success the caller owns the dictionary; on failure *outData is left as it was.
OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
  if (!outData) return kAudio_ParamError;
  const AudioComponentDescription desc = GetComponentDescription();
  CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
      nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (!dict) return memFullErr;
  setNumber(dict, kAUPresetVersionKey, kClassInfoVersion);
  setNumber(dict, kAUPresetTypeKey, static_cast<SInt32>(desc.componentType));
  setNumber(dict, kAUPresetSubtypeKey, static_cast<SInt32>(desc.componentSubType));
  setNumber(dict, kAUPresetManufacturerKey, static_cast<SInt32>(desc.componentManufacturer));

  std::vector<UInt8> bytes;
  AUElement* global = Globals();
  const UInt32 count = global->GetNumberOfParameters();
  std::vector<AudioUnitParameterID> ids(count);
  // With no parameters the vector's pointer may be null, so the call is skipped.
  if (count) global->GetParameterList(ids.data());
  putU32(bytes, kAudioUnitScope_Global);
  putU32(bytes, 1);
  putU32(bytes, count);
  for (AudioUnitParameterID id : ids) {
    const AudioUnitParameterValue value = global->GetParameter(id);
    UInt32 bits;
    // The float's bit pattern is copied, not converted, so it comes back exactly: 1.0 becomes
    // 0x3F800000.
    std::memcpy(&bits, &value, sizeof(bits));
    putU32(bytes, id);
    putU32(bytes, bits);
  }
  // Three header words and 8 bytes per parameter: two parameters make 12 + 16 = 28 bytes.
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  if (!data) {
    CFRelease(dict);
    return memFullErr;
  }
  CFStringRef dataKey = key(kAUPresetDataKey);
  CFDictionarySetValue(dict, dataKey, data);
  CFRelease(dataKey);
  CFRelease(data);

  CFStringRef nameKey = key(kAUPresetNameKey);
  CFStringRef name = mCurrentPreset.presetName;
  if (name) {
    CFDictionarySetValue(dict, nameKey, name);
  } else {
    CFStringRef untitled = key("Untitled");
    CFDictionarySetValue(dict, nameKey, untitled);
    CFRelease(untitled);
  }
  CFRelease(nameKey);
  *outData = dict;
  return noErr;
}

// Checks a state and collects its values without changing the unit. After an error outValues may
// still hold the values read up to that point, so a caller has to drop them, as RestoreState does.
OSStatus AUBase::ParseClassInfo(CFPropertyListRef inData, ClassInfoValues& outValues) {
  outValues.clear();
  if (!inData || CFGetTypeID(inData) != CFDictionaryGetTypeID())
    return kAudioUnitErr_InvalidPropertyValue;
  CFDictionaryRef dict = static_cast<CFDictionaryRef>(inData);
  const AudioComponentDescription desc = GetComponentDescription();
  SInt64 version = -1, type = 0, subtype = 0, manufacturer = 0;
  if (!getNumber(dict, kAUPresetVersionKey, version) || version != kClassInfoVersion)
    return kAudioUnitErr_InvalidPropertyValue;
  // The codes are stored as signed 32-bit numbers; compare their bit patterns.
  if (!getNumber(dict, kAUPresetTypeKey, type) ||
      static_cast<UInt32>(type) != desc.componentType ||
      !getNumber(dict, kAUPresetSubtypeKey, subtype) ||
      static_cast<UInt32>(subtype) != desc.componentSubType ||
      !getNumber(dict, kAUPresetManufacturerKey, manufacturer) ||
      static_cast<UInt32>(manufacturer) != desc.componentManufacturer)
    return kAudioUnitErr_InvalidPropertyValue;

  // A state without data is accepted and yields no values, whereas data of another type is
  // refused.
  CFTypeRef dataValue = getValue(dict, kAUPresetDataKey);
  if (dataValue) {
    if (CFGetTypeID(dataValue) != CFDataGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
    CFDataRef data = static_cast<CFDataRef>(dataValue);
    const UInt8* bytes = CFDataGetBytePtr(data);
    const size_t size = static_cast<size_t>(CFDataGetLength(data));
    size_t pos = 0;
    // Scope blocks may follow one another until the bytes are used up; a block that is cut short
    // refuses the state.
    while (pos < size) {
      UInt32 scope = 0, elements = 0;
      if (!getU32(bytes, size, pos, scope) || !getU32(bytes, size, pos, elements))
        return kAudioUnitErr_InvalidPropertyValue;
      for (UInt32 e = 0; e < elements; ++e) {
        UInt32 count = 0;
        if (!getU32(bytes, size, pos, count)) return kAudioUnitErr_InvalidPropertyValue;
        // The product is formed in 64 bits because it could wrap in 32: a count of 0x20000000
        // times 8 would become 0 and pass.
        if (UInt64(count) * 8 > size - pos) return kAudioUnitErr_InvalidPropertyValue;
        for (UInt32 i = 0; i < count; ++i) {
          UInt32 id = 0, bits = 0;
          // These two results need no test, since the check above has already made sure that 8
          // bytes per pair are there.
          getU32(bytes, size, pos, id);
          getU32(bytes, size, pos, bits);
          AudioUnitParameterValue value;
          std::memcpy(&value, &bits, sizeof(value));
          // A NaN or an infinity refuses the whole state, even in a scope or element whose values
          // are otherwise skipped.
          if (!std::isfinite(value)) return kAudioUnitErr_InvalidPropertyValue;
          // Only the global element's parameters are kept; ids the unit no longer has are
          // skipped so that older states still load.
          if (scope == kAudioUnitScope_Global && e == 0 && Globals()->HasParameterID(id))
            outValues.emplace_back(id, value);
        }
      }
    }
  }
  CFTypeRef nameValue = getValue(dict, kAUPresetNameKey);
  if (nameValue && CFGetTypeID(nameValue) != CFStringGetTypeID())
    return kAudioUnitErr_InvalidPropertyValue;

  // Values outside a parameter's range are brought into it.
  for (auto& [id, value] : outValues) {
    // With a range of 0 to 1, a stored 1.5 becomes 1 and -0.5 becomes 0. When GetParameterRange
    // returns false, the value stays as read.
    AudioUnitParameterValue lo, hi;
    if (GetParameterRange(kAudioUnitScope_Global, 0, id, lo, hi))
      value = std::min(hi, std::max(lo, value));
  }
  return noErr;
}

OSStatus AUBase::RestoreState(CFPropertyListRef inData) {
  // Parse everything before changing anything.
  ClassInfoValues values;
  const OSStatus parsed = ParseClassInfo(inData, values);
  if (parsed != noErr) return parsed;
  // An id that occurs twice in the data is set twice, and the later value stays.
  for (const auto& [id, value] : values) Globals()->SetParameter(id, value);
  CFTypeRef nameValue = getValue(static_cast<CFDictionaryRef>(inData), kAUPresetNameKey);
  if (nameValue) {
    // A negative preset number marks a user preset, as opposed to a factory one.
    AUPreset preset{-1, static_cast<CFStringRef>(nameValue)};
    SetAFactoryPresetAsCurrent(preset);
  }
  // Listeners re-read every parameter.
  AudioUnitParameter any{mComponentInstance, kAUParameterListener_AnyParameter,
                         kAudioUnitScope_Global, 0};
  // The two nulls name no sending listener, so none is left out of the notification.
  AUParameterListenerNotify(nullptr, nullptr, &any);
  return noErr;
}
