// Every parameter at its extremes and in the middle, and fast jumps between extremes: the output
// stays finite, free of denormals and below its ceiling at the smallest and largest blocks and
// rates, and settles, with the settings held, where a new instance given them does.
#include <sstream>

#include "host/validate/Checks.h"
#include "host/validate/Support.h"

namespace host::validate {

namespace {

constexpr double kFractions[] = {0.0, 1.0, 0.5};

std::string label(const char* what, double rate, int block) {
    std::ostringstream name;
    name << what << " at " << rate << " Hz, block " << block;
    return name.str();
}

std::string parameterName(const ParameterInfo& p) {
    return "parameter " + std::to_string(p.id) + (p.name.empty() ? "" : " (" + p.name + ")");
}

std::vector<double> ratesFor(const Context& ctx) {
    if (ctx.level() >= 7) return {44100.0, 48000.0, 96000.0, 192000.0};
    return {44100.0, 192000.0};
}

Stimulus stimulusFor(const Context& ctx, double rate, int block, int64_t frames) {
    Stimulus st;
    st.rate = rate;
    st.block = block;
    st.frames = frames;
    st.noiseSeed = ctx.seed();
    return st;
}

// Each parameter in turn at its minimum, maximum and middle, the others at their defaults: one
// render per parameter that moves it at the thirds.
void extremes(Context& ctx, Report& report) {
    Plugin& plugin = ctx.plugin();
    const std::vector<ParameterInfo> params = describeParameters(plugin);
    for (double rate : ratesFor(ctx))
        for (int block : {1, 4096}) {
            report.check(label("parameter extremes", rate, block), [&] {
                const int64_t stretch = block == 1 ? 1024 : 4096;
                TestRender render(ctx.info(), stimulusFor(ctx, rate, block, 3 * stretch));
                for (const ParameterInfo& p : params) {
                    setDefaults(plugin);
                    plugin.setParameter(p.id, valueAt(p, kFractions[0]));
                    render.settings().automation.clear();
                    for (int k = 1; k < 3; ++k)
                        render.settings().automation.push_back({k * stretch, p.id, valueAt(p, kFractions[k])});
                    render.runSettled(ctx, plugin, parameterName(p) + " at min, max and middle");
                }
                setDefaults(plugin);
            });
        }
}

// Each parameter jumping between its extremes every 256 frames from the defaults; then renders
// with every parameter at a random extreme and random parameters jumping at random frames.
void jumps(Context& ctx, Report& report) {
    Plugin& plugin = ctx.plugin();
    const std::vector<ParameterInfo> params = describeParameters(plugin);
    for (double rate : ratesFor(ctx))
        for (int block : {1, 4096}) {
            const std::string name = label("parameter jumps", rate, block);
            report.check(name, [&] {
                const int64_t frames = 4096;
                TestRender render(ctx.info(), stimulusFor(ctx, rate, block, frames));
                for (const ParameterInfo& p : params) {
                    setDefaults(plugin);
                    render.settings().automation.clear();
                    for (int64_t f = 0, k = 0; f < frames; f += 256, ++k)
                        render.settings().automation.push_back({f, p.id, valueAt(p, double(k % 2 == 0))});
                    render.runSettled(ctx, plugin, parameterName(p) + " jumping min to max every 256 frames");
                }
                std::mt19937 random = ctx.random(name);
                std::uniform_int_distribution<int64_t> frame(0, frames - 1);
                for (int round = 0; round < ctx.scaled(4) && !params.empty(); ++round) {
                    auto& automation = render.settings().automation;
                    automation.clear();
                    std::ostringstream start;
                    for (const ParameterInfo& p : params) {
                        const double fraction = kFractions[random() % 3];
                        automation.push_back({0, p.id, valueAt(p, fraction)});
                        start << " " << p.id << "=" << formatNumber(valueAt(p, fraction));
                    }
                    for (int i = 0; i < 4 * int(params.size()); ++i)
                        automation.push_back({frame(random), params[random() % params.size()].id, 0.0});
                    for (size_t i = params.size(); i < automation.size(); ++i) {
                        const ParameterInfo* p = nullptr;
                        for (const ParameterInfo& q : params)
                            if (q.id == automation[i].id) p = &q;
                        automation[i].value = valueAt(*p, kFractions[random() % 3]);
                    }
                    sortAutomation(automation);
                    setDefaults(plugin);
                    render.runSettled(ctx, plugin, "random jumps from" + start.str());
                }
                setDefaults(plugin);
            });
        }
}

}  // namespace

void registerParameterChecks(Registry& registry) {
    registry.add("parameter extremes", 3, extremes);
    registry.add("parameter jumps", 3, jumps);
}

}  // namespace host::validate
