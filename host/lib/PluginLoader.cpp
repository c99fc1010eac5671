/*
 * Turns a path from the user into an open plug-in. The path is first resolved to one executable;
 * unless the caller names an interface, that executable is probed for those it offers, and exactly
 * one must be found. The matching driver is then constructed on the resolved path. Failures found
 * here are thrown as HostError, naming the path as the user gave it.
 */
#include "host/lib/PluginLoader.h"

#include <sys/stat.h>

#include <filesystem>

#include "host/au/AuPlugin.h"
#include "host/vst2/Vst2Module.h"
#include "host/vst2/Vst2Plugin.h"

namespace host {

const char* apiName(Api api) { return api == Api::Vst2 ? "vst2" : "au"; }

Api parseApi(const std::string& text) {
    if (text == "vst2") return Api::Vst2;
    if (text == "au") return Api::AudioUnit;
    throw HostError("unknown interface \"" + text + "\" (use vst2 or au)");
}

namespace {

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A lone "/" is kept, so the path never becomes empty through stripping.
std::string stripSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string pluginBinaryPath(const std::string& bundleOrSo) {
    const std::string path = stripSlashes(bundleOrSo);
    if (isDirectory(path)) {
        // With no slash in the path, find_last_of gives npos and npos + 1 wraps to 0, taking the
        // whole path. "/p/Foo.bundle/" gives base "Foo" and so
        // "/p/Foo.bundle/Contents/MacOS/Foo.so"; a folder without the suffix keeps its full name
        // as base.
        std::string base = path.substr(path.find_last_of('/') + 1);
        const std::string suffix = ".bundle";
        if (base.size() > suffix.size() &&
            base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
            base.resize(base.size() - suffix.size());
        const std::string binary = path + "/Contents/MacOS/" + base + ".so";
        if (!isFile(binary)) throw HostError(bundleOrSo + ": not a plug-in bundle (no " + binary + ")");
        return binary;
    }
    if (!isFile(path)) throw HostError(bundleOrSo + ": no such file or bundle");
    // dlopen searches the library path for a name without a slash: make it a path.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If the absolute path can't be formed, the path goes back as given instead of failing.
    return error ? path : absolute.lexically_normal().string();
}

std::vector<Api> availableApis(const std::string& bundleOrSo) {
    std::vector<Api> apis;
    const std::string binary = pluginBinaryPath(bundleOrSo);
    if (vst2::Vst2Module::load(binary).entry()) apis.push_back(Api::Vst2);
    if (au::AuPlugin::offersAudioUnit(binary)) apis.push_back(Api::AudioUnit);
    return apis;
}

std::unique_ptr<Plugin> loadPlugin(const std::string& bundleOrSo, std::optional<Api> api) {
    const std::string binary = pluginBinaryPath(bundleOrSo);
    // Probing happens only without a choice; an interface named by the caller goes straight to its
    // driver.
    if (!api) {
        std::vector<Api> apis = availableApis(bundleOrSo);
        if (apis.empty())
            throw HostError(bundleOrSo + ": not a plug-in (" +
                            vst2::Vst2Module::load(binary).error() + ")");
        if (apis.size() > 1)
            throw HostError(bundleOrSo + " offers more than one interface: choose one with --api");
        api = apis.front();
    }
    switch (*api) {
    case Api::Vst2:
        return std::make_unique<vst2::Vst2Plugin>(binary);
    case Api::AudioUnit:
        return std::make_unique<au::AuPlugin>(binary);
    }
    throw HostError(bundleOrSo + ": unknown interface");
}

}  // namespace host
