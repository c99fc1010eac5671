// Arbitrary bytes as a SarnWyx chunk, handed to setChunk first as a bank and then as a patch
// (every layout version the reader upgrades, the oldest included): a refused chunk changes
// nothing; an accepted one leaves finite parameters that play finite output.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzScratch.h"
#include "SarnRig.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzscratch::keepUserFilesHere(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static sarnrig::Kept kept;
    static std::vector<uint8_t> before, after;
    for (const bool isPreset : {false, true}) {
        VstSynth& synth = kept.fresh();
        std::vector<uint8_t> bytes(data, data + size);
        sarnrig::snapshot(synth, before);
        const VstInt32 taken = synth.setChunk(bytes.empty() ? nullptr : bytes.data(), VstInt32(size), isPreset);
        if (taken == 0) {
            sarnrig::snapshot(synth, after);
            if (after != before) std::abort();
        } else if (!sarnrig::playsFinite(synth)) {
            std::abort();
        }
    }
    return 0;
}
