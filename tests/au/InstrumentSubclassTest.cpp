// An instrument subclass that overrides the handlers the plug-ins override: each override
// replaces its step only, and the base dispatch reaches it with the right arguments.
#include "AuTestSupport.h"
#include "ParameterEvents.h"
#include "platform/sdk/au/AUInstrumentBase.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// NoteSynth answers this id in its GetPropertyInfo and GetProperty overrides, whatever the scope
// or element; every other id goes on to the base class.
constexpr AudioUnitPropertyID kEngineProperty = 65000;  // read-only, the engine's address

// One log shared by the synths and tests of this file. Nothing empties it between tests, so a test
// that compares it clears it first, after AudioUnitInitialize and just before the events it sends.
std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}

// Builds the text the tests compare whole, so the format is part of every expectation: ("on", 3,
// 60, 100, 5) becomes "on 3 60 100 @5". Handlers with fewer arguments pass 0 for the rest.
void record(const char* what, int a, int b, int c, UInt32 frame) {
  calls().push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                    std::to_string(c) + " @" + std::to_string(frame));
}

// Overrides the note handlers and the non-note handler; leaves StartNote and the controllers
// to the base.
class NoteSynth : public AUMonotimbralInstrumentBase {
 public:
  explicit NoteSynth(AudioComponentInstance ci) : AUMonotimbralInstrumentBase(ci) {
    CreateElements();
    // Four parameters, ids 0 to 3, matching the limit in GetParameterInfo; change both together.
    // The exception test relies on id 17 lying outside this range.
    Globals()->UseIndexedParameters(4);
  }
  // Does not call the base, so a note-on ends here and only the log shows it. The first test
  // expects a note-on with velocity 0 to arrive in HandleNoteOff instead.
  OSStatus HandleNoteOn(UInt8 ch, UInt8 note, UInt8 vel, UInt32 frame) override {
    record("on", ch, note, vel, frame);
    return noErr;
  }
  OSStatus HandleNoteOff(UInt8 ch, UInt8 note, UInt8 vel, UInt32 frame) override {
    record("off", ch, note, vel, frame);
    return noErr;
  }
  OSStatus HandleNonNoteEvent(UInt8 status, UInt8 ch, UInt8 d1, UInt8 d2, UInt32 frame) override {
    // The status and channel are joined again into one byte, so controller data on channel 1 is
    // logged as 0xB0 | 1 = 177.
    record("other", status | ch, d1, d2, frame);
    return noErr;
  }
  // Writes a ramp of sample times to both channels, so that each sample tells which frame it
  // belongs to: a render at 1000 puts 1000 in frame 0 and 1063 in frame 63. It reads channel 1
  // unconditionally and so needs a stereo output.
  OSStatus Render(AudioUnitRenderActionFlags&, const AudioTimeStamp& ts, UInt32 frames) override {
    Float32* left = GetOutput(0)->GetChannelData(0);
    Float32* right = GetOutput(0)->GetChannelData(1);
    for (UInt32 i = 0; i < frames; ++i) left[i] = right[i] = Float32(ts.mSampleTime + i);
    record("render", int(frames), 0, 0, UInt32(ts.mSampleTime));
    return noErr;
  }
  OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id,
                            AudioUnitParameterInfo& info) override {
    // Ids start at 0 but the names count from 1: id 2 gives "Knob 3" with default 0.25 * 2 = 0.5,
    // and id 4 is the first one refused.
    if (scope != kAudioUnitScope_Global || id >= 4) return kAudioUnitErr_InvalidParameter;
    std::snprintf(info.name, sizeof(info.name), "Knob %u", id + 1);
    info.unit = kAudioUnitParameterUnit_Generic;
    info.maxValue = 1.0f;
    info.defaultValue = 0.25f * id;
    info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                 kAudioUnitParameterFlag_IsHighResolution;
    return noErr;
  }
  // The size and the writable flag given here are what the property test relies on: it expects a
  // buffer one byte smaller to be refused and a set to fail as not writable.
  OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement el,
                           UInt32& size, Boolean& writable) override {
    if (id == kEngineProperty) {
      size = sizeof(void*);
      writable = false;
      return noErr;
    }
    return AUMonotimbralInstrumentBase::GetPropertyInfo(id, scope, el, size, writable);
  }
  OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement el,
                       void* data) override {
    if (id == kEngineProperty) {
      // The address of mEngine is copied out, not its value, so the caller's pointer is good only
      // as long as this unit lives.
      void* engine = &mEngine;
      std::memcpy(data, &engine, sizeof(engine));
      return noErr;
    }
    return AUMonotimbralInstrumentBase::GetProperty(id, scope, el, data);
  }
  // Reset throws by scope, to check how the entry maps exceptions.
  OSStatus Reset(AudioUnitScope scope, AudioUnitElement) override {
    // Each scope throws a different type, and ExceptionsBecomeStatuses lists the results:
    // bad_alloc gives memFullErr, another standard exception -1, and a thrown OSStatus or OSErr
    // its own value. OSErr has a case of its own because a C++ handler does not convert between
    // integer types. The global scope returns normally.
    if (scope == kAudioUnitScope_Input) throw std::bad_alloc();
    if (scope == kAudioUnitScope_Output) throw std::runtime_error("broken");
    if (scope == kAudioUnitScope_Group) throw OSStatus(-12345);
    if (scope == kAudioUnitScope_Part) throw OSErr(-4321);
    return noErr;
  }
  int mEngine = 42;
};

