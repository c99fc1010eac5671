// What a check of `plughost validate` sees: the plug-in under test, the strictness level and the
// seed, and the report its PASS/FAIL lines go to. Checks are grouped by file; each group has a
// register function (listed in Checks.h) that adds it to the registry with the lowest level at
// which it runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host/lib/Plugin.h"

namespace host::validate {

constexpr int kMinLevel = 1;
constexpr int kDefaultLevel = 5;
constexpr int kMaxLevel = 10;

class Context {
public:
    Context(std::string bundle, std::optional<Api> api, int level, uint32_t seed);

    const std::string& bundle() const { return bundle_; }
    std::optional<Api> api() const { return api_; }
    int level() const { return level_; }
    uint32_t seed() const { return seed_; }

    // The instance the checks share (opened by the "load" check).
    Plugin& plugin() { return *plugin_; }
    bool loaded() const { return plugin_ != nullptr; }
    const PluginInfo& info() const { return info_; }
    void setPlugin(std::unique_ptr<Plugin> plugin);

    // A new instance of the same plug-in through the same interface.
    std::unique_ptr<Plugin> open() const;

    // A random stream of its own for each check, from the seed and the check's name, so that a
    // check replays the same way whatever runs before it.
    std::mt19937 random(const std::string& check) const;

    // n scaled by the level: n at the default level, more above it, fewer below (at least 1).
    int scaled(int n) const;

private:
    std::string bundle_;
    std::optional<Api> api_;
    int level_;
    uint32_t seed_;
    std::unique_ptr<Plugin> plugin_;
    PluginInfo info_;
};

class Report {
public:
    explicit Report(std::ostream& out) : out_(out) {}
    // Runs one check: "PASS name", or "FAIL name: why" when it throws.
    void check(const std::string& name, const std::function<void()>& body);
    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    std::ostream& out_;
    int passed_ = 0;
    int failed_ = 0;
};

using CheckGroup = std::function<void(Context&, Report&)>;

struct Registration {
    std::string name;
    int minLevel = kMinLevel;
    bool needsPlugin = true;  // skipped when the plug-in did not load
    CheckGroup run;
};

class Registry {
public:
    void add(std::string name, int minLevel, CheckGroup run, bool needsPlugin = true) {
        groups_.push_back({std::move(name), minLevel, needsPlugin, std::move(run)});
    }
    const std::vector<Registration>& groups() const { return groups_; }

private:
    std::vector<Registration> groups_;
};

}  // namespace host::validate
