// The MIDI event record between shells and instance, laid out exactly as a VST 2.4 MIDI event so
// the VST shell hands the host's records straight through.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Arbel {

struct ArbelMidiEvent {
    int32_t type = 1;          // 1 = MIDI
    int32_t byteSize = 24;
    int32_t deltaFrames = 0;   // frame offset within the block
    int32_t flags = 0;
    int32_t noteLength = 0;
    int32_t noteOffset = 0;
    char midiData[4] = {};     // status (with channel), data 1, data 2, 0
    int8_t detune = 0;
    uint8_t noteOffVelocity = 0;
    uint8_t reserved1 = 0;
    uint8_t reserved2 = 0;
};

static_assert(sizeof(ArbelMidiEvent) == 32, "ArbelMidiEvent must match the VST 2.4 MIDI event");
static_assert(offsetof(ArbelMidiEvent, midiData) == 24, "MIDI data at offset 24");
static_assert(offsetof(ArbelMidiEvent, detune) == 28, "detune at offset 28");

}  // namespace Arbel
