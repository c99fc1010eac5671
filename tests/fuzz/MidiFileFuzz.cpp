// Arbitrary bytes as a MIDI file: the pre-check refuses what libsmf cannot read safely; what is
// read comes out sorted, in range and with data bytes masked.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/lib/MidiFile.h"
#include "host/lib/Plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        const host::MidiSequence s = host::parseMidiFile(bytes, 44100.0, "fuzz");
        int64_t last = 0;
        for (const host::TimedMidiEvent& e : s.events) {
            if (e.frame < last || e.size < 2 || e.size > 3 || e.bytes[0] < 0x80) std::abort();
            if ((e.bytes[1] | e.bytes[2]) & 0x80) std::abort();
            last = e.frame;
        }
        if (!(s.lengthSeconds >= 0.0)) std::abort();
    } catch (const host::HostError&) {
    }
    return 0;
}