// Walks scheduled parameters in slices, as instruments do that read their parameters per slice.
class SliceSynth : public MusicDeviceBase {
 public:
  explicit SliceSynth(AudioComponentInstance ci) : MusicDeviceBase(ci, 0, 1) {
    CreateElements();
    Globals()->UseIndexedParameters(2);
  }
  // Records slices rather than making sound. With scheduled events the base cuts the buffer and
  // calls ProcessScheduledSlice for each piece; without them the same method is called once for
  // the whole buffer, so both paths leave their record in mSlices.
  OSStatus Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32 frames) override {
    // Keeps only the latest render's slices, which lets the test expect exactly one after the
    // second render.
    mSlices.clear();
    if (HasScheduledParameters()) {
      ProcessForScheduledParams(mParamList, frames, this);
    } else {
      ProcessScheduledSlice(this, 0, frames, frames);
    }
    return noErr;
  }
  // Reads both parameters at the time of the call, so a slice shows the right values only if the
  // events at its start were applied before it was processed.
  OSStatus ProcessScheduledSlice(void*, UInt32 start, UInt32 length, UInt32) override {
    mSlices.push_back({start, length, Globals()->GetParameter(0), Globals()->GetParameter(1)});
    return noErr;
  }
  // Must agree with the number of descriptions GetUIComponentDescs writes, here descs[0] alone.
  int GetNumCustomUIComponents() override { return 1; }
  void GetUIComponentDescs(ComponentDescription* descs) override {
    descs[0] = {kAudioUnitCarbonViewComponentType, FourCharCodeOf("SlcV"),
                FourCharCodeOf("Test"), 16, 0};
  }
  // The start and length are in frames, with the start counted from the beginning of the render;
  // p0 and p1 are the values of parameters 0 and 1 seen by that slice.
  struct Slice {
    UInt32 start, length;
    Float32 p0, p1;
  };
  std::vector<Slice> mSlices;
};

// Keeps the base MIDI split and overrides only the notes and controller handlers below it.
class ControllerSynth : public AUInstrumentBase {
 public:
  explicit ControllerSynth(AudioComponentInstance ci) : AUInstrumentBase(ci) {}
  OSStatus StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID group, NoteInstanceID* out,
                     UInt32 frame, const MusicDeviceNoteParams& p) override {
    record("start", int(group), int(p.mPitch), int(p.mVelocity), frame);
    // The id is derived from the pitch so that a later stop can be traced to its start: pitch 72
    // gives 1072. A caller may pass no place for the id.
    if (out) *out = 1000 + UInt32(p.mPitch);
    return noErr;
  }
  // The id depends on the route: a MIDI note-off arrives with the note number, such as 64, while
  // MusicDeviceStopNote passes the id that StartNote gave out, such as 1072.
  OSStatus StopNote(MusicDeviceGroupID group, NoteInstanceID id, UInt32 frame) override {
    record("stop", int(group), int(id), 0, frame);
    return noErr;
  }
  // Controllers 120, 121 and 123 are expected in the three handlers further down rather than here;
  // controller 1 does arrive here.
  OSStatus HandleControlChange(UInt8 ch, UInt8 cc, UInt8 v, UInt32 frame) override {
    record("cc", ch, cc, v, frame);
    return noErr;
  }
  OSStatus HandlePitchWheel(UInt8 ch, UInt8 lsb, UInt8 msb, UInt32 frame) override {
    record("bend", ch, lsb, msb, frame);
    return noErr;
  }
  // This handler and the three after it receive no frame, so they log @0 even when the event was
  // sent with a later offset.
  OSStatus HandleAllNotesOff(UInt8 ch) override {
    record("allnotesoff", ch, 0, 0, 0);
    return noErr;
  }
  OSStatus HandleAllSoundOff(UInt8 ch) override {
    record("allsoundoff", ch, 0, 0, 0);
    return noErr;
  }
  OSStatus HandleResetAllControllers(UInt8 ch) override {
    record("reset", ch, 0, 0, 0);
    return noErr;
  }
  OSStatus HandleProgramChange(UInt8 ch, UInt8 program) override {
    record("program", ch, program, 0, 0);
    return noErr;
  }
};

}  // namespace

