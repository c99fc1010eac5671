#include "host/validate/Support.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <sstream>
#include <thread>

#include "host/lib/Signal.h"

namespace host::validate {

void require(bool condition, const std::string& what) {
    if (!condition) throw HostError(what);
}

std::string formatNumber(double value) {
    std::ostringstream s;
    s.precision(4);
    s << value;
    return s.str();
}

OutputStats analyse(const AudioBuffer& audio, size_t from, size_t to) {
    OutputStats stats;
    to = std::min(to, audio.frames());
    for (size_t c = 0; c < audio.channelCount(); ++c)
        for (size_t i = from; i < to; ++i) {
            const float s = audio.channels[c][i];
            const int kind = std::fpclassify(s);
            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL) {
                (kind == FP_SUBNORMAL ? stats.denormals : stats.nonFinite)++;
                if (stats.firstBadFrame < 0 || int64_t(i) < stats.firstBadFrame) {
                    stats.firstBadFrame = int64_t(i);
                    stats.firstBadChannel = c;
                    stats.firstBad = s;
                }
                continue;
            }
            stats.peak = std::max(stats.peak, double(std::fabs(s)));
        }
    return stats;
}

double peak(const AudioBuffer& audio, size_t from, size_t to) { return analyse(audio, from, to).peak; }

double peakDifference(const AudioBuffer& a, const AudioBuffer& b) {
    double worst = 0.0;
    for (size_t c = 0; c < std::min(a.channelCount(), b.channelCount()); ++c)
        for (size_t i = 0; i < std::min(a.frames(), b.frames()); ++i) {
            const double d = std::fabs(double(a.channels[c][i]) - double(b.channels[c][i]));
            if (!(d <= worst)) worst = std::isnan(d) ? INFINITY : d;
        }
    return worst;
}

int64_t firstDifference(const AudioBuffer& a, const AudioBuffer& b, double threshold) {
    int64_t first = -1;
    for (size_t c = 0; c < std::min(a.channelCount(), b.channelCount()); ++c)
        for (size_t i = 0; i < std::min(a.frames(), b.frames()); ++i)
            if (!(std::fabs(double(a.channels[c][i]) - double(b.channels[c][i])) <= threshold)) {
                if (first < 0 || int64_t(i) < first) first = int64_t(i);
                break;
            }
    return first;
}

double peakBound(const PluginInfo& info) {
    return kGrowthCeiling * (info.instrument ? double(kChordNotes) : kInputPeak);
}

void requireClean(const PluginInfo& info, const AudioBuffer& audio, const std::string& where) {
    const OutputStats s = analyse(audio);
    const std::string prefix = where.empty() ? "" : where + ": ";
    if (s.nonFinite > 0 || s.denormals > 0) {
        std::ostringstream what;
        what << prefix << (s.nonFinite > 0 ? std::to_string(s.nonFinite) + " non-finite" : "")
             << (s.nonFinite > 0 && s.denormals > 0 ? " and " : "")
             << (s.denormals > 0 ? std::to_string(s.denormals) + " denormal" : "")
             << " samples, the first " << s.firstBad << " at channel " << s.firstBadChannel
             << ", frame " << s.firstBadFrame;
        throw HostError(what.str());
    }
    const double bound = peakBound(info);
    if (s.peak <= bound) return;
    const size_t window = std::max<size_t>(1, size_t(kJudgedSeconds * audio.sampleRate));
    for (size_t from = 0; from < audio.frames(); from += window) {
        const double p = peak(audio, from, from + window);
        if (p > bound)
            throw HostError(prefix + "output peaks at " + formatNumber(p) + " in the " +
                            formatNumber(kJudgedSeconds) + " s from " + formatNumber(double(from) / audio.sampleRate) +
                            " s, past its ceiling " + formatNumber(bound) + " (" + formatNumber(kGrowthCeiling) +
                            " times the input's peak)");
    }
}

