// Feeds arbitrary bytes to the parameter chunk reader; a refused chunk must change nothing and a
// read value must lie inside its property's range.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sulvex/framework/CPropertyManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<std::string> ids;
    static std::vector<Arbel::ParameterPropertySetup> recs;
    if (recs.empty()) {
        for (int i = 0; i < 8; ++i) ids.push_back("P" + std::to_string(i + 1));
        for (int i = 0; i < 8; ++i)
            recs.push_back({ids[i].c_str(), "n", "s", "", -1.f, float(i + 1), 0.5f, 0.f, 1, 0.f, 10, i, 1});
    }
    Arbel::CPropertyManager m;
    for (const auto& rec : recs) m.CreateProperty(&rec);
    const int suffix = size > 0 && (data[0] & 1) ? 2 : -1;
    const bool applied = m.setChunk(reinterpret_cast<const char*>(data), size, suffix);
    for (int i = 0; i < m.getPropertyCount(); ++i) {
        const float v = m.getProperty(i)->getValue();
        if (!applied && v != 0.5f) std::abort();
        if (!(v >= -1.f && v <= float(i + 1))) std::abort();
    }
    return 0;
}
