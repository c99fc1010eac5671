// The main thread sets parameters, changes programs and loads state while the audio thread
// renders; run under the tsan preset this is also a data-race check.
#include <chrono>
#include <memory>

#include "host/validate/Checks.h"
#include "host/validate/Support.h"

namespace host::validate {

namespace {

void mainThreadChanges(Context& ctx, Report& report) {
    const std::string name = "parameters, programs and state from the main thread while rendering";
    report.check(name, [&] {
        // A newly opened instance: the check starts from the plug-in's initial settings, not
        // from whatever the checks before it left loaded (all parameters at an extreme, say),
        // so that it replays the same way whatever ran before it.
        const std::unique_ptr<Plugin> instance = ctx.open();
        Plugin& plugin = *instance;
        std::mt19937 random = ctx.random(name);
        const std::vector<ParameterInfo> params = describeParameters(plugin);
        const std::vector<uint8_t> saved = plugin.saveState();
        const int programs = plugin.programCount();
        Stimulus st;
        st.block = 64;
        st.frames = 64 * ctx.scaled(512);
        st.noiseSeed = ctx.seed();
        TestRender render(ctx.info(), st);
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        int step = 0;
        std::string failure;
        // The main thread turns as often as it can, so that its calls meet the render often.
        render.settings().mainLoopTick = std::chrono::microseconds(0);
        const AudioBuffer out = renderPlugin(plugin, render.settings(), [&] {
            switch (step++ % 4) {
            case 0:
            case 1:
                if (!params.empty()) {
                    const ParameterInfo& p = params[random() % params.size()];
                    plugin.setParameter(p.id, valueAt(p, fraction(random)));
                }
                break;
            case 2:
                if (programs > 0) plugin.setProgram(int(random() % unsigned(programs)));
                break;
            default:
                try {
                    plugin.loadState(saved);
                } catch (const HostError& e) {
                    if (failure.empty()) failure = std::string("its own state refused while rendering: ") + e.what();
                }
            }
            briefStep();
        });
        require(failure.empty(), failure);
        requireClean(ctx.info(), out);
        plugin.loadState(saved);
    });
}

}  // namespace

void registerThreadChecks(Registry& registry) { registry.add("threads", 5, mainThreadChanges); }

}  // namespace host::validate
