// A loaded VST 2 plug-in binary. Binaries stay loaded for the life of the process (hosts do the
// same: a bundle's static state, such as timers it installed in the platform, outlives its
// instances), and loading the same path again gives the same module.
#pragma once

#include <string>

#include "platform/sdk/vst2/aeffect.h"

namespace host::vst2 {

class Vst2Module {
public:
    // Never throws: a file that cannot be loaded gives a module without entry and with error().
    static const Vst2Module& load(const std::string& binaryPath);

    const std::string& path() const { return path_; }
    AEffect* (*entry() const)(audioMasterCallback) { return entry_; }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    AEffect* (*entry_)(audioMasterCallback) = nullptr;
    std::string error_;
};

}  // namespace host::vst2
