/*
 * Checks how audio buffers and timed parameter changes are handed through the framework. The
 * stereo bus tests cover who owns the samples, which size mismatches throw and when an allocation
 * is reused; the bus information test wraps host channel pointers in such buses. The event list
 * tests follow a sample offset as it is counted down per slice until its value reaches the
 * parameter. The beat tables turn tempo and position into the number of samples to the next beat
 * or part of a beat, invalid input included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "TestListeners.h"
#include "sulvex/framework/AudioBusInformation.h"
#include "sulvex/framework/AudioStereoBus.h"
#include "sulvex/framework/BeatHelpers.h"
#include "sulvex/framework/ParameterEventList.h"

using namespace Arbel;

namespace {
struct Stereo {
    explicit Stereo(size_t n, float l = 0.f, float r = 0.f) : left(n, l), right(n, r) {}
    // Refills the pointer pair on each call, in the float** form a host passes. The pair points
    // into this object, so it must outlive a bus that wraps it.
    float** channels() {
        ptr[0] = left.data();
        ptr[1] = right.data();
        return ptr;
    }
    std::vector<float> left, right;
    float* ptr[2];
};

// Gives the message of an AudioBusError, or an empty string when f returns normally. Other
// exceptions pass through and fail the test.
template <class F>
std::string errorText(F f) {
    try {
        f();
    } catch (const AudioBusError& e) {
        return e.what();
    }
    return "";
}
}  // namespace

TEST(AudioStereoBus, OwnBuffersAreZeroedAlignedAndFreedOnEveryMove) {
    AudioStereoBus bus;
    EXPECT_EQ(bus.getOwnership(), AudioStereoBus::kNoBuffers);
    // The result is the size of one channel in bytes: 64 floats of 4 bytes are 256.
    EXPECT_EQ(bus.createBusWithOwnBuffer(64), 256);
    EXPECT_EQ(bus.getOwnership(), AudioStereoBus::kOwnBuffers);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bus.getLeft()) % 16, 0u);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(bus.getLeft()[i] + bus.getRight()[i], 0.f);
    float* before = bus.getLeft();
    // Advancing does nothing to own buffers. External ones, further down, do move by the given
    // number of frames.
    bus.advanceBuffer(16);
    EXPECT_EQ(bus.getLeft(), before);

    Stereo host(32, 1.f, 2.f);
    bus.createBusWithExternalBuffer(host.channels(), 32);  // frees the own buffers
    EXPECT_EQ(bus.getOwnership(), AudioStereoBus::kExternalBuffers);
    bus.advanceBuffer(16);
    EXPECT_EQ(bus.getLeft(), host.left.data() + 16);
    EXPECT_EQ(bus.getRight(), host.right.data() + 16);
}

TEST(AudioStereoBus, CopyAndAddRespectTheSizeContract) {
    AudioStereoBus bus;
    bus.createBusWithOwnBuffer(64);
    // The right channel is the negated left, so swapped channels would show up in the checks
    // below.
    for (int i = 0; i < 64; ++i) bus.getLeft()[i] = float(i), bus.getRight()[i] = -float(i);

    Stereo small(32), large(128, 5.f, 5.f);
    // The destination must hold at least the bus's 64 frames. A larger one is accepted and keeps
    // its samples from 64 on.
    EXPECT_EQ(errorText([&] { bus.copyTo(small.channels(), 32); }), "AudioStereoBus::copyTo( float**, long): DST<SRC\n");
    EXPECT_EQ(errorText([&] { bus.copyTo(large.channels(), 128); }), "");
    EXPECT_EQ(large.left[63], 63.f);
    EXPECT_EQ(large.right[63], -63.f);
    EXPECT_EQ(large.left[64], 5.f);  // only 64 samples copied

    // Adding has the opposite rule: the count may not exceed the 64 frames the bus has.
    EXPECT_EQ(errorText([&] { bus.addTo(large.channels(), 65); }), "AudioStereoBus::addTo( float**, long): DST > SRC\n");
    Stereo sum(64, 1.f, 1.f);
    bus.addTo(sum.channels(), 64);
    EXPECT_EQ(sum.left[10], 11.f);
    EXPECT_EQ(sum.right[10], -9.f);

    AudioStereoBus own;
    own.createBusWithOwnBuffer(512);
    Stereo src(1024, 0.25f, 0.5f);
    // Own buffers grow to fit a longer source, here from 512 to 1024 frames. The external bus
    // below cannot grow and throws instead.
    own.copyFrom(src.channels(), 1024);
    EXPECT_EQ(own.getFrames(), 1024);
    EXPECT_EQ(own.getBytes(), 4096);
    EXPECT_EQ(own.getLeft()[1023], 0.25f);

    Stereo hostBuf(512);
    AudioStereoBus external;
    external.createBusWithExternalBuffer(hostBuf.channels(), 512);
    EXPECT_EQ(errorText([&] { external.copyFrom(src.channels(), 1024); }),
              "AudioStereoBus::copyFrom( float**, long): DST < SRC\n");

    AudioStereoBus other;
    other.createBusWithOwnBuffer(64);
    bus.copyTo(&other, 64);
    EXPECT_EQ(other.getLeft()[5], 5.f);
    bus.addTo(&other, 64);
    EXPECT_EQ(other.getLeft()[5], 10.f);
    other.clear();
    EXPECT_EQ(other.getLeft()[5], 0.f);
}

TEST(AudioStereoBus, SetFramesReusesTheAllocation) {
    AudioStereoBus bus;
    bus.createBusWithOwnBuffer(256);
    float* left = bus.getLeft();
    EXPECT_TRUE(bus.setFrames(88));
    EXPECT_EQ(bus.getFrames(), 88);
    EXPECT_EQ(bus.getBytes(), 352);
    EXPECT_TRUE(bus.setFrames(256));
    // The limit is the 256 frames allocated, not the current length: after shrinking to 88 the bus
    // can go back to 256 but not to 257.
    EXPECT_FALSE(bus.setFrames(257));
    EXPECT_EQ(bus.getLeft(), left);
    Stereo src(200, 1.f, 1.f);
    bus.setFrames(100);
    bus.copyFrom(src.channels(), 200);  // grows inside the allocation
    EXPECT_EQ(bus.getLeft(), left);
    EXPECT_EQ(bus.getFrames(), 200);
}

TEST(AudioBusInformation, WrapsHostChannelPairsAndAdvances) {
    AudioBusInformation empty;
    EXPECT_EQ(empty.frames, 0);
    EXPECT_EQ(empty.time.tempo, 0.f);
    EXPECT_FALSE(empty.time.playing);
    EXPECT_EQ(empty.inputs[0].getOwnership(), AudioStereoBus::kNoBuffers);

    Stereo in(64), out(64), out2(64);
    // Four pointers make two stereo pairs. The count of 5 passed below is kept in numOutputs as
    // given.
    float* outs[4] = {out.left.data(), out.right.data(), out2.left.data(), out2.right.data()};
    AudioBusInformation info(in.channels(), 1, outs, 5, 64);  // a larger count uses two buses
    EXPECT_EQ(info.numInputs, 1);
    EXPECT_EQ(info.numOutputs, 5);
    EXPECT_EQ(info.inputs[0].getLeft(), in.left.data());
    EXPECT_EQ(info.inputs[1].getOwnership(), AudioStereoBus::kNoBuffers);
    // Inputs and outputs advance independently, so the output pointers stay put here.
    info.advanceInput(8);
    EXPECT_EQ(info.inputs[0].getLeft(), in.left.data() + 8);
    EXPECT_EQ(info.outputs[0].getLeft(), out.left.data());
    EXPECT_EQ(info.outputs[1].getRight(), out2.right.data());
    info.advanceOutput(4);
    EXPECT_EQ(info.outputs[1].getRight(), out2.right.data() + 4);
}

TEST(ParameterEventList, OneEventPerTargetInFirstInsertionPlace) {
    ParameterProperty a, b;
    ParameterEventList list;
    list.reserve(4);
    list.addEvent({10, 0.1f, &a});
    list.addEvent({20, 0.2f, &b});
    // Replaces both offset and value of the first event for a but keeps its place ahead of b.
    list.addEvent({30, 0.3f, &a});
    ASSERT_EQ(list.getNumEvents(), 2);
    EXPECT_EQ(list.getEvent(0)->target, &a);
    EXPECT_EQ(list.getEvent(0)->sampleOffset, 30);
    EXPECT_FLOAT_EQ(list.getEvent(0)->value, 0.3f);
    EXPECT_EQ(list.getEvent(1)->target, &b);
    list.clear();
    EXPECT_EQ(list.getNumEvents(), 0);
}

TEST(ParameterEventList, CountdownAppliesEachEventBeforeTheSliceItFallsIn) {
    ParameterProperty a, b, c;
    fwtest::RecordingListener la("A", nullptr);
    a.AddListener(&la, false);
    ParameterEventList list;
    list.addEvent({0, 0.5f, &a});
    list.addEvent({88, 0.6f, &b});
    // One frame past the slice, so it is not due yet: the countdown leaves 89 - 88 = 1.
    list.addEvent({89, 0.7f, &c});
    // slices of 88 frames
    EXPECT_EQ(list.applyDueEvents(88), 2);  // offset 0 and offset 88 are due before the first slice
    EXPECT_FLOAT_EQ(a.getValue(), 0.5f);
    EXPECT_FLOAT_EQ(b.getValue(), 0.6f);
    EXPECT_FLOAT_EQ(c.getValue(), 0.f);
    EXPECT_EQ(la.changed, 1);
    list.removeAppliedEvents();
    ASSERT_EQ(list.getNumEvents(), 1);
    EXPECT_EQ(list.getEvent(0)->sampleOffset, 1);
    EXPECT_EQ(list.applyDueEvents(0), 0);  // an empty slice keeps what is pending
    EXPECT_EQ(list.applyDueEvents(88), 1);
    EXPECT_FLOAT_EQ(c.getValue(), 0.7f);
    list.removeAppliedEvents();
    EXPECT_EQ(list.getNumEvents(), 0);
    a.ForgetListener(&la);

    // Subtracting a slice of 1000 frames from this offset would overflow a 32-bit int, so the
    // event has to be applied without that subtraction.
    list.addEvent({std::numeric_limits<int32_t>::min() + 1, 0.2f, &a});
    EXPECT_EQ(list.applyDueEvents(1000), 1);  // no wrap-around of the countdown
}

TEST(BeatHelpers, SamplesToNextBeatTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double tempo, ppq, rate;
        // At 120 BPM and 44.1 kHz a beat lasts 22050 samples, so position 0.5 leaves 11025 and
        // -0.25 leaves 5512.5, cut to 5512. On a beat the answer is 0. Unusable input gives -1,
        // including a tempo so slow that the distance does not fit an int.
        int want;
    } cases[] = {
        {120, 0.5, 44100, 11025}, {120, 1.0, 44100, 0},  {120, -0.25, 44100, 5512}, {120, 0.0, 44100, 0},
        {120, 3.75, 48000, 6000}, {0, 0.5, 44100, -1},   {-5, 0.5, 44100, -1},      {nan, 0.5, 44100, -1},
        {inf, 0.5, 44100, -1},    {1e9, 0.5, 44100, -1}, {120, nan, 44100, -1},     {120, 0.5, nan, -1},
        {1e-300, 0.5, 44100, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Helpers::getSamplesToNextBeat(c.tempo, c.ppq, c.rate), c.want)
            << "tempo " << c.tempo << " ppq " << c.ppq << " rate " << c.rate;
}

TEST(BeatHelpers, SamplesToNextUnitTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double pos, tempo;
        int resolution;
        // Here the position is in samples and each resolution step from 0 to 3 halves the unit:
        // 22050, 11025, 5512.5, 2756.25. From 100, resolution 2 leaves 5412.5, cut to 5412. An
        // unknown resolution such as 9 counts whole beats, and unusable input gives 0 instead of
        // -1.
        int want;
    } cases[] = {
        {11025, 120, 1, 0},      {5000, 120, 1, 6025},   {-2000, 120, 1, 2000}, {0, 120, 1, 0},
        {0, 120, 0, 0},          {100, 120, 0, 21950},   {100, 120, 2, 5412},   {100, 120, 3, 2656},
        {100, 120, 9, 21950},    {100, 0, 1, 0},         {100, -5, 1, 0},       {100, nan, 1, 0},
        {100, 1e9, 1, 0},        {nan, 120, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Helpers::getSamplesToNexBeat(c.pos, c.tempo, 44100,
                                               static_cast<Helpers::eBeatResolution>(c.resolution)),
                  c.want)
            << "pos " << c.pos << " tempo " << c.tempo << " resolution " << c.resolution;
}
