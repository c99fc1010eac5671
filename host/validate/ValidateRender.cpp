// Renders across sample rates and block sizes, and automation inside blocks.
#include <sstream>

#include "host/validate/Checks.h"
#include "host/validate/Support.h"

namespace host::validate {

namespace {

// Makes one named check for each pair of rate and block size: a single one below level 3, 30 from
// level 3 (5 rates by 6 sizes), and 5 more for each size drawn from level 6 on.
void ratesAndBlocks(Context& ctx, Report& report) {
    std::vector<double> rates = {44100.0};
    std::vector<int> blocks = {512};
    if (ctx.level() >= 3) {
        rates = {44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
        blocks = {1, 32, 64, 512, 1000, 4096};
    }
    if (ctx.level() >= 6) {
        // Odd sizes a host may send, from the seed.
        std::mt19937 random = ctx.random("block sizes");
        std::uniform_int_distribution<int> size(2, 4095);
        // Level 6 adds one size, level 7 two, and so on.
        for (int i = 0; i < ctx.level() - 5; ++i) blocks.push_back(size(random));
    }
    for (double rate : rates)
        for (int block : blocks) {
            std::ostringstream name;
            name << "render at " << rate << " Hz, block " << block;
            report.check(name.str(), [&] {
                Stimulus st;
                st.rate = rate;
                st.block = block;
                // Gives at least three full blocks, and for large ones a short last block: 4096
                // gives 12295 frames, three blocks and 7 frames over, while 512 stays at the
                // minimum of 8192.
                st.frames = std::max<int64_t>(8192, 3 * int64_t(block) + 7);
                st.noteOff = st.frames / 2;
                st.noiseSeed = ctx.seed();
                TestRender render(ctx.info(), st);
                requireClean(ctx.info(), render.run(ctx.plugin()));
            });
        }
}

void automation(Context& ctx, Report& report) {
    report.check("random automation in sub-blocks", [&] {
        Plugin& plugin = ctx.plugin();
        std::mt19937 random = ctx.random("random automation in sub-blocks");
        const std::vector<ParameterInfo> params = describeParameters(plugin);
        Stimulus st;
        st.frames = 16384;
        st.noiseSeed = ctx.seed();
        TestRender render(ctx.info(), st);
        std::uniform_int_distribution<int64_t> frame(0, st.frames - 1);
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        // The test for an empty list guards the modulo below; a plug-in without parameters is
        // still rendered, just without automation.
        for (int i = 0; i < ctx.scaled(64) && !params.empty(); ++i) {
            const ParameterInfo& p = params[size_t(random()) % params.size()];
            render.settings().automation.push_back({frame(random), p.id, valueAt(p, fraction(random))});
        }
        sortAutomation(render.settings().automation);
        render.runSettled(ctx, plugin, "");
        // The render leaves parameters wherever their last points put them, so the shared instance
        // is set back for later checks.
        setDefaults(plugin);
    });
}

}  // namespace

void registerRenderChecks(Registry& registry) {
    registry.add("rates and blocks", 1, ratesAndBlocks);
    registry.add("automation", 2, automation);
}

}  // namespace host::validate
