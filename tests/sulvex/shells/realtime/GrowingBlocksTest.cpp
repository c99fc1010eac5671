// Blocks longer than any before while the main thread keeps changing the sample rate and the
// block size: the render thread never waits on a lock, and its output stays finite.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "host/alloccount/AllocationCounter.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/RealtimeWatch.h"
#include "host/vst2/Vst2Plugin.h"

namespace {

std::string sulvexBinary() { return host::pluginBinaryPath(std::string(PLUGINS_BUNDLE_DIR) + "/Sulvex.bundle"); }

// Renders one block of `frames` straight through the record (the host's own checks would stop a
// block above the announced size); false when the output is not finite.
bool renderBlock(AEffect* effect, int frames, std::vector<float>& in, std::vector<float>& outL,
                 std::vector<float>& outR) {
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    {
        host::WatchedCall watched;
        effect->processReplacing(effect, inputs, outputs, frames);
    }
    for (int i = 0; i < frames; ++i)
        if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) return false;
    return true;
}

TEST(SulvexRealtime, GrowingBlocksWhileTheMainThreadChangesRateAndSize) {
    host::RealtimeWatch& watch = host::alloccount::install();
    host::vst2::Vst2Plugin plugin(sulvexBinary());
    plugin.prepare(44100.0, 32);
    AEffect* effect = plugin.effect();
    constexpr int kLargest = 4096;
    std::vector<float> in(kLargest), outL(kLargest), outR(kLargest);
    for (int i = 0; i < kLargest; ++i) in[i] = 0.25f * std::sin(0.07f * static_cast<float>(i));

    watch.reset();
    std::atomic<bool> done{false};
    bool finite = true;
    std::thread audio([&] {
        for (int round = 0; round < 12; ++round)
            for (int frames = 1 + round; frames <= kLargest; frames = frames * 3 / 2 + 1)
                finite = renderBlock(effect, frames, in, outL, outR) && finite;
        done = true;
    });
    const float rates[] = {44100.f, 96000.f, 22050.f, 48000.f};
    const VstIntPtr sizes[] = {32, 512, 64, 2048};
    for (int i = 0; !done.load(); ++i) {
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, rates[i % 4]);
        plugin.dispatch(effSetBlockSize, 0, sizes[i % 4]);
        std::this_thread::yield();
    }
    audio.join();
    const host::RealtimeCounts racing = watch.counts();
    EXPECT_TRUE(finite);
    EXPECT_GT(racing.calls, 100u);
    EXPECT_EQ(racing.locks, 0u);

    // Once the largest block has been met, rendering it again allocates nothing.
    renderBlock(effect, kLargest, in, outL, outR);
    watch.reset();
    for (int b = 0; b < 8; ++b) EXPECT_TRUE(renderBlock(effect, kLargest, in, outL, outR));
    const host::RealtimeCounts steady = watch.counts();
    EXPECT_EQ(steady.calls, 8u);
    EXPECT_EQ(steady.allocations, 0u);
    EXPECT_EQ(steady.locks, 0u);
}

}  // namespace
