// A key released again and again while UlkPoly's ring is full, then struck again: the releases
// that found the ring full end the notes struck before them, never the re-strike.
#include <algorithm>
#include <string>
#include <vector>

#include "UlkTestSupport.h"
#include "ulk/plugin/ImplementerConstants.h"

namespace ulk {
namespace {

// The spread of a block's left channel from `from` on (the output stage's constant offset is no
// sound).
double spreadOf(const std::vector<float>& x, size_t from = 0) {
  const auto [lo, hi] = std::minmax_element(x.begin() + long(from), x.end());
  return double(*hi) - double(*lo);
}

// The ring filled with a controller that drives nothing, then keys each struck and released
// `releases` times at `frame` (the strikes find the ring full and are dropped; the releases are
// kept), rendered; then the last of the keys is struck again at `restrike`: it sounds until its
// own release, and is silent after it.
TEST(UlkFloodReleases, AReStrikeAfterAKeyReleasedPastAFullRingSoundsUntilItsOwnRelease) {
  struct Case {
    int keys;
    int releases;
    UInt32 frame;
    UInt32 restrike;
  };
  for (const Case c : {Case{52, 5, 0, 10}, Case{52, 5, 300, 10}, Case{4, 9, 500, 0}, Case{52, 4, 0, 10}}) {
    SCOPED_TRACE(std::to_string(c.keys) + " keys released " + std::to_string(c.releases) + " times at frame " +
                 std::to_string(c.frame));
    test::Instrument ulk;
    ulk.preset(119);
    ulk.render(512);
    const uint64_t dropped = ulk.base().midi().droppedCount();
    for (int i = 0; i < kEventQueueCapacity; ++i) ulk.midi(0xB0, 3, UInt32(i % 128), UInt32(i % 400));
    for (int k = 0; k < c.keys; ++k)
      for (int r = 0; r < c.releases; ++r) {
        ulk.midi(0x90, UInt32(40 + k), 100, c.frame);
        ulk.midi(0x80, UInt32(40 + k), 0, c.frame);
      }
    // Every strike of the flood was dropped: the ring was full for every release.
    ASSERT_EQ(ulk.base().midi().droppedCount() - dropped, uint64_t(c.keys) * uint64_t(c.releases));
    ulk.render(512);
    const UInt32 key = UInt32(40 + c.keys - 1);
    ulk.midi(0x90, key, 100, c.restrike);
    const auto first = ulk.render(512);
    double sounding = spreadOf(first.left, c.restrike + 64);
    for (int block = 0; block < 6; ++block) sounding = std::min(sounding, spreadOf(ulk.render(512).left));
    ulk.midi(0x80, key, 0, 0);
    EXPECT_GT(sounding, 1e-3) << "the re-strike sounds until its own release";
    EXPECT_LT(test::tailSpread(ulk), test::kSilent) << "and ends with it";
    EXPECT_EQ(ulk.engine().soundingVoices(), 0);
  }
}

}  // namespace
}  // namespace ulk
