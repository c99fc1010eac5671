// State restores on the main thread while the render, on its own thread, learns and applies
// controllers through the controller map.
#include <atomic>
#include <thread>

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

}  // namespace
}  // namespace ulk
