// State restores on the main thread while the render, on its own thread, learns and applies
// controllers through the controller map, or applies scheduled values.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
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
    if (!racing::awaitUntil([&] { return renders.load() >= from + 2; }))
      racing::failStuck("two renders beside the restores");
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

// The host restores a state ("Cutoff" 0.25) from another thread beside a render that sets
// "Cutoff" itself: scheduled values, or controller 74 from MIDI sent before the restore. The
// restore comes once the render is under way, or is released together with the render, which
// begins after a wait that steps through the restore's last duration (a 32nd more each round), so
// that the render begins at every point of the restore in turn. A render
// under way, or begun while the restore ran, puts none of its values over the restored one: as
// soon as the restore returns the host reads it and a state saved then holds it, unless a render
// begun after the restore set its own value later (a scheduled one), which then stands; the next
// render plays what the host read.
TEST(UlkStateThreads, ARenderUnderWayOrBegunDuringARestorePutsNoneOfItsValuesOverIt) {
  using Clock = std::chrono::steady_clock;
  constexpr int kRounds = 2000;
  constexpr float kRestored = 0.25f;
  const struct {
    const char* what;
    bool scheduled;
    bool underWay;  // the restore waits until the render is under way
    bool emptyMap;  // the state binds no controller (a controller after the restore moves nothing)
  } cases[] = {
      {"scheduled values, a render under way", true, true, false},
      {"a learned controller, a render under way", false, true, false},
      {"scheduled values, a render beginning during the restore", true, false, false},
      {"a learned controller, a render beginning during the restore", false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::Instrument ulk, reader;
    test::RenderWatch watch(ulk);
    ulk.preset(119);
    ulk.set(12, kRestored);
    CFPropertyListRef unbound = test::saveState(ulk);
    test::learnCutoffOnController74(ulk);
    ulk.set(12, kRestored);
    CFPropertyListRef state = c.emptyMap ? unbound : test::saveState(ulk);
    // What a state saved holds for "Cutoff", as a unit restored from it reads it.
    auto savedCutoff = [&] {
      CFPropertyListRef saved = test::saveState(ulk);
      EXPECT_EQ(test::restoreState(reader, saved), noErr);
      CFRelease(saved);
      return reader.get(12);
    };
    auto send = [&] {
      if (c.scheduled) {
        AudioUnitParameterEvent events[8];
        for (UInt32 k = 0; k < 8; ++k) events[k] = test::immediateEvent(12, 64 * k, 0.9f);
        ASSERT_EQ(AudioUnitScheduleParameters(ulk, events, 8), noErr);
      } else {
        for (UInt32 k = 0; k < 64; ++k) ulk.midi(0xB0, 74, 127, 8 * k);
      }
    };
    Clock::duration restoreTook{};
    int readWrong = 0, savedWrong = 0, playedWrong = 0;
    for (int round = 0; round < kRounds; ++round) {
      if (c.emptyMap) test::learnCutoffOnController74(ulk);
      ulk.set(12, 0.5f);
      send();
      const Clock::duration phase = c.underWay ? Clock::duration{} : restoreTook * (round % 32) / 32;
      float readAtOnce = -1.0f, savedAtOnce = -1.0f;
      test::besideRender(
          c.underWay ? &watch : nullptr,
          [&] {
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(test::restoreState(ulk, state), noErr);
            readAtOnce = ulk.get(12);
            restoreTook = Clock::now() - start;
            savedAtOnce = savedCutoff();
          },
          [&] {
            for (const Clock::time_point start = Clock::now(); Clock::now() - start < phase;) {
            }
            ulk.render(512);
          });
      const float joined = ulk.get(12);
      ulk.render(64);
      const float after = ulk.get(12);
      // What may stand: the restored value, or a render's own set after the restore.
      const bool restoredStands = c.underWay || !c.scheduled;
      auto stands = [&](float v) { return v == after && (!restoredStands || v == kRestored); };
      if (!stands(readAtOnce) && readAtOnce != kRestored) ++readWrong;
      if (!stands(savedAtOnce) && savedAtOnce != kRestored) ++savedWrong;
      if (!stands(joined) || ulk.engine().params()[12] != after) ++playedWrong;
    }
    EXPECT_EQ(readWrong, 0) << "of " << kRounds << " restores, read as the restore returned";
    EXPECT_EQ(savedWrong, 0) << "of " << kRounds << " restores, saved as the restore returned";
    EXPECT_EQ(playedWrong, 0) << "of " << kRounds << " restores, read and played once the renders were done";
    if (state != unbound) CFRelease(state);
    CFRelease(unbound);
  }
}

// The instrument with a watch on its restores: a test can hold a restore at its last step, once
// it has published its record for the render and before it returns.
class WatchedUlk : public UlkBase {
 public:
  using UlkBase::UlkBase;
  std::function<void()> onRestoreFinishing;

 protected:
  void RestoreFinishing() override {
    if (onRestoreFinishing) onRestoreFinishing();
  }
};

OSStatus watchedUlkDispatch(ComponentParameters* params, WatchedUlk* object) {
  return ComponentEntryPoint<WatchedUlk>::Dispatch(params, object);
}

Component watchedUlkComponent() {
  static Component component = [] {
    ComponentDescription desc{kAudioUnitType_MusicDevice, FourCharCodeOf("QX7W"), FourCharCodeOf("Qorv"), 0, 0};
    return RegisterComponentEntry(&desc, reinterpret_cast<ComponentRoutine>(&watchedUlkDispatch),
                                  "Qorv: UlkPoly watched", 65536);
  }();
  return component;
}

// The host restores a state ("Cutoff" 0.25, "Resonance" 0.3, no controller bound) on one thread
// while a render on another plays scheduled values given before the restore: immediate ones of
// "Cutoff" and a ramp of "Resonance". The two are released together; the render begins after a
// wait that steps past the point where the restore publishes its record, and the restore, at its
// last step, waits until the render is under way. So every render begins before the restore
// returns: some before the record is published (the next render takes it, the binding learned
// before stays until then), some after (the render takes it and drops the binding). None puts a
// scheduled value over the restored ones: the host reads them as the restore returns, a state
// saved then holds them, and the host and the engine have them once the renders are done.
RACING_TEST(UlkStateThreads, ARenderBegunBeforeARestoreReturnsPlaysNoneOfItsScheduledValues) {
  using Clock = std::chrono::steady_clock;
  constexpr int kRounds = 2000;
  constexpr int kPhases = 32;
  constexpr AudioUnitParameterID kIds[2] = {12, 13};
  constexpr float kRestored[2] = {0.25f, 0.3f};
  test::Instrument ulk(true, 44100, 2, watchedUlkComponent()), reader(true, 44100, 2, watchedUlkComponent());
  auto& watched = static_cast<WatchedUlk&>(ulk.base());
  test::RenderWatch watch(ulk);
  ulk.preset(119);
  for (int k = 0; k < 2; ++k) ulk.set(kIds[k], kRestored[k]);
  CFPropertyListRef state = test::saveState(ulk);

  Clock::time_point restoreBegan;
  Clock::duration untilLastStep{};
  Clock::duration phase{};
  watched.onRestoreFinishing = [&] {
    untilLastStep = Clock::now() - restoreBegan;
    if (!racing::awaitUntil([&] { return watch.underWay(); }))
      racing::failStuck("a restore waiting for the render beside it");
  };
  float readAtOnce[2] = {}, savedAtOnce[2] = {};
  racing::RoundThreads threads({
      [&](int) {
        restoreBegan = Clock::now();
        EXPECT_EQ(test::restoreState(ulk, state), noErr);
        for (int k = 0; k < 2; ++k) readAtOnce[k] = ulk.get(kIds[k]);
        CFPropertyListRef saved = test::saveState(ulk);
        EXPECT_EQ(test::restoreState(reader, saved), noErr);
        CFRelease(saved);
        for (int k = 0; k < 2; ++k) savedAtOnce[k] = reader.get(kIds[k]);
      },
      [&](int) {
        for (const Clock::time_point start = Clock::now(); Clock::now() - start < phase;) {
        }
        ulk.render(512);
      },
  });

  // By the render's beginning: before the record was published, after it.
  int begun[2] = {}, readWrong[2] = {}, savedWrong[2] = {}, playedWrong[2] = {};
  for (int round = 0; round < kRounds; ++round) {
    test::learnCutoffOnController74(ulk);
    ulk.set(kIds[0], 0.5f);
    ulk.set(kIds[1], 0.6f);
    AudioUnitParameterEvent events[9];
    for (UInt32 k = 0; k < 8; ++k) events[k] = test::immediateEvent(kIds[0], 64 * k, 0.9f);
    events[8] = test::rampEvent(kIds[1], 0, 512, 0.9f, 0.1f);
    ASSERT_EQ(AudioUnitScheduleParameters(ulk, events, 9), noErr);
    watch.reset();
    // From at once to a third past the restore's last step.
    phase = untilLastStep * (round % kPhases) / (kPhases * 3 / 4);
    threads.run(round, "a restore beside a render of scheduled values");

    const int after = ulk.base().controllerMap().target(74) == 0 ? 1 : 0;
    ++begun[after];
    float joined[2];
    for (int k = 0; k < 2; ++k) joined[k] = ulk.get(kIds[k]);
    ulk.render(64);
    bool read = false, saved = false, played = false;
    for (int k = 0; k < 2; ++k) {
      read = read || readAtOnce[k] != kRestored[k];
      saved = saved || savedAtOnce[k] != kRestored[k];
      played = played || joined[k] != kRestored[k] || ulk.get(kIds[k]) != kRestored[k] ||
               ulk.engine().params()[int(kIds[k])] != kRestored[k];
    }
    readWrong[after] += read;
    savedWrong[after] += saved;
    playedWrong[after] += played;
  }
  auto of = [&](const int (&wrong)[2]) {
    return std::to_string(wrong[0]) + " of " + std::to_string(begun[0]) +
           " renders begun before the record was published, " + std::to_string(wrong[1]) + " of " +
           std::to_string(begun[1]) + " begun after";
  };
  EXPECT_GT(begun[0], 0) << "no render began before the record was published";
  EXPECT_GT(begun[1], 0) << "no render began after the record was published";
  EXPECT_EQ(readWrong[0] + readWrong[1], 0) << "read as the restore returned: " << of(readWrong);
  EXPECT_EQ(savedWrong[0] + savedWrong[1], 0) << "saved as the restore returned: " << of(savedWrong);
  EXPECT_EQ(playedWrong[0] + playedWrong[1], 0) << "read and played once the renders were done: "
                                                << of(playedWrong);
  CFRelease(state);
}

}  // namespace
}  // namespace ulk
