// What a check of `plughost validate` sees: the plug-in under test, the strictness level and the
// seed, and the report its PASS/FAIL/SKIP lines go to. Checks are grouped by file; each group has
// a register function (listed in Checks.h) that adds it to the registry with the lowest level at
// which it runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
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
    // Closes the shared instance.
    void close() { plugin_.reset(); }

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

// Thrown by a check that cannot judge the plug-in (nothing it needs is there): reported as
// "SKIP name: why", neither passed nor failed.
class Skipped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
[[noreturn]] void skip(const std::string& why);

// The lines of a run. A watchdog bounds every check, and whatever runs between checks, by
// `bound`, and every call into the plug-in (as its driver marks them, host/lib/CallWatch.h) by
// `callBound`: a call that never returns (a render, say, whose thread cannot be joined) ends the
// process with "FAIL name: did not return within N s" (the check's bound) or "FAIL name: the
// plug-in's CALL did not return within N s" and the summary, exit status 1.
class Report {
public:
    Report(std::ostream& out, std::chrono::duration<double> bound, std::chrono::duration<double> callBound);
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Runs one check: "PASS name", "FAIL name: why" when it throws, "SKIP name: why" when it
    // skips.
    void check(const std::string& name, const std::function<void()>& body);
    // What runs outside a check from now on, as a FAIL line names it when it does not return.
    void during(const std::string& what);
    // A line of its own (the run's first).
    void line(const std::string& text);
    // The last line, "N passed, N failed"; the watchdog stops.
    void finish();
    int passed() const { return passed_; }
    int failed() const { return failed_; }

private:
    void arm(const std::string& what);
    void watch();
    // Why the run must end now, or an empty text.
    std::string overdue() const;

    std::ostream& out_;
    std::chrono::duration<double> bound_;
    std::chrono::duration<double> callBound_;
    int passed_ = 0;
    int failed_ = 0;
    std::string between_;  // what runs outside a check
    // The watchdog: what runs now and when it must have returned.
    std::mutex lock_;  // also keeps the lines whole
    std::condition_variable changed_;
    std::string running_;
    std::chrono::steady_clock::time_point deadline_;
    uint64_t armed_ = 0;  // counts the arms, so that the watchdog sees a check that just ended
    bool stopping_ = false;
    std::thread watchdog_;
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
