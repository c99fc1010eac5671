/*
 * Checks what a host sees of the unit's parameters and shell, and that the values it sets arrive
 * in the engine. Each test builds its own test::Instrument, so nothing carries over from one to
 * the next. Questions go through the AudioUnit C calls or straight to ulk.base(), and ulk.engine()
 * then shows what the engine holds behind the same unit. Several output variables start with a
 * value the right answer cannot have, so that a call which succeeds but writes nothing still fails
 * the test.
 */
#include <cstring>
#include <string>

#include "UlkTestSupport.h"
#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {
namespace {

// The parameter id travels in the element argument of the property call. The struct comes back
// whether or not the call succeeded, so a caller that may be refused has to pass `status`. A
// cfNameString in the answer is the caller's to release.
AudioUnitParameterInfo info(AudioUnit unit, AudioUnitParameterID id, OSStatus* status = nullptr,
                            AudioUnitScope scope = kAudioUnitScope_Global) {
  AudioUnitParameterInfo i{};
  i.defaultValue = -7.0f;  // shows whether the field was written
  UInt32 size = sizeof(i);
  const OSStatus s = AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, scope, id, &i, &size);
  if (status) *status = s;
  return i;
}

TEST(UlkParameters, FortySevenGlobalParameters) {
  test::Instrument ulk;
  UInt32 size = 0;
  Boolean writable = false;
  // Only the size is asked for: 47 ids of four bytes make 188, so one id too many or too few shows
  // without fetching the list.
  ASSERT_EQ(AudioUnitGetPropertyInfo(ulk, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                     &size, &writable),
            noErr);
  EXPECT_EQ(size, 47 * sizeof(AudioUnitParameterID));
}

TEST(UlkParameters, NamesRangesUnitsAndDefaults) {
  struct Case {
    AudioUnitParameterID id;
    const char* name;  // "" for unnamed
    float max;
    float def;
    AudioUnitParameterUnit unit;
  };
  // The rows mix unnamed parameters, which report the generic unit, with the ranges wider than 1
  // (27, 28 and 42) and with defaults that are neither 0 nor 1.
  const Case cases[] = {
      {0, "", 1, 0, kAudioUnitParameterUnit_Generic},
      {1, "Volume", 1, 0.75044394f, kAudioUnitParameterUnit_LinearGain},
      {12, "Cutoff", 1, 1, kAudioUnitParameterUnit_LinearGain},
      {21, "Decay", 1, 0.61764705f, kAudioUnitParameterUnit_LinearGain},
      {24, "LFO Rate", 1, 0.54411769f, kAudioUnitParameterUnit_LinearGain},
      {27, "LFO Waveform", 4, 0, kAudioUnitParameterUnit_LinearGain},
      {28, "LFO Clock", 12, 0, kAudioUnitParameterUnit_LinearGain},
      {30, "", 1, 0, kAudioUnitParameterUnit_Generic},
      {31, "DCO Mod Wheel", 1, 1, kAudioUnitParameterUnit_LinearGain},
      {36, "", 1, 0, kAudioUnitParameterUnit_Generic},
      {38, "", 1, 0, kAudioUnitParameterUnit_Generic},
      {42, "Number of voices", 5, 0, kAudioUnitParameterUnit_Indexed},
      {43, "PANIC", 1, 0, kAudioUnitParameterUnit_LinearGain},
      {46, "Midi learn", 1, 0, kAudioUnitParameterUnit_LinearGain},
  };
  test::Instrument ulk;
  for (const auto& c : cases) {
    OSStatus status = -1;
    AudioUnitParameterInfo i = info(ulk, c.id, &status);
    ASSERT_EQ(status, noErr) << c.id;
    EXPECT_STREQ(i.name, c.name) << c.id;
    EXPECT_EQ(i.minValue, 0.0f) << c.id;
    EXPECT_EQ(i.maxValue, c.max) << c.id;
    // The -7 that info() puts in beforehand matches no row, so a default left unwritten fails
    // here.
    EXPECT_FLOAT_EQ(i.defaultValue, c.def) << c.id;
    EXPECT_EQ(i.unit, c.unit) << c.id;
    EXPECT_TRUE(i.flags & kAudioUnitParameterFlag_IsReadable);
    EXPECT_TRUE(i.flags & kAudioUnitParameterFlag_IsWritable);
    const bool named = c.name[0] != '\0';
    // An unnamed parameter must leave the flag clear, since a host that sees it set goes on to
    // read cfNameString.
    EXPECT_EQ(bool(i.flags & kAudioUnitParameterFlag_HasCFNameString), named) << c.id;
    if (named) {
      ASSERT_NE(i.cfNameString, nullptr);
      char text[64] = {};
      CFStringGetCString(i.cfNameString, text, sizeof(text), kCFStringEncodingUTF8);
      EXPECT_STREQ(text, c.name);
      // Balances the reference this info call handed over; a string returned without a reference
      // for the caller would be released once too often.
      CFRelease(i.cfNameString);
    }
  }
}

