#include "host/lib/MidiFile.h"

#include <smf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host/lib/InputFile.h"
#include "host/lib/Plugin.h"

namespace host {

namespace {
struct SmfDeleter {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};

int messageSize(uint8_t status) {
    switch (status & 0xF0) {
    case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0:
        return 3;
    case 0xC0: case 0xD0:
        return 2;
    default:
        return 0;
    }
}

// Walks the whole file before libsmf sees it: libsmf reads past the end of truncated chunks and
// events, and leaks on its error paths. Accepts a header chunk ("MThd", length 6, format 0 or 1, at
// least one track, a division in pulses per quarter note: SMPTE time codes are refused), then
// chunks whose lengths fit the file; each "MTrk" chunk must hold whole events and end with an
// end-of-track event, and holds no escape (F7) events, which libsmf aborts on. Other chunk types
// are skipped, as the format allows.
class SmfChecker {
public:
    explicit SmfChecker(const std::vector<uint8_t>& b) : bytes_(b) {}

    // Empty when the file is well formed, else why not.
    std::string problem() {
        if (bytes_.size() < 14 || std::memcmp(bytes_.data(), "MThd", 4) != 0 || be32(4) != 6)
            return "not a well-formed MIDI file";
        const uint32_t format = be16(8), tracks = be16(10), division = be16(12);
        if (division & 0x8000) return "SMPTE time division is not supported (only pulses per quarter note)";
        if (format == 2) return "format 2 (independent sequences) is not supported";
        return check(format, tracks, division) ? std::string() : "not a well-formed MIDI file";
    }

private:
    bool check(uint32_t format, uint32_t tracks, uint32_t division) {
        if (format > 2 || tracks == 0 || division == 0) return false;
        uint32_t found = 0;
        for (size_t at = 14; at < bytes_.size();) {
            if (bytes_.size() - at < 8) return false;
            const uint64_t length = be32(at + 4);
            if (length > bytes_.size() - at - 8) return false;
            if (std::memcmp(bytes_.data() + at, "MTrk", 4) == 0) {
                if (!checkTrack(at + 8, at + 8 + size_t(length))) return false;
                ++found;
            }
            at += 8 + size_t(length);
        }
        return found == tracks;
    }

    uint32_t be16(size_t at) const { return uint32_t(bytes_[at]) << 8 | bytes_[at + 1]; }
    uint32_t be32(size_t at) const { return be16(at) << 16 | be16(at + 2); }

    static bool readVlq(const uint8_t* p, size_t end, size_t& at, uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at >= end) return false;
            const uint8_t b = p[at++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }

    bool checkTrack(size_t at, size_t end) const {
        const uint8_t* p = bytes_.data();
        uint8_t running = 0;
        while (at < end) {
            uint32_t delta, length;
            if (!readVlq(p, end, at, delta) || at >= end) return false;
            const uint8_t b = p[at];
            if (b == 0xFF) {
                if (end - at < 2) return false;
                const uint8_t type = p[at + 1];
                at += 2;
                if (!readVlq(p, end, at, length) || length > end - at) return false;
                at += length;
                if (type == 0x2F) return true;
                running = 0;
            } else if (b == 0xF7) {
                return false;  // escaped bytes: libsmf aborts on them
            } else if (b == 0xF0) {
                ++at;
                if (!readVlq(p, end, at, length) || length > end - at) return false;
                at += length;
                running = 0;
            } else {
                if (b & 0x80) {
                    if (b >= 0xF0) return false;
                    running = b;
                    ++at;
                } else if (!running) {
                    return false;
                }
                const size_t data = size_t(messageSize(running) - 1);
                if (end - at < data) return false;
                for (size_t i = 0; i < data; ++i)
                    if (p[at + i] & 0x80) return false;
                at += data;
            }
        }
        return false;  // no end-of-track event
    }

    const std::vector<uint8_t>& bytes_;
};

}  // namespace

MidiSequence readMidiFile(const std::string& path, double sampleRate) {
    return parseMidiFile(readInputFile(path, "MIDI file", kMaxMidiFileBytes), sampleRate, path);
}

MidiSequence parseMidiFile(const std::vector<uint8_t>& bytes, double sampleRate, const std::string& source) {
    const std::string problem = SmfChecker(bytes).problem();
    if (!problem.empty()) throw HostError(source + ": " + problem);
    std::unique_ptr<smf_t, SmfDeleter> smf(smf_load_from_memory(bytes.data(), bytes.size()));
    if (!smf) throw HostError(source + ": not a readable MIDI file");

    MidiSequence sequence;
    smf_rewind(smf.get());
    while (smf_event_t* event = smf_get_next_event(smf.get())) {
        if (!event->midi_buffer || event->midi_buffer_length < 1) continue;
        const uint8_t status = event->midi_buffer[0];
        const int size = messageSize(status);
        if (size == 0 || event->midi_buffer_length < size) continue;
        // Events past any render's length are left out (and never meet llround's range).
        if (!(event->time_seconds >= 0.0) || !(event->time_seconds * sampleRate < 1e15)) continue;
        TimedMidiEvent e;
        e.frame = static_cast<int64_t>(std::llround(event->time_seconds * sampleRate));
        e.size = size;
        e.bytes[0] = status;
        for (int b = 1; b < size; ++b) e.bytes[b] = event->midi_buffer[b] & 0x7F;
        sequence.events.push_back(e);
    }
    std::stable_sort(sequence.events.begin(), sequence.events.end(),
                     [](const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.frame < b.frame; });
    const double length = smf_get_length_seconds(smf.get());
    sequence.lengthSeconds = std::isfinite(length) && length > 0.0 ? length : 0.0;
    return sequence;
}

}  // namespace host
