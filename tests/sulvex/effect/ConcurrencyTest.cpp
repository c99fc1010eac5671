#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "EffectRig.h"
#include "Racing.h"
#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/framework/RenderThread.h"

namespace {

using Arbel::ParameterProperty;
using Sulvex::CSulvex;

// The audio thread renders while the main thread edits, switches modes and slopes, loads state
// and changes the rate and block size: the output stays finite and nothing is torn down under
// the render.
TEST(Concurrency, MainThreadEditsWhileRendering) {
    CSulvex fx(nullptr);
    fx.setSampleRate(48000.f);
    fx.setBlockSize(512);
    char* chunk = nullptr;
    const long size = fx.getDataChunk(&chunk);
    std::vector<char> state(chunk, chunk + size);

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<long> slices{0};
    std::thread audio([&] {
        std::vector<float> inL(96), inR(96), outL(96), outR(96);
        long frame = 0;
        while (!stop.load()) {
            for (int i = 0; i < 96; ++i, ++frame) inL[i] = inR[i] = 0.3f * std::sin(0.05f * frame);
            float* in[2] = {inL.data(), inR.data()};
            float* out[2] = {outL.data(), outR.data()};
            Arbel::AudioBusInformation bus(in, 1, out, 1, 96);
            {
                Arbel::RenderThreadScope scope;
                fx.getParameterProperty(Sulvex::kLowPassQ)->setValue(static_cast<float>(frame % 7) / 7.f);
                fx.processAudio(bus);
            }
            for (int i = 0; i < 96; ++i)
                if (!std::isfinite(outL[i]) || !std::isfinite(outR[i])) finite = false;
            ++slices;
        }
    });

    for (int round = 0; round < 200; ++round) {
        fx.getParameterProperty(Sulvex::kLowPassSlope)->setValue(static_cast<float>(1 + round % 4));
        fx.getParameterProperty(Sulvex::kHighPassSlope)->setValue(static_cast<float>(1 + (round + 1) % 4));
        fx.getParameterProperty(Sulvex::kLowPassFreq)->setValue(200.f + 97.f * static_cast<float>(round));
        fx.getParameterProperty(Sulvex::kFilterMode)->setValue(static_cast<float>(round % 2));
        if (round % 10 == 0) fx.setDataChunk(state.data(), static_cast<long>(state.size()));
        if (round % 25 == 0) fx.setSampleRate(round % 50 == 0 ? 44100.f : 48000.f);
        if (round % 40 == 0) fx.setBlockSize(256 + round);
        float l, r;
        fx.getInputVU(l, r);
        std::this_thread::yield();
    }
    if (!racing::awaitUntil([&] { return slices.load() >= 50; })) racing::failStuck("slices on the audio thread");
    stop = true;
    audio.join();
    EXPECT_TRUE(finite.load());
}

// The main thread loads state (a reset the editor does not hear of) and resets the instance while
// the audio thread switches the filter mode (resets of its own, with and without the editor):
// afterwards each reset still reaches the editor, once.
TEST(Concurrency, EditorResetsAreHandedOverWhileBothThreadsReset) {
    CSulvex fx(nullptr);
    fx.setBlockSize(512);
    char* chunk = nullptr;
    const long size = fx.getDataChunk(&chunk);
    std::vector<char> state(chunk, chunk + size);
    std::vector<float> inL(88, 0.1f), inR(88, 0.1f), outL(88), outR(88);
    auto slice = [&] {
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        Arbel::AudioBusInformation bus(in, 1, out, 1, 88);
        fx.processAudio(bus);
    };

    std::atomic<bool> stop{false};
    std::atomic<long> slices{0};
    std::thread audio([&] {
        for (long k = 0; !stop.load(); ++k) {
            {
                Arbel::RenderThreadScope scope;
                fx.getParameterProperty(Sulvex::kFilterMode)->setValue(static_cast<float>(k % 2));
            }
            slice();
            ++slices;
        }
    });
    for (int round = 0; round < 300 || slices.load() < 300; ++round) {
        fx.setDataChunk(state.data(), static_cast<long>(state.size()));
        if (round % 3 == 0) fx.reset();
        std::this_thread::yield();
    }
    stop = true;
    audio.join();

    slice();
    const long before = fx.getEditorResetCount();
    fx.reset();
    slice();
    EXPECT_EQ(fx.getEditorResetCount(), before + 1);
    slice();
    EXPECT_EQ(fx.getEditorResetCount(), before + 1);
    {
        // A mode switch between slices resets the chain twice and the editor once.
        Arbel::RenderThreadScope scope;
        ParameterProperty* mode = fx.getParameterProperty(Sulvex::kFilterMode);
        mode->setValue(mode->getValue() < 0.5f ? 1.f : 0.f);
    }
    EXPECT_EQ(fx.getEditorResetCount(), before + 2);
    slice();
    EXPECT_EQ(fx.getEditorResetCount(), before + 2);
}

TEST(Concurrency, MainThreadSlopeChangeWaitsForTheNextSlice) {
    sulvex_test::EffectRig rig;
    rig.sine(1000.0, 0.01);
    rig.param(Sulvex::kLowPassSlope)->setValue(1.f);  // main thread: a request
    EXPECT_EQ(rig.fx->lowPassPair().left.getOrder(), 2);  // still the default 24 dB
    rig.sine(1000.0, 0.002);
    EXPECT_EQ(rig.fx->lowPassPair().left.getOrder(), 1);
}

}  // namespace