namespace {

double rms(const AudioBuffer& audio, size_t from, size_t to = SIZE_MAX) {
    double sum = 0.0;
    size_t n = 0;
    to = std::min(to, audio.frames());
    for (size_t c = 0; c < audio.channelCount(); ++c)
        for (size_t i = from; i < to; ++i, ++n) sum += double(audio.channels[c][i]) * audio.channels[c][i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

std::string dbText(double level) { return formatNumber(20.0 * std::log10(level)) + " dBFS"; }

}  // namespace

TestRender::TestRender(const PluginInfo& info, const Stimulus& st) : stimulus_(st), instrument_(info.instrument) {
    settings_.sampleRate = st.rate;
    settings_.blockSize = st.block;
    settings_.frames = st.frames;
    if (info.inputs > 0) {
        input_ = makeSignal("noise", st.rate, static_cast<size_t>(st.frames), st.noiseSeed);
        settings_.input = &input_;
    }
    if (info.instrument) {
        static_assert(kChordNotes == 3, "the chord below");
        for (uint8_t note : {60, 64, 67}) {
            settings_.midi.push_back(midiMessage(0, 0x90, note, 100));
            if (st.noteOff >= 0) settings_.midi.push_back(midiMessage(st.noteOff, 0x80, note, 0));
        }
        sortMidi(settings_.midi);
    }
}

AudioBuffer TestRender::run(Plugin& plugin) { return renderPlugin(plugin, settings_, briefStep); }

namespace {

// The level of the output and of the new instance's over the last kJudgedSeconds, and the output's
// over the same span kHeldSeconds / 2 earlier.
struct Settling {
    double got = 0.0, expected = 0.0, earlier = 0.0;

    bool settled() const {
        const double tolerance = std::pow(10.0, kSettledDb / 20.0);
        return (got < kSilence && expected < kSilence) || (got <= tolerance * expected && expected <= tolerance * got);
    }
    // Still moving towards the new instance's level (silence counting as kSilence), by
    // kSettledDb / 2 over the last half of the hold: a resonance ringing down, say.
    bool approaching() const {
        const auto distance = [&](double level) {
            return std::fabs(20.0 * std::log10(std::max(level, kSilence) / std::max(expected, kSilence)));
        };
        return distance(earlier) - distance(got) >= kSettledDb / 2.0;
    }
};

}  // namespace

namespace {

// A new instance given the plug-in's settings before its first render: the state it saves, and
// then each parameter whose value the load left elsewhere (a plug-in may reset some parameters as
// a state loads) set to the plug-in's value.
std::unique_ptr<Plugin> openWithSettingsOf(const Context& ctx, Plugin& plugin) {
    std::unique_ptr<Plugin> twin = ctx.open();
    twin->loadState(plugin.saveState());
    const std::vector<ParameterInfo> loaded = describeParameters(*twin);
    for (const ParameterInfo& p : describeParameters(plugin)) {
        const auto same =
            std::find_if(loaded.begin(), loaded.end(), [&](const ParameterInfo& q) { return q.id == p.id; });
        if (same != loaded.end() && same->value != p.value) twin->setParameter(p.id, p.value);
    }
    return twin;
}

}  // namespace

namespace {

size_t releaseWindow(const AudioBuffer& out) {
    return std::max<size_t>(1, size_t(kReleaseWindowSeconds * out.sampleRate));
}

// A render's peak over the kReleaseWindowSeconds before its notes are released at `release`.
double levelAtRelease(const AudioBuffer& out, size_t release) {
    return peak(out, release - std::min(release, releaseWindow(out)), release);
}

// How a render sounds after its notes are released at frame `release`: its level then, and how
// long after it the output last peaks above `floor` (in windows of kReleaseWindowSeconds), or
// `endless` where its last window still does. Given `endedAfter` (seconds), the tail ends at the
// first silence (below `floor`) that lasts that long: what sounds after it is not held on by
// the voices released.
struct Tail {
    double atRelease = 0.0;
    double lasts = 0.0;
    bool endless = false;
};

Tail tailOf(const AudioBuffer& out, size_t release, double floor, double endedAfter = -1.0) {
    const size_t window = releaseWindow(out);
    const size_t silence = endedAfter >= 0.0 ? size_t(endedAfter * out.sampleRate) : SIZE_MAX;
    Tail tail;
    tail.atRelease = levelAtRelease(out, release);
    size_t loudEnd = release;
    for (size_t from = release; from < out.frames() && from - loudEnd < silence; from += window)
        if (peak(out, from, from + window) > floor) loudEnd = std::min(out.frames(), from + window);
    tail.lasts = double(loudEnd - release) / out.sampleRate;
    tail.endless = loudEnd == out.frames() && loudEnd > release;
    return tail;
}

// Whether a render, once its tail after `release` has fallen kEchoDb below `atRelease` (its
// level then), peaks again more than 20 dB above that: an echo.
bool echoes(const AudioBuffer& out, size_t release, double atRelease) {
    const size_t window = releaseWindow(out);
    const double fallen = atRelease * std::pow(10.0, -kEchoDb / 20.0);
    bool fell = false;
    for (size_t from = release; from < out.frames(); from += window) {
        const double level = peak(out, from, from + window);
        if (fell && level > 10.0 * fallen) return true;
        fell = fell || level < fallen;
    }
    return false;
}

// How far above the silence level a peak is, in dB (0 at or below it).
double aboveSilenceDb(double level) { return std::max(0.0, 20.0 * std::log10(std::max(level, kSilence) / kSilence)); }

}  // namespace

void TestRender::runReleased(const Context& ctx, Plugin& plugin, const std::string& where) {
    const std::string prefix = where.empty() ? "" : where + ": ";
    // The changes with the chord held, released at the first frame after them, and the tail in
    // large blocks.
    Stimulus st = stimulus_;
    const int64_t release = st.frames;
    st.noteOff = release;
    st.frames += int64_t(kReleaseTailSeconds * st.rate);
    TestRender released(ctx.info(), st);
    released.settings_.automation = settings_.automation;
    released.settings_.heldFrom = release;
    const AudioBuffer out = released.run(plugin);
    requireClean(ctx.info(), out, where);
    const Tail tail = tailOf(out, size_t(release), kSilence);
    // Only a tail that still sounds at the end of the render can be a voice that does not stop:
    // one that ends within it, if later than a new instance's, may be state the settings' history
    // left (a modulator's rate or phase, a line's contents) bringing up a released voice's tail
    // that the new instance's keeps below silence.
    if (!tail.endless) return;

    // What the settings allow: a new instance given the final settings before its first render,
    // the same chord released at the same frame, shows how long its release, attack, arpeggio
    // and effects let it sound (a delay fed back in full never ends).
    const std::unique_ptr<Plugin> twin = openWithSettingsOf(ctx, plugin);
    released.settings_.automation.clear();
    const AudioBuffer reference = released.run(*twin);
    requireClean(ctx.info(), reference, prefix + "a new instance given the final settings");
    const double referenceAt = levelAtRelease(reference, size_t(release));
    // Nothing to judge by: it plays (next to) nothing when its notes are released (a slow attack
    // that has barely begun).
    if (aboveSilenceDb(referenceAt) < kReleaseJudgedDb) return;
    // A release need not fall at one rate (a fast stage, then a long quiet one: a second
    // envelope, an effect's tail), and from a quieter start its later stages may stay below
    // silence throughout: the new instance is followed down as far below its level at the
    // release as silence is below the plug-in's (a voice that reached its level while the new
    // instance's is still in its attack, say).
    const double below = tail.atRelease > referenceAt ? referenceAt / tail.atRelease : 1.0;
    const Tail allowed = tailOf(reference, size_t(release), kSilence * below);
    // It sounds past the render too (a delay fed back in full), or it sounds again after its
    // release fell away (an echo): its tail depends on what was fed into it, which the new
    // instance cannot repeat: nothing to judge by.
    if (allowed.endless || echoes(reference, size_t(release), referenceAt)) return;
    const double bound = kReleaseFactor * allowed.lasts + kReleaseGraceSeconds;
    const double rendered = kReleaseTailSeconds - kReleaseWindowSeconds;
    if (bound >= rendered) return;
    // Silent for longer than the settings let a release last, its voices have stopped: what
    // sounds after that silence is an echo of what played before (a delay line fed while the
    // settings were elsewhere, which the new instance never played into), not a voice.
    const Tail voices = tailOf(out, size_t(release), kSilence, bound);
    if (!voices.endless) return;
    require(false, prefix + "with its notes released after the changes it still sounds at the end of the " +
                       formatNumber(kReleaseTailSeconds) + " s rendered, where a new instance given the final "
                       "settings falls as far below its level at the same release in " +
                       formatNumber(allowed.lasts) + " s (" + formatNumber(bound) +
                       " s allowed): a voice does not stop");
}

void TestRender::runSettled(const Context& ctx, Plugin& plugin, const std::string& where) {
    if (instrument_) {
        // An instrument's voices a new instance cannot repeat: the ceiling, and its release
        // against what its settings allow, judge.
        runReleased(ctx, plugin, where);
        return;
    }
    const std::string prefix = where.empty() ? "" : where + ": ";
    // Renders the changes, and then `returning` (at the first frame held) when given, then holds
    // for heldSeconds; a new instance given the settings the plug-in ends at renders the same.
    const std::string returned = prefix + "with its settings back at their defaults after the changes";
    const auto renderHeld = [&](double heldSeconds, const std::vector<AutomationPoint>& returning) {
        Stimulus st = stimulus_;
        const int64_t changes = st.frames;
        st.frames += int64_t(heldSeconds * st.rate);
        TestRender held(ctx.info(), st);
        held.settings_.automation = settings_.automation;
        for (AutomationPoint point : returning) {
            point.frame = changes;
            held.settings_.automation.push_back(point);
        }
        held.settings_.heldFrom = changes;
        const AudioBuffer out = held.run(plugin);
        requireClean(ctx.info(), out, returning.empty() ? where : returned);

        // A new instance given the final settings before its first render, in the same blocks.
        const std::unique_ptr<Plugin> twin = openWithSettingsOf(ctx, plugin);
        held.settings_.automation.clear();
        const AudioBuffer reference = held.run(*twin);
        requireClean(ctx.info(), reference, prefix + "a new instance given the final settings");

        const size_t total = out.frames(), window = size_t(kJudgedSeconds * st.rate);
        const size_t judged = total - std::min(total, window);
        const size_t earlier = judged - std::min(judged, size_t(kHeldSeconds / 2.0 * st.rate));
        return Settling{rms(out, judged), rms(reference, judged), rms(out, earlier, earlier + window)};
    };
    double heldSeconds = kHeldSeconds;
    Settling level = renderHeld(heldSeconds, {});
    if (!level.settled() && level.approaching()) {
        // Settings that ring down slowly (a steep resonant filter near its floor) get one longer
        // hold, which a plug-in that never comes back does not pass either.
        heldSeconds = kLongestHeldSeconds;
        level = renderHeld(heldSeconds, {});
    }
    if (level.settled()) return;
    // What a plug-in holds may depend on the way it reached its settings (a coefficient cache
    // that keeps the first design of each band, a glide that stops within a dead band), most
    // audibly at steep slopes near a cutoff's floor. Where it does not settle where a new
    // instance does, it must come back when its settings return to their defaults after the
    // same changes: a filter that runs away, or a state that stays broken, does not.
    std::vector<AutomationPoint> defaults;
    for (const ParameterInfo& p : describeParameters(plugin)) defaults.push_back({0, p.id, p.defaultValue});
    const Settling back = renderHeld(kHeldSeconds, defaults);
    require(back.settled(), prefix + formatNumber(heldSeconds) + " s after the last change, the last " +
                                formatNumber(kJudgedSeconds) + " s is at " + dbText(level.got) +
                                " RMS, a new instance given the final settings at " + dbText(level.expected) +
                                " with the same input: it does not settle where its settings do (nor, with its "
                                "settings back at their defaults after the changes, where a new instance does: " +
                                dbText(back.got) + " against " + dbText(back.expected) + ")");
}

void briefStep() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

double valueAt(const ParameterInfo& p, double fraction) { return p.min + (p.max - p.min) * fraction; }

std::vector<ParameterInfo> describeParameters(Plugin& plugin) {
    std::vector<ParameterInfo> all;
    for (int id : plugin.parameterIds())
        if (auto p = plugin.parameter(id)) all.push_back(*p);
    return all;
}

void setDefaults(Plugin& plugin) {
    for (const ParameterInfo& p : describeParameters(plugin)) plugin.setParameter(p.id, p.defaultValue);
}

std::vector<double> parameterValues(Plugin& plugin) {
    std::vector<double> values;
    for (int id : plugin.parameterIds())
        if (auto p = plugin.parameter(id)) values.push_back(p->value);
    return values;
}

void requireParametersInRange(Plugin& plugin) {
    for (const ParameterInfo& p : describeParameters(plugin))
        if (!std::isfinite(p.value) || p.value < std::min(p.min, p.max) || p.value > std::max(p.min, p.max))
            throw HostError("parameter " + std::to_string(p.id) + " (" + p.name + ") is " + formatNumber(p.value) +
                            ", outside " + formatNumber(p.min) + " .. " + formatNumber(p.max));
}

void requireStateRoundTrip(Plugin& plugin, std::mt19937& random) {
    plugin.loadState(plugin.saveState());
    const std::vector<uint8_t> saved = plugin.saveState();
    const std::vector<double> values = parameterValues(plugin);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (const ParameterInfo& p : describeParameters(plugin)) plugin.setParameter(p.id, valueAt(p, fraction(random)));
    plugin.loadState(saved);
    require(plugin.saveState() == saved, "the state saved again differs from the one loaded");
    require(parameterValues(plugin) == values, "parameters not restored by the state");
}

TimedMidiEvent midiMessage(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    TimedMidiEvent e;
    e.frame = frame;
    e.bytes[0] = status;
    e.bytes[1] = data1;
    e.bytes[2] = data2;
    e.size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    return e;
}

void sortMidi(std::vector<TimedMidiEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.frame < b.frame; });
}

void sortAutomation(std::vector<AutomationPoint>& points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.frame < b.frame; });
}

}  // namespace host::validate
