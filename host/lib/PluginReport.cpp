/*
 * Queries the plug-in through the Plugin interface and gathers the answers into one JSON object.
 * The ordered JSON type keeps keys as inserted, so the order of the assignments is the order of
 * the output.
 */
#include "host/lib/PluginReport.h"

namespace host {

nlohmann::ordered_json describePlugin(Plugin& plugin) {
    const PluginInfo info = plugin.info();
    nlohmann::ordered_json j;
    j["name"] = info.name;
    j["vendor"] = info.vendor;
    j["version"] = info.version;
    j["api"] = apiName(plugin.api());
    j["kind"] = info.instrument ? "instrument" : "effect";
    j["inputs"] = info.inputs;
    j["outputs"] = info.outputs;
    j["latency"] = info.latency;
    j["tail"] = info.tail;
    j["hasEditor"] = info.hasEditor;
    nlohmann::ordered_json parameters = nlohmann::ordered_json::array();
    for (int id : plugin.parameterIds()) {
        std::optional<ParameterInfo> p = plugin.parameter(id);
        // An id the plug-in lists but can't describe is left out, so the array may be shorter than
        // parameterIds().
        if (!p) continue;
        parameters.push_back({{"id", p->id},
                              {"name", p->name},
                              {"label", p->label},
                              {"min", p->min},
                              {"max", p->max},
                              {"default", p->defaultValue},
                              {"value", p->value},
                              {"text", p->text}});
    }
    j["parameters"] = parameters;
    // Created as an array so that a plug-in without programs reports [] and not null.
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    const int count = plugin.programCount();
    for (int i = 0; i < count; ++i) names.push_back(plugin.programName(i));
    j["programs"] = {{"count", count}, {"current", plugin.currentProgram()}, {"names", names}};
    return j;
}

}  // namespace host
