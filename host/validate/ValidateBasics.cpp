// Opening, the description and the programs.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "host/validate/Checks.h"
#include "host/validate/Support.h"

namespace host::validate {

namespace {

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

void openAndClose(Context& ctx, Report& report) {
    const int rounds = 1 + ctx.level();
    report.check("open and close " + std::to_string(rounds) + " times", [&] {
        for (int i = 0; i < rounds; ++i) {
            std::unique_ptr<Plugin> plugin = ctx.open();
            plugin->prepare(44100.0, 512);
            plugin->release();
        }
    });
    report.check("load", [&] { ctx.setPlugin(ctx.open()); });
}

void describe(Context& ctx, Report& report) {
    const PluginInfo& info = ctx.info();
    report.check("name", [&] {
        require(!blank(info.name), "the name is blank (" + quoted(info.name) + ")");
    });
    report.check("channels, latency and tail", [&] {
        require(info.outputs > 0, "no outputs");
        require(info.inputs >= 0, "negative input count");
        require(info.latency >= 0, "negative latency " + std::to_string(info.latency));
        require(info.tail >= 0.0, "negative tail");
    });
    report.check("parameters described", [&] {
        Plugin& plugin = ctx.plugin();
        std::set<int> seen;
        for (int id : plugin.parameterIds()) {
            const std::string which = "parameter " + std::to_string(id);
            require(seen.insert(id).second, which + " listed twice");
            std::optional<ParameterInfo> p = plugin.parameter(id);
            require(p.has_value(), which + " listed but not described");
            require(std::isfinite(p->min) && std::isfinite(p->max) && p->min <= p->max,
                    which + " has no range");
            require(p->value >= p->min && p->value <= p->max, which + " value outside its range");
            require(p->defaultValue >= p->min && p->defaultValue <= p->max,
                    which + " default outside its range");
        }
        // An Audio Unit is sent a parameter ID it does not list, which changes nothing (it may
        // refuse it or ignore it; a VST 2 host never sends an index past the count).
        if (plugin.api() == Api::AudioUnit) {
            int unlisted = 0;
            while (seen.count(unlisted)) ++unlisted;
            const std::vector<double> values = parameterValues(plugin);
            plugin.setParameter(unlisted, 0.5);
            const std::vector<int> ids = plugin.parameterIds();
            const std::string after =
                "after a set of parameter " + std::to_string(unlisted) + ", which it does not list";
            require(std::set<int>(ids.begin(), ids.end()) == seen && ids.size() == seen.size(),
                    "lists other parameters " + after);
            require(parameterValues(plugin) == values, "parameter values changed " + after);
        }
    });
}

void programs(Context& ctx, Report& report) {
    report.check("programs select and report their names", [&] {
        Plugin& plugin = ctx.plugin();
        const int count = plugin.programCount();
        // A VST 2 plug-in states its count; an Audio Unit's is the length of its preset list.
        if (plugin.api() == Api::Vst2) require(count >= 0, "negative program count " + std::to_string(count));
        if (count == 0) return;
        const int current = plugin.currentProgram();
        // An Audio Unit's present preset may be none of the factory ones.
        require((current >= 0 || plugin.api() == Api::AudioUnit) && current < count,
                "current program " + std::to_string(current) + " out of range");
        for (int i = 0; i < count; ++i) {
            const std::string which = "program " + std::to_string(i);
            require(plugin.setProgram(i), which + " refused");
            require(plugin.currentProgram() == i,
                    which + " selected, the plug-in reports " + std::to_string(plugin.currentProgram()));
            // A single program may go unnamed: it is the plug-in's one setting, not a choice.
            require(count == 1 || !blank(plugin.programName(i)), which + " has a blank name");
        }
        if (current >= 0) plugin.setProgram(current);
    });
}

}  // namespace

void registerBasicChecks(Registry& registry) {
    registry.add("open", 1, openAndClose, false);
    registry.add("description", 1, describe);
    registry.add("programs", 1, programs);
}

}  // namespace host::validate
