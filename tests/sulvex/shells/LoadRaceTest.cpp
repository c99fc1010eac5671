// State loads on the main thread while another thread renders short blocks: a value the host sends
// once a load has returned always reaches the instance, however the load and the render meet.
#include <gtest/gtest.h>

#include <AudioToolbox/AudioToolbox.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "ShellRig.h"
#include "host/au/AuPlugin.h"
#include "sulvex/framework/ArbelAU.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/ArbelVST.h"
#include "sulvex/framework/ParameterProperty.h"

namespace {

using namespace sulvex_test;

constexpr int kRounds = 3000;
constexpr int kParameter = 9;  // the output gain: saved at 0.5, sent below it
constexpr UInt32 kFrames = 1;  // short blocks: many renders meet each load
constexpr UInt32 kOffset = 2;  // beyond the block: the value waits in the list for later renders

float sentValue(int round) { return 0.05f + 0.1f * static_cast<float>(round % 5); }

// Renders blocks of kFrames on a thread of its own until stopped, counting the finished renders.
class BackgroundRenders {
public:
    template <class Render>
    explicit BackgroundRenders(Render render)
        : thread_([this, render]() mutable {
              while (!stop_.load()) {
                  render();
                  renders_.fetch_add(1);
              }
          }) {}
    ~BackgroundRenders() {
        stop_ = true;
        thread_.join();
    }
    // Returns once `count` more renders have finished than when it was called.
    void waitFor(uint64_t count) const {
        const uint64_t start = renders_.load();
        while (renders_.load() < start + count) std::this_thread::yield();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> renders_{0};
    std::thread thread_;
};

// Enough renders after a send for a value at kOffset to have been taken and applied: the one
// under way when it was sent may miss it, the next takes it, the one after applies it.
constexpr uint64_t kRendersToApply = kOffset + 3;

class AuRenderer {
public:
    explicit AuRenderer(AudioUnit unit) : unit_(unit) {
        AURenderCallbackStruct input{&AuRenderer::input, nullptr};
        AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &input,
                             sizeof(input));
        listBytes_.assign((sizeof(AudioBufferList) + sizeof(AudioBuffer)) / sizeof(uint64_t) + 1, 0);
    }
    void operator()() {
        auto& list = *reinterpret_cast<AudioBufferList*>(listBytes_.data());
        list.mNumberBuffers = 2;
        for (int c = 0; c < 2; ++c) list.mBuffers[c] = {1, kFrames * static_cast<UInt32>(sizeof(float)), out_[c]};
        AudioTimeStamp stamp{};
        stamp.mSampleTime = sampleTime_;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(unit_, &flags, &stamp, 0, kFrames, &list);
        sampleTime_ += kFrames;
    }

private:
    static OSStatus input(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                          AudioBufferList* data) {
        for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
            auto* out = static_cast<float*>(data->mBuffers[b].mData);
            if (!out) return kAudio_ParamError;
            for (UInt32 i = 0; i < frames; ++i) out[i] = 0.1f;
        }
        return noErr;
    }

    AudioUnit unit_;
    float out_[2][kFrames] = {};
    std::vector<uint64_t> listBytes_;  // a buffer list with room for two buffers
    Float64 sampleTime_ = 0;
};

}  // namespace

// The Audio Unit face: each round loads the saved state, then schedules a value beyond the block.
TEST(SulvexLoadRace, AuValueScheduledAfterALoadIsNeverLost) {
    host::au::AuPlugin plugin(host::pluginBinaryPath(sulvexBundle()));
    plugin.prepare(44100.0, 512);
    const AudioUnit unit = plugin.unit();
    Arbel::ArbelOS* instance = static_cast<Arbel::ArbelAU*>(GetComponentInstanceStorage(unit))->getInstance();
    ASSERT_NE(instance, nullptr);
    Arbel::ParameterProperty* target = instance->getParameterProperty(kParameter);
    ASSERT_NEAR(target->getValue_Normalized(), 0.5f, 1e-6);
    CFPropertyListRef saved = nullptr;
    UInt32 size = sizeof(saved);
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved, &size),
              noErr);

    int losses = 0;
    {
        BackgroundRenders audio{AuRenderer(unit)};
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved,
                                           sizeof(saved)),
                      noErr);
            const float sent = sentValue(round);
            ASSERT_EQ(AudioUnitSetParameter(unit, kParameter, kAudioUnitScope_Global, 0, sent, kOffset), noErr);
            audio.waitFor(kRendersToApply);
            if (std::fabs(target->getValue_Normalized() - sent) > 1e-6f) ++losses;
        }
    }
    CFRelease(saved);
    EXPECT_EQ(losses, 0) << "of " << kRounds << " values sent after a load";
}

// The VST 2 face: each round loads the saved chunk, then sets a value (applied in the next block).
TEST(SulvexLoadRace, VstValueSetAfterALoadIsNeverLost) {
    auto plugin = openVst();
    AEffect* effect = plugin->effect();
    Arbel::ArbelOS* instance =
        static_cast<Arbel::ArbelVST*>(static_cast<AudioEffect*>(effect->object))->getInstance();
    ASSERT_NE(instance, nullptr);
    Arbel::ParameterProperty* target = instance->getParameterProperty(kParameter);
    ASSERT_NEAR(target->getValue_Normalized(), 0.5f, 1e-6);
    void* chunk = nullptr;
    const auto size = static_cast<VstInt32>(plugin->dispatch(effGetChunk, 0, 0, &chunk));
    ASSERT_GT(size, 0);
    const std::vector<char> saved(static_cast<char*>(chunk), static_cast<char*>(chunk) + size);

    int losses = 0;
    {
        float in[kFrames] = {}, outL[kFrames] = {}, outR[kFrames] = {};
        BackgroundRenders audio{[&] {
            float* inputs[2] = {in, in};
            float* outputs[2] = {outL, outR};
            effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(kFrames));
        }};
        std::vector<char> bytes = saved;
        for (int round = 0; round < kRounds; ++round) {
            bytes = saved;
            ASSERT_EQ(plugin->dispatch(effSetChunk, 0, size, bytes.data()), size);
            const float sent = sentValue(round);
            effect->setParameter(effect, kParameter, sent);
            audio.waitFor(kRendersToApply);
            if (std::fabs(target->getValue_Normalized() - sent) > 1e-6f) ++losses;
        }
    }
    EXPECT_EQ(losses, 0) << "of " << kRounds << " values set after a load";
}
