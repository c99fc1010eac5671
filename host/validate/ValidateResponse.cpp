// Does the plug-in do anything: an effect's output differs from silence and follows its input;
// an instrument sounds for a note and falls silent after it; some parameter changes the output.
#include <cmath>

#include "host/validate/Checks.h"
#include "host/validate/Support.h"

namespace host::validate {

namespace {

// Where no tail is reported, this much release is allowed before the output must be silent.
constexpr double kUnreportedTailSeconds = 5.0;

Stimulus baseStimulus(Context& ctx) {
    Stimulus st;
    st.frames = 8192;
    st.noteOff = 6144;
    st.noiseSeed = ctx.seed();
    return st;
}

void effectResponse(Context& ctx, Report& report) {
    if (ctx.info().instrument) return;
    Plugin& plugin = ctx.plugin();
    setDefaults(plugin);
    report.check("effect: output differs from silence for a signal", [&] {
        require(ctx.info().inputs > 0, "the effect has no inputs");
        TestRender render(ctx.info(), baseStimulus(ctx));
        const double p = peak(render.run(plugin));
        require(p > kSilence, "the output peaks at " + formatNumber(p) +
                                  " for noise peaking at 0.25 (silent at default settings)");
    });
    if (ctx.info().inputs == 0) return;
    report.check("effect: output follows its input", [&] {
        Stimulus a = baseStimulus(ctx), b = a;
        b.noiseSeed = a.noiseSeed + 1;
        TestRender first(ctx.info(), a), second(ctx.info(), b);
        const double d = peakDifference(first.run(plugin), second.run(plugin));
        require(d > kAudible, "two different inputs give the same output (peak difference " +
                                  formatNumber(d) + ")");
    });
}

void instrumentResponse(Context& ctx, Report& report) {
    if (!ctx.info().instrument) return;
    Plugin& plugin = ctx.plugin();
    setDefaults(plugin);
    report.check("instrument: a note sounds", [&] {
        Stimulus st = baseStimulus(ctx);
        TestRender render(ctx.info(), st);
        const double p = peak(render.run(plugin), 0, size_t(st.noteOff));
        require(p > kSilence, "a chord at velocity 100 peaks at " + formatNumber(p));
    });
    report.check("instrument: silent after the note-off within its tail", [&] {
        const double rate = 44100.0;
        const bool reported = ctx.info().tail > 0.0;
        const double tail = reported ? ctx.info().tail : kUnreportedTailSeconds;
        require(tail <= 60.0, "the reported tail of " + formatNumber(tail) + " s is too long to check");
        Stimulus st = baseStimulus(ctx);
        st.noteOff = 4096;
        const int64_t silentFrom = st.noteOff + int64_t(std::ceil(tail * rate));
        const int64_t window = int64_t(0.1 * rate);
        st.frames = silentFrom + window;
        TestRender render(ctx.info(), st);
        const AudioBuffer out = render.run(plugin);
        const double p = peak(out, size_t(silentFrom));
        require(p <= kSilence, "the output still peaks at " + formatNumber(p) + " " +
                                   formatNumber(tail) + " s after the note-off (" +
                                   (reported ? "reported tail" : "no tail reported, allowed") + " " +
                                   formatNumber(tail) + " s)");
    });
}

// Renders at the current settings; the comparison tolerates what two renders of the same
// settings differ by, for plug-ins with free-running randomness.
void parameterResponse(Context& ctx, Report& report) {
    report.check("a parameter changes the output", [&] {
        Plugin& plugin = ctx.plugin();
        const std::vector<ParameterInfo> params = describeParameters(plugin);
        require(!params.empty(), "the plug-in has no parameters");
        TestRender render(ctx.info(), baseStimulus(ctx));
        setDefaults(plugin);
        const AudioBuffer reference = render.run(plugin);
        const double noise = peakDifference(reference, render.run(plugin));
        const double threshold = std::max(kAudible, 4.0 * noise);
        for (const ParameterInfo& p : params) {
            for (double fraction : {0.0, 1.0}) {
                if (valueAt(p, fraction) == p.defaultValue) continue;
                plugin.setParameter(p.id, valueAt(p, fraction));
                const double d = peakDifference(reference, render.run(plugin));
                plugin.setParameter(p.id, p.defaultValue);
                if (d > threshold) return;
            }
        }
        throw HostError("no parameter changes the output (each tried at its minimum and maximum)");
    });
}

}  // namespace

void registerResponseChecks(Registry& registry) {
    registry.add("effect response", 2, effectResponse);
    registry.add("instrument response", 2, instrumentResponse);
    registry.add("parameter response", 2, parameterResponse);
}

}  // namespace host::validate
