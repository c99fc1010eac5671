#pragma once

#include <cstdint>

// Values of the wavetable synthesizer that its design leaves open, kept in one place. The
// editor's layout table is in sarn/editor/EditorLayout.h.
namespace sarn {

// Room reverb: the random tap gains come from one process-wide 31-bit linear congruential
// generator (x * 1103515245 + 12345 mod 2^31, scaled by 1/2147483647), seeded with this value
// unless PLUGIN_TEST_SEED is set, so successive instances draw different gains.
constexpr uint32_t kReverbRandomSeed = 1;

// The wavetable block is embedded with every int16 sample XOR this key and restored in place
// once per process, before the first engine reads it.
constexpr uint16_t kWaveScrambleKey = 0x5A3C;

// Entries of the note queue beyond the 256 that the host's MIDI and the editor's keyboard may
// fill: room that only the arpeggiator's own notes use, so that a host's flood of events cannot
// crowd out the notes it plays for the keys held. A step sends at most two notes (four in the
// duophonic mode, one per held key in the chord mode): 256 hold two chord steps of every key, or
// 64 steps of any other mode, in one sub-block. Beyond it the arpeggiator's releases wait as
// pending releases and its other notes are dropped and counted, as the host's are.
constexpr int kArpQueueReserve = 256;

// The info button's two lines, and the address it opens.
constexpr const char* kProductTitle = "SarnWyx wavetable synthesizer";
constexpr const char* kMakerUrl = "https://www.example.com/";

} // namespace sarn
