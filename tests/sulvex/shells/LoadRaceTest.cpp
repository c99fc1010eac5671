// State loads on the main thread while another thread renders short blocks: a value the host sends
// once a load has returned always reaches the instance, and one it sent before the load never
// outlives it, however the load and the render meet.
#include <gtest/gtest.h>

#include <AudioToolbox/AudioToolbox.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ShellRig.h"
#include "Racing.h"
#include "host/au/AuPlugin.h"
#include "sulvex/framework/ArbelAU.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/ArbelVST.h"
#include "sulvex/framework/ParameterProperty.h"

namespace {

using namespace sulvex_test;

constexpr int kRounds = 3000;
constexpr int kParameter = 9;  // the output gain: saved at 0.5, sent below it
constexpr int kOtherParameter = 0;  // the input gain: saved at 0.5 as well
constexpr UInt32 kFrames = 1;  // short blocks: many renders meet each load
constexpr UInt32 kOffset = 2;  // beyond the block: the value waits in the list for later renders
constexpr UInt32 kLongBlock = 4096;  // long renders: a load may run while one applies its values
constexpr int kLongRounds = 400;     // rounds with long renders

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
        if (!racing::awaitUntil([&] { return renders_.load() >= start + count; }))
            racing::failStuck("renders beside the load");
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
    explicit AuRenderer(AudioUnit unit, UInt32 frames = kFrames) : unit_(unit), frames_(frames) {
        AURenderCallbackStruct input{&AuRenderer::input, nullptr};
        AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &input,
                             sizeof(input));
        listBytes_.assign((sizeof(AudioBufferList) + sizeof(AudioBuffer)) / sizeof(uint64_t) + 1, 0);
        for (auto& channel : out_) channel.assign(frames_, 0.f);
    }
    void operator()() {
        auto& list = *reinterpret_cast<AudioBufferList*>(listBytes_.data());
        list.mNumberBuffers = 2;
        for (int c = 0; c < 2; ++c)
            list.mBuffers[c] = {1, frames_ * static_cast<UInt32>(sizeof(float)), out_[c].data()};
        AudioTimeStamp stamp{};
        stamp.mSampleTime = sampleTime_;
        stamp.mFlags = kAudioTimeStampSampleTimeValid;
        AudioUnitRenderActionFlags flags = 0;
        AudioUnitRender(unit_, &flags, &stamp, 0, frames_, &list);
        sampleTime_ += frames_;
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
    UInt32 frames_;
    std::vector<float> out_[2];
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

namespace {

// What a round of "value, load, value" left behind: the value sent before the load still in force
// (it should have given way to the loaded state), or the value sent after it not in force.
struct Outcome {
    int survived = 0;
    int lost = 0;
};

void countRound(Outcome& o, Arbel::ParameterProperty* before, float savedBefore, Arbel::ParameterProperty* after,
                float sentAfter) {
    if (std::fabs(before->getValue_Normalized() - savedBefore) > 1e-6f) ++o.survived;
    if (std::fabs(after->getValue_Normalized() - sentAfter) > 1e-6f) ++o.lost;
}

}  // namespace

// The Audio Unit face: each round schedules one parameter, loads the saved state, then schedules
// another parameter. One-frame renders with the values at the block's start and beyond it, and
// long renders that apply the values halfway through, while the load may run.
TEST(SulvexLoadRace, AuLoadSupersedesEarlierValuesAndKeepsLaterOnes) {
    struct Case {
        UInt32 frames, offset;
        int rounds;
    };
    for (const Case c : {Case{kFrames, 0, kRounds}, Case{kFrames, kOffset, kRounds},
                         Case{kLongBlock, kLongBlock / 2, kLongRounds}}) {
        SCOPED_TRACE("blocks of " + std::to_string(c.frames) + ", offset " + std::to_string(c.offset));
        host::au::AuPlugin plugin(host::pluginBinaryPath(sulvexBundle()));
        plugin.prepare(44100.0, static_cast<int>(c.frames));
        const AudioUnit unit = plugin.unit();
        Arbel::ArbelOS* instance = static_cast<Arbel::ArbelAU*>(GetComponentInstanceStorage(unit))->getInstance();
        ASSERT_NE(instance, nullptr);
        Arbel::ParameterProperty* before = instance->getParameterProperty(kParameter);
        Arbel::ParameterProperty* after = instance->getParameterProperty(kOtherParameter);
        const float savedBefore = before->getValue_Normalized();
        CFPropertyListRef saved = nullptr;
        UInt32 size = sizeof(saved);
        ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved, &size),
                  noErr);

        Outcome outcome;
        {
            BackgroundRenders audio{AuRenderer(unit, c.frames)};
            for (int round = 0; round < c.rounds; ++round) {
                ASSERT_EQ(
                    AudioUnitSetParameter(unit, kParameter, kAudioUnitScope_Global, 0, sentValue(round), c.offset),
                    noErr);
                ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &saved,
                                               sizeof(saved)),
                          noErr);
                const float sent = sentValue(round + 1);
                ASSERT_EQ(AudioUnitSetParameter(unit, kOtherParameter, kAudioUnitScope_Global, 0, sent, c.offset),
                          noErr);
                audio.waitFor(c.offset / c.frames + 3);
                countRound(outcome, before, savedBefore, after, sent);
            }
        }
        CFRelease(saved);
        EXPECT_EQ(outcome.survived, 0) << "of " << c.rounds << " values sent before a load outlived it";
        EXPECT_EQ(outcome.lost, 0) << "of " << c.rounds << " values sent after a load were lost";
    }
}