// Supplies the NoteSynthEntry function that registerSynth takes below, as the next two lines do
// for the other classes.
COMPONENT_ENTRY(NoteSynth)
COMPONENT_ENTRY(ControllerSynth)
COMPONENT_ENTRY(SliceSynth)

namespace {

// Looks the component up before registering it, because several tests share a subtype. On a repeat
// call the entry argument is ignored, so each subtype must stand for one class only.
template <typename Entry>
AudioComponent registerSynth(OSType subtype, Entry entry) {
  AudioComponentDescription desc{kAudioUnitType_MusicDevice, subtype, FourCharCodeOf("Test"), 0,
                                 0};
  AudioComponent found = AudioComponentFindNext(nullptr, &desc);
  if (found) return found;
  return RegisterComponentEntry(&desc, reinterpret_cast<ComponentRoutine>(entry), "Test: synth", 1);
}

TEST(InstrumentSubclass, OverriddenMidiHandlersReceiveTheEvents) {
  autest::Unit unit(registerSynth(FourCharCodeOf("NtSy"), &NoteSynthEntry));
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  calls().clear();
  ASSERT_EQ(MusicDeviceMIDIEvent(unit, 0x93, 60, 100, 5), noErr);
  // Velocity 0 turns this note-on into the expected "off 3 60 0".
  ASSERT_EQ(MusicDeviceMIDIEvent(unit, 0x93, 60, 0, 6), noErr);
  ASSERT_EQ(MusicDeviceMIDIEvent(unit, 0x82, 61, 40, 7), noErr);
  // Controller 123 is expected in the non-note handler as it came, since NoteSynth's override
  // takes the place of the base's split into controller handlers.
  ASSERT_EQ(MusicDeviceMIDIEvent(unit, 0xB1, 123, 0, 8), noErr);
  // 0x85 & 0x7F is 5 and 0x140 & 0x7F is 64, the values in the last expected entry.
  ASSERT_EQ(MusicDeviceMIDIEvent(unit, 0xE0, 0x85, 0x140, 9), noErr);  // data masked to 7 bits
  const std::vector<std::string> expected = {"on 3 60 100 @5", "off 3 60 0 @6", "off 2 61 40 @7",
                                             "other 177 123 0 @8", "other 224 5 64 @9"};
  EXPECT_EQ(calls(), expected);
  // 0x40 lacks the high bit that marks a MIDI status byte, so the event is refused.
  EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x40, 1, 1, 0), kAudio_ParamError);
}

TEST(InstrumentSubclass, BaseSplitReachesNoteAndControllerHandlers) {
  autest::Unit unit(registerSynth(FourCharCodeOf("CcSy"), &ControllerSynthEntry));
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  calls().clear();
  // Covers both forms of note-off: 0x80, and 0x91 with velocity 0, which must reach StopNote on
  // group 1. Controllers 120, 121 and 123 each go to a different handler, and the pitch bend of 0,
  // 64 keeps its low byte first.
  const UInt32 events[][4] = {{0x90, 64, 90, 11}, {0x80, 64, 0, 12},   {0x91, 65, 0, 13},
                              {0xB0, 1, 77, 14},  {0xB2, 120, 0, 15},  {0xB2, 121, 0, 16},
                              {0xB2, 123, 0, 17}, {0xE4, 0, 64, 18},   {0xC5, 9, 0, 19}};
  for (const auto& e : events) ASSERT_EQ(MusicDeviceMIDIEvent(unit, e[0], e[1], e[2], e[3]), noErr);
  const std::vector<std::string> expected = {
      "start 0 64 90 @11", "stop 0 64 0 @12",  "stop 1 65 0 @13", "cc 0 1 77 @14",
      "allsoundoff 2 0 0 @0", "reset 2 0 0 @0", "allnotesoff 2 0 0 @0", "bend 4 0 64 @18",
      "program 5 9 0 @0"};
  EXPECT_EQ(calls(), expected);

  // The note selectors reach the same overrides.
  calls().clear();
  MusicDeviceNoteParams params{2, 72, 50, {}};
  NoteInstanceID id = 0;
  ASSERT_EQ(MusicDeviceStartNote(unit, 0xFFFFFFFFu, 3, &id, 20, &params), noErr);
  // The id comes from the override, 1000 + 72, which shows that the value written through the out
  // pointer gets back to the caller.
  EXPECT_EQ(id, 1072u);
  ASSERT_EQ(MusicDeviceStopNote(unit, 3, id, 21), noErr);
  EXPECT_EQ(calls(), (std::vector<std::string>{"start 3 72 50 @20", "stop 3 1072 0 @21"}));
}