TEST(UlkParameters, InfoRefusals) {
  test::Instrument ulk;
  OSStatus status = 0;
  info(ulk, 5, &status, kAudioUnitScope_Output);
  EXPECT_NE(status, noErr);
  // Past the last index only the access flags are reported.
  AudioUnitParameterInfo i{};
  i.defaultValue = -7.0f;
  // Asked of the object itself and not through AudioUnitGetProperty, so the answer is the method's
  // own. Index 47 is the first past 0 to 46.
  ASSERT_EQ(ulk.base().GetParameterInfo(kAudioUnitScope_Global, 47, i), noErr);
  EXPECT_EQ(i.flags, kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable);
  EXPECT_EQ(i.defaultValue, -7.0f);
  AudioUnitParameterInfo j{};
  EXPECT_EQ(ulk.base().GetParameterInfo(kAudioUnitScope_Input, 3, j), kAudioUnitErr_InvalidParameter);
}

TEST(UlkParameters, StartsWithTheStartupValuesAndNoCurrentPreset) {
  test::Instrument ulk;
  const auto& startup = factoryPresets()[0];
  // Compared exactly: the startup values reach the host's side without any conversion.
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(ulk.get(i), startup.values[i]) << i;
  // Loading the startup values does not count as touching a parameter, whereas choosing a preset
  // leaves 46 here.
  EXPECT_EQ(ulk.base().lastTouchedParameter(), 0);
  AUPreset current{};
  UInt32 size = sizeof(current);
  ASSERT_EQ(AudioUnitGetProperty(ulk, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &current, &size),
            noErr);
  // Record 0's values are in force, but no preset is current: the kit's own "Untitled".
  EXPECT_EQ(current.presetNumber, -1);
  char name[32] = {};
  ASSERT_NE(current.presetName, nullptr);
  ASSERT_TRUE(CFStringGetCString(current.presetName, name, sizeof(name), kCFStringEncodingUTF8));
  EXPECT_STREQ(name, "Untitled");
  CFRelease(current.presetName);
  // Record 0 carries a map of its own with controller 74 on parameter 12, yet a new instance
  // starts with no controller assigned: only the record's values are taken over.
  for (int c = 0; c < ControllerMap::kSize; ++c) ASSERT_EQ(ulk.base().controllerMap().target(c), 0);
}

TEST(UlkParameters, SetValuesReachTheEngine) {
  struct Case {
    AudioUnitParameterID id;
    float value;
    float stored;  // in the kit's scope
    float engine;  // in the engine's block
  };
  // NaN compares false with both ends of a range, so a clamp made of comparisons alone could let
  // it through; the table wants it stored as 0.
  const Case cases[] = {
      {12, 0.3f, 0.3f, 0.3f},
      {42, 2.0f, 2.0f, 0.4f},   // the voice-count index, one fifth in the block
      {42, 9.0f, 5.0f, 1.0f},   // clamped to the menu's range
      {27, 4.0f, 4.0f, 4.0f},
      {28, 13.0f, 12.0f, 12.0f},
      {13, -1.0f, 0.0f, 0.0f},
      {13, NAN, 0.0f, 0.0f},
      {20, 2.0f, 1.0f, 1.0f},
  };
  // Nothing is rendered between the set and the checks, so the value has to be in the engine's
  // block as soon as the set returns. A value that was clamped still counts as a touch.
  for (const auto& c : cases) {
    test::Instrument ulk;
    ulk.set(c.id, c.value);
    EXPECT_EQ(ulk.get(c.id), c.stored) << c.id << " = " << c.value;
    EXPECT_FLOAT_EQ(ulk.engine().params()[c.id], c.engine) << c.id << " = " << c.value;
    EXPECT_EQ(ulk.base().lastTouchedParameter(), int(c.id));
  }
  // A fresh instance, because the last touched parameter must still be 0 for the check after the
  // two sets to mean anything.
  test::Instrument ulk;
  // Ids past the last parameter are accepted with noErr but ignored: neither becomes the last
  // touched one, which controller learning would otherwise pick up as its target.
  EXPECT_EQ(AudioUnitSetParameter(ulk, 47, kAudioUnitScope_Global, 0, 1.0f, 0), noErr);
  EXPECT_EQ(AudioUnitSetParameter(ulk, 1000, kAudioUnitScope_Global, 0, 1.0f, 0), noErr);
  EXPECT_EQ(ulk.base().lastTouchedParameter(), 0);
}

