// What a bundle's interfaces say about the same plug-in must agree.
#include "host/lib/PluginLoader.h"
#include "host/validate/Checks.h"
#include "host/validate/Support.h"

namespace host::validate {

namespace {

// Loads the bundle afresh through each interface it offers and holds every latency against the
// first one's, so equal to the first means all agree.
void interfaces(Context& ctx, Report& report) {
    const std::vector<Api> apis = availableApis(ctx.bundle());
    // With a single interface there is nothing to compare, so no check is reported at all, not
    // even a passed one.
    if (apis.size() < 2) return;
    report.check("latency agrees between interfaces", [&] {
        std::vector<std::pair<Api, int>> latencies;
        for (Api api : apis) {
            std::unique_ptr<Plugin> plugin = loadPlugin(ctx.bundle(), api);
            // Latency may depend on rate and block size, so each instance is prepared alike before
            // it is read.
            plugin->prepare(44100.0, 512);
            latencies.push_back({api, plugin->info().latency});
            plugin->release();
        }
        // With latencies 64, 64 and 128 the third fails, and the message names it and the first.
        for (const auto& [api, latency] : latencies)
            require(latency == latencies.front().second,
                    std::string(apiName(api)) + " reports " + std::to_string(latency) + " samples, " +
                        apiName(latencies.front().first) + " " + std::to_string(latencies.front().second));
    });
}

}  // namespace

void registerConsistencyChecks(Registry& registry) { registry.add("interfaces", 4, interfaces); }

}  // namespace host::validate
