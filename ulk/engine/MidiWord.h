// The packed MIDI word of the instrument: bits 0-7 the channel, 8-15 the status without
// channel, 16-23 the first data byte, 24-31 the second.
#pragma once

#include <cstdint>

namespace ulk {

constexpr uint32_t kStatusNoteOff = 0x80;
constexpr uint32_t kStatusNoteOn = 0x90;
constexpr uint32_t kStatusController = 0xB0;
constexpr uint32_t kStatusPitchBend = 0xE0;

constexpr uint32_t packMidiWord(uint32_t status, uint32_t channel, uint32_t data1, uint32_t data2) {
  return (channel & 0xFF) | ((status & 0xFF) << 8) | ((data1 & 0xFF) << 16) | ((data2 & 0xFF) << 24);
}
constexpr uint32_t midiChannel(uint32_t word) { return word & 0xFF; }
constexpr uint32_t midiStatus(uint32_t word) { return (word >> 8) & 0xFF; }
constexpr uint32_t midiData1(uint32_t word) { return (word >> 16) & 0xFF; }
constexpr uint32_t midiData2(uint32_t word) { return (word >> 24) & 0xFF; }

}  // namespace ulk
