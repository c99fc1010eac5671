// Writes the seeds of Sulvex's preset-file fuzz target into DIR/sulvex_fxp/: preset files saved as
// the preset browser saves them (the instance's state chunk through the .fxp writer), of a new
// instance and of one with its filters, gains and preset name changed.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sulvex/effect/CSulvex.h"
#include "sulvex/framework/CPresetFormatFXP.h"

namespace fs = std::filesystem;

namespace {

bool save(Sulvex::CSulvex& fx, const fs::path& path) {
    char* data = nullptr;
    const long size = fx.getDataChunk(&data);
    return size > 0 && data && Arbel::kPresetFormatFXP->saveToFile(path.c_str(), data, size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path dir = fs::path(argv[1]) / "sulvex_fxp";
    fs::remove_all(dir);
    fs::create_directories(dir);
    Sulvex::CSulvex fx(nullptr);
    if (!save(fx, dir / "Init.fxp")) return 1;
    fx.getParameterProperty("LOWPASSFREQ")->setValue(3000.f);
    fx.getParameterProperty("HIGHPASSFREQ")->setValue(200.f);
    fx.getParameterProperty("HIGHPASSSLOPE")->setValue(4.f);
    fx.getParameterProperty("OUTPUTGAIN")->setValue(1.5f);
    fx.getParameterProperty("LFO Shape")->setValue(3.f);
    fx.getGlobalLimiterProperty()->setValue(0.f);
    fx.setPresetName("Warm Band");
    return save(fx, dir / "Warm Band.fxp") ? 0 : 1;
}