TEST(InstrumentSubclass, RenderOverrideFillsTheHostBuffers) {
  autest::Unit unit(registerSynth(FourCharCodeOf("NtSy"), &NoteSynthEntry));
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  calls().clear();
  autest::StereoBuffers buffers(64);
  ASSERT_EQ(autest::render(unit, buffers, 64, 1000), noErr);
  EXPECT_EQ(buffers.left()[0], 1000.0f);
  EXPECT_EQ(buffers.right()[63], 1063.0f);
  EXPECT_EQ(calls(), (std::vector<std::string>{"render 64 0 0 @1000"}));

  // Null data pointers receive the unit's own buffers.
  std::vector<AudioBuffer> storage(3);
  // AudioBufferList declares a single buffer, so the three AudioBuffer slots give room for its
  // header and two buffers, suitably aligned. The vector zeroes them, which makes both data
  // pointers null.
  auto& list = *reinterpret_cast<AudioBufferList*>(storage.data());
  list.mNumberBuffers = 2;
  AudioUnitRenderActionFlags flags = 0;
  const AudioTimeStamp ts = autest::timeStampAt(5);
  ASSERT_EQ(AudioUnitRender(unit, &flags, &ts, 0, 16, &list), noErr);
  ASSERT_NE(list.mBuffers[1].mData, nullptr);
  // The ramp starts at sample time 5, so frame 15 holds 20. The byte size was 0 before the call,
  // so the check below shows that the unit filled it in.
  EXPECT_EQ(static_cast<Float32*>(list.mBuffers[1].mData)[15], 20.0f);
  EXPECT_EQ(list.mBuffers[1].mDataByteSize, 16u * 4);
}

TEST(InstrumentSubclass, ParameterInfoAndCustomPropertyGoThroughTheOverrides) {
  autest::Unit unit(registerSynth(FourCharCodeOf("NtSy"), &NoteSynthEntry));
  AudioUnitParameterInfo info{};
  UInt32 size = sizeof(info);
  // For parameter info the element argument carries the parameter id, here 2. This test never
  // initializes the unit, so these properties must answer before that.
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 2,
                                 &info, &size),
            noErr);
  EXPECT_STREQ(info.name, "Knob 3");
  EXPECT_EQ(info.defaultValue, 0.5f);
  EXPECT_TRUE(info.flags & kAudioUnitParameterFlag_IsHighResolution);
  EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 4,
                                 &info, &size),
            kAudioUnitErr_InvalidParameter);

  void* engine = nullptr;
  size = sizeof(void*) - 1;
  EXPECT_EQ(AudioUnitGetProperty(unit, kEngineProperty, kAudioUnitScope_Global, 0, &engine, &size),
            kAudioUnitErr_InvalidPropertyValue);
  // A refused read must leave the caller's variable untouched.
  EXPECT_EQ(engine, nullptr);
  size = sizeof(void*);
  ASSERT_EQ(AudioUnitGetProperty(unit, kEngineProperty, kAudioUnitScope_Global, 0, &engine, &size),
            noErr);
  EXPECT_EQ(*static_cast<int*>(engine), 42);
  EXPECT_EQ(AudioUnitSetProperty(unit, kEngineProperty, kAudioUnitScope_Global, 0, &engine,
                                 sizeof(engine)),
            kAudioUnitErr_PropertyNotWritable);
  // Instruments declare no channel configurations; the base properties still answer.
  EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_SupportedNumChannels,
                                     kAudioUnitScope_Global, 0, &size, nullptr),
            kAudioUnitErr_InvalidProperty);
  // Starts at a wrong value so that the 0 expected below must have been written by the call.
  UInt32 inputs = 9;
  size = sizeof(inputs);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0,
                                 &inputs, &size),
            noErr);
  EXPECT_EQ(inputs, 0u);
  // An instrument's bus keeps its channel count.
  EXPECT_EQ(autest::setStreamFormat(unit, kAudioUnitScope_Output, 44100, 1),
            kAudioUnitErr_FormatNotSupported);
}

