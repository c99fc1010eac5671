/*
 * A small effect module is driven block by block through ModuleBench, and its output buffer shows
 * which state rendered which frames. Queued Mode events change the state; the engine applies them
 * at their frames and renders the stretches between with RenderState. The second test binds the
 * same module as events-only, where the pin changes but nothing is rendered. Both tests bind
 * before Finish and process after it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "pravex/bench/ModuleBench.h"

namespace {

constexpr int kBlock = 64;

// An effect-like module with the states an effect has: 3 run (x2), 5 bypass (copy), 2 hold
// (writes 0 for one block, then idles). Its state follows the "Mode" pin.
class CEffectLike : public CModule {
public:
    enum Pin { kMode, kIn, kOut };
    static constexpr int kStateBypass = 5;

    // Each entry hands out the address of a member, so pin values and buffers reach mode, in and
    // out directly. Returning false marks an index that has no pin.
    bool GetPinProperties(int index, PinProperties* props) override
    {
        switch (index) {
        case kMode: *props = {&mode, kPinInput, kPinInt, "Mode", 0, 0}; return true;
        case kIn: *props = {&in, kPinInput, kPinAudio, "InputL", 0, 0}; return true;
        case kOut: *props = {&out, kPinOutput, kPinAudio, "OutputL", 0, 0}; return true;
        default: return false;
        }
    }
    void Activate() override { m_active = true; }
    void Deactivate() override { m_active = false; }
    void OnPinChanged(CPin*) override
    {
        // mode already has the new value here. A hold owes one full block counted from the event,
        // so one that starts inside a block reaches into the next.
        if (mode == kStateHold)
            countdown = m_blockSize;
        m_processState = mode;
    }
    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames)
    {
        switch (m_processState) {
        case kStateRun:
            for (int i = start; i < start + frames; ++i)
                out[i] = 2.f * in[i];
            break;
        case kStateBypass:
            for (int i = start; i < start + frames; ++i)
                out[i] = in[i];
            break;
        case kStateHold: {
            // The check comes before the writing, so the render that uses up the last frame still
            // leaves the state at hold. The following one goes idle and writes nothing.
            if (countdown < 1) {
                m_processState = kStateIdle;
                Deactivate();
                break;
            }
            const int k = countdown < frames ? countdown : frames;
            countdown -= k;
            for (int i = start; i < start + k; ++i)
                out[i] = 0.f;
            break;
        }
        default: break;
        }
    }
    int32_t mode = 0;
    float* in = nullptr;
    float* out = nullptr;
    int countdown = 0;
};

// The engine dispatches a single module by its processing state, and events split the slice
// at their frames.
TEST(EngineDispatch, SingleModuleRendersByStateAndEventFrame)
{
    ModuleBench bench(48000.f, kBlock);
    auto* src = bench.AddSource();
    auto* fx = bench.AddModule<CEffectLike>("Distortion", 19);
    bench.Connect(src, "Output", fx, "InputL");
    bench.Engine().BindSingle(kNodeDistortion, fx);
    bench.Finish();
    // With 1 as input, an output of 2 means run, 1 bypass, 0 hold, and -7 a frame that was not
    // written.
    src->Fill(0, kBlock, [](int) { return 1.f; });

    struct Block {
        std::vector<std::pair<int, int>> modeEvents;  // (offset, mode)
        std::vector<std::pair<int, float>> expect;    // (first frame, value) runs
        int stateAfter;
    };
    // State carries over from block to block. The hold at frame 8 owes 64 frames: 24 in the first
    // slice, 32 in the second, and 8 in the next block. There the first slice writes frames 0 to
    // 7, and the second finds nothing owed.
    const Block blocks[] = {
        {{{0, kStateRun}}, {{0, 2.f}}, kStateRun},
        {{{16, CEffectLike::kStateBypass}}, {{0, 2.f}, {16, 1.f}}, CEffectLike::kStateBypass},
        {{{0, kStateRun}, {40, CEffectLike::kStateBypass}}, {{0, 2.f}, {40, 1.f}},
         CEffectLike::kStateBypass},
        {{{8, kStateHold}}, {{0, 1.f}, {8, 0.f}}, kStateHold},
        {{}, {{0, 0.f}, {8, -7.f}}, kStateIdle},  // hold owed 8 more frames, then idles
    };
    float* out = ModuleBench::Buffer(fx, "OutputL");
    int b = 0;
    for (const Block& blk : blocks) {
        for (int i = 0; i < kBlock; ++i)
            out[i] = -7.f;
        // Events are handed over before the slice they fall in, as the render slicing does.
        for (int start = 0; start < kBlock; start += kBlock / 2) {
            for (auto [offset, mode] : blk.modeEvents)
                if (offset >= start && offset < start + kBlock / 2)
                    bench.Queue(fx, "Mode", offset, mode);
            bench.Process(start, kBlock / 2);
        }
        for (size_t r = 0; r < blk.expect.size(); ++r) {
            const int from = blk.expect[r].first;
            const int to = r + 1 < blk.expect.size() ? blk.expect[r + 1].first : kBlock;
            for (int i = from; i < to; ++i)
                ASSERT_EQ(out[i], blk.expect[r].second) << "block " << b << " frame " << i;
        }
        if (blk.stateAfter == kStateIdle)
            bench.Process(0, kBlock);  // a hold render that finds nothing owed idles
        EXPECT_EQ(fx->GetProcessState(), blk.stateAfter) << "block " << b;
        ++b;
    }
    EXPECT_FALSE(fx->IsActive());
}

// An events-only node applies its events without rendering.
TEST(EngineDispatch, EventsOnlyNodeAppliesWithoutRendering)
{
    ModuleBench bench(48000.f, kBlock);
    auto* gate = bench.AddModule<CEffectLike>("LFOSync", 17);
    bench.Engine().BindEventsOnly(kNodeLFOSync, gate);
    bench.Finish();
    float* out = ModuleBench::Buffer(gate, "OutputL");
    out[0] = -1.f;
    bench.Queue(gate, "Mode", 12, kStateRun);
    bench.Process(0, kBlock);
    EXPECT_EQ(gate->mode, kStateRun);
    // The position stays at the frame of the event and does not advance to the end of the block.
    EXPECT_EQ(gate->GetPosition(), 12);
    EXPECT_EQ(out[0], -1.f) << "never rendered";
    // The mode is now run, but applying the event has not activated the module.
    EXPECT_FALSE(gate->IsActive());
    EXPECT_EQ(gate->GetEventCount(), 0);
}

}  // namespace
