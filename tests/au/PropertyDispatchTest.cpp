// The generic property dispatch and the selectors' error codes, on an in-process effect with a
// pointer-carrying custom property.
#include "AuTestSupport.h"
#include "platform/sdk/au/AUEffectBase.h"

#include <cstring>

namespace {

constexpr AudioUnitPropertyID kObjectProperty = 64000;    // read-only, carries a pointer
constexpr AudioUnitPropertyID kViewProperty = 64001;      // read and write, carries a pointer

// Answers the two custom ids itself in all three property overrides and passes every other id on
// to AUEffectBase. The custom branches cover size, scope and writability unevenly, so a change to
// one override has to be checked against the other two.
class ProbeEffect : public AUEffectBase {
 public:
  explicit ProbeEffect(AudioComponentInstance ci) : AUEffectBase(ci) {
    // Keep this ahead of the Globals() call: in the AU SDK the global element exists only once the
    // elements have been created.
    CreateElements();
    // Gives the parameters the ids 0, 1 and 2. The bound in GetParameterInfo and the expected list
    // size of 3 ids in the tests below depend on this count, so change them together.
    Globals()->UseIndexedParameters(3);
  }
  // A wrong scope and an unknown id return the same error, so a caller can't tell them apart. On
  // success only the name, maximum and flags are written; the other fields of info keep whatever
  // they held on entry.
  OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                            AudioUnitParameterInfo& info) override {
    if (scope != kAudioUnitScope_Global || id >= 3) return kAudioUnitErr_InvalidParameter;
    // snprintf cuts the text to the array and always terminates it; id 2 gives "P2".
    std::snprintf(info.name, sizeof(info.name), "P%u", id);
    info.maxValue = 1;
    info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    return noErr;
  }
  // For the custom ids the element is ignored and the size is that of a pointer. Writable comes
  // out true for kViewProperty alone, and SetProperty has no branch for kObjectProperty, so this
  // flag is where the class marks that id as read-only.
  OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement el,
                           UInt32& size, Boolean& writable) override {
    if (id == kObjectProperty || id == kViewProperty) {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      size = sizeof(void*);
      writable = id == kViewProperty;
      return noErr;
    }
    return AUEffectBase::GetPropertyInfo(id, scope, el, size, writable);
  }
  // No size reaches this method, and the custom branches look at neither scope nor element. They
  // copy a whole pointer into data, so the caller must already have compared its buffer with the
  // size and scope that GetPropertyInfo reports.
  OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement el,
                       void* data) override {
    if (id == kObjectProperty) {
      // The expression this has no address of its own, so it goes into a local variable whose
      // bytes can be copied out.
      void* self = this;
      // memcpy works for any alignment of data; the table test passes a plain byte array here.
      std::memcpy(data, &self, sizeof(self));
      return noErr;
    }
    if (id == kViewProperty) {
      std::memcpy(data, &mView, sizeof(mView));
      return noErr;
    }
    return AUEffectBase::GetProperty(id, scope, el, data);
  }
  // Unlike GetProperty, this override gets the size and checks it before reading, so a buffer one
  // byte short of a pointer is refused and mView keeps its value. A larger size passes, and the
  // bytes after the pointer are ignored.
  OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement el,
                       const void* data, UInt32 size) override {
    if (id == kViewProperty) {
      if (scope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
      if (size < sizeof(void*)) return kAudioUnitErr_InvalidPropertyValue;
      std::memcpy(&mView, data, sizeof(mView));
      return noErr;
    }
    return AUEffectBase::SetProperty(id, scope, el, data, size);
  }
  // Borrowed: the class stores and returns this pointer but never dereferences or frees it. It
  // reads as null until a caller sets kViewProperty.
  void* mView = nullptr;
};

}  // namespace

// Supplies ProbeEffectEntry, which probeComponent registers. It stands between the two unnamed
// namespaces, at global scope.
COMPONENT_ENTRY(ProbeEffect)

