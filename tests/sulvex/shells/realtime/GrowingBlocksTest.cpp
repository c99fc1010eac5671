// Blocks longer than any before while the main thread keeps changing the sample rate and the
// block size, on both faces: the render thread never waits on a lock, and its output stays finite.
#include <gtest/gtest.h>

#include <AudioToolbox/AudioToolbox.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "host/alloccount/AllocationCounter.h"
#include "host/au/AuPlugin.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/RealtimeWatch.h"
#include "host/vst2/Vst2Plugin.h"
#include "sulvex/framework/ArbelAU.h"
#include "sulvex/framework/ArbelOS.h"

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

namespace {

// The Audio Unit face, rendered straight through the component's render call. The unit's own
// buffers are grown to kLargest behind the shell (through the base class alone), so that the shell
// meets blocks longer than any it was told of, as its render allows for.
class AuFace {
public:
    static constexpr UInt32 kLargest = 4096;

    explicit AuFace(int announced) : plugin_(sulvexBinary()) {
        plugin_.prepare(44100.0, announced);
        unit_ = plugin_.unit();
        shell_ = static_cast<Arbel::ArbelAU*>(GetComponentInstanceStorage(unit_));
        shell_->AUBase::SetMaxFramesPerSlice(kLargest);
        AURenderCallbackStruct input{&AuFace::input, this};
        AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &input,
                             sizeof(input));
        outL_.resize(kLargest);
        outR_.resize(kLargest);
        listBytes_.assign((sizeof(AudioBufferList) + sizeof(AudioBuffer)) / sizeof(uint64_t) + 1, 0);
    }

    Arbel::ArbelAU& shell() { return *shell_; }
    Arbel::ArbelOS& instance() { return *shell_->getInstance(); }

    // One block of `frames`; false when the render fails or its output is not finite.
    bool render(UInt32 frames) {
        auto& list = *reinterpret_cast<AudioBufferList*>(listBytes_.data());
        list.mNumberBuffers = 2;
        float* outs[2] = {outL_.data(), outR_.data()};
        for (int c = 0; c < 2; ++c)
            list.mBuffers[c] = {1, frames * static_cast<UInt32>(sizeof(float)), outs[c]};
        AudioTimeStamp stamp{};
        stamp.mSampleTime = sampleTime_;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        OSStatus result;
        {
            host::WatchedCall watched;
            result = AudioUnitRender(unit_, &flags, &stamp, 0, frames, &list);
        }
        sampleTime_ += frames;
        if (result != noErr) return false;
        for (UInt32 i = 0; i < frames; ++i)
            if (!std::isfinite(outL_[i]) || !std::isfinite(outR_[i])) return false;
        return true;
    }

private:
    static OSStatus input(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp* stamp, UInt32, UInt32 frames,
                          AudioBufferList* data) {
        for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
            auto* out = static_cast<float*>(data->mBuffers[b].mData);
            if (!out) return kAudio_ParamError;
            for (UInt32 i = 0; i < frames; ++i)
                out[i] = 0.25f * std::sin(0.07f * static_cast<float>(stamp->mSampleTime + i));
        }
        return noErr;
    }

    host::au::AuPlugin plugin_;
    AudioUnit unit_ = nullptr;
    Arbel::ArbelAU* shell_ = nullptr;
    std::vector<float> outL_, outR_;
    std::vector<uint64_t> listBytes_;  // a buffer list with room for two buffers
    Float64 sampleTime_ = 0;
};

}  // namespace

TEST(SulvexRealtime, AuGrowingBlocksWhileTheMainThreadChangesRateAndSize) {
    host::RealtimeWatch& watch = host::alloccount::install();
    AuFace face(32);
    Arbel::ArbelOS& instance = face.instance();

    watch.reset();
    std::atomic<bool> done{false};
    bool finite = true;
    std::thread audio([&] {
        for (int round = 0; round < 12; ++round)
            for (UInt32 frames = 1 + round; frames <= AuFace::kLargest; frames = frames * 3 / 2 + 1)
                finite = face.render(frames) && finite;
        done = true;
    });
    // What the shell's format and slice-size handlers hand the instance, from the main thread.
    const float rates[] = {44100.f, 96000.f, 22050.f, 48000.f};
    const long sizes[] = {32, 512, 64, 2048};
    for (int i = 0; !done.load(); ++i) {
        instance.setSampleRate(rates[i % 4]);
        instance.suspend();
        instance.setBlockSize(sizes[i % 4]);
        instance.resume();
        std::this_thread::yield();
    }
    audio.join();
    const host::RealtimeCounts racing = watch.counts();
    EXPECT_TRUE(finite);
    EXPECT_GT(racing.calls, 100u);
    EXPECT_EQ(racing.locks, 0u);

    face.render(AuFace::kLargest);
    watch.reset();
    for (int b = 0; b < 8; ++b) EXPECT_TRUE(face.render(AuFace::kLargest));
    const host::RealtimeCounts steady = watch.counts();
    EXPECT_EQ(steady.calls, 8u);
    EXPECT_EQ(steady.allocations, 0u);
    EXPECT_EQ(steady.locks, 0u);
}

// A block of 2048 frames after blocks of 512 gives the instance the larger size, once: a later
// block of 512 keeps it, and the next 2048 frames neither resize it again nor allocate.
TEST(SulvexRealtime, AuBlockOf2048After512sGrowsTheInstanceOnce) {
    host::RealtimeWatch& watch = host::alloccount::install();
    AuFace face(512);
    for (int b = 0; b < 3; ++b) ASSERT_TRUE(face.render(512));
    EXPECT_EQ(face.instance().getBlockSize(), 512);
    const long sets = face.instance().getBlockSizeSets();

    ASSERT_TRUE(face.render(2048));
    EXPECT_EQ(face.instance().getBlockSize(), 2048);
    EXPECT_EQ(face.instance().getBlockSizeSets() - sets, 1);
    watch.reset();
    ASSERT_TRUE(face.render(512));
    EXPECT_EQ(face.instance().getBlockSize(), 2048);
    ASSERT_TRUE(face.render(2048));
    EXPECT_EQ(face.instance().getBlockSize(), 2048);
    EXPECT_EQ(face.instance().getBlockSizeSets() - sets, 1) << "resized again";
    EXPECT_EQ(watch.counts().calls, 2u);
    EXPECT_EQ(watch.counts().allocations, 0u);
}
