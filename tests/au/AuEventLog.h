// Test helper: the events an Audio Unit event listener hears for one parameter (value changes
// and the begin/end of edit gestures), in order, on the current run loop.
#pragma once

#include <AudioToolbox/AudioUnitUtilities.h>
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>

#include <vector>

namespace test {

class AuEventLog {
public:
    AuEventLog(AudioUnit unit, AudioUnitParameterID id) {
        EXPECT_EQ(AUEventListenerCreate(&AuEventLog::heard, this, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, 0.0f,
                                        0.0f, &listener_),
                  noErr);
        for (AudioUnitEventType type : {kAudioUnitEvent_ParameterValueChange,
                                        kAudioUnitEvent_BeginParameterChangeGesture,
                                        kAudioUnitEvent_EndParameterChangeGesture}) {
            AudioUnitEvent event{};
            event.mEventType = type;
            event.mArgument.mParameter = {unit, id, kAudioUnitScope_Global, 0};
            AUEventListenerAddEventType(listener_, nullptr, &event);
        }
    }
    ~AuEventLog() { AUListenerDispose(listener_); }
    AuEventLog(const AuEventLog&) = delete;
    AuEventLog& operator=(const AuEventLog&) = delete;

    // The kinds heard, runs of value changes as one.
    std::vector<AudioUnitEventType> kinds() const {
        std::vector<AudioUnitEventType> out;
        for (AudioUnitEventType t : events_)
            if (out.empty() || out.back() != t || t != kAudioUnitEvent_ParameterValueChange) out.push_back(t);
        return out;
    }

private:
    static void heard(void* self, void*, const AudioUnitEvent* event, UInt64, AudioUnitParameterValue) {
        static_cast<AuEventLog*>(self)->events_.push_back(event->mEventType);
    }
    AUEventListenerRef listener_ = nullptr;
    std::vector<AudioUnitEventType> events_;
};

}  // namespace test
