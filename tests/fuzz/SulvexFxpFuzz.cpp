// Arbitrary bytes as a Sulvex preset file (.fxp), read as the preset browser reads one and its
// chunk handed to the effect: the reader hands out only bytes the file holds; a chunk the effect
// refuses changes nothing; an accepted one leaves every parameter finite and inside its range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/framework/CPresetFormatFXP.h"

namespace {

std::vector<char> state(Sulvex::CSulvex& fx) {
    char* data = nullptr;
    const long n = fx.getDataChunk(&data);
    std::vector<char> s = n > 0 && data ? std::vector<char>(data, data + n) : std::vector<char>();
    s.insert(s.end(), fx.getPresetName(), fx.getPresetName() + std::char_traits<char>::length(fx.getPresetName()));
    for (int i = 0; i < fx.getParameterCount(); ++i) {
        const float v = fx.getParameterProperty(i)->getValue();
        s.insert(s.end(), reinterpret_cast<const char*>(&v), reinterpret_cast<const char*>(&v) + sizeof v);
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzscratch::keepUserFilesHere(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static Sulvex::CSulvex fx(nullptr);
    const std::string path = fuzzscratch::folder() + "input.fxp";
    fuzzscratch::writeFile(path, data, size);
    char* chunk = nullptr;
    long chunkSize = -7;
    Arbel::kPresetFormatFXP->loadFromFile(path.c_str(), &chunk, chunkSize);
    if (!chunk) {
        if (chunkSize != -7) std::abort();
        return 0;
    }
    if (chunkSize < 1 || size < Arbel::CPresetFormatFXP::kHeaderSize ||
        size_t(chunkSize) > size - Arbel::CPresetFormatFXP::kHeaderSize)
        std::abort();
    const std::vector<char> before = state(fx);
    const bool taken = fx.setDataChunk(chunk, chunkSize);
    delete[] chunk;
    if (!taken) {
        if (state(fx) != before) std::abort();
        return 0;
    }
    for (int i = 0; i < fx.getParameterCount(); ++i) {
        const Arbel::ParameterProperty* p = fx.getParameterProperty(i);
        const float v = p->getValue();
        if (!std::isfinite(v) || v < p->getMin() || v > p->getMax()) std::abort();
    }
    return 0;
}
