/*
 * Checks the adding and multiplying modules on a test bench by three results that must agree: the
 * samples, the process state and the state events sent downstream. A typical test adds sources and
 * a module, connects them, calls Finish, and only then sets a source static or dynamic and
 * renders. RunSingle renders the module under test alone, while the last test renders a chain of
 * voices and their mix through the engine. The states matter because a module whose inputs are
 * static stops working after one block, and its buffer must already be right by then.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModAdd.h"
#include "pravex/modules/CModDynSum.h"
#include "pravex/modules/CModMultiply.h"
#include "pravex/modules/CModSum.h"
#include "pravex/shell/CSynthEngine.h"

namespace {

constexpr int kBlock = 32;
constexpr double kPi = 3.14159265358979323846;

// Counts the state events a module's output sends, through a downstream CModAdd.
struct Watch {
    // Connect the watcher before bench.Finish(), as the tests here do. They then render only the
    // watched module with RunSingle, never target itself, so target's queue can be read
    // afterwards.
    explicit Watch(ModuleBench& bench, CModule* source, const char* pin = "Output")
    {
        target = bench.AddModule<CModAdd>("Watch", 99);
        bench.Connect(source, pin, target, "Input1");
    }
    int Events() const { return target->GetEventCount(); }
    // Follows the linked records from the head, count - 1 steps, to reach the newest one. With an
    // empty queue the loop does not run and the head record is read anyway, so the result only has
    // a meaning after at least one event.
    state_type LastState() const
    {
        int r = target->GetEventHead();
        for (int k = 1; k < target->GetEventCount(); ++k)
            r = target->GetEventRecord(r).next;
        return target->GetEventRecord(r).state;
    }
    void Clear() { target->ClearEvents(); }
    CModAdd* target;
};

// One period is 16 frames, so a 32-frame block holds two: frame 4 gives 1, frame 12 gives -1.
float Sine(int frame) { return float(std::sin(2.0 * kPi * frame / 16.0)); }

// The hold is counted in frames, not calls: 12 + 12 + 8 = 32 uses up exactly one block, however it
// is sliced.
TEST(CModAdd, StaticInputsHoldTheSumForExactlyOneBlock)
{
    ModuleBench bench(48000.f, kBlock);
    auto* a = bench.AddSource();
    auto* b = bench.AddSource();
    auto* add = bench.AddModule<CModAdd>("Add");
    bench.Connect(a, "Output", add, "Input1");
    bench.Connect(b, "Output", add, "Input2");
    Watch watch(bench, add);
    bench.Finish();
    a->SetStatic(0, 0.25f);
    b->SetStatic(0, 0.5f);
    const float* out = ModuleBench::Buffer(add, "Output");
    // Three slices: 12, 12, 8 frames, then one more call that finds the countdown spent.
    bench.RunSingle(add, 0, 12);
    bench.RunSingle(add, 12, 12);
    bench.RunSingle(add, 24, 8);
    // Exact comparison works because 0.25, 0.5 and 0.75 all have exact float values.
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(out[i], 0.75f) << "frame " << i;
    // The slice that finishes the block still leaves the module in hold; the change to idle takes
    // one further call.
    EXPECT_EQ(add->GetProcessState(), kStateHold);
    EXPECT_EQ(watch.LastState(), StateStatic);
    bench.RunSingle(add, 0, kBlock);
    EXPECT_EQ(add->GetProcessState(), kStateIdle);
    EXPECT_FALSE(add->IsActive());
}

TEST(CModAdd, ADynamicInputMakesItAddPerFrame)
{
    ModuleBench bench(48000.f, kBlock);
    auto* a = bench.AddSource();
    auto* b = bench.AddSource();
    auto* add = bench.AddModule<CModAdd>("Add");
    bench.Connect(a, "Output", add, "Input1");
    bench.Connect(b, "Output", add, "Input2");
    Watch watch(bench, add);
    bench.Finish();
    b->SetStatic(0, 0.5f);
    // The signal starts at frame 8, so the loop below compares from there on and leaves the first
    // eight frames unchecked.
    a->SetDynamic(8, Sine);
    bench.RunSingle(add, 0, kBlock);
    const float* out = ModuleBench::Buffer(add, "Output");
    for (int i = 8; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(out[i], Sine(i) + 0.5f);
    EXPECT_EQ(add->GetProcessState(), kStateRun);
    EXPECT_EQ(watch.LastState(), StateDynamic);
}

TEST(CModMultiply, StatesFollowItsInputs)
{
    struct Case {
        const char* what;
        int onOff;
        bool dyn1, dyn2;
        int state;
        state_type sent;
    };
    // One dynamic input is enough for the scaled state, whichever side it is on; only two dynamic
    // inputs need the full per-frame product. Switching off wins over both inputs, even when they
    // are dynamic.
    const Case cases[] = {
        {"off: the output was silent already, so it idles", 0, true, true, kStateIdle, StateStatic},
        {"both static", 1, false, false, kStateHold, StateStatic},
        {"Input1 dynamic", 1, true, false, CModMultiply::kStateScaled, StateDynamic},
        {"Input2 dynamic", 1, false, true, CModMultiply::kStateScaled, StateDynamic},
        {"both dynamic", 1, true, true, kStateRun, StateDynamic},
    };
    for (const Case& c : cases) {
        ModuleBench bench(48000.f, kBlock);
        auto* a = bench.AddSource();
        auto* b = bench.AddSource();
        auto* mul = bench.AddModule<CModMultiply>("Mul");
        bench.Connect(a, "Output", mul, "Input1");
        bench.Connect(b, "Output", mul, "Input2");
        Watch watch(bench, mul);
        bench.Finish();
        // At frame 10 f1 gives 1.0 and f2 gives 0.9. Two dynamic inputs must then yield 0.9,
        // Input1 dynamic alone 1.0 * 4 = 4, and two static inputs 0.5 * 4 = 2 on every frame.
        auto f1 = [](int i) { return 0.1f * float(i); };
        auto f2 = [](int i) { return 1.f - 0.01f * float(i); };
        if (c.dyn1)
            a->SetDynamic(0, f1);
        else
            a->SetStatic(0, 0.5f);
        if (c.dyn2)
            b->SetDynamic(0, f2);
        else
            b->SetStatic(0, 4.f);
        bench.Queue(mul, "OnOff", 0, c.onOff);
        bench.RunSingle(mul, 0, kBlock);
        EXPECT_EQ(mul->GetProcessState(), c.state) << c.what;
        const float* out = ModuleBench::Buffer(mul, "Output");
        for (int i = 0; i < kBlock; ++i) {
            const float x = c.dyn1 ? f1(i) : 0.5f;
            const float y = c.dyn2 ? f2(i) : 4.f;
            ASSERT_FLOAT_EQ(out[i], c.onOff ? x * y : 0.f) << c.what << ", frame " << i;
        }
        // The switched-off case sends no event, so LastState would have nothing to read; the next
        // test counts its events instead.
        if (c.onOff) {
            EXPECT_EQ(watch.LastState(), c.sent) << c.what;
        }
    }
}

TEST(CModMultiply, SwitchedOffWithASilentStaticOutputSendsNothing)
{
    ModuleBench bench(48000.f, kBlock);
    auto* a = bench.AddSource();
    auto* mul = bench.AddModule<CModMultiply>("Mul");
    bench.Connect(a, "Output", mul, "Input1");
    Watch watch(bench, mul);
    bench.Finish();
    a->SetStatic(0, 0.7f);
    bench.Queue(mul, "OnOff", 0, 0);
    bench.RunSingle(mul, 0, kBlock);
    EXPECT_EQ(watch.Events(), 0) << "output already static and 0";
    EXPECT_EQ(ModuleBench::Buffer(mul, "Output")[0], 0.f);

    // Switching on makes the product 0.7 * 0 = 0. The samples stay as they were, but one event
    // goes out, and since none was counted before, the total is 1 without a Clear.
    bench.Queue(mul, "OnOff", 0, 1);
    bench.RunSingle(mul, 0, kBlock);
    EXPECT_FLOAT_EQ(ModuleBench::Buffer(mul, "Output")[5], 0.f) << "Input2 unconnected reads 0";
    EXPECT_EQ(watch.Events(), 1);
}

TEST(CModMultiply, ScaledSwitchesToRunWhenBothBecomeDynamic)
{
    ModuleBench bench(48000.f, kBlock);
    auto* a = bench.AddSource();
    auto* b = bench.AddSource();
    auto* mul = bench.AddModule<CModMultiply>("Mul");
    bench.Connect(a, "Output", mul, "Input1");
    bench.Connect(b, "Output", mul, "Input2");
    bench.Finish();
    bench.Queue(mul, "OnOff", 0, 1);
    a->SetDynamic(0, Sine);
    b->SetStatic(0, 0.5f);
    bench.RunSingle(mul, 0, kBlock);
    EXPECT_EQ(mul->GetProcessState(), CModMultiply::kStateScaled);
    // This pointer is read again after the second render, so it relies on the module keeping the
    // same output buffer between blocks.
    const float* out = ModuleBench::Buffer(mul, "Output");
    for (int i = 0; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(out[i], Sine(i) * 0.5f);
    // Only Input2 changes; Input1 is still dynamic from the block before, so the module has to
    // leave the scaled state in the middle of its work. At frame 7 the result is about 0.383 * 7 =
    // 2.68.
    b->SetDynamic(0, [](int i) { return float(i); });
    bench.RunSingle(mul, 0, kBlock);
    EXPECT_EQ(mul->GetProcessState(), kStateRun);
    EXPECT_FLOAT_EQ(out[7], Sine(7) * 7.f);
}

// The two N-input adders fold static inputs into one constant; they differ in what they send.
template <class Sum>
struct SumRig {
    // Builds the same three-input setup for either adder, with the watcher connected before
    // Finish.
    SumRig() : bench(48000.f, kBlock)
    {
        for (int i = 0; i < 3; ++i)
            sources.push_back(bench.AddSource());
        // The two types get their inputs differently: CModSum is told the count at creation and
        // its pins start at Input0, while CModDynSum starts with none and grows by AddInput. The
        // branch must be if constexpr so that the calls of one type are not compiled for the
        // other.
        if constexpr (std::is_same_v<Sum, CModSum>) {
            sum = bench.AddModule<CModSum>("Sum", 0, 3);
            for (int i = 0; i < 3; ++i)
                bench.Connect(sources[size_t(i)], "Output", sum,
                              ("Input" + std::to_string(i)).c_str());
        } else {
            sum = bench.AddModule<CModDynSum>("Sum", 0);
            for (auto* s : sources)
                sum->AddInput(s, "Output");
        }
        watch = std::make_unique<Watch>(bench, sum);
        bench.Finish();
    }
    ModuleBench bench;
    std::vector<CBenchSource*> sources;
    Sum* sum;
    // Held by pointer because a Watch needs the finished sum, which exists only inside the
    // constructor body.
    std::unique_ptr<Watch> watch;
};

// An empty fixture that only carries the type; each test builds its own SumRig<TypeParam>, so no
// state passes from one test to the next.
template <class Sum>
class NInputSum : public ::testing::Test {};
using SumTypes = ::testing::Types<CModSum, CModDynSum>;
TYPED_TEST_SUITE(NInputSum, SumTypes);

TYPED_TEST(NInputSum, FoldsStaticInputsAndAddsDynamicOnes)
{
    SumRig<TypeParam> rig;
    rig.sources[0]->SetStatic(0, 0.2f);
    rig.sources[1]->SetStatic(0, 0.3f);
    rig.sources[2]->SetDynamic(0, Sine);
    rig.bench.RunSingle(rig.sum, 0, kBlock);
    // Only the static inputs are folded: 0.2 + 0.3 = 0.5. The sine stays outside the constant and
    // is added on each frame.
    EXPECT_FLOAT_EQ(rig.sum->GetConstant(), 0.5f);
    EXPECT_EQ(rig.sum->GetProcessState(), kStateRun);
    const float* out = ModuleBench::Buffer(rig.sum, "Output");
    for (int i = 0; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(out[i], 0.5f + Sine(i));
    EXPECT_EQ(rig.watch->LastState(), StateDynamic);

    // Drops the events of the first block, so the state read below must come from the second one.
    rig.watch->Clear();
    rig.sources[2]->SetStatic(0, -0.1f);  // the dynamic input becomes static
    rig.bench.RunSingle(rig.sum, 0, kBlock);
    // The third input has moved into the constant: 0.2 + 0.3 - 0.1 = 0.4. With no dynamic input
    // left, the sum goes from run to hold.
    EXPECT_FLOAT_EQ(rig.sum->GetConstant(), 0.4f);
    EXPECT_EQ(rig.sum->GetProcessState(), kStateHold);
    EXPECT_EQ(rig.watch->LastState(), StateStatic);
    for (int i = 0; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(out[i], 0.4f);
}

TYPED_TEST(NInputSum, AnUnchangedStaticEventIsPassedOnOnlyByTheDynamicSum)
{
    SumRig<TypeParam> rig;
    rig.sources[0]->SetStatic(0, 0.2f);
    rig.sources[1]->SetStatic(0, 0.3f);
    rig.bench.RunSingle(rig.sum, 0, kBlock);
    EXPECT_FLOAT_EQ(ModuleBench::Buffer(rig.sum, "Output")[kBlock - 1], 0.5f);
    // Without this the events of the first render would be counted along with the repeated one.
    rig.watch->Clear();
    rig.sources[0]->SetStatic(0, 0.2f);  // same value again
    rig.bench.RunSingle(rig.sum, 0, kBlock);
    const bool dynamicSum = std::is_same_v<TypeParam, CModDynSum>;
    EXPECT_EQ(rig.watch->Events(), dynamicSum ? 1 : 0);
}

TEST(CModDynSum, InputsAreNumberedInCallOrderUpToSixteen)
{
    ModuleBench bench(48000.f, kBlock);
    auto* src = bench.AddSource();
    auto* sum = bench.AddModule<CModDynSum>("Sum", 0);
    // The output takes pin 0 before any input exists, which is why input n later sits at pin index
    // n.
    EXPECT_EQ(sum->GetPinCount(), 1);
    EXPECT_EQ(sum->FindPin("Output"), 0);
    EXPECT_EQ(sum->GetEventCapacity(), CModDynSum::kEventCapacity);
    for (int n = 1; n <= 16; ++n) {
        // The same source pin may be added again and again; each call makes a new input and
        // duplicates are not merged.
        ASSERT_TRUE(sum->AddInput(src, "Output"));
        EXPECT_EQ(sum->FindPin(("Input" + std::to_string(n)).c_str()), n);
    }
    EXPECT_FALSE(sum->AddInput(src, "Output")) << "a 17th input is refused";
    EXPECT_FALSE(sum->AddInput(src, "Nope")) << "an unknown source pin is refused";
    EXPECT_EQ(sum->GetInputCount(), 16);
    // The pin points straight at the source's samples, so no copy is made for an input.
    EXPECT_EQ(sum->GetPin(16)->GetBuffer(), src->Samples());
}

TEST(CModDynSum, WithoutInputsItNeverRendersAndStaysSilent)
{
    ModuleBench bench(48000.f, kBlock);
    auto* arr = bench.AddArray<CModDynSum>("AddMulti", 4);
    arr->CreateModules(4);
    bench.Finish();
    for (int block = 0; block < 3; ++block)
        arr->Process(0, kBlock);
    EXPECT_EQ(arr->GetActiveCount(), 0);
    const float* out = ModuleBench::Buffer(arr->GetInstance(3), "Output");
    for (int i = 0; i < kBlock; ++i)
        ASSERT_EQ(out[i], 0.f);
}

// 32 voices into one CModSum, as the stereo mix of the voices: silent voices are folded away,
// sounding voices are added per frame.
TEST(CModSum, SumsThirtyTwoVoices)
{
    // A block of 64 frames here, four periods of Sine.
    ModuleBench bench(48000.f, 64);
    constexpr int kVoices = 32;
    auto* voices = bench.AddArray<CModAdd>("Voice", kVoices);
    voices->CreateModules(kVoices);
    auto* mix = bench.AddArray<CModSum>("AddPoly2Mono", 1);
    mix->CreateModules(1, kVoices);
    auto* sum = mix->GetInstance(0);
    std::vector<CBenchSource*> tones;
    for (int v = 0; v < kVoices; ++v) {
        auto* tone = bench.AddSource();
        // Each voice has only Input1 connected, so it passes its tone on unchanged.
        bench.Connect(tone, "Output", voices->GetModule(v), "Input1");
        bench.Connect(voices->GetModule(v), "Output", sum, ("Input" + std::to_string(v)).c_str());
        tones.push_back(tone);
    }
    // bench.Process renders through the engine, so both arrays are bound to its nodes here, before
    // Finish.
    bench.Engine().BindArray(kNodePitch, voices);
    bench.Engine().BindArray(kNodeAddPoly2Mono, mix);
    bench.Finish();

    // Voice v has amplitude 0.01 * (v + 1), so voices 2, 9 and 30 give 0.03, 0.10 and 0.31. At
    // frame 4, where Sine is 1, the mix is 0.125 + 0.44 = 0.565. Different amplitudes make a
    // missing or doubled voice show up in the sum.
    auto tone = [](int v) { return [v](int i) { return 0.01f * float(v + 1) * Sine(i); }; };
    const int sounding[] = {2, 9, 30};
    for (int v : sounding)
        tones[size_t(v)]->SetDynamic(0, tone(v));
    tones[5]->SetStatic(0, 0.125f);  // a constant voice
    bench.Process(0, 64);
    // Three sounding voices and the constant one; the other 28 never leave idle.
    EXPECT_EQ(voices->GetActiveCount(), 4) << "only voices that got events run";
    EXPECT_FLOAT_EQ(sum->GetConstant(), 0.125f);
    const float* out = ModuleBench::Buffer(sum, "Output");
    for (int i = 0; i < 64; ++i) {
        float expected = 0.125f;
        for (int v : sounding)
            expected += tone(v)(i);
        // A tolerance is needed because float rounding depends on the order of the additions,
        // which may differ from the loop above.
        ASSERT_NEAR(out[i], expected, 1e-6f) << "frame " << i;
    }
}

}  // namespace
