// The parameter side of the events group: changes from a second thread while the audio thread
// renders, more scheduled changes of one parameter in one render than its list holds, and
// scheduled fades of a level parameter (steps, and on an Audio Unit ramps), judged by what the
// plug-in then plays.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

#include "host/validate/EventRender.h"
#include "host/validate/Support.h"

namespace host::validate::events {

namespace {

// Every interface: random parameters at random values from the calling thread while the audio
// thread renders; then, in renders of their own after the producer's last changes went out, one
// parameter gets two values, the second of which must hold. (One: a parameter may move another,
// as linked filters or a mode that swaps two sections' settings do, so only the last one set has
// a value of its own to check.)
void parametersFromSecondThread(Context& ctx, Report& report) {
    const std::string name = "events: parameters from a second thread while rendering keep the last value";
    report.check(name, [&] {
        const std::unique_ptr<Plugin> plugin = ctx.open();
        std::mt19937 random = ctx.random(name);
        const std::vector<ParameterInfo> params = someParameters(*plugin, random, SIZE_MAX);
        require(!params.empty(), "the plug-in has no parameter with a range");
        const ParameterInfo& chosen = params.front();
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        const int64_t producing = ctx.scaled(64);
        ProducerGate gate(producing);
        Blocks blocks;
        blocks.count = producing + 4;
        gate.attach(blocks);
        std::vector<std::pair<ParameterInfo, double>> last;
        Producing produced;
        const AudioBuffer out = renderBlocks(*plugin, ctx.info(), blocks, ctx.seed(), [&] {
            produced = gate.run(
                [&](uint64_t) {
                    const ParameterInfo& p = params[random() % params.size()];
                    plugin->setParameter(p.id, valueAt(p, fraction(random)));
                },
                [&] {
                    const bool up = random() % 2;
                    plugin->setParameter(chosen.id, valueAt(chosen, up ? 0.1 * fraction(random) : 1.0 - 0.1 * fraction(random)));
                    last.emplace_back(chosen, valueAt(chosen, up ? 1.0 - 0.1 * fraction(random) : 0.1 * fraction(random)));
                    plugin->setParameter(chosen.id, last.back().second);
                });
        });
        requireBounded(produced, producing, "parameter changes");
        requireClean(ctx.info(), out);
        requireParametersInRange(*plugin);
        requireLastValues(*plugin, last, "changes from a second thread while rendering");
    });
}

// Audio Units: in one render, more scheduled changes of one parameter (AudioUnitScheduleParameters,
// at increasing offsets) than a list of 1,024 holds; the last of them must hold afterwards. Each
// parameter is flooded in a run of its own and read back before the next is flooded, since
// changing one parameter may move another.
void manyScheduledChanges(Context& ctx, Report& report) {
    if (ctx.plugin().api() != Api::AudioUnit) return;
    const std::string name = "events: more scheduled changes in a render than a list holds keep the last value";
    report.check(name, [&] {
        const std::unique_ptr<Plugin> plugin = ctx.open();
        std::mt19937 random = ctx.random(name);
        const std::vector<ParameterInfo> chosen = someParameters(*plugin, random, 4);
        require(!chosen.empty(), "the plug-in has no parameter with a range");
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        for (const ParameterInfo& p : chosen) {
            std::vector<ParameterChange> flood;
            const int count = 1025 + int(random() % 100);
            const bool up = random() % 2;
            for (int i = 0; i < count; ++i) {
                const double f = 0.4 * fraction(random);
                ParameterChange c;
                c.frame = i * kBlock / count;
                c.id = p.id;
                c.value = valueAt(p, (i + 1 < count) == up ? f : 1.0 - f);
                flood.push_back(c);
            }
            Blocks blocks;
            blocks.count = 2;
            blocks.events = [&](int64_t b, std::vector<MidiEvent>&, std::vector<ParameterChange>& changes) {
                if (b == 0) changes = flood;
            };
            const AudioBuffer out = renderBlocks(*plugin, ctx.info(), blocks, ctx.seed());
            requireClean(ctx.info(), out);
            requireLastValues(*plugin, {{p, flood.back().value}}, "that many scheduled changes in one render");
        }
    });
}

// ---- Fades ----

// A fade's timeline, in blocks: the plug-in plays from block 0 (an instrument its test chord,
// held; an effect seeded noise), the fade runs from kFadeBlock, and the level is judged over the
// last kJudgedBlocks after kSettleSeconds have passed since the fade's end (a plug-in may glide
// to a new level).
constexpr int64_t kFadeBlock = 8;
constexpr double kSettleSeconds = 0.3;
const int64_t kJudgedBlocks = blocksFor(seconds(0.1));
const int64_t kFadeRunBlocks = kFadeBlock + 3 + blocksFor(seconds(kSettleSeconds)) + kJudgedBlocks;
// A level parameter must lower the output by this much at its minimum to be faded.
constexpr double kFaderRangeDb = 12.0;
// A fade must end within this much of the level its end value gives when set alone.
constexpr double kFadeToleranceDb = 3.0;

double rmsDb(const AudioBuffer& audio, size_t from) {
    double sum = 0.0;
    size_t n = 0;
    for (const std::vector<float>& channel : audio.channels)
        for (size_t i = from; i < channel.size(); ++i, ++n) sum += double(channel[i]) * channel[i];
    return 10.0 * std::log10(std::max(1e-30, n ? sum / double(n) : 0.0));
}

size_t judgedFrom() { return size_t(kFadeRunBlocks - kJudgedBlocks) * kBlock; }

// One run of the fade's timeline on a new instance, the fader at `start` before it renders.
AudioBuffer fadeRun(Context& ctx, const ParameterInfo& fader, double start,
                    const std::function<void(int64_t, std::vector<ParameterChange>&)>& fade) {
    const std::unique_ptr<Plugin> plugin = ctx.open();
    plugin->setParameter(fader.id, start);
    Blocks blocks;
    blocks.count = kFadeRunBlocks;
    blocks.events = [&](int64_t b, std::vector<MidiEvent>& midi, std::vector<ParameterChange>& changes) {
        if (b == 0 && ctx.info().instrument)
            for (uint8_t note : {60, 64, 67}) midi.push_back(message(0, 0x90, note, 100));
        if (fade) fade(b, changes);
    };
    return renderBlocks(*plugin, ctx.info(), blocks, ctx.seed());
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Parameters a listener hears as a level, by name: "volume", "gain" or "level" (not of an LFO or
// an envelope), the main ones ("main", "master", "output", or the word alone) first.
std::vector<ParameterInfo> levelCandidates(Plugin& plugin) {
    std::vector<std::pair<int, ParameterInfo>> ranked;
    for (const ParameterInfo& p : describeParameters(plugin)) {
        const std::string n = lower(p.name);
        if (!(p.max > p.min) || !(p.value > p.min)) continue;
        if (n.find("lfo") != std::string::npos || n.find("env") != std::string::npos) continue;
        const bool level = n.find("volume") != std::string::npos || n.find("gain") != std::string::npos ||
                           n.find("level") != std::string::npos;
        if (!level) continue;
        const bool main = n == "volume" || n == "gain" || n == "level" || n.find("main") != std::string::npos ||
                          n.find("master") != std::string::npos || n.find("output") != std::string::npos ||
                          n.find("input") != std::string::npos;
        ranked.emplace_back(main ? 0 : 1, p);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ParameterInfo> out;
    for (const auto& [rank, p] : ranked) out.push_back(p);
    return out;
}

struct Fader {
    ParameterInfo param;
    AudioBuffer atMinimum;  // the timeline with the minimum set before it renders
};

// The first candidate whose minimum lowers what the plug-in plays by kFaderRangeDb at the end of
// the timeline; none when no candidate does (the fades are then not judged).
std::optional<Fader> findFader(Context& ctx) {
    const std::unique_ptr<Plugin> plugin = ctx.open();
    const std::vector<ParameterInfo> candidates = levelCandidates(*plugin);
    for (size_t i = 0; i < candidates.size() && i < 3; ++i) {
        const ParameterInfo& p = candidates[i];
        const AudioBuffer playing = fadeRun(ctx, p, p.value, {});
        if (!(peak(playing, judgedFrom()) > kAudible)) continue;
        AudioBuffer quiet = fadeRun(ctx, p, p.min, {});
        if (rmsDb(quiet, judgedFrom()) <= rmsDb(playing, judgedFrom()) - kFaderRangeDb) return Fader{p, std::move(quiet)};
    }
    return std::nullopt;
}

// Throws unless the faded run ends at the level of the minimum set alone: in silence where that
// is silent.
void requireFadedLevel(const Fader& f, const AudioBuffer& faded, const std::string& how) {
    const size_t from = judgedFrom();
    const double quietPeak = peak(f.atMinimum, from);
    const double fadedPeak = peak(faded, from);
    const std::string what = "parameter " + std::to_string(f.param.id) + " (" + f.param.name + ") faded to " +
                             formatNumber(f.param.min) + " by " + how;
    if (quietPeak <= kSilence) {
        require(fadedPeak <= kSilence, what + " still sounds " + formatNumber(kSettleSeconds) +
                                           " s after the fade (peak " + formatNumber(fadedPeak) +
                                           "), though that value set alone is silent");
        return;
    }
    const double got = rmsDb(faded, from), expected = rmsDb(f.atMinimum, from);
    require(std::fabs(got - expected) <= kFadeToleranceDb,
            what + " ends at " + formatNumber(got) + " dB RMS, not at the " + formatNumber(expected) +
                " dB RMS that value gives when set alone");
}

// A scheduled fade of a level parameter to its minimum, in the ways a host sends one: steps in
// successive blocks (every interface), and on an Audio Unit ramps, one that ends with its render,
// one that ends inside it and one that runs on into the next render (scheduled again there from a
// negative offset, as hosts do). What the plug-in plays afterwards must be what the minimum gives
// set alone: a value the engine loses is heard.
void scheduledFades(Context& ctx, Report& report) {
    const std::string name = "events: a scheduled fade ends at the level of its last value";
    // A plug-in without a parameter a listener hears as a level has no fade to judge.
    std::optional<Fader> fader;
    std::exception_ptr failed;
    try {
        fader = findFader(ctx);
    } catch (...) {
        failed = std::current_exception();
    }
    if (!fader && !failed) return;
    report.check(name, [&] {
        if (failed) std::rethrow_exception(failed);
        const ParameterInfo& p = fader->param;
        const double from = p.value, to = p.min;
        struct Fade {
            const char* how;
            std::function<void(int64_t, std::vector<ParameterChange>&)> events;
        };
        auto step = [&](int frame, double value) {
            ParameterChange c;
            c.frame = frame;
            c.id = p.id;
            c.value = value;
            return c;
        };
        auto ramp = [&](int frame, int length, double a, double b) {
            ParameterChange c = step(frame, b);
            c.rampFrames = length;
            c.rampFrom = a;
            return c;
        };
        std::vector<Fade> fades{{"steps in three blocks", [&](int64_t b, std::vector<ParameterChange>& changes) {
                                     const int64_t k = b - kFadeBlock;
                                     if (k >= 0 && k < 3) changes.push_back(step(128, from + (to - from) * double(k + 1) / 3.0));
                                 }}};
        if (ctx.plugin().api() == Api::AudioUnit) {
            fades.push_back({"a ramp that ends with its render", [&](int64_t b, std::vector<ParameterChange>& changes) {
                                 if (b == kFadeBlock) changes.push_back(ramp(128, kBlock - 128, from, to));
                             }});
            fades.push_back({"a ramp that ends inside its render", [&](int64_t b, std::vector<ParameterChange>& changes) {
                                 if (b == kFadeBlock) changes.push_back(ramp(64, 256, from, to));
                             }});
            fades.push_back({"a ramp over two renders", [&](int64_t b, std::vector<ParameterChange>& changes) {
                                 if (b == kFadeBlock) changes.push_back(ramp(256, kBlock, from, to));
                                 if (b == kFadeBlock + 1) changes.push_back(ramp(256 - kBlock, kBlock, from, to));
                             }});
        }
        for (const Fade& f : fades) {
            const AudioBuffer out = fadeRun(ctx, p, from, f.events);
            requireClean(ctx.info(), out, f.how);
            requireFadedLevel(*fader, out, f.how);
        }
    });
}

}  // namespace

void parameterEvents(Context& ctx, Report& report) {
    parametersFromSecondThread(ctx, report);
    manyScheduledChanges(ctx, report);
    scheduledFades(ctx, report);
}

}  // namespace host::validate::events
