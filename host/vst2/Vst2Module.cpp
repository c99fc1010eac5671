#include "host/vst2/Vst2Module.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace host::vst2 {

const Vst2Module& Vst2Module::load(const std::string& binaryPath) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Vst2Module>> modules;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = modules.find(binaryPath);
    if (found != modules.end()) return *found->second;

    auto module = std::make_unique<Vst2Module>();
    module->path_ = binaryPath;
    // A bundle links libmacos through its own run path; the loader reuses the host's copy of the
    // same soname, so host and bundles share one platform state.
    module->handle_ = ::dlopen(binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle_) {
        const char* why = ::dlerror();
        module->error_ = why ? why : "cannot be loaded";
    } else if (void* symbol = ::dlsym(module->handle_, "VSTPluginMain")) {
        module->entry_ = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(symbol);
    } else {
        module->error_ = "no VSTPluginMain entry";
    }
    return *modules.emplace(binaryPath, std::move(module)).first->second;
}

}  // namespace host::vst2
