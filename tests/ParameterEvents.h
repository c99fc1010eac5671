// Scheduled parameter events of the global scope, as a host hands them to an Audio Unit for its
// next render.
#pragma once

#include <AudioUnit/AudioUnit.h>

namespace test_events {

inline AudioUnitParameterEvent globalEvent(AudioUnitParameterID id, AUParameterEventType type) {
    AudioUnitParameterEvent e{};
    e.scope = kAudioUnitScope_Global;
    e.parameter = id;
    e.eventType = type;
    return e;
}

inline AudioUnitParameterEvent immediateEvent(AudioUnitParameterID id, UInt32 offset, Float32 value) {
    AudioUnitParameterEvent e = globalEvent(id, kParameterEvent_Immediate);
    e.eventValues.immediate.bufferOffset = offset;
    e.eventValues.immediate.value = value;
    return e;
}

inline AudioUnitParameterEvent rampEvent(AudioUnitParameterID id, SInt32 start, UInt32 duration,
                                         Float32 from, Float32 to) {
    AudioUnitParameterEvent e = globalEvent(id, kParameterEvent_Ramped);
    e.eventValues.ramp.startBufferOffset = start;
    e.eventValues.ramp.durationInFrames = duration;
    e.eventValues.ramp.startValue = from;
    e.eventValues.ramp.endValue = to;
    return e;
}

}  // namespace test_events