// The VST 2 face: a value set, the saved chunk loaded, another value set. One-frame renders with
// the transport stopped (the values apply at the block's start), and long renders with it
// playing, which hold the values to the half beat halfway through the block.
TEST(SulvexLoadRace, VstLoadSupersedesEarlierValuesAndKeepsLaterOnes) {
    struct Case {
        int frames;
        bool playing;
        int rounds;
    };
    for (const Case c : {Case{static_cast<int>(kFrames), false, kRounds},
                         Case{static_cast<int>(kLongBlock), true, kLongRounds}}) {
        SCOPED_TRACE("blocks of " + std::to_string(c.frames) + (c.playing ? ", playing" : ", stopped"));
        auto plugin = openVst(44100.0, c.frames);
        host::TransportState transport;
        transport.playing = c.playing;
        // At 120 bpm a half beat is 11025 frames: the next one lies half a long block ahead.
        transport.samplePosition = 11025 - static_cast<int64_t>(kLongBlock / 2);
        plugin->setTransport(transport);
        AEffect* effect = plugin->effect();
        Arbel::ArbelOS* instance =
            static_cast<Arbel::ArbelVST*>(static_cast<AudioEffect*>(effect->object))->getInstance();
        ASSERT_NE(instance, nullptr);
        Arbel::ParameterProperty* before = instance->getParameterProperty(kParameter);
        Arbel::ParameterProperty* after = instance->getParameterProperty(kOtherParameter);
        const float savedBefore = before->getValue_Normalized();
        void* chunk = nullptr;
        const auto size = static_cast<VstInt32>(plugin->dispatch(effGetChunk, 0, 0, &chunk));
        ASSERT_GT(size, 0);
        const std::vector<char> saved(static_cast<char*>(chunk), static_cast<char*>(chunk) + size);

        Outcome outcome;
        {
            std::vector<float> in(static_cast<size_t>(c.frames), 0.1f), outL(in.size()), outR(in.size());
            BackgroundRenders audio{[&] {
                float* inputs[2] = {in.data(), in.data()};
                float* outputs[2] = {outL.data(), outR.data()};
                effect->processReplacing(effect, inputs, outputs, c.frames);
            }};
            std::vector<char> bytes = saved;
            for (int round = 0; round < c.rounds; ++round) {
                effect->setParameter(effect, kParameter, sentValue(round));
                bytes = saved;
                ASSERT_EQ(plugin->dispatch(effSetChunk, 0, size, bytes.data()), size);
                const float sent = sentValue(round + 1);
                effect->setParameter(effect, kOtherParameter, sent);
                audio.waitFor(3);
                countRound(outcome, before, savedBefore, after, sent);
            }
        }
        EXPECT_EQ(outcome.survived, 0) << "of " << c.rounds << " values set before a load outlived it";
        EXPECT_EQ(outcome.lost, 0) << "of " << c.rounds << " values set after a load were lost";
    }
}
