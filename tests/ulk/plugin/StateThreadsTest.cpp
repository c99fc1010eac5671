// State restores on the main thread while the render, on its own thread, learns and applies
// controllers through the controller map, or applies scheduled values.
#include <atomic>
#include <thread>

#include "Racing.h"
#include "UlkTestSupport.h"

namespace ulk {
namespace {

// Before every render the audio thread sends controller 74. The main thread restores, in turns,
// a state with learning on (the controller is bound to the last parameter set and moves it) and
// a state with learning off and an empty map. Two renders after the second kind of restore, it
// is what is in force: no binding survived it, and no restored value was overwritten through a
// binding of the state before it.
TEST(UlkStateThreads, ARestoreIsInForceFromTheNextRender) {
  test::Instrument ulk;
  ulk.preset(119);
  ulk.set(46, 1.0f);
  CFPropertyListRef learning = test::saveState(ulk);
  ulk.set(46, 0.0f);
  ulk.set(12, 0.25f);
  CFPropertyListRef plain = test::saveState(ulk);
  std::vector<float> restored(kNumParams);
  for (int i = 0; i < kNumParams; ++i) restored[i] = ulk.get(i);

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> renders{0};
  std::thread audio([&] {
    for (UInt32 v = 0; !stop.load(); ++v) {
      ulk.midi(0xB0, 74, 64 + v % 64);
      ulk.render(64);
      renders.fetch_add(1);
    }
  });
  auto waitTwoRenders = [&] {
    const uint64_t from = renders.load();
    while (renders.load() < from + 2) std::this_thread::yield();
  };

  constexpr int kRounds = 2000;
  int survivedBindings = 0, overwrittenValues = 0;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(test::restoreState(ulk, learning), noErr);
    waitTwoRenders();
    ASSERT_EQ(test::restoreState(ulk, plain), noErr);
    waitTwoRenders();
    const auto map = test::savedMap(ulk);
    bool bound = map.size() != 255;
    for (uint8_t target : map) bound = bound || target != 0;
    if (bound) ++survivedBindings;
    bool overwritten = false;
    for (int i = 0; i < kNumParams; ++i) {
      const float engine = i == 42 ? restored[i] / 5.0f : restored[i];
      overwritten = overwritten || ulk.get(i) != restored[i] || (i != 43 && ulk.engine().params()[i] != engine);
    }
    if (overwritten) ++overwrittenValues;
  }
  stop = true;
  audio.join();
  EXPECT_EQ(survivedBindings, 0) << "of " << kRounds << " restores of an empty map";
  EXPECT_EQ(overwrittenValues, 0) << "of " << kRounds << " restores";
  CFRelease(learning);
  CFRelease(plain);
}

// The host restores a state ("Cutoff" 0.25, controller 74 bound to it) from another thread
// while a render is under way that sets "Cutoff" itself: scheduled values through the render,
// or controller 74 from MIDI sent before the restore. That render puts none of its values over
// the restored one: the host reads 0.25 as soon as the restore returns, and after the next
// render the engine plays it too.
TEST(UlkStateThreads, ARenderUnderWayPutsNoneOfItsValuesOverARestore) {
  constexpr int kRounds = 1000;
  const struct {
    const char* what;
    bool scheduled;
  } cases[] = {{"scheduled values", true}, {"a learned controller", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::Instrument ulk;
    test::RenderWatch watch(ulk);
    ulk.preset(119);
    test::learnCutoffOnController74(ulk);
    ulk.set(12, 0.25f);
    CFPropertyListRef state = test::saveState(ulk);
    int readOver = 0, playedOver = 0;
    for (int round = 0; round < kRounds; ++round) {
      ulk.set(12, 0.5f);
      if (c.scheduled) {
        AudioUnitParameterEvent events[8];
        for (UInt32 k = 0; k < 8; ++k) events[k] = test::immediateEvent(12, 64 * k, 0.9f);
        ASSERT_EQ(AudioUnitScheduleParameters(ulk, events, 8), noErr);
      } else {
        for (UInt32 k = 0; k < 64; ++k) ulk.midi(0xB0, 74, 127, 8 * k);
      }
      watch.reset();
      racing::Barrier start(2);
      std::thread main([&] {
        start.arrive();
        watch.waitUntilUnderWay();
        EXPECT_EQ(test::restoreState(ulk, state), noErr);
      });
      start.arrive();
      ulk.render(512);
      main.join();
      if (ulk.get(12) != 0.25f) ++readOver;
      ulk.render(64);
      if (ulk.get(12) != 0.25f || ulk.engine().params()[12] != 0.25f) ++playedOver;
    }
    EXPECT_EQ(readOver, 0) << "of " << kRounds << " restores, read at once";
    EXPECT_EQ(playedOver, 0) << "of " << kRounds << " restores, after the next render";
    CFRelease(state);
  }
}

}  // namespace
}  // namespace ulk