TEST(UlkShell, VersionLatencyTailAndView) {
  test::Instrument ulk;
  // 65536 is 0x00010000, a 1 in the upper 16 bits.
  EXPECT_EQ(CallComponentVersion(ulk), 65536);
  Float64 latency = -1;
  UInt32 size = sizeof(latency);
  EXPECT_EQ(AudioUnitGetProperty(ulk, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &latency, &size),
            noErr);
  EXPECT_EQ(latency, 0.0);
  Float64 tail = 0;
  size = sizeof(tail);
  // The tail time is refused outright, not reported as zero, unlike the latency above.
  EXPECT_NE(AudioUnitGetProperty(ulk, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &tail, &size),
            noErr);
  ComponentDescription view{};
  size = sizeof(view);
  ASSERT_EQ(AudioUnitGetProperty(ulk, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0, &view,
                                 &size),
            noErr);
  EXPECT_EQ(view.componentType, FourCharCodeOf("auvw"));
  EXPECT_EQ(view.componentSubType, FourCharCodeOf("QX71"));
  EXPECT_EQ(view.componentManufacturer, FourCharCodeOf("Qorv"));
}

TEST(UlkShell, EngineProperty) {
  test::Instrument ulk;
  UInt32 size = 0;
  Boolean writable = true;
  ASSERT_EQ(AudioUnitGetPropertyInfo(ulk, kUlkEngineProperty, kAudioUnitScope_Global, 0, &size, &writable),
            noErr);
  EXPECT_EQ(size, sizeof(void*));
  EXPECT_FALSE(writable);

  struct Case {
    UInt32 size;
    OSStatus result;
  };
  // One byte too few must be refused with the buffer untouched; the exact pointer size succeeds.
  for (const Case c : {Case{sizeof(void*) - 1, kAudioUnitErr_InvalidPropertyValue}, Case{sizeof(void*), noErr}}) {
    unsigned char bytes[16];
    std::memset(bytes, 0xAB, sizeof(bytes));
    UInt32 n = c.size;
    EXPECT_EQ(AudioUnitGetProperty(ulk, kUlkEngineProperty, kAudioUnitScope_Global, 0, bytes, &n), c.result);
    if (c.result == noErr) {
      void* address = nullptr;
      // Copied out because a byte array need not be aligned for a pointer.
      std::memcpy(&address, bytes, sizeof(address));
      EXPECT_EQ(address, &ulk.engine());
      // Reading the header at the engine's own address works only while the header stays at the
      // very start of the engine object.
      const auto* header = static_cast<const EngineHeader*>(address);
      EXPECT_EQ(header->magic, kEngineMagic);
      EXPECT_EQ(header->version, kEngineVersion);
    } else {
      for (unsigned char b : bytes) ASSERT_EQ(b, 0xAB) << "nothing written";
    }
  }
}

TEST(UlkShell, SampleRateChangeOnlyWhileUninitialised) {
  // Left uninitialised, so that the first format change is allowed. Once AudioUnitInitialize has
  // run, the second is refused and the engine keeps 96000.
  test::Instrument ulk(false);
  ASSERT_EQ(ulk.setFormat(kAudioUnitScope_Output, 96000, 2), noErr);
  EXPECT_EQ(ulk.engine().sampleRate(), 96000.0f);
  ASSERT_EQ(AudioUnitInitialize(ulk), noErr);
  EXPECT_NE(ulk.setFormat(kAudioUnitScope_Output, 48000, 2), noErr);
  EXPECT_EQ(ulk.engine().sampleRate(), 96000.0f);
}

}  // namespace
}  // namespace ulk
