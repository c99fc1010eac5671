// Standard MIDI files through libsmf. The file's own tempo map times the events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct TimedMidiEvent {
    int64_t frame = 0;  // from the start of the render
    uint8_t bytes[3] = {0, 0, 0};
    int size = 0;
};

struct MidiSequence {
    std::vector<TimedMidiEvent> events;  // channel messages only, sorted by frame
    double lengthSeconds = 0.0;
};

constexpr size_t kMaxMidiFileBytes = size_t(16) << 20;

// Note, key and channel pressure, controller, program and pitch-bend messages; meta events and
// system exclusive messages are left out. HostError when the file is missing or malformed, or
// times its events in SMPTE frames.
MidiSequence readMidiFile(const std::string& path, double sampleRate);
// The same from the file's bytes; source names it in messages.
MidiSequence parseMidiFile(const std::vector<uint8_t>& bytes, double sampleRate, const std::string& source);

}  // namespace host
