// Does the plug-in do anything: an effect's output differs from silence and follows its input;
// an instrument sounds for a note and falls silent after it; some parameter changes the output.
//
// These checks listen to the plug-in as it opens (its first program, its own settings), each
// render on a newly opened instance: reported defaults need not be a playable setting (an Audio
// Unit may report 0 for every parameter, which for an instrument is often silence), and what an
// earlier render leaves behind (oscillator phases, delay lines, held voices) would otherwise mask
// or fake a difference between two renders.
#include <cmath>
#include <memory>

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

// A render on a newly opened instance, with one parameter (when given) set first.
AudioBuffer freshRender(Context& ctx, TestRender& render, const ParameterInfo* p = nullptr, double value = 0.0) {
    std::unique_ptr<Plugin> plugin = ctx.open();
    if (p) plugin->setParameter(p->id, value);
    return render.run(*plugin);
}

void effectResponse(Context& ctx, Report& report) {
    if (ctx.info().instrument) return;
    report.check("effect: output differs from silence for a signal", [&] {
        require(ctx.info().inputs > 0, "the effect has no inputs");
        TestRender render(ctx.info(), baseStimulus(ctx));
        const double p = peak(freshRender(ctx, render));
        require(p > kSilence, "the output peaks at " + formatNumber(p) +
                                  " for noise peaking at 0.25 (silent at its initial settings)");
    });
    if (ctx.info().inputs == 0) return;
    report.check("effect: output follows its input", [&] {
        Stimulus a = baseStimulus(ctx), b = a;
        b.noiseSeed = a.noiseSeed + 1;
        TestRender first(ctx.info(), a), second(ctx.info(), b);
        const double d = peakDifference(freshRender(ctx, first), freshRender(ctx, second));
        require(d > kAudible, "two different inputs give the same output (peak difference " +
                                  formatNumber(d) + ")");
    });
}

void instrumentResponse(Context& ctx, Report& report) {
    if (!ctx.info().instrument) return;
    report.check("instrument: a note sounds", [&] {
        Stimulus st = baseStimulus(ctx);
        TestRender render(ctx.info(), st);
        const double p = peak(freshRender(ctx, render), 0, size_t(st.noteOff));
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
        const AudioBuffer out = freshRender(ctx, render);
        const double p = peak(out, size_t(silentFrom));
        require(p <= kSilence, "the output still peaks at " + formatNumber(p) + " " +
                                   formatNumber(tail) + " s after the note-off (" +
                                   (reported ? "reported tail" : "no tail reported, allowed") + " " +
                                   formatNumber(tail) + " s)");
    });
}

// Each parameter moved from its initial value to its minimum and its maximum; the comparison
// tolerates what two renders of the initial settings differ by, for plug-ins with randomness of
// their own.
void parameterResponse(Context& ctx, Report& report) {
    report.check("a parameter changes the output", [&] {
        const std::vector<ParameterInfo> params = describeParameters(*ctx.open());
        require(!params.empty(), "the plug-in has no parameters");
        TestRender render(ctx.info(), baseStimulus(ctx));
        const AudioBuffer reference = freshRender(ctx, render);
        const double noise = peakDifference(reference, freshRender(ctx, render));
        const double threshold = std::max(kAudible, 4.0 * noise);
        for (const ParameterInfo& p : params) {
            for (double fraction : {0.0, 1.0}) {
                if (valueAt(p, fraction) == p.value) continue;
                if (peakDifference(reference, freshRender(ctx, render, &p, valueAt(p, fraction))) > threshold)
                    return;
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
