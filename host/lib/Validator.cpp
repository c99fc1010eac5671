/*
 * Runs the validator's check groups against one plug-in and returns how many checks passed and
 * failed. A registry filled in a fixed order supplies the groups; bad options are refused before
 * the plug-in is opened. One context then passes from group to group, while the report prints the
 * lines and watches for calls that hang. Once the counts are known, the caller can have the
 * process's own exit bounded too.
 */
#include "host/lib/Validator.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "host/validate/Checks.h"
#include "platform/Platform.h"

namespace host {

namespace {

// The order here is both the run order and the order of the printed list. Groups that need the
// plug-in are skipped while none is loaded, so the one that loads it must come before them.
validate::Registry allChecks() {
    validate::Registry registry;
    validate::registerBasicChecks(registry);
    validate::registerRenderChecks(registry);
    validate::registerResponseChecks(registry);
    validate::registerParameterChecks(registry);
    validate::registerStateChecks(registry);
    validate::registerConsistencyChecks(registry);
    validate::registerRealtimeChecks(registry);
    validate::registerThreadChecks(registry);
    validate::registerEventChecks(registry);
    validate::registerEditorChecks(registry);
    validate::registerEditorInputChecks(registry);
    return registry;
}

}  // namespace

std::string checkGroupList() {
    const validate::Registry registry = allChecks();
    std::string text;
    for (const validate::Registration& group : registry.groups())
        text += (text.empty() ? "" : ", ") + group.name;
    return text;
}

ValidationResult validatePlugin(const ValidationOptions& options, std::ostream& out) {
    if (options.level < validate::kMinLevel || options.level > validate::kMaxLevel)
        throw HostError("--level must be 1 to 10");
    // Written as a negation so that NaN, which compares false with everything, is refused too.
    if (!(options.checkSeconds > 0.0)) throw HostError("--check-timeout must be more than 0 seconds");
    if (!(options.callSeconds > 0.0)) throw HostError("--call-timeout must be more than 0 seconds");
    // Being optional, a given seed of 0 counts as a seed and is not replaced.
    const uint32_t seed = options.seed ? *options.seed
                                       : platform::testSeed().value_or(std::random_device{}());
    // The plug-ins' own randomness (noise, free-running modulation) replays from the seed too,
    // unless a test seed is already given: two new instances then render alike.
    if (!std::getenv("PLUGIN_TEST_SEED")) setenv("PLUGIN_TEST_SEED", std::to_string(seed).c_str(), 1);
    const validate::Registry registry = allChecks();
    for (const std::string& name : options.groups) {
        const auto& groups = registry.groups();
        if (std::none_of(groups.begin(), groups.end(), [&](const auto& g) { return g.name == name; }))
            throw HostError("no check group \"" + name + "\" (the groups: " + checkGroupList() + ")");
    }
    auto chosen = [&](const validate::Registration& group) {
        return options.groups.empty() || !group.needsPlugin ||
               std::find(options.groups.begin(), options.groups.end(), group.name) != options.groups.end();
    };
    // Starts the watchdog thread, so the environment is set before this point.
    validate::Report report(out, std::chrono::duration<double>(options.checkSeconds),
                           std::chrono::duration<double>(options.callSeconds));
    report.line("seed " + std::to_string(seed) + ", level " + std::to_string(options.level));
    // Declared after the report: if a group throws, the plug-in is closed while the watchdog still
    // runs.
    validate::Context context(options.bundle, options.api, options.level, seed);
    for (const validate::Registration& group : registry.groups()) {
        if (group.minLevel > options.level || !chosen(group)) continue;
        // Asked anew for each group, since an earlier one may have loaded the plug-in.
        if (group.needsPlugin && !context.loaded()) continue;
        report.during("the " + group.name + " group");
        group.run(context, report);
    }
    // Closing may hang as well, so it gets its own name and deadline, and comes before finish()
    // stops the watchdog.
    report.during("closing the plug-in");
    context.close();
    report.finish();
    return {report.passed(), report.failed()};
}

ValidationResult validatePlugin(const std::string& bundle, std::optional<Api> api, std::ostream& out) {
    ValidationOptions options;
    options.bundle = bundle;
    options.api = api;
    return validatePlugin(options, out);
}

// Returns at once. The detached thread acts only if the process is still alive after the bound; a
// normal exit ends it in its sleep. The cap keeps an infinite bound from overflowing the clock.
void boundExit(const ValidationOptions& options, const ValidationResult& result, std::ostream& out) {
    // The thread owns copies of all it needs: the process's own objects are being destroyed
    // when it wakes (only `out`, the standard output, outlives them).
    const std::chrono::duration<double> bound = std::min(std::chrono::duration<double>(options.callSeconds),
                                                         std::chrono::duration<double>(1e9));
    std::ostringstream text;
    text.precision(4);
    text << "FAIL the plug-in's exit code: did not return within " << options.callSeconds << " s\n"
         << result.passed << " passed, " << result.failed + 1 << " failed\n";
    out.flush();
    std::thread([&out, bound, lines = text.str()] {
        std::this_thread::sleep_for(bound);
        out << lines;
        out.flush();
        // Skips static destructors and exit handlers, one of which may be what is stuck.
        std::_Exit(1);
    }).detach();
}

}  // namespace host