namespace {

// The static local runs the registration once, on the first call, and later calls return the same
// component. Tests share the component, but each one opens its own unit from it.
AudioComponent probeComponent() {
  static AudioComponent component = [] {
    AudioComponentDescription desc{kAudioUnitType_Effect, FourCharCodeOf("Prob"),
                                   FourCharCodeOf("Test"), 0, 0};
    return RegisterComponentEntry(&desc, reinterpret_cast<ComponentRoutine>(&ProbeEffectEntry),
                                  "Test: Probe", 1);
  }();
  return component;
}

// One refused or accepted read. The text in what is printed when a check fails, since the loop
// gives no other hint of which row was running.
struct GetCase {
  const char* what;
  AudioUnitPropertyID id;
  AudioUnitScope scope;
  AudioUnitElement element;
  UInt32 size;  // bytes offered
  OSStatus expected;
};

// All rows run against one uninitialised unit. Sizes sit on the boundary where it matters: a
// stream format takes 40 bytes, so 39 fails and 40 passes, and the list of 3 four-byte ids takes
// 12, so 11 fails.
TEST(PropertyDispatch, GetPropertyErrorTable) {
  autest::Unit unit(probeComponent());
  const GetCase cases[] = {
      {"unknown id", 777, kAudioUnitScope_Global, 0, 64, kAudioUnitErr_InvalidProperty},
      {"latency on input scope", kAudioUnitProperty_Latency, kAudioUnitScope_Input, 0, 8,
       kAudioUnitErr_InvalidScope},
      {"unknown scope", kAudioUnitProperty_ElementCount, 9, 0, 4, kAudioUnitErr_InvalidScope},
      {"stream format on global", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Global, 0, 40,
       kAudioUnitErr_InvalidScope},
      {"missing output element", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 3, 40,
       kAudioUnitErr_InvalidElement},
      {"missing input element", kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 1, 8,
       kAudioUnitErr_InvalidElement},
      {"stream format one byte short", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
       0, 39, kAudioUnitErr_InvalidPropertyValue},
      {"stream format exact", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, 40,
       noErr},
      {"sample rate short", kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, 7,
       kAudioUnitErr_InvalidPropertyValue},
      {"max frames", kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, 4,
       noErr},
      {"parameter list short", kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, 11,
       kAudioUnitErr_InvalidPropertyValue},
      {"parameter list", kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, 12, noErr},
      {"parameter info of unknown id", kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global,
       9, sizeof(AudioUnitParameterInfo), kAudioUnitErr_InvalidParameter},
      {"tail without support", kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, 8,
       kAudioUnitErr_InvalidProperty},
      {"no factory presets", kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, 8,
       kAudioUnitErr_InvalidProperty},
      {"pointer property short", kObjectProperty, kAudioUnitScope_Global, 0, sizeof(void*) - 1,
       kAudioUnitErr_InvalidPropertyValue},
      {"pointer property exact", kObjectProperty, kAudioUnitScope_Global, 0, sizeof(void*),
       noErr},
      {"bypass short", kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, 3,
       kAudioUnitErr_InvalidPropertyValue},
  };
  for (const GetCase& c : cases) {
    unsigned char buffer[256];
    // The fill is non-zero so that even a stray write of zeros would show up in the check after a
    // refusal.
    std::memset(buffer, 0xAB, sizeof(buffer));
    // The call takes the size by pointer and may change it, so it works on a copy and c.size stays
    // available for the comparison.
    UInt32 size = c.size;
    EXPECT_EQ(AudioUnitGetProperty(unit, c.id, c.scope, c.element, buffer, &size), c.expected)
        << c.what;
    if (c.expected != noErr) {
      // A refusal writes nothing, and leaves the size alone.
      for (unsigned char b : buffer) ASSERT_EQ(b, 0xAB) << c.what;
      EXPECT_EQ(size, c.size) << c.what;
    }
  }
}

// Has the same layout as GetCase, but here size is the number of bytes handed in.
struct SetCase {
  const char* what;
  AudioUnitPropertyID id;
  AudioUnitScope scope;
  AudioUnitElement element;
  UInt32 size;
  OSStatus expected;
};

// Every row expects an error, so the unit should come out of the loop exactly as it went in.
TEST(PropertyDispatch, SetPropertyErrorTable) {
  autest::Unit unit(probeComponent());
  // One zeroed block serves as the value for every row: a zero frame count, a zero rate, an empty
  // format or a null pointer, depending on the property. Rows with a full size therefore fail on
  // the value, not on its length. It must stay at least as long as the largest size in the table,
  // which is 40.
  unsigned char zeros[64] = {};
  const SetCase cases[] = {
      {"unknown id", 777, kAudioUnitScope_Global, 0, 4, kAudioUnitErr_InvalidProperty},
      {"read-only latency", kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, 8,
       kAudioUnitErr_PropertyNotWritable},
      {"read-only parameter list", kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
       12, kAudioUnitErr_PropertyNotWritable},
      {"read-only custom pointer", kObjectProperty, kAudioUnitScope_Global, 0, sizeof(void*),
       kAudioUnitErr_PropertyNotWritable},
      {"custom pointer short", kViewProperty, kAudioUnitScope_Global, 0, sizeof(void*) - 1,
       kAudioUnitErr_InvalidPropertyValue},
      {"max frames wrong size", kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
       0, 8, kAudioUnitErr_InvalidPropertyValue},
      {"max frames zero", kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, 4,
       kAudioUnitErr_InvalidPropertyValue},
      {"max frames on output", kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Output,
       0, 4, kAudioUnitErr_InvalidScope},
      {"stream format short", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, 39,
       kAudioUnitErr_InvalidPropertyValue},
      {"stream format bad element", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 2,
       40, kAudioUnitErr_InvalidElement},
      {"zero stream format", kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, 40,
       kAudioUnitErr_FormatNotSupported},
      {"sample rate zero", kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, 8,
       kAudioUnitErr_FormatNotSupported},
      {"class info null", kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
       sizeof(CFPropertyListRef), kAudioUnitErr_InvalidPropertyValue},
  };
  for (const SetCase& c : cases) {
    EXPECT_EQ(AudioUnitSetProperty(unit, c.id, c.scope, c.element, zeros, c.size), c.expected)
        << c.what;
  }
  // Reading the default back shows that the refused zero was not stored before the error was
  // returned.
  UInt32 frames = 0;
  UInt32 size = sizeof(frames);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                 kAudioUnitScope_Global, 0, &frames, &size),
            noErr);
  EXPECT_EQ(frames, AUBase::kDefaultMaxFramesPerSlice);
}

