// `plughost validate`: the checks a plug-in validator runs, each reported as one PASS or FAIL
// line (SKIP where a check has nothing to judge), then "N passed, N failed". The strictness level
// (1..10, default 5) chooses which checks run and how hard they try; the seed (printed first)
// replays a run exactly. A check that does not return within its bound fails, and ends the run.
// The checks live in host/validate/, one file per group.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/lib/Plugin.h"

namespace host {

struct ValidationOptions {
    std::string bundle;
    std::optional<Api> api;
    int level = 5;                  // 1..10
    std::optional<uint32_t> seed;   // else PLUGIN_TEST_SEED, else a fresh one
    // Only these check groups (and the opening that loads the plug-in); all when empty.
    std::vector<std::string> groups;
    // The longest any check may take (and the code between two checks); past it the run prints
    // the check's FAIL line and the summary, and the process exits with status 1.
    double checkSeconds = 1800.0;
    // The longest any one call into the plug-in may take (an open, a render, a state load, an
    // editor's open...), from the validator's thread or any other; past it the run ends the same
    // way, the FAIL line naming the call.
    double callSeconds = 30.0;
};

struct ValidationResult {
    int passed = 0;
    int failed = 0;
};

// The names of the check groups in the order they run, separated by commas.
std::string checkGroupList();

// HostError for a level outside 1..10, a bound (of a check or a call) that is not positive, or a group name no check
// group has.
ValidationResult validatePlugin(const ValidationOptions& options, std::ostream& out);
ValidationResult validatePlugin(const std::string& bundle, std::optional<Api> api, std::ostream& out);

// After a run: bounds the rest of the process, the plug-in's exit code among it (its static
// destructors run at exit), by options.callSeconds. Past it, "FAIL the plug-in's exit code: did
// not return within N s" and the summary counting it go to `out`, and the process ends with exit
// status 1. For a process that ends soon after the run (plughost's).
void boundExit(const ValidationOptions& options, const ValidationResult& result, std::ostream& out);

}  // namespace host
