// MIDI for SarnWyx's VST 2 synthesizer as a host sends it: one event list per call.
#pragma once

#include "sarn/plugin/VstSynth.h"

#include <array>
#include <cstdint>
#include <vector>

// Each event is {status, data 1, data 2, frame}; returns what processEvents returns.
inline VstInt32 sendVstMidi(VstSynth& synth, const std::vector<std::array<int, 4>>& events)
{
    std::vector<VstMidiEvent> evs;
    for (const auto& e : events) {
        VstMidiEvent m{};
        m.type = kVstMidiType;
        m.byteSize = 24;
        m.deltaFrames = e[3];
        for (int k = 0; k < 3; ++k)
            m.midiData[k] = static_cast<char>(e[static_cast<size_t>(k)]);
        evs.push_back(m);
    }
    std::vector<uint8_t> storage(sizeof(VstEvents) + evs.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<VstInt32>(evs.size());
    for (size_t k = 0; k < evs.size(); ++k)
        list->events[k] = reinterpret_cast<VstEvent*>(&evs[k]);
    return synth.processEvents(list);
}