// Both limits are inclusive: 8000 and 192000 pass, 7999 and 192001 do not. Each rate goes in
// twice, as a bare sample rate on the output and inside a stream format on the input, and both
// routes must agree.
TEST(PropertyDispatch, SampleRatesOutsideEightToOneNinetyTwoKilohertzAreRefused) {
  autest::Unit unit(probeComponent());
  const struct {
    Float64 rate;
    OSStatus expected;
  } cases[] = {{7999.0, kAudioUnitErr_FormatNotSupported}, {8000.0, noErr}, {96000.0, noErr},
               {192000.0, noErr}, {192001.0, kAudioUnitErr_FormatNotSupported},
               {-44100.0, kAudioUnitErr_FormatNotSupported}};
  for (const auto& c : cases) {
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0,
                                   &c.rate, sizeof(c.rate)),
              c.expected)
        << c.rate;
    EXPECT_EQ(autest::setStreamFormat(unit, kAudioUnitScope_Input, c.rate), c.expected) << c.rate;
  }
  // The order of the rows matters here. 192000 is the last accepted rate and two refused ones
  // follow it, so any other result means that a refusal changed the stored rate.
  Float64 rate = 0;
  UInt32 size = sizeof(rate);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0,
                                 &rate, &size),
            noErr);
  EXPECT_EQ(rate, 192000.0);
}

TEST(PropertyDispatch, FormatAndMaxFramesAreLockedWhileInitialised) {
  autest::Unit unit(probeComponent());
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  UInt32 size = 0;
  // Starts as true so that the false expected below can only come from the call.
  Boolean writable = true;
  ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
                                     0, &size, &writable),
            noErr);
  EXPECT_EQ(size, sizeof(AudioStreamBasicDescription));
  EXPECT_FALSE(writable);
  EXPECT_EQ(autest::setStreamFormat(unit, kAudioUnitScope_Input, 48000), kAudioUnitErr_Initialized);
  const UInt32 frames = 256;
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                                 kAudioUnitScope_Global, 0, &frames, sizeof(frames)),
            kAudioUnitErr_Initialized);
  ASSERT_EQ(AudioUnitUninitialize(unit), noErr);
  // The very call refused above now succeeds, which ties the earlier error to the initialised
  // state and not to the format.
  EXPECT_EQ(autest::setStreamFormat(unit, kAudioUnitScope_Input, 48000), noErr);
}

