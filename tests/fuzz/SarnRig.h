// SarnWyx's VST 2 instrument as the fuzz targets and their seeder drive it: a quiet host, an
// instance set up as a host sets it up, and a snapshot of everything a load may change.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sarn/plugin/VstSynth.h"

namespace sarnrig {

inline VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

inline std::unique_ptr<VstSynth> makeSynth() {
    auto synth = std::make_unique<VstSynth>(&quietHost);
    synth->setSampleRate(44100.0f);
    synth->setBlockSize(64);
    synth->resume();
    return synth;
}

// The 384 records, the current bank's chunk (its header holds the program, the bend ranges and
// the bank version) and the live parameters.
// Into s, whose storage is reused from call to call (fresh large blocks cost more than the copy).
inline void snapshot(VstSynth& synth, std::vector<uint8_t>& s) {
    void* chunk = nullptr;
    const VstInt32 size = synth.getChunk(&chunk, false);
    const auto* c = static_cast<const uint8_t*>(chunk);
    // The records lie one after another.
    const auto* r = reinterpret_cast<const uint8_t*>(&synth.record(0));
    const size_t records = VstSynth::kNumPluginPrograms * sizeof(preset);
    s.resize(records + size_t(size) + kNumPatchParams * sizeof(float));
    std::memcpy(s.data(), r, records);
    std::memcpy(s.data() + records, c, size_t(size));
    for (int i = 0; i < kNumPatchParams; ++i) {
        const float v = synth.getParameter(i);
        std::memcpy(s.data() + records + size_t(size) + sizeof v * size_t(i), &v, sizeof v);
    }
}

// One instance kept for a whole run (making one takes long) and put back before each input: its
// records restored and its first bank's chunk loaded again, which also restores the program, the
// bend ranges and the bank version.
class Kept {
public:
    Kept() : synth_(makeSynth()) {
        for (int n = 0; n < VstSynth::kNumPluginPrograms; ++n) records_.push_back(synth_->record(n));
        void* chunk = nullptr;
        const VstInt32 size = synth_->getChunk(&chunk, false);
        chunk_.assign(static_cast<const uint8_t*>(chunk), static_cast<const uint8_t*>(chunk) + size);
    }
    VstSynth& fresh() {
        for (int n = 0; n < VstSynth::kNumPluginPrograms; ++n) synth_->record(n) = records_[size_t(n)];
        scratch_ = chunk_;
        if (synth_->setChunk(scratch_.data(), VstInt32(scratch_.size()), false) == 0) std::abort();
        return *synth_;
    }

private:
    std::unique_ptr<VstSynth> synth_;
    std::vector<preset> records_;
    std::vector<uint8_t> chunk_, scratch_;
};

// After an accepted load: every live parameter is finite, and a held note renders finite output.
inline bool playsFinite(VstSynth& synth) {
    for (int i = 0; i < kNumPatchParams; ++i)
        if (!std::isfinite(synth.getParameter(i))) return false;
    VstMidiEvent on{};
    on.type = kVstMidiType;
    on.byteSize = sizeof on;
    on.midiData[0] = char(0x90);
    on.midiData[1] = 60;
    on.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&on);
    synth.processEvents(&events);
    float left[64] = {}, right[64] = {};
    float* out[2] = {left, right};
    bool finite = true;
    for (int block = 0; block < 4; ++block) {
        if (block == 3) synth.requestAllNotesOff();
        synth.processReplacing(nullptr, out, 64);
        for (int k = 0; k < 64; ++k) finite = finite && std::isfinite(left[k]) && std::isfinite(right[k]);
    }
    return finite;
}

}  // namespace sarnrig
