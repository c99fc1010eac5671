#include "host/validate/Check.h"

#include <algorithm>

#include "host/lib/PluginLoader.h"

namespace host::validate {

Context::Context(std::string bundle, std::optional<Api> api, int level, uint32_t seed)
    : bundle_(std::move(bundle)), api_(api), level_(level), seed_(seed) {}

void Context::setPlugin(std::unique_ptr<Plugin> plugin) {
    plugin_ = std::move(plugin);
    if (plugin_) info_ = plugin_->info();
}

std::unique_ptr<Plugin> Context::open() const {
    return loadPlugin(bundle_, plugin_ ? std::optional<Api>(plugin_->api()) : api_);
}

std::mt19937 Context::random(const std::string& check) const {
    // FNV-1a of the name, mixed with the seed.
    uint32_t h = 2166136261u;
    for (unsigned char c : check) h = (h ^ c) * 16777619u;
    std::seed_seq sequence{seed_, h};
    return std::mt19937(sequence);
}

int Context::scaled(int n) const { return std::max(1, n * level_ / kDefaultLevel); }

void Report::check(const std::string& name, const std::function<void()>& body) {
    try {
        body();
        out_ << "PASS " << name << "\n";
        ++passed_;
    } catch (const std::exception& e) {
        out_ << "FAIL " << name << ": " << e.what() << "\n";
        ++failed_;
    }
    out_.flush();
}

}  // namespace host::validate
