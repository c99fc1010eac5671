// Class-info state: the saved dictionary, its XML round trip, and the refusals that change
// nothing.
#include "AuTestSupport.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Checks how an audio unit saves its state as a property list and takes it back. Small helpers
// wrap the property and parameter calls, and the tests combine them: set a parameter, save, alter
// or serialize the dictionary, restore, then read the parameter or render. References follow Core
// Foundation ownership, so a string from str, a saved plist or a data object built here is
// released by its user, while values looked up in a dictionary or array are borrowed. The
// parameter values inside the state are one big-endian byte block under "data", which several
// tests build or pick apart by hand.
CFStringRef str(const char* s) { return CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8); }

// The caller owns the returned plist and must release it. A failed read is recorded as a test
// failure and returns null, so the caller can still test the pointer.
CFPropertyListRef saveState(AudioUnit unit) {
  CFPropertyListRef plist = nullptr;
  UInt32 size = sizeof(plist);
  EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                 &plist, &size),
            noErr);
  return plist;
}

// The property's value is the reference itself, so the call passes the address of the pointer and
// the size of a pointer, not the dictionary's size. The status is returned unchecked because some
// callers expect a refusal.
OSStatus restoreState(AudioUnit unit, CFPropertyListRef plist) {
  return AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                              &plist, sizeof(plist));
}

Float32 param(AudioUnit unit, AudioUnitParameterID id) {
  Float32 v = 0;
  EXPECT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &v), noErr);
  return v;
}

// Returns -1 when the key is absent, which none of the expected version or code values equals. The
// looked-up number is borrowed from the dictionary, so the key is the one reference released here.
SInt64 number(CFDictionaryRef dict, const char* key) {
  CFStringRef k = str(key);
  auto n = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, k));
  CFRelease(k);
  SInt64 v = -1;
  if (n) CFNumberGetValue(n, kCFNumberSInt64Type, &v);
  return v;
}

// Renders one block of constant input through the gain and returns the left channel.
std::vector<Float32> renderGain(AudioUnit unit) {
  // The callback receives the address of level, so the variable has to stay alive until the render
  // call below has finished.
  Float32 level = 0.5f;
  AURenderCallbackStruct input{&autest::constantInput, &level};
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                                 0, &input, sizeof(input)),
            noErr);
  // The input callback is connected before the unit is initialized and rendered, so the gain has a
  // source from its first block.
  EXPECT_EQ(AudioUnitInitialize(unit), noErr);
  autest::StereoBuffers buffers(256);
  EXPECT_EQ(autest::render(unit, buffers, 256), noErr);
  return std::vector<Float32>(buffers.left(), buffers.left() + 256);
}

TEST(ClassInfo, SavedDictionaryHasTheStandardKeys) {
  autest::Unit unit(autest::testGain());
  ASSERT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, -6.5f, 0), noErr);
  CFPropertyListRef plist = saveState(unit);
  ASSERT_NE(plist, nullptr);
  ASSERT_EQ(CFGetTypeID(plist), CFDictionaryGetTypeID());
  auto dict = static_cast<CFDictionaryRef>(plist);
  EXPECT_EQ(number(dict, "version"), 0);
  // The cast keeps the low 32 bits, so a four-character code compares equal whether it was stored
  // as a signed or an unsigned number.
  EXPECT_EQ(static_cast<UInt32>(number(dict, "type")), FourCharCodeOf("aufx"));
  EXPECT_EQ(static_cast<UInt32>(number(dict, "subtype")), FourCharCodeOf("TGan"));
  EXPECT_EQ(static_cast<UInt32>(number(dict, "manufacturer")), FourCharCodeOf("Test"));
  CFStringRef nameKey = str("name");
  auto name = static_cast<CFStringRef>(CFDictionaryGetValue(dict, nameKey));
  CFRelease(nameKey);
  char text[64] = {};
  ASSERT_TRUE(name && CFStringGetCString(name, text, sizeof(text), kCFStringEncodingUTF8));
  EXPECT_STREQ(text, "Unity");

  CFStringRef dataKey = str("data");
  auto data = static_cast<CFDataRef>(CFDictionaryGetValue(dict, dataKey));
  CFRelease(dataKey);
  ASSERT_NE(data, nullptr);
  // scope 0, one element, two parameters: (0, -6.5) and (1, 0), big-endian.
  ASSERT_EQ(CFDataGetLength(data), 12 + 2 * 8);
  const UInt8* b = CFDataGetBytePtr(data);
  // Three 32-bit header words, 0, 1 and 2, followed by the first pair's id 0. That is 16 bytes, so
  // the first value starts at byte 16.
  const UInt8 head[] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b, head, sizeof(head)), 0);
  // Rebuilds the word from its most significant byte, independent of the host's byte order. For
  // -6.5 the bytes are C0 D0 00 00, giving 0xC0D00000, which is then copied bit for bit into a
  // float.
  UInt32 bits = (UInt32(b[16]) << 24) | (UInt32(b[17]) << 16) | (UInt32(b[18]) << 8) | b[19];
  Float32 value;
  std::memcpy(&value, &bits, 4);
  EXPECT_EQ(value, -6.5f);
  CFRelease(plist);
}

