// Arbitrary bytes as a SarnWyx bank file (.fxb) and patch file (.fxp): a load that changes the
// instance is one whose chunk (the bytes its header's size field counts, after the header) a new
// instance's setChunk accepts too, so a refused file changes nothing; an accepted one leaves
// finite parameters that play finite output.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "SarnRig.h"

namespace {

// The chunk the file's header announces, or empty when the header or the bytes are short.
std::vector<uint8_t> announcedChunk(const uint8_t* data, size_t size, size_t headerSize) {
    if (size < headerSize) return {};
    const uint8_t* p = data + headerSize - 4;
    const size_t n = size_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
    if (n > size - headerSize) return {};
    return std::vector<uint8_t>(data + headerSize, data + headerSize + n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzscratch::keepUserFilesHere(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string path = fuzzscratch::folder() + "input.fx";
    fuzzscratch::writeFile(path, data, size);
    static sarnrig::Kept kept, other;
    static std::vector<uint8_t> before, after;
    // Mode 0 loads a bank, mode 2 a patch.
    for (const int mode : {0, 2}) {
        const bool patch = mode == 2;
        VstSynth& synth = kept.fresh();
        sarnrig::snapshot(synth, before);
        synth.LoadSave(path, mode);
        sarnrig::snapshot(synth, after);
        if (after == before) continue;
        std::vector<uint8_t> chunk = announcedChunk(data, size, patch ? 60 : 160);
        if (chunk.empty() || other.fresh().setChunk(chunk.data(), VstInt32(chunk.size()), patch) == 0) std::abort();
        if (!sarnrig::playsFinite(synth)) std::abort();
    }
    return 0;
}
