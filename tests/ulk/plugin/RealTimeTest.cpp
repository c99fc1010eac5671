// The render allocates nothing, also while learned controllers set parameters and tell the
// listeners (the view) about them.
#include "tests/NewCounter.h"
#include "UlkTestSupport.h"

namespace ulk {
namespace {

// The allocations of a 512-frame render at sample 512 (the one after the first render).
long allocationsOfTheSecondRender(test::Instrument& ulk) {
  std::vector<float> l(512), r(512);
  std::vector<AudioBuffer> storage(3);
  auto& list = *reinterpret_cast<AudioBufferList*>(storage.data());
  list.mNumberBuffers = 2;
  list.mBuffers[0] = {1, 512 * 4, l.data()};
  list.mBuffers[1] = {1, 512 * 4, r.data()};
  AudioTimeStamp ts{};
  ts.mSampleTime = 512;
  ts.mFlags = kAudioTimeStampSampleTimeValid;
  AudioUnitRenderActionFlags flags = 0;
  test_alloc::NewCounter counter;
  EXPECT_EQ(AudioUnitRender(ulk, &flags, &ts, 0, 512, &list), noErr);
  return counter.count();
}

void heard(void* ref, void*, const AudioUnitEvent*, UInt64, AudioUnitParameterValue) { ++*static_cast<int*>(ref); }

TEST(UlkRealTime, LearnedControllersInTheRenderAllocateNothing) {
  test::Instrument ulk;
  int notifications = 0;
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(&heard, &notifications, nullptr, nullptr, 0.0f, 0.0f, &listener), noErr);
  AudioUnitEvent any{};
  any.mEventType = kAudioUnitEvent_ParameterValueChange;
  any.mArgument.mParameter = {ulk, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
  ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &any), noErr);
  ulk.midi(0x90, 60, 100);
  ulk.render(512);  // first render outside the count

  ulk.set(46, 1.0f);  // learn on
  ulk.set(12, 0.5f);  // "Cutoff" is the last touched parameter
  for (UInt32 i = 0; i < 480; ++i) ulk.midi(0xB0, 1 + i % 100, i % 128, i);
  EXPECT_EQ(allocationsOfTheSecondRender(ulk), 0);
  EXPECT_EQ(ulk.base().controllerMap().target(100), 12) << "the controllers were learned";
  EXPECT_GT(AUListenerDeliverPending(1.0), 0u);
  EXPECT_GT(notifications, 0) << "the view hears the changes on the main thread";
  ASSERT_EQ(AUListenerDispose(listener), noErr);
}

// The render that takes a restored state (values, the controller map, the PANIC it carries)
// allocates nothing either.
TEST(UlkRealTime, ARestoreTakenByTheRenderAllocatesNothing) {
  test::Instrument source;
  source.set(12, 0.3f);
  source.base().controllerMap().setTarget(74, 12);
  CFPropertyListRef state = test::saveState(source);
  test::Instrument ulk;
  ulk.midi(0x90, 60, 100);
  ulk.render(512);  // first render outside the count
  ASSERT_EQ(test::restoreState(ulk, state), noErr);
  ulk.midi(0xB0, 74, 127);
  EXPECT_EQ(allocationsOfTheSecondRender(ulk), 0);
  EXPECT_EQ(ulk.base().controllerMap().target(74), 12) << "the restored map is in force";
  EXPECT_EQ(ulk.engine().params()[12], 1.0f) << "and the controller set its parameter";
  EXPECT_FALSE(ulk.engine().voice(0).gate()) << "the restored PANIC released the note";
  CFRelease(state);
}

}  // namespace
}  // namespace ulk