TEST(ClassInfo, XmlRoundTripGivesIdenticalStateAndOutput) {
  // These two vectors outlive the inner scope; the first unit does not. The second unit can
  // therefore learn the setting through the XML bytes alone.
  std::vector<UInt8> xml;
  std::vector<Float32> first;
  {
    autest::Unit unit(autest::testGain());
    ASSERT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, -9.25f, 0), noErr);
    CFPropertyListRef plist = saveState(unit);
    CFDataRef data = CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0,
                                              nullptr);
    ASSERT_NE(data, nullptr);
    // Copies the bytes while data is still held, because the byte pointer belongs to it.
    xml.assign(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
    CFRelease(data);
    CFRelease(plist);
    first = renderGain(unit);
  }
  autest::Unit unit(autest::testGain());
  CFDataRef data = CFDataCreate(nullptr, xml.data(), static_cast<CFIndex>(xml.size()));
  CFPropertyListRef plist =
      CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
  CFRelease(data);
  ASSERT_NE(plist, nullptr);
  ASSERT_EQ(restoreState(unit, plist), noErr);
  CFRelease(plist);
  EXPECT_EQ(param(unit, 0), -9.25f);
  // Compares all 256 samples for exact equality, with no tolerance. The setting, -9.25, is exactly
  // representable as a float, so a correct round trip loses nothing.
  EXPECT_EQ(renderGain(unit), first);
  // Saved again, the state is byte-identical.
  CFPropertyListRef again = saveState(unit);
  CFDataRef againXml =
      CFPropertyListCreateData(nullptr, again, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
  EXPECT_EQ(std::vector<UInt8>(CFDataGetBytePtr(againXml),
                               CFDataGetBytePtr(againXml) + CFDataGetLength(againXml)),
            xml);
  CFRelease(againXml);
  CFRelease(again);
}

TEST(ClassInfo, RefusedStatesChangeNothing) {
  autest::Unit unit(autest::testGain());
  ASSERT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, -3.0f, 0), noErr);
  // The good state holds -3 while the live value becomes 5. A refused dictionary that was applied
  // anyway would show up as a changed parameter.
  CFPropertyListRef good = saveState(unit);
  ASSERT_EQ(AudioUnitSetParameter(unit, 0, kAudioUnitScope_Global, 0, 5.0f, 0), noErr);

  // One way to spoil a good state. With a key, number replaces that entry and bytes is ignored;
  // with a null key, bytes replaces "data" and number is ignored.
  struct Case {
    const char* what;
    const char* key;   // replaced key, or null for the data bytes
    SInt32 number;
    std::vector<UInt8> bytes;
  };
  // The leading bytes of 0x7FC00000, a quiet NaN. The block around it is well formed, 12 + 8 = 20
  // bytes, so the value is the sole reason to refuse it.
  const UInt8 nanBits[] = {0x7F, 0xC0, 0, 0};
  // The lengths matter in the data cases: a header needs 12 bytes and the first has 6; nine pairs
  // need 12 + 72 = 84 and the second has 16; one pair needs 20 and the third has 17.
  const Case cases[] = {
      {"version 1", "version", 1, {}},
      {"other subtype", "subtype", static_cast<SInt32>(FourCharCodeOf("Xxxx")), {}},
      {"other type", "type", static_cast<SInt32>(FourCharCodeOf("aumu")), {}},
      {"other manufacturer", "manufacturer", 1, {}},
      {"truncated header", nullptr, 0, {0, 0, 0, 0, 0, 0}},
      {"count beyond data", nullptr, 0, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0}},
      {"half a pair", nullptr, 0, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0x3F}},
      {"NaN value",
       nullptr,
       0,
       {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, nanBits[0], nanBits[1], 0, 0}},
  };
  for (const Case& c : cases) {
    // Starts again from the good state for each case, so exactly one entry is wrong at a time.
    CFMutableDictionaryRef bad = CFDictionaryCreateMutableCopy(
        nullptr, 0, static_cast<CFDictionaryRef>(good));
    CFStringRef key = str(c.key ? c.key : "data");
    CFTypeRef value;
    if (c.key) {
      value = CFNumberCreate(nullptr, kCFNumberSInt32Type, &c.number);
    } else {
      value = CFDataCreate(nullptr, c.bytes.data(), static_cast<CFIndex>(c.bytes.size()));
    }
    CFDictionarySetValue(bad, key, value);
    CFRelease(value);
    CFRelease(key);
    EXPECT_EQ(restoreState(unit, bad), kAudioUnitErr_InvalidPropertyValue) << c.what;
    EXPECT_EQ(param(unit, 0), 5.0f) << c.what;
    CFRelease(bad);
  }
  // A string is a valid property list type, so this tests the check for a dictionary rather than a
  // bad reference.
  CFStringRef notADictionary = str("state");
  EXPECT_EQ(restoreState(unit, notADictionary), kAudioUnitErr_InvalidPropertyValue);
  CFRelease(notADictionary);
  EXPECT_EQ(param(unit, 0), 5.0f);

  // The untouched state is accepted at the end, which shows that the refusals came from the
  // replaced entries and left the unit able to restore.
  EXPECT_EQ(restoreState(unit, good), noErr);
  EXPECT_EQ(param(unit, 0), -3.0f);
  CFRelease(good);
}

