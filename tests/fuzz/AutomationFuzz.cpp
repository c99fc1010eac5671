// Arbitrary text as an automation file: refused with a printable message naming the line, or
// read as points sorted by frame.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/lib/Automation.h"
#include "host/lib/Plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const std::vector<host::AutomationPoint> points = host::parseAutomation(text, "fuzz");
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].frame < 0 || (i > 0 && points[i].frame < points[i - 1].frame)) std::abort();
    } catch (const host::HostError& e) {
        const std::string what = e.what();
        if (what.rfind("fuzz:", 0) != 0) std::abort();
        for (char c : what)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
    return 0;
}