TEST(InstrumentSubclass, ExceptionsBecomeStatuses) {
  autest::Unit unit(registerSynth(FourCharCodeOf("NtSy"), &NoteSynthEntry));
  // A missing element is thrown inside the unit and returned as its status.
  Float32 value = 0;
  EXPECT_EQ(AudioUnitGetParameter(unit, 0, kAudioUnitScope_Output, 3, &value),
            kAudioUnitErr_InvalidElement);
  EXPECT_EQ(AudioUnitSetParameter(unit, 17, kAudioUnitScope_Global, 0, 1.0f, 0),
            kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Input, 0), memFullErr);
  EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Output, 0), -1);
  EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Group, 0), -12345);
  EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Part, 0), -4321);
  EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Global, 0), noErr);
}

}  // namespace

namespace {

using test_events::immediateEvent;

TEST(InstrumentSubclass, ScheduledParametersArriveInSlices) {
  autest::Unit unit(registerSynth(FourCharCodeOf("SlSy"), &SliceSynthEntry));
  ASSERT_EQ(AudioUnitInitialize(unit), noErr);
  // The component's storage leads to the C++ object behind the handle, so the test can read
  // mSlices directly. The unit owns it, so the pointer must not outlive the unit.
  auto* synth = static_cast<SliceSynth*>(GetComponentInstanceStorage(unit));
  // Two events share frame 100 and must cause one cut, not an empty slice between them.
  const AudioUnitParameterEvent events[] = {immediateEvent(0, 100, 1.0f), immediateEvent(1, 100, 2.0f),
                                            immediateEvent(0, 300, 3.0f)};
  ASSERT_EQ(AudioUnitScheduleParameters(unit, events, 3), noErr);
  autest::StereoBuffers buffers(512);
  ASSERT_EQ(autest::render(unit, buffers, 512), noErr);
  // Stops the test here on a wrong count, since the loop below indexes three entries.
  ASSERT_EQ(synth->mSlices.size(), 3u);
  // The cuts at 100 and 300 split 512 frames into 100, 200 and 212. Only parameter 0 changes at
  // 300, so the last slice keeps 2 for parameter 1.
  const SliceSynth::Slice expected[] = {{0, 100, 0, 0}, {100, 200, 1, 2}, {300, 212, 3, 2}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(synth->mSlices[i].start, expected[i].start) << i;
    EXPECT_EQ(synth->mSlices[i].length, expected[i].length) << i;
    EXPECT_EQ(synth->mSlices[i].p0, expected[i].p0) << i;
    EXPECT_EQ(synth->mSlices[i].p1, expected[i].p1) << i;
  }
  // The next render has no events: one slice at the final values.
  ASSERT_EQ(autest::render(unit, buffers, 512, 512), noErr);
  ASSERT_EQ(synth->mSlices.size(), 1u);
  EXPECT_EQ(synth->mSlices[0].p0, 3.0f);
}

TEST(InstrumentSubclass, UIComponentListIsReadOnly) {
  autest::Unit unit(registerSynth(FourCharCodeOf("SlSy"), &SliceSynthEntry));
  UInt32 size = 0;
  // Starts as true, so the false expected below must come from the call.
  Boolean writable = true;
  ASSERT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_GetUIComponentList,
                                     kAudioUnitScope_Global, 0, &size, &writable),
            noErr);
  // One description of five 4-byte fields, matching the count of 1 from GetNumCustomUIComponents.
  EXPECT_EQ(size, 20u);
  EXPECT_FALSE(writable);
  ComponentDescription desc{};
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList,
                                 kAudioUnitScope_Global, 0, &desc, &size),
            noErr);
  EXPECT_EQ(desc.componentType, FourCharCodeOf("auvw"));
  EXPECT_EQ(desc.componentSubType, FourCharCodeOf("SlcV"));
  EXPECT_EQ(desc.componentFlags, 16u);
  EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_GetUIComponentList,
                                 kAudioUnitScope_Global, 0, &desc, sizeof(desc)),
            kAudioUnitErr_PropertyNotWritable);
}

}  // namespace
