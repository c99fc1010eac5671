/*
 * Drives single knobs of a CModKnob array and checks how an input value becomes an integer, a
 * float and an audio signal. A test queues values on the knob's input, renders the array for a
 * block, and reads the result from the knob's getters, from the events queued on the listener or
 * from the audio buffer. The audio tests also follow the process state from run through hold to
 * idle, which decides when a knob stops costing time. Most tests build a new rig for each case,
 * because a knob treats its first value differently from later ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ControlListener.h"
#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModKnob.h"

namespace {

constexpr float kRate = 48000.f;
constexpr int kBlock = 64;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A knob array of 246 with one listener wired to every output of the knob under test.
struct KnobRig {
    explicit KnobRig(int index = 0)
    {
        // The modules are created before one is picked, all wiring is done before Finish, and the
        // output buffer is fetched after it.
        array = bench.AddArray<CModKnob>("Knob", 246);
        array->CreateModules(246);
        knob = array->GetInstance(index);
        listener = bench.AddModule<CControlListener>("Listener");
        bench.Connect(knob, "OutputInt", listener, "Int");
        bench.Connect(knob, "OutputFloat", listener, "Float");
        bench.Connect(knob, "Output", listener, "Audio");
        bench.Finish();
        out = ModuleBench::Buffer(knob, "Output");
    }
    void Set(int offset, float v) { bench.QueueFloat(knob, "Input1", offset, v); }
    // Nothing in the rig clears the listener, so an event count covers all blocks since the rig
    // was built.
    void Block() { bench.RunArray(array, 0, kBlock); }
    std::vector<PinEvent> Events(int pin) const { return listener->EventsOn(pin); }

    // The other members are plain pointers to what the bench hands out; the rig frees none of
    // them.
    ModuleBench bench{kRate, kBlock};
    CPolyModuleT<CModKnob>* array = nullptr;
    CModKnob* knob = nullptr;
    CControlListener* listener = nullptr;
    float* out = nullptr;
};

TEST(Knob, IntegerBinsAndClamps)
{
    struct Case {
        int min, max;
        float input;
        int expected;
    };
    // The range is cut into max - min + 1 equal bins. For 0..7, 0.124 * 8 = 0.992 falls in bin 0,
    // 0.125 * 8 = 1 in bin 1, and 1.0 would give 8 and is clamped to 7. A reversed range counts
    // down: for 1..0, 0.3 gives 1 and 0.5 gives 0. NaN counts as the lowest input.
    const Case cases[] = {
        {0, 1, 0.49f, 0}, {0, 1, 0.5f, 1},   {0, 1, 1.0f, 1},    {0, 7, 1.0f, 7},
        {0, 7, 0.999f, 7}, {0, 7, 0.124f, 0}, {0, 7, 0.125f, 1},  {1, 0, 0.3f, 1},
        {1, 0, 0.5f, 0},   {1, 0, 1.0f, 0},   {3, 3, 0.7f, 3},    {1, 24, 0.0f, 1},
        {1, 24, 1.0f, 24}, {0, 7, -1.f, 0},   {0, 7, kNaN, 0},    {0, 7, 1.5f, 7},
        {0, 16, 1e30f, 16}, {1, 0, -1.f, 1},  {1, 0, 1.5f, 0},
    };
    for (const Case& c : cases) {
        // A new knob sends its first value even when that is 0, so each case expects exactly one
        // event.
        KnobRig rig;
        rig.knob->SetOutputMode(kKnobInt);
        rig.knob->SetIntRange(c.min, c.max);
        rig.Set(3, c.input);
        rig.Block();
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " input " << c.input);
        EXPECT_EQ(rig.knob->GetIntOutput(), c.expected);
        const auto events = rig.Events(CControlListener::kInt);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].intValue, c.expected);
        EXPECT_EQ(events[0].offset, 3);
        EXPECT_FALSE(rig.knob->IsActive());  // integer knobs never leave idle
    }
}

TEST(Knob, SetRangeTruncatesIntegerBoundsTowardZero)
{
    KnobRig rig;
    rig.knob->SetOutputMode(kKnobAll);
    // Truncation makes -2.7 into -2, where rounding down would give -3. The float range keeps the
    // fractions, so the same input gives 4 and 4.9.
    rig.knob->SetRange(-2.7f, 4.9f);  // int range -2..4
    rig.Set(0, 1.0f);
    rig.Block();
    EXPECT_EQ(rig.knob->GetIntOutput(), 4);
    EXPECT_FLOAT_EQ(rig.knob->GetFloatOutput(), 4.9f);
}

TEST(Knob, FloatValueMappingAndClamps)
{
    struct Case {
        float min, max, input, expected;
    };
    // The value is min + input * (max - min): 0.01 + 0.5 * 0.99 = 0.505, and a falling range works
    // alike, 0 + 0.5 * -3 = -1.5. Inputs outside 0..1 are clamped before they can leave the range,
    // and NaN gives min.
    const Case cases[] = {
        {0.f, 1.f, 0.25f, 0.25f}, {0.01f, 1.f, 0.5f, 0.505f}, {0.1f, 0.001f, 1.f, 0.001f},
        {0.f, -3.f, 0.5f, -1.5f}, {0.f, 2.f, -1.f, 0.f},      {0.f, 2.f, kNaN, 0.f},
        {0.f, 2.f, 1.0f, 2.f},    {0.f, 2.f, 1.5f, 2.f},
    };
    for (const Case& c : cases) {
        KnobRig rig;
        rig.knob->SetOutputMode(kKnobFloat);
        rig.knob->SetRange(c.min, c.max);
        rig.Set(0, 0.77f);  // a different value first, so that every case sends
        rig.Set(5, c.input);
        rig.Block();
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " input " << c.input);
        EXPECT_NEAR(rig.knob->GetFloatOutput(), c.expected, 1e-6f);
        const auto events = rig.Events(CControlListener::kFloat);
        // Event 0 belongs to the 0.77 at frame 0; event 1 is the case's own.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[1].offset, 5);
        EXPECT_NEAR(events[1].floatValue, c.expected, 1e-6f);
    }
}

TEST(Knob, UnchangedValuesSendNothing)
{
    KnobRig rig;
    rig.knob->SetOutputMode(kKnobFloat);
    rig.Set(2, 0.4f);
    rig.Set(9, 0.4f);
    rig.Block();
    EXPECT_EQ(rig.Events(CControlListener::kFloat).size(), 1u);

    // For integers the comparison is made on the bin, not on the input: 0.30 * 8 = 2.4 and 0.36 *
    // 8 = 2.88 both give 2, so the second sends nothing, while 0.40 * 8 = 3.2 gives 3.
    KnobRig bins;
    bins.knob->SetOutputMode(kKnobInt);
    bins.knob->SetIntRange(0, 7);
    bins.Set(2, 0.30f);
    bins.Set(9, 0.36f);  // same bin (2)
    bins.Set(12, 0.40f);  // bin 3
    bins.Block();
    const auto events = bins.Events(CControlListener::kInt);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].intValue, 2);
    EXPECT_EQ(events[1].intValue, 3);
    EXPECT_EQ(events[1].offset, 12);
}

TEST(Knob, FirstAudioValueIsTakenAtOnceThenGlidesAt10Hz)
{
    KnobRig rig;
    rig.Set(0, 0.8f);
    rig.Block();
    for (int i = 0; i < kBlock; ++i)
        ASSERT_NEAR(rig.out[i], 0.8f, 1e-6f) << i;

    rig.Set(0, 0.2f);
    rig.Block();
    // one-pole at 10 Hz: y_n = 0.2 + 0.6 * b^(n+1)
    const double b = std::exp(-2.0 * M_PI * 10.0 / kRate);
    // b is about 0.99869, so frame 0 is already one step on its way at 0.7992, and frame 63 is at
    // about 0.7518.
    for (int i : {0, 10, 63})
        EXPECT_NEAR(rig.out[i], 0.2 + 0.6 * std::pow(b, i + 1), 1e-5) << i;
    EXPECT_EQ(rig.knob->GetProcessState(), kStateRun);

    // after about a second the glide settles: the block becomes constant, then the knob idles
    int blocks = 0;
    // The cap of 2000 blocks ends the loop if the glide never settles.
    while (rig.knob->GetProcessState() == kStateRun && blocks < 2000) {
        rig.Block();
        ++blocks;
    }
    // The distance shrinks from 0.6 to the tolerance 1e-4 in ln(6000) / 0.001309, about 6,646
    // frames or 104 blocks. The state is looked at only between blocks, hence the margin of two
    // blocks.
    const double expectedFrames = std::log(1e-4 / 0.6) / std::log(b);
    EXPECT_NEAR(blocks * kBlock, expectedFrames, 2 * kBlock);
    // Exact equality: a settled knob writes the target itself, not the last value of the glide.
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(rig.out[i], 0.2f);
    rig.Block();  // the remaining hold
    rig.Block();
    EXPECT_FALSE(rig.knob->IsActive());
    EXPECT_EQ(rig.knob->GetProcessState(), kStateIdle);
}

TEST(Knob, ResumeTakesTheNextValueWithoutGlide)
{
    KnobRig rig;
    rig.Set(0, 0.1f);
    rig.Block();
    // Without Resume the knob would glide from 0.1, and frame 0 would be near 0.101 instead of
    // 0.9.
    rig.knob->Resume();
    rig.Set(0, 0.9f);
    rig.Block();
    EXPECT_NEAR(rig.out[0], 0.9f, 1e-6f);
    EXPECT_NEAR(rig.out[kBlock - 1], 0.9f, 1e-6f);
}

TEST(Knob, UnsmoothedKnobStepsAtTheOffsetAndIdlesAfterOneBlock)
{
    KnobRig rig;
    rig.knob->SetSmooth(false);
    rig.Set(0, 0.3f);  // primed: taken at once
    rig.Block();
    rig.Block();
    // The step falls inside the block: 20 frames keep 0.3 and 44 carry 0.6. That is less than one
    // block length, so the knob is still in hold afterwards.
    rig.Set(20, 0.6f);
    rig.Block();
    for (int i = 0; i < 20; ++i)
        ASSERT_NEAR(rig.out[i], 0.3f, 1e-6f) << i;
    for (int i = 20; i < kBlock; ++i)
        ASSERT_EQ(rig.out[i], 0.6f) << i;
    EXPECT_EQ(rig.knob->GetProcessState(), kStateHold);
    rig.Block();  // the rest of one block length of hold
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(rig.out[i], 0.6f) << i;
    rig.Block();
    EXPECT_EQ(rig.knob->GetProcessState(), kStateIdle);
    EXPECT_FALSE(rig.knob->IsActive());
}

// Settling: the relative test for |target| > 1, the absolute one otherwise. The block that
// settles is the first whose first glided frame lies within the tolerance of the target.
TEST(Knob, SettlesByRelativeErrorForLargeTargets)
{
    struct Case {
        float min, max, input;
    };
    const double b = std::exp(-2.0 * M_PI * 10.0 / kRate);
    // The targets are 24, 0.5 and -3, with tolerances of 0.0024, 0.0001 and 0.0003.
    for (const Case& c : {Case{0.f, 25.f, 0.96f}, Case{0.f, 1.f, 0.5f}, Case{0.f, -3.f, 1.f}}) {
        KnobRig rig;
        rig.knob->SetRange(c.min, c.max);
        // The first value is taken at once and the knob then goes idle, so every glide below
        // starts from exactly 0, the value lastFrames begins with.
        rig.Set(0, 0.f);
        for (int i = 0; i < 3; ++i)
            rig.Block();
        ASSERT_FALSE(rig.knob->IsActive());
        // Computed in float, because the settled block is compared with it for exact equality.
        const float target = c.input * (c.max - c.min) + c.min;
        SCOPED_TRACE(testing::Message() << "target " << target);
        rig.Set(0, c.input);
        std::vector<float> lastFrames{0.f};  // the frame before each block
        while (rig.knob->GetProcessState() != kStateHold && lastFrames.size() < 4000) {
            rig.Block();
            lastFrames.push_back(rig.out[kBlock - 1]);
        }
        ASSERT_LT(lastFrames.size(), 4000u);
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(rig.out[i], target) << i;
        const double tol = 1e-4 * std::max(1.0, std::fabs(double(target)));
        // lastFrames holds the start value and one entry per block, so the entry before the last
        // precedes the settling block. Times b, its error is that of the block's first glided
        // frame: it must be within tolerance, and the same test one block earlier must not be. The
        // 1% allows for float rounding. Reading k - 1 needs at least two blocks.
        const size_t k = lastFrames.size() - 2;  // frame before the settling block
        EXPECT_LT(std::fabs(lastFrames[k] - target) * b, tol * 1.01);
        EXPECT_GE(std::fabs(lastFrames[k - 1] - target) * b, tol * 0.99);
    }
}

TEST(Knob, TempoKnobPassesBeatsPerMinuteSanitised)
{
    struct Case {
        float bpm, expected;
    };
    // Zero, negative and non-finite tempos become 120; other values are clamped to 1..999, so 0.5
    // gives 1.
    const Case cases[] = {{140.f, 140.f}, {0.f, 120.f}, {-5.f, 120.f}, {kNaN, 120.f},
                          {std::numeric_limits<float>::infinity(), 120.f}, {0.5f, 1.f},
                          {5000.f, 999.f}};
    for (const Case& c : cases) {
        // The tempo behaviour hangs on the knob's index in the array, not on a mode set here.
        KnobRig rig(CModKnob::kTempoKnobId);
        rig.knob->SetSmooth(false);
        rig.Set(0, c.bpm);
        rig.Block();
        EXPECT_EQ(rig.out[kBlock - 1], c.expected) << c.bpm;
    }
}

TEST(Knob, KnobWithoutEventsStaysIdle)
{
    KnobRig rig(243);
    for (int i = 0; i < 4; ++i)
        rig.Block();
    EXPECT_FALSE(rig.knob->IsActive());
    // The count covers all 246 knobs, not just the one under test.
    EXPECT_EQ(rig.array->GetActiveCount(), 0);
}

}  // namespace
