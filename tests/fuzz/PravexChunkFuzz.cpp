// Arbitrary bytes as a Pravex1Demo chunk, loaded into the bank as a bank and into the current
// program (the current, intermediate and legacy tagged layouts): a refused chunk names its
// reason and changes nothing; an accepted one leaves every program name terminated.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PravexRig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pravexrig::Rig rig;
    const std::vector<uint8_t> bytes(data, data + size);
    for (const bool toCurrent : {false, true}) {
        OSTDIG::CProgramBank& bank = rig.fresh();
        const char* error = nullptr;
        const int loaded = bank.LoadPresetData(bytes.empty() ? nullptr : bytes.data(), int64_t(size), toCurrent, &error);
        if (!loaded ? !error || !rig.unchanged() : !rig.namesTerminated()) std::abort();
    }
    return 0;
}
