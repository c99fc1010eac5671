// The Audio Unit component of SarnWyx as the tests open it, registered once per process, and
// a render of it.
#pragma once

#include "sarn/auwrapper/Sarn.h"

#include <AudioToolbox/AudioToolboxStandIn.h>
#include <AudioUnit/AudioUnit.h>
#include <gtest/gtest.h>

#include <vector>

inline Component sarnComponent()
{
    static Component component = [] {
        ComponentDescription desc{kAudioUnitType_MusicDevice, FourCharCodeOf("SRWX"), FourCharCodeOf("Mrdl"), 0, 0};
        return RegisterComponentEntry(&desc, reinterpret_cast<ComponentRoutine>(&SarnDispatch), "Meridel Audio: Sarn",
                                      0x00010501);
    }();
    return component;
}

// Renders n frames of u (left channel), its clock at sampleTime.
inline std::vector<float> renderUnit(AudioUnit u, UInt32 n, Float64& sampleTime)
{
    std::vector<float> l(n, 1.0f), r(n, 1.0f);
    std::vector<AudioBuffer> storage(3);
    auto& list = *reinterpret_cast<AudioBufferList*>(storage.data());
    list.mNumberBuffers = 2;
    list.mBuffers[0] = {1, n * 4, l.data()};
    list.mBuffers[1] = {1, n * 4, r.data()};
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp ts{};
    ts.mSampleTime = sampleTime;
    ts.mFlags = kAudioTimeStampSampleTimeValid;
    EXPECT_EQ(AudioUnitRender(u, &flags, &ts, 0, n, &list), noErr);
    sampleTime += n;
    const auto* p = static_cast<const float*>(list.mBuffers[0].mData);
    return std::vector<float>(p, p + n);
}
