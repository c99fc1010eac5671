// `plughost validate`: the checks a plug-in validator runs, each reported as one PASS or FAIL
// line, then "N passed, N failed". The strictness level (1..10, default 5) chooses which checks
// run and how hard they try; the seed (printed first) replays a run exactly. The checks live in
// host/validate/, one file per group.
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
};

struct ValidationResult {
    int passed = 0;
    int failed = 0;
};

// HostError for a level outside 1..10 or a group name no check group has.
ValidationResult validatePlugin(const ValidationOptions& options, std::ostream& out);
ValidationResult validatePlugin(const std::string& bundle, std::optional<Api> api, std::ostream& out);

}  // namespace host