// The state's "data" with one global value per (id, value) pair.
CFDataRef globalValues(std::initializer_list<std::pair<UInt32, Float32>> values) {
  std::vector<UInt8> bytes;
  // Appends a word with its highest byte first, so 2 becomes 0, 0, 0, 2.
  auto put = [&](UInt32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(UInt8(v >> shift));
  };
  put(kAudioUnitScope_Global);
  put(1);
  put(static_cast<UInt32>(values.size()));
  for (const auto& [id, value] : values) {
    UInt32 bits;
    // Copies the float's bit pattern instead of converting its value; 1.0 is written as 3F 80 00
    // 00.
    std::memcpy(&bits, &value, sizeof bits);
    put(id);
    put(bits);
  }
  return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
}

TEST(ClassInfo, ValuesOutsideTheRangesAreClampedOnRestore) {
  autest::Unit synth(autest::testSynth());
  CFPropertyListRef saved = saveState(synth);
  // Editing a copy of the synth's own state keeps its version and component codes valid, so the
  // restore gets as far as the values.
  CFMutableDictionaryRef state =
      CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(saved));
  CFRelease(saved);
  // Level is 0..1, Tune -1200..1200 cents.
  CFDataRef data = globalValues({{0, 1e30f}, {1, -1e30f}});
  CFStringRef key = str("data");
  CFDictionarySetValue(state, key, data);
  CFRelease(key);
  CFRelease(data);
  // Finite values out of range are accepted and limited, unlike the NaN above, which is refused:
  // 1e30 becomes 1 and -1e30 becomes -1200.
  EXPECT_EQ(restoreState(synth, state), noErr);
  CFRelease(state);
  EXPECT_EQ(param(synth, 0), 1.0f);
  EXPECT_EQ(param(synth, 1), -1200.0f);

  // The instrument still plays finite samples.
  ASSERT_EQ(AudioUnitInitialize(synth), noErr);
  // Note on, channel 0, key 69, velocity 100, at the start of the next block.
  ASSERT_EQ(MusicDeviceMIDIEvent(synth, 0x90, 69, 100, 0), noErr);
  autest::StereoBuffers buffers(256);
  ASSERT_EQ(autest::render(synth, buffers, 256), noErr);
  // Silence is finite too, so the sum of squares is needed to show that the note really sounded.
  double energy = 0;
  for (UInt32 i = 0; i < 256; ++i) {
    ASSERT_TRUE(std::isfinite(buffers.left()[i])) << i;
    energy += double(buffers.left()[i]) * buffers.left()[i];
  }
  EXPECT_GT(energy, 0.0);
}

TEST(ClassInfo, FactoryPresetsAndThePresentPreset) {
  autest::Unit unit(autest::testGain());
  CFArrayRef presets = nullptr;
  UInt32 size = sizeof(presets);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global,
                                 0, &presets, &size),
            noErr);
  ASSERT_EQ(CFArrayGetCount(presets), 2);
  const auto* quiet = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, 1));
  AUPreset choose = *quiet;
  CFRelease(presets);
  ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                 0, &choose, sizeof(choose)),
            noErr);
  // Choosing a preset also applies its stored value to parameter 0.
  EXPECT_EQ(param(unit, 0), -12.0f);
  AUPreset present{};
  // The earlier property call may have written to size, and this property has another size, so it
  // is set again.
  size = sizeof(present);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                 0, &present, &size),
            noErr);
  EXPECT_EQ(present.presetNumber, 1);
  char name[32] = {};
  CFStringGetCString(present.presetName, name, sizeof(name), kCFStringEncodingUTF8);
  EXPECT_STREQ(name, "Quiet");
  // The name returned with the present preset belongs to the caller, so it is released after its
  // text is copied.
  CFRelease(present.presetName);
  // Number 7 matches neither of the two factory presets and has to be refused.
  AUPreset missing{7, nullptr};
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                 0, &missing, sizeof(missing)),
            kAudioUnitErr_InvalidPropertyValue);
}

}  // namespace