TEST(PropertyDispatch, GetWithoutBufferReportsTheSize) {
  autest::Unit unit(probeComponent());
  UInt32 size = 0;
  // With a null buffer the incoming size of 0 doesn't count as too short; the call succeeds and
  // writes back the 12 bytes needed.
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                 0, nullptr, &size),
            noErr);
  EXPECT_EQ(size, 3 * sizeof(AudioUnitParameterID));
  // Offers room for 8 ids, 32 bytes, and expects the size to shrink to the 12 written. The filler
  // 99 is not a valid id, so finding it in ids[3] shows that writing stopped after the third.
  std::vector<AudioUnitParameterID> ids(8, 99);
  size = static_cast<UInt32>(ids.size() * sizeof(AudioUnitParameterID));
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                 0, ids.data(), &size),
            noErr);
  EXPECT_EQ(size, 3 * sizeof(AudioUnitParameterID));
  EXPECT_EQ(ids[0], 0u);
  EXPECT_EQ(ids[2], 2u);
  EXPECT_EQ(ids[3], 99u);
}

TEST(PropertyDispatch, PointerPropertyRoundTripsTheDataPointerItself) {
  autest::Unit unit(probeComponent());
  int marker = 0;
  void* view = &marker;
  // The property's value is the pointer itself, so the call gets the address of the variable
  // holding it, and the size is that of a pointer, not of marker.
  ASSERT_EQ(AudioUnitSetProperty(unit, kViewProperty, kAudioUnitScope_Global, 0, &view,
                                 sizeof(view)),
            noErr);
  void* read = nullptr;
  UInt32 size = sizeof(read);
  ASSERT_EQ(AudioUnitGetProperty(unit, kViewProperty, kAudioUnitScope_Global, 0, &read, &size),
            noErr);
  EXPECT_EQ(read, view);
  void* object = nullptr;
  // size is not reset and still holds what the previous read left, which has to be a full pointer
  // for this call to pass.
  ASSERT_EQ(AudioUnitGetProperty(unit, kObjectProperty, kAudioUnitScope_Global, 0, &object, &size),
            noErr);
  EXPECT_EQ(object, GetComponentInstanceStorage(unit));
}

TEST(Selectors, ParameterAndRenderErrorTable) {
  autest::Unit unit(probeComponent());
  AudioUnitParameterValue value = 0;
  EXPECT_EQ(AudioUnitGetParameter(unit, 7, kAudioUnitScope_Global, 0, &value),
            kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(AudioUnitGetParameter(unit, 0, 9, 0, &value), kAudioUnitErr_InvalidScope);
  EXPECT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Global, 1, &value),
            kAudioUnitErr_InvalidElement);
  // Id 3 is the first one past the valid range 0 to 2.
  EXPECT_EQ(AudioUnitSetParameter(unit, 3, kAudioUnitScope_Global, 0, 1.0f, 0),
            kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(AudioUnitSetParameter(unit, 1, kAudioUnitScope_Global, 0, 0.25f, 0), noErr);
  EXPECT_EQ(AudioUnitGetParameter(unit, 1, kAudioUnitScope_Global, 0, &value), noErr);
  EXPECT_EQ(value, 0.25f);

  autest::StereoBuffers buffers(2048);
  // The render checks remove one obstacle at a time: first the unit is uninitialised, then it
  // lacks an input, then it renders. Reordering these steps would hide one error behind another.
  EXPECT_EQ(autest::render(unit, buffers, 64), kAudioUnitErr_Uninitialized);
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  // No input source yet.
  EXPECT_EQ(autest::render(unit, buffers, 64), kAudioUnitErr_NoConnection);
  Float32 one = 1.0f;
  // The callback receives the address of one, so that variable has to outlive every render below.
  AURenderCallbackStruct input{&autest::constantInput, &one};
  ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                                 0, &input, sizeof(input)),
            noErr);
  EXPECT_EQ(autest::render(unit, buffers, 64), noErr);
  EXPECT_EQ(buffers.left()[63], 1.0f);
  // The limit was never changed in this test, so one frame above the default is the smallest count
  // that must be refused.
  EXPECT_EQ(autest::render(unit, buffers, AUBase::kDefaultMaxFramesPerSlice + 1),
            kAudioUnitErr_TooManyFramesToProcess);
  AudioUnitRenderActionFlags flags = 0;
  const AudioTimeStamp ts = autest::timeStampAt(0);
  // Element 1 on the output does not exist, although the frame count and the input are valid.
  EXPECT_EQ(AudioUnitRender(unit, &flags, &ts, 1, 64, &buffers.list()),
            kAudioUnitErr_InvalidElement);
  EXPECT_EQ(CallComponentDispatch(unit, 0x7777, nullptr, 0), badComponentSelector);
  EXPECT_EQ(CallComponentCanDo(unit, kAudioUnitRenderSelect), 1);
  EXPECT_EQ(CallComponentCanDo(unit, kMusicDeviceMIDIEventSelect), 0);
}

