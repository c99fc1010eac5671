/*
 * Routes test signals through CModMatrix and checks, frame by frame, which outputs carry them and
 * when the module goes idle. The Matrix fixture builds a bench with one voice, wires a source to
 * every pin, and lets tests set slots through Route, render with Run and read output buffers
 * through Out. Source values persist between Run calls, so a test can change one slot and see how
 * the next block follows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModMatrix.h"

namespace {

constexpr int kBlock = 32;

// One matrix in a one-voice array with a source on every input ("In1".."In12" carry k / 100 as
// constants) and on every slot's selects and amount.
struct Matrix {
    // Sources are added and connected before Finish, and the constants are written only after it;
    // keep that order when adding pins.
    Matrix() : bench(44100.f, kBlock)
    {
        array = bench.AddArray<CModMatrix>("ModMatrix", 1);
        array->CreateModules(1);
        m = array->GetInstance(0);
        for (int k = 1; k <= CModMatrix::kInputs; ++k) {
            inputs.push_back(bench.AddSource("In"));
            bench.Connect(inputs.back(), "Output", m, ("In" + std::to_string(k)).c_str());
        }
        for (int i = 1; i <= CModMatrix::kSlots; ++i) {
            const std::string n = std::to_string(i);
            inSel.push_back(bench.AddSource("InSel"));
            outSel.push_back(bench.AddSource("OutSel"));
            vol.push_back(bench.AddSource("Vol"));
            bench.Connect(inSel.back(), "OutputInt", m, ("InSel" + n).c_str());
            bench.Connect(outSel.back(), "OutputInt", m, ("OutSel" + n).c_str());
            bench.Connect(vol.back(), "Output", m, ("Vol" + n).c_str());
        }
        bench.Finish();
        for (int k = 0; k < CModMatrix::kInputs; ++k)
            inputs[size_t(k)]->SetStatic(0, float(k + 1) / 100.f);
    }
    // Slot i (0..15): source, destination and a constant amount.
    void Route(int i, int source, int destination, float amount)
    {
        // The slot index counts from 0 while pin names count from 1, so Route(3, ...) drives
        // InSel4, OutSel4 and Vol4. Source and destination keep the pins' 1-based numbers, where 0
        // means no route.
        inSel[size_t(i)]->SetInt(0, source);
        outSel[size_t(i)]->SetInt(0, destination);
        vol[size_t(i)]->SetStatic(0, amount);
    }
    void Run() { bench.RunArray(array, 0, kBlock); }
    const float* Out(int j) const
    {
        return ModuleBench::Buffer(m, ("Out" + std::to_string(j)).c_str());
    }

    ModuleBench bench;
    CPolyModuleT<CModMatrix>* array = nullptr;
    CModMatrix* m = nullptr;
    std::vector<CBenchSource*> inputs, inSel, outSel, vol;
};

TEST(ModMatrix, EverySourceReachesEveryDestinationWithItsAmount)
{
    Matrix x;
    for (int source = 1; source <= CModMatrix::kInputs; ++source) {
        for (int dest = 1; dest <= CModMatrix::kOutputs; ++dest) {
            // The amount differs for each destination and changes sign: 0.47 for Out1, 0.02 for
            // Out16, -0.01 for Out17.
            const float amount = 0.5f - 0.03f * float(dest);
            // The same slot is rerouted on one matrix, so each pass also proves that the previous
            // destination went back to zero from frame 0.
            x.Route(3, source, dest, amount);
            x.Run();
            const float expected = float(source) / 100.f * amount;
            for (int j = 1; j <= CModMatrix::kOutputs; ++j) {
                const float want = j == dest ? expected : 0.f;
                ASSERT_EQ(x.Out(j)[0], want) << "In" << source << " -> Out" << dest << ", Out" << j;
                ASSERT_EQ(x.Out(j)[kBlock - 1], want);
            }
        }
    }
}

TEST(ModMatrix, EmptyAndOutOfRangeSlotsDoNothing)
{
    struct Case {
        int source, dest;
    };
    // In order: no source, no destination, a source above In12, a negative source, then
    // destinations above and below the range.
    for (const Case& c : {Case{0, 5}, Case{4, 0}, Case{13, 5}, Case{-1, 5}, Case{4, 33},
                          Case{4, -2}}) {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.dest);
        Matrix x;
        x.Route(0, c.source, c.dest, 1.f);
        x.Run();
        EXPECT_EQ(x.m->GetActiveOutputCount(), 0);
        EXPECT_EQ(x.m->GetProcessState(), int(kStateIdle));
        EXPECT_FALSE(x.m->IsActive());
        for (int j = 1; j <= CModMatrix::kOutputs; ++j)
            ASSERT_FALSE(x.m->IsOutputUsed(j - 1));
    }
}

TEST(ModMatrix, SlotsOnOneOutputAddAndStaticRoutesIdleAfterOneBlock)
{
    Matrix x;
    x.Route(0, 2, 7, 1.f);
    x.Route(5, 3, 7, -0.5f);
    x.Route(9, 4, 8, 0.25f);
    x.Run();
    // In2 at 1 plus In3 at -0.5 gives 0.005; Out8 gets In4 at 0.25, which is 0.01.
    EXPECT_FLOAT_EQ(x.Out(7)[0], 0.02f - 0.015f);
    EXPECT_FLOAT_EQ(x.Out(8)[kBlock - 1], 0.01f);
    // The one block of constants is complete at the end of this call.
    EXPECT_EQ(x.m->GetProcessState(), int(kStateIdle));
    EXPECT_FALSE(x.m->IsActive());
    // A change inside the block owes its constant into the next one.
    x.vol[9]->SetStatic(12, 1.f);
    // Slot 9 changes at frame 12, so frames 0 to 11 keep 0.01 and the rest carry 0.04 * 1.
    x.Run();
    EXPECT_FLOAT_EQ(x.Out(8)[11], 0.01f);
    EXPECT_FLOAT_EQ(x.Out(8)[12], 0.04f);
    EXPECT_EQ(x.m->GetProcessState(), int(kStateRun));
    x.Run();
    EXPECT_FLOAT_EQ(x.Out(8)[0], 0.04f);
    EXPECT_EQ(x.m->GetProcessState(), int(kStateIdle));
}

TEST(ModMatrix, DynamicSourcesAreMultipliedPerFrame)
{
    Matrix x;
    x.inputs[7]->SetDynamic(0, [](int i) { return std::sin(0.3f * float(i)); });
    x.Route(4, 8, 13, 0.5f);
    x.Route(6, 8, 14, 0.f);  // a zero constant amount keeps the route static
    x.Route(7, 1, 13, 2.f);  // a static slot on a dynamic output joins the sum
    x.Run();
    for (int i = 0; i < kBlock; ++i)
        ASSERT_FLOAT_EQ(x.Out(13)[i], std::sin(0.3f * float(i)) * 0.5f + 0.01f * 2.f) << i;
    // GetOutputState counts from 0: index 12 is Out13 and index 13 is Out14.
    EXPECT_EQ(x.m->GetOutputState(12), int(StateDynamic));
    EXPECT_EQ(x.m->GetOutputState(13), int(StateStatic));
    EXPECT_EQ(x.Out(14)[0], 0.f);
    EXPECT_FALSE(x.m->IsAllStatic());
    x.Run();
    EXPECT_EQ(x.m->GetProcessState(), int(kStateRun));

    // A dynamic amount on a static source also runs per frame.
    Matrix y;
    y.vol[2]->SetDynamic(0, [](int i) { return float(i) / 32.f; });
    // The selects are set directly because Route would also write a constant over the dynamic
    // amount. At frame 16 the amount is 16 / 32 and In5 carries 0.05, giving 0.025.
    y.inSel[2]->SetInt(0, 5);
    y.outSel[2]->SetInt(0, 20);
    y.Run();
    EXPECT_FLOAT_EQ(y.Out(20)[16], 0.05f * 0.5f);
}

TEST(ModMatrix, MovingADestinationZeroesTheOldOutput)
{
    Matrix x;
    x.Route(0, 6, 3, 1.f);
    x.Run();
    // Constant routes are already idle after the first call, so the value must survive this one.
    x.Run();
    EXPECT_FLOAT_EQ(x.Out(3)[0], 0.06f);
    x.outSel[0]->SetInt(10, 4);
    x.Run();
    EXPECT_FLOAT_EQ(x.Out(3)[9], 0.06f);
    EXPECT_EQ(x.Out(3)[10], 0.f);
    EXPECT_FLOAT_EQ(x.Out(4)[10], 0.06f);
    // The move at frame 10 left a block that was only partly zero; this call extends the zeros to
    // frame 0, after which the module can idle.
    x.Run();
    EXPECT_EQ(x.Out(3)[0], 0.f);
    EXPECT_EQ(x.m->GetProcessState(), int(kStateIdle));
}

}  // namespace
