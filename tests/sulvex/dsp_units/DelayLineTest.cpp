/*
 * Checks the two rings of a delay line, each twice its delay length in samples, as they are sized,
 * stretched, cleared and released. The tests change a length through the setters, then look at the
 * size, indices and contents that result. Marker samples are written straight into a channel
 * reference, which stays usable while its ring is resized.
 */
#include <gtest/gtest.h>

#include "sulvex/effect/dsp/CFXDelayLine.h"

TEST(FXDelayLine, StartsEmptyAndReleases) {
    CFXDelayLine line;
    EXPECT_EQ(line.left().size, 0);
    EXPECT_EQ(line.right().size, 0);
    line.setRightBuffer(5);
    EXPECT_EQ(line.right().size, 10);
    EXPECT_EQ(line.right().readIndex, 5);
    line.setRightBuffer(0);
    EXPECT_EQ(line.right().size, 0);
    EXPECT_TRUE(line.right().ring.empty());
}

TEST(FXDelayLine, GrowingStretchesContent) {
    CFXDelayLine line;
    line.setRightBuffer(4);
    CFXDelayLine::Channel& ch = line.rightChannel();
    for (int i = 0; i < 8; ++i) ch.ring[static_cast<size_t>(i)] = static_cast<float>(i);
    ch.writeIndex = 3;
    // Doubling the length takes the ring from 8 to 16 samples, so slot k reads old position k / 2
    // by linear interpolation: slot 5 becomes 2.5, halfway between 2 and 3.
    line.setRightBuffer(8);
    ASSERT_EQ(ch.size, 16);
    for (int k = 0; k < 15; ++k) EXPECT_FLOAT_EQ(ch.ring[static_cast<size_t>(k)], 0.5f * k) << k;
    EXPECT_FLOAT_EQ(ch.ring[15], 7.f);  // past the old end the last sample is held
    EXPECT_EQ(ch.writeIndex, 6);        // 3 / 0.5
    EXPECT_EQ(ch.readIndex, 14);        // trails the write index by the length
}

TEST(FXDelayLine, SameSizeKeepsContentAndRateLeavesSizes) {
    CFXDelayLine line;
    line.setLeftBuffer(3);
    line.leftChannel().ring[2] = 9.f;
    line.setLeftBuffer(3);
    EXPECT_FLOAT_EQ(line.left().ring[2], 9.f);
    line.reset();
    EXPECT_FLOAT_EQ(line.left().ring[2], 0.f);
    line.setSampleRate(96000.f);  // lengths are 0: rings are released, not rescaled
    EXPECT_EQ(line.left().size, 0);
}