TEST(Selectors, BypassCopiesInputBitExact) {
  autest::Unit unit(probeComponent());
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  // 0.3 has no exact binary form, so an extra rounding step in the path is likely to show in the
  // exact comparison below, which a value such as 1.0 could hide.
  Float32 level = 0.3f;
  AURenderCallbackStruct input{&autest::constantInput, &level};
  ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                                 0, &input, sizeof(input)),
            noErr);
  const UInt32 on = 1;
  // Bypass is set after initialisation, so unlike the stream format it must stay writable in that
  // state.
  ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                                 &on, sizeof(on)),
            noErr);
  autest::StereoBuffers buffers(128);
  ASSERT_EQ(autest::render(unit, buffers, 128), noErr);
  for (UInt32 i = 0; i < 128; ++i) ASSERT_EQ(buffers.right()[i], 0.3f);
}

TEST(Selectors, PropertyListenersHearFormatChanges) {
  autest::Unit unit(probeComponent());
  struct Heard {
    // The listener can't capture anything because it is passed as a plain function pointer, so its
    // results go through the user data pointer into this struct. The scope starts at 99 to tell
    // "not called" from a real scope.
    int count = 0;
    AudioUnitScope scope = 99;
  } heard;
  auto listener = [](void* ref, AudioUnit, AudioUnitPropertyID, AudioUnitScope scope,
                     AudioUnitElement) {
    auto* h = static_cast<Heard*>(ref);
    ++h->count;
    h->scope = scope;
  };
  ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAudioUnitProperty_StreamFormat, listener, &heard),
            noErr);
  ASSERT_EQ(autest::setStreamFormat(unit, kAudioUnitScope_Output, 48000), noErr);
  EXPECT_EQ(heard.count, 1);
  EXPECT_EQ(heard.scope, kAudioUnitScope_Output);
  // Removal is given the same function and the same user data as the registration.
  ASSERT_EQ(AudioUnitRemovePropertyListenerWithUserData(unit, kAudioUnitProperty_StreamFormat,
                                                        listener, &heard),
            noErr);
  // The rate differs from the 48000 set before, so this is a real change and the unchanged count
  // comes from the removal.
  ASSERT_EQ(autest::setStreamFormat(unit, kAudioUnitScope_Output, 96000), noErr);
  EXPECT_EQ(heard.count, 1);
}

// A global because removeOnce is registered with null user data. The test resets it first, so
// repeated runs in one process start from zero.
int gRemoveOnceCalls = 0;

// A listener that removes itself from inside its own call.
void removeOnce(void* ref, AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope,
                AudioUnitElement) {
  ++gRemoveOnceCalls;
  // Runs while the unit is still notifying, so the listener list changes in the middle of that
  // pass. It hands back the id and ref it was called with, so they match the registration.
  AudioUnitRemovePropertyListenerWithUserData(unit, id, &removeOnce, ref);
}

TEST(Selectors, PropertyListenersMayRemoveThemselvesAndAreBounded) {
  autest::Unit unit(probeComponent());
  gRemoveOnceCalls = 0;
  ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAudioUnitProperty_StreamFormat, &removeOnce,
                                         nullptr),
            noErr);
  ASSERT_EQ(autest::setStreamFormat(unit, kAudioUnitScope_Output, 48000), noErr);
  // A listener that had survived its own removal would bring the count to 2 here.
  ASSERT_EQ(autest::setStreamFormat(unit, kAudioUnitScope_Output, 96000), noErr);
  EXPECT_EQ(gRemoveOnceCalls, 1);

  auto quiet = [](void*, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {};
  int added = 0;
  // Each listener goes on a different id, from 1000 upwards, so the limit is on the unit's total
  // and not per property. The cap of 100 ends the loop even if no registration is ever refused.
  while (added < 100 && AudioUnitAddPropertyListener(unit, 1000 + added, quiet, nullptr) == noErr)
    ++added;
  // Ids 1000 to 1031 are accepted and the next is refused. With 32 places per unit, one still held
  // by removeOnce would leave room for only 31.
  EXPECT_EQ(added, 32);
}

}  // namespace
