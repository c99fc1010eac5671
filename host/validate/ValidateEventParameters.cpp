// The parameter side of the events group: changes from a second thread while the audio thread
// renders (also one parameter alone while renders run at a steady pace), more scheduled changes
// of one parameter in one render than its list holds, and scheduled fades of a level parameter
// (steps, and on an Audio Unit ramps), judged by what the plug-in then reports and plays.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "host/validate/EventRender.h"
#include "host/validate/Support.h"

namespace host::validate::events {

namespace {

// The paced phase: a render starts every kPace; one parameter is sent every kSendPace while the
// first kPacedBlocks render, then one value inside a render, tried in at most kLandingBlocks
// renders.
constexpr std::chrono::nanoseconds kPace = std::chrono::milliseconds(2);
constexpr std::chrono::microseconds kSendPace{100};
constexpr std::chrono::nanoseconds kWake = std::chrono::microseconds(300);
constexpr int64_t kPacedBlocks = 24;
constexpr int64_t kLandingBlocks = 200;

struct Paced {
    double last = 0.0;    // the value sent last
    bool inside = false;  // it was sent while a render ran
};

// Renders paced by the clock while the calling thread sends values of `p` alone, near one end of
// its range and then the other in turn: every kSendPace wherever they fall while the first
// renders run, then one sent a random part of the previous render's length into a render that
// has not ended by then, near the end away from what the parameter holds. Two renders follow.
Paced sendWhileRendering(Context& ctx, Plugin& plugin, const ParameterInfo& p, std::mt19937& random) {
    std::atomic<int64_t> beginNs{0}, rendering{-1}, startNs{0}, tookNs{0}, done{0}, landed{-1};
    std::atomic<bool> ready{false}, over{false};
    Blocks blocks;
    blocks.count = kPacedBlocks + kLandingBlocks + 2;
    blocks.starting = [&](int64_t b) {
        if (b == 0) {
            // The pace starts once the sender runs.
            while (!ready.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
            beginNs.store(nowNs());
        }
        // Until its slot: asleep, and awake (spinning) for the last kWake of it, so that the render
        // does not start on the sender's core, where the sender would wait for it to end.
        const int64_t slot = beginNs.load() + b * kPace.count();
        if (landed.load() < 0 && nowNs() < slot - kWake.count())
            std::this_thread::sleep_for(std::chrono::nanoseconds(slot - kWake.count() - nowNs()));
        while (landed.load() < 0 && nowNs() < slot) {
        }
        startNs.store(nowNs());
        rendering.store(b);
    };
    blocks.after = [&](int64_t b, const AudioBuffer&) {
        tookNs.store(nowNs() - startNs.load());
        rendering.store(-1);
        done.store(b + 1);
        const int64_t in = landed.load();
        return in < 0 || b < in + 2;
    };
    blocks.ended = [&] { over.store(true); };
    Paced sent;
    std::uniform_real_distribution<double> fraction(0.0, 1.0), share(0.25, 0.6);
    bool up = random() % 2;
    auto send = [&] {
        sent.last = valueAt(p, up ? 1.0 - 0.1 * fraction(random) : 0.1 * fraction(random));
        plugin.setParameter(p.id, sent.last);
        up = !up;
    };
    const AudioBuffer out = renderBlocks(plugin, ctx.info(), blocks, ctx.seed(), [&] {
        // The audio thread waits for this, also when the sender fails.
        struct Ready {
            std::atomic<bool>& flag;
            ~Ready() { flag.store(true); }
        } released{ready};
        ready.store(true);
        do {
            send();
            std::this_thread::sleep_for(kSendPace);
        } while (!over.load() && done.load() < kPacedBlocks);
        // Spinning from here on (a few renders, as a rule): a render may be short, and a sender
        // that sleeps or yields wakes too late for it on a busy machine.
        while (!over.load() && !sent.inside) {
            // The value goes to the other end from the one the parameter holds, so that losing
            // it shows, also for a switch or a parameter in steps.
            const std::optional<ParameterInfo> held = plugin.parameter(p.id);
            if (held) up = held->value < valueAt(p, 0.5);
            int64_t b = -1, start = 0;
            while (!over.load() && (b < 0 || rendering.load() != b)) {
                b = rendering.load();
                start = startNs.load();
            }
            if (b < 0) break;
            const int64_t at = start + int64_t(share(random) * double(tookNs.load()));
            while (nowNs() < at && rendering.load() == b) {
            }
            if (rendering.load() != b) continue;
            send();
            sent.inside = true;
            landed.store(b);
        }
    });
    requireClean(ctx.info(), out,
                 "parameter " + std::to_string(p.id) + " (" + p.name + ") alone at a steady pace");
    return sent;
}

// Every interface: random parameters at random values from the calling thread while the audio
// thread renders; then, in renders of their own after the producer's last changes went out, one
// parameter gets two values, the second of which must hold. (One: a parameter may move another,
// as linked filters or a mode that swaps two sections' settings do, so only the last one set has
// a value of its own to check.) Then the same parameter alone from the calling thread while the
// audio thread renders at a steady pace, the last value sent while a render runs; it must hold.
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
        requireClean(ctx.info(), out, "random parameters at random values");
        requireParametersInRange(*plugin);
        requireLastValues(*plugin, ctx.info(), ctx.seed(), last,
                          "changes from a second thread while rendering");
        const Paced paced = sendWhileRendering(ctx, *plugin, chosen, random);
        requireParametersInRange(*plugin);
        requireLastValues(
            *plugin, ctx.info(), ctx.seed(), {{chosen, paced.last}},
            std::string(
                "its values alone from a second thread while renders ran at a steady pace (the last ") +
                (paced.inside ? "sent while a render ran)" : "sent wherever it fell)"));
    });
}

