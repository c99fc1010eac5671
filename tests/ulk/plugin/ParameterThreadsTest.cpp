// Host sets on the main thread while the render, on its own thread, applies scheduled values.
#include "UlkTestSupport.h"

namespace ulk {
namespace {

// Each round schedules "Cutoff" 0.2 at frame 0 (and "Volume" at frame 256, so that the kit walks
// the events again later in the render); the host sets "Cutoff" to 0.7 once the render is under
// way, which is later: it stands, in the engine and for the host alike.
TEST(UlkParameterThreads, AHostSetBesideAScheduledValueStandsInEngineAndHost) {
  constexpr int kRounds = 2000;
  test::Instrument ulk;
  test::RenderWatch watch(ulk);
  ulk.preset(119);
  int apart = 0, lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    ulk.set(12, 0.5f);
    const AudioUnitParameterEvent events[] = {test::immediateEvent(12, 0, 0.2f), test::immediateEvent(1, 256, 0.6f)};
    ASSERT_EQ(AudioUnitScheduleParameters(ulk, events, 2), noErr);
    test::besideRender(&watch, [&] { ulk.set(12, 0.7f); }, [&] { ulk.render(512); });
    const float read = ulk.get(12), played = ulk.engine().params()[12];
    if (read != played) ++apart;
    if (read != 0.7f || played != 0.7f) ++lost;
  }
  EXPECT_EQ(apart, 0) << "of " << kRounds << " renders the engine and the host differ";
  EXPECT_EQ(lost, 0) << "of " << kRounds << " host sets";
}

}  // namespace
}  // namespace ulk
