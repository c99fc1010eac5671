// `plughost validate`: the checks a plug-in validator runs, each reported as a PASS or FAIL line,
// then "N passed, N failed". The random seed (PLUGIN_TEST_SEED, else fresh) is printed first so
// that a failure can be replayed.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "host/lib/Plugin.h"

namespace host {

struct ValidationResult {
    int passed = 0;
    int failed = 0;
};

ValidationResult validatePlugin(const std::string& bundle, std::optional<Api> api, std::ostream& out);

}  // namespace host