// More scheduled changes of one parameter in one render than a list of 1,024 holds: exactly the
// first count past it, and a random one up to 100 more.
std::vector<int> floodSizes(std::mt19937& random) { return {1025, 1026 + int(random() % 99)}; }

// `count` scheduled changes of p spread evenly over one render, change i at valueOf(i) (called
// in order).
std::vector<ParameterChange> scheduledFlood(const ParameterInfo& p, int count,
                                            const std::function<double(int)>& valueOf) {
    std::vector<ParameterChange> flood;
    for (int i = 0; i < count; ++i) {
        ParameterChange c;
        c.frame = i * kBlock / count;
        c.id = p.id;
        c.value = valueOf(i);
        flood.push_back(c);
    }
    return flood;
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
        for (const ParameterInfo& p : chosen)
            for (const int count : floodSizes(random)) {
                const bool up = random() % 2;
                const std::vector<ParameterChange> flood = scheduledFlood(p, count, [&](int i) {
                    const double f = 0.4 * fraction(random);
                    return valueAt(p, (i + 1 < count) == up ? f : 1.0 - f);
                });
                Blocks blocks;
                blocks.count = 2;
                blocks.events = [&](int64_t b, std::vector<MidiEvent>&,
                                    std::vector<ParameterChange>& changes) {
                    if (b == 0) changes = flood;
                };
                const AudioBuffer out = renderBlocks(*plugin, ctx.info(), blocks, ctx.seed());
                requireClean(ctx.info(), out);
                requireLastValues(*plugin, ctx.info(), ctx.seed(), {{p, flood.back().value}},
                                  std::to_string(count) + " scheduled changes in one render");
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
// the timeline; none when no candidate does.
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

// The fader of the checks that judge a level, looked for by the first of them that runs (its
// renders are that check's).
class FaderSearch {
public:
    // Skips the check when the plug-in has no fader.
    const Fader& get(Context& ctx) {
        if (!searched_) {
            fader_ = findFader(ctx);
            searched_ = true;
        }
        if (!fader_)
            skip("no parameter named for a level (volume, gain or level) lowers the output by " +
                 formatNumber(kFaderRangeDb) + " dB or more at its minimum, so no level can be judged");
        return *fader_;
    }

private:
    bool searched_ = false;
    std::optional<Fader> fader_;
};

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

// Audio Units: in one render, more scheduled changes of the fader than a list of 1,024 holds,
// each near its initial value but the last, its minimum. What the plug-in plays afterwards must be
// what the minimum gives set alone: an engine that keeps only what fits its list is heard, even
// where the parameter reports the last value.
void manyScheduledChangesHeard(Context& ctx, Report& report, FaderSearch& faders) {
    if (ctx.plugin().api() != Api::AudioUnit) return;
    const std::string name =
        "events: more scheduled changes in a render than a list holds end at the level of the last value";
    report.check(name, [&] {
        const Fader& fader = faders.get(ctx);
        const ParameterInfo& p = fader.param;
        std::mt19937 random = ctx.random(name);
        // Three quarters of the way or more from the minimum to the initial value.
        std::uniform_real_distribution<double> fraction(0.75, 1.0);
        for (const int count : floodSizes(random)) {
            const std::vector<ParameterChange> flood = scheduledFlood(p, count, [&](int i) {
                return i + 1 < count ? p.min + (p.value - p.min) * fraction(random) : p.min;
            });
            const AudioBuffer out =
                fadeRun(ctx, p, p.value, [&](int64_t b, std::vector<ParameterChange>& changes) {
                    if (b == kFadeBlock) changes = flood;
                });
            const std::string how = std::to_string(count) + " scheduled changes in one render";
            requireClean(ctx.info(), out, how);
            requireFadedLevel(fader, out, how);
        }
    });
}

// A scheduled fade of a level parameter to its minimum, in the ways a host sends one: steps in
// successive blocks (every interface), and on an Audio Unit ramps, one that ends with its render,
// one that ends inside it and one that runs on into the next render (scheduled again there from a
// negative offset, as hosts do). What the plug-in plays afterwards must be what the minimum gives
// set alone: a value the engine loses is heard.
void scheduledFades(Context& ctx, Report& report, FaderSearch& faders) {
    const std::string name = "events: a scheduled fade ends at the level of its last value";
    report.check(name, [&] {
        const Fader* fader = &faders.get(ctx);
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
    FaderSearch faders;
    manyScheduledChangesHeard(ctx, report, faders);
    scheduledFades(ctx, report, faders);
}

}  // namespace host::validate::events
