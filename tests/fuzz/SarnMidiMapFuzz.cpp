// Arbitrary bytes as SarnWyx's MIDI map file, read by a new instance: a file shorter than the
// map leaves the default map; any file leaves the parameter-to-controller map naming only
// controllers 0..126 (or none), and forgetting a mapped parameter frees it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzScratch.h"
#include "SarnRig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzscratch::keepUserFilesHere();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(VstSynth::midiMapPath()).parent_path(), ec);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const auto defaults = [] {
        std::filesystem::remove(VstSynth::midiMapPath());
        return sarnrig::makeSynth()->midiMap();
    }();
    fuzzscratch::writeFile(VstSynth::midiMapPath(), data, size);
    auto synth = sarnrig::makeSynth();
    if (size < 128 && synth->midiMap() != defaults) std::abort();
    for (const uint8_t c : synth->ctlMap())
        if (c != 255 && c > 126) std::abort();
    // Forgetting a parameter named by the map leaves no controller on it.
    const int named = synth->midiMap()[0];
    if (named < 255) {  // 255: no parameter
        synth->ForgetController(named);
        if (synth->ctlMap()[named] != 255) std::abort();
    }
    std::filesystem::remove(VstSynth::midiMapPath());
    return 0;
}
