// Arbitrary bytes as a Pravex1Demo .fxp or .fxb file, read with each reading mode (as found or
// as a program; headers big-endian or either order): a refused file names its reason and
// changes nothing; an accepted one leaves every program name terminated.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "PravexRig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pravexrig::Rig rig;
    const std::string path = fuzzscratch::folder() + "input.fxb";
    fuzzscratch::writeFile(path, data, size);
    for (const bool asProgram : {false, true})
        for (const bool bigEndianHeader : {true, false}) {
            OSTDIG::CProgramBank& bank = rig.fresh();
            const char* error = nullptr;
            bool programMode = false;
            const int loaded = bank.LoadFxFile(path.c_str(), asProgram, bigEndianHeader, &programMode, &error);
            if (!loaded ? !error || !rig.unchanged() : !rig.namesTerminated()) std::abort();
        }
    return 0;
}
