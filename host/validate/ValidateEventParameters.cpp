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

// The paced phase: a render starts every kPace. Values go out every kSendPace while the first
// kPacedBlocks render; then, kLandings times (scaled by the level), right up to a render (so that
// it starts with values pending) and once more inside it: the landing, at the other end of the
// range, anywhere from the call's entry on (a plug-in may apply what waits at the top of its
// render, before it asks for its input). A landing counts when the plug-in's own render (as its
// driver stamps it) was entered before the value was set and had not returned after it; it is
// read back kReadAfter renders later or more (those run unpaced), nothing sent between. Landings
// are tried in at most kLandingBlocks renders besides those.
constexpr std::chrono::nanoseconds kPace = std::chrono::milliseconds(2);
constexpr std::chrono::microseconds kSendPace{100};
constexpr std::chrono::nanoseconds kWake = std::chrono::microseconds(300);
constexpr std::chrono::nanoseconds kSpinSendPace = std::chrono::microseconds(20);
constexpr std::chrono::nanoseconds kArmWait = std::chrono::milliseconds(100);
constexpr int64_t kPacedBlocks = 8;
constexpr int kLandings = 8;  // at the default level; scaled by the level
constexpr int64_t kLandingBlocks = 200;
constexpr int64_t kReadAfter = 2;
// The renders whose lengths place a landing.
constexpr int64_t kRecentRenders = 8;
// A run of the paced phase in which no landing counted (on a busy machine the sender may be kept
// from running through every render it aimed at) is run again until one does, for this long at
// most from the first run's start.
constexpr std::chrono::seconds kLandingTime{60};

struct Landing {
    int64_t block = 0;      // the render it was set in
    double value = 0.0;     // set inside a render
    double reported = 0.0;  // what the parameter reported when read back
    int64_t held = 0;       // the renders after it before then
};

struct Paced {
    double last = 0.0;              // the value sent last
    std::vector<Landing> landings;  // those that counted
    AudioBuffer out;
};

// What the paced phase sends of one parameter: the values that go out at the pace, the value
// landed inside a render (both called for each value), and how many renders follow each landing
// that counted before it is read back, unpaced (the others, and any past twice as many as there
// are to count: kReadAfter).
struct PacedValues {
    std::function<double()> pending;
    std::function<double()> landing;
    int64_t hold = kReadAfter;
};

// Renders paced by the clock while the calling thread sends values of `p` alone (an instrument
// holds its test chord from the first render).
Paced sendWhileRendering(Context& ctx, Plugin& plugin, const ParameterInfo& p, const PacedValues& values,
                         std::mt19937& random) {
    // The landings, the renders tried for them (beyond those held), and at most twice as many
    // held as there are landings.
    const int landings = ctx.scaled(kLandings);
    const int64_t tried = kPacedBlocks + kLandingBlocks * landings / kLandings;
    const int holds = values.hold > kReadAfter ? 2 * landings : 0;
    const int64_t count = tried + holds * (values.hold - kReadAfter) + 1;
    // The span of each render's call into the plug-in (written before `done` passes it).
    std::vector<int64_t> enteredNs(size_t(count), 0), returnedNs(size_t(count), 0);
    RenderTimes times;
    std::atomic<int64_t> beginNs{0}, rendering{-1}, startNs{0}, done{0}, endAt{-1};
    std::atomic<bool> ready{false}, over{false}, stamped{false};
    // While a landing is held the renders run unpaced up to holdEnd, where the audio thread waits
    // until the sender has read the value back (holdEnd -1 again); the pace then starts again.
    std::atomic<int64_t> holdEnd{-1};
    // The render the sender aims at next, and the one it is ready for (its last value at the pace
    // has returned): that render starts once the sender is ready (or after kArmWait), so that no
    // value at the pace is still on its way into the plug-in when it begins.
    std::atomic<int64_t> aimed{-1}, armed{-1};
    Blocks blocks;
    blocks.count = count;
    blocks.times = &times;
    blocks.events = [&](int64_t b, std::vector<MidiEvent>& midi, std::vector<ParameterChange>&) {
        if (b == 0 && ctx.info().instrument)
            for (uint8_t note : {60, 64, 67}) midi.push_back(message(0, 0x90, note, 100));
    };
    blocks.starting = [&](int64_t b) {
        if (b == 0) {
            // The pace starts once the sender runs.
            while (!ready.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
            beginNs.store(nowNs());
        }
        // Until its slot: asleep, and awake (spinning) for the last kWake of it, so that the render
        // does not start on the sender's core, where the sender would wait for it to end. The
        // renders after the sender's last value run unpaced.
        if (holdEnd.load() >= 0 && b >= holdEnd.load()) {
            while (holdEnd.load() >= 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
            beginNs.store(nowNs() - b * kPace.count());
        }
        const int64_t slot = beginNs.load() + b * kPace.count();
        const bool paced = endAt.load() < 0 && holdEnd.load() < 0;
        if (paced && nowNs() < slot - kWake.count())
            std::this_thread::sleep_for(std::chrono::nanoseconds(slot - kWake.count() - nowNs()));
        while (paced && nowNs() < slot) {
        }
        if (aimed.load() == b) {
            const int64_t until = nowNs() + kArmWait.count();
            while (armed.load() != b && aimed.load() == b && nowNs() < until) std::this_thread::yield();
        }
        startNs.store(nowNs());
        rendering.store(b);
    };
    blocks.after = [&](int64_t b, const AudioBuffer&) {
        const int64_t end = nowNs(), start = startNs.load();
        const int64_t called = times.entered.load(), out = times.returned.load();
        // The plug-in's render spans its driver's call, from its entry to its return; a driver
        // that does not stamp leaves the validator's own window.
        const bool byDriver = called >= start && out >= called;
        if (byDriver) stamped.store(true);
        enteredNs[size_t(b)] = byDriver ? called : start;
        returnedNs[size_t(b)] = byDriver ? out : end;
        rendering.store(-1);
        done.store(b + 1);
        const int64_t e = endAt.load();
        return e < 0 || b + 1 < e;
    };
    blocks.ended = [&] { over.store(true); };
    Paced sent;
    std::uniform_real_distribution<double> share(0.0, 0.8);
    int64_t pendingNs = 0;  // when the last value at the pace had been set
    auto sendPending = [&] {
        sent.last = values.pending();
        plugin.setParameter(p.id, sent.last);
        pendingNs = nowNs();
    };
    sent.out = renderBlocks(plugin, ctx.info(), blocks, ctx.seed(), [&] {
        // The audio thread waits for this, also when the sender fails, and ends the run with one
        // render more.
        struct Release {
            std::atomic<bool>& ready;
            std::atomic<int64_t>& endAt;
            std::atomic<int64_t>& done;
            std::atomic<int64_t>& holdEnd;
            ~Release() {
                ready.store(true);
                endAt.store(done.load() + 1);
                holdEnd.store(-1);
            }
        } release{ready, endAt, done, holdEnd};
        ready.store(true);
        int64_t target = kPacedBlocks, held = 0;
        int holding = holds;  // the landings that may still be held
        while (!over.load() && int(sent.landings.size()) < landings && target - held < tried &&
               target + values.hold < count) {
            // At the pace until the render before the target has ended and the target's slot is
            // near (half a pace ahead: a sleep may last much longer than asked on a busy machine).
            // The target render waits for the last of the values at the pace (below).
            aimed.store(target);
            while (!over.load() &&
                   (done.load() < target || nowNs() < beginNs.load() + target * kPace.count() - kPace.count() / 2)) {
                sendPending();
                std::this_thread::sleep_for(kSendPace);
            }
            // Spinning from here on: right up to the target render values go out, and a render
            // may be short (a sender that sleeps or yields wakes too late for it on a busy machine).
            int64_t lastSend = 0;
            while (!over.load() && rendering.load() != target && done.load() <= target) {
                if (done.load() == target && armed.load() != target) {
                    sendPending();
                    armed.store(target);
                } else if (armed.load() != target && nowNs() - lastSend >= kSpinSendPace.count()) {
                    sendPending();
                    lastSend = nowNs();
                }
            }
            aimed.store(-1);
            const int64_t start = startNs.load();
            // The target render must begin with a value pending: one set after the render before
            // it returned (a sender that woke late on a busy machine sent none).
            if (over.load() || rendering.load() != target || pendingNs <= returnedNs[size_t(target - 1)] ||
                pendingNs > start) {
                target = done.load() + 1;
                continue;
            }
            // Inside the target render once the driver has called into the plug-in, a random share
            // of the shortest of its recent renders later (their lengths vary: aiming at a share
            // of the last one often lands after a short one's end): from the top of its render on.
            while (stamped.load() && rendering.load() == target && times.entered.load() < start) {
            }
            const int64_t entered = stamped.load() ? times.entered.load() : start;
            int64_t shortest = INT64_MAX;
            for (int64_t b = std::max<int64_t>(0, target - kRecentRenders); b < target; ++b)
                shortest = std::min(shortest, returnedNs[size_t(b)] - enteredNs[size_t(b)]);
            const int64_t at = entered + int64_t(share(random) * double(shortest));
            while (rendering.load() == target && nowNs() < at) {
            }
            if (rendering.load() != target) {
                target = done.load() + 1;
                continue;
            }
            Landing landing;
            landing.value = values.landing();
            const int64_t t0 = nowNs();
            plugin.setParameter(p.id, landing.value);
            const int64_t t1 = nowNs();
            sent.last = landing.value;
            landing.block = target;
            // Only a landing that counted is held (the target render has returned by then).
            while (!over.load() && done.load() <= target) std::this_thread::sleep_for(std::chrono::microseconds(20));
            const bool counted =
                done.load() > target && enteredNs[size_t(target)] <= t0 && returnedNs[size_t(target)] >= t1;
            const int64_t hold = counted && holding > 0 ? values.hold : kReadAfter;
            if (hold > kReadAfter) --holding;
            holdEnd.store(target + 1 + hold);
            while (!over.load() && done.load() < target + 1 + hold)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            held += hold - kReadAfter;
            if (done.load() < target + 1 + hold) break;
            landing.held = hold;
            const std::optional<ParameterInfo> reported = plugin.parameter(p.id);
            require(reported.has_value(), "parameter " + std::to_string(p.id) + " is gone");
            landing.reported = reported->value;
            if (counted) sent.landings.push_back(landing);
            // One render with values at the pace before the next landing.
            target = done.load() + 1;
            holdEnd.store(-1);
        }
    });
    requireClean(ctx.info(), sent.out,
                 "parameter " + std::to_string(p.id) + " (" + p.name + ") alone at a steady pace");
    return sent;
}

// Throws unless every counted landing read back as its value does set alone, and (where none
// counted) the value sent last holds.
void requireLandings(Plugin& plugin, const PluginInfo& info, uint32_t seed, const ParameterInfo& p,
                     const Paced& paced) {
    const std::string how = "its values alone from a second thread while renders ran at a steady pace";
    if (paced.landings.empty()) {
        requireLastValues(plugin, info, seed, {{p, paced.last}}, how + " (the last sent wherever it fell)");
        return;
    }
    std::vector<std::pair<double, double>> alone;  // value, what it reports set alone
    for (size_t k = 0; k < paced.landings.size(); ++k) {
        const Landing& l = paced.landings[k];
        auto known = std::find_if(alone.begin(), alone.end(), [&](const auto& a) { return a.first == l.value; });
        if (known == alone.end()) {
            alone.emplace_back(l.value, valueSetAlone(plugin, info, seed, p, l.value));
            known = alone.end() - 1;
        }
        requireValue(p, l.reported, l.value, known->second,
                     how + ", " + std::to_string(l.held) + " renders after value " + std::to_string(k + 1) +
                         " of " + std::to_string(paced.landings.size()) +
                         " was set inside a render that began with values pending");
    }
}

// The paced phase of `p` run again (each time on the plug-in `next` gives) until a landing
// counted or kLandingTime has passed since the first run began; each run is judged by
// requireLandings before the next. Returns the last run.
Paced landInsideRenders(Context& ctx, const std::function<Plugin&()>& next, const ParameterInfo& p,
                        const PacedValues& values, std::mt19937& random) {
    const auto until = std::chrono::steady_clock::now() + kLandingTime;
    for (;;) {
        Plugin& plugin = next();
        Paced paced = sendWhileRendering(ctx, plugin, p, values, random);
        requireParametersInRange(plugin);
        requireLandings(plugin, ctx.info(), ctx.seed(), p, paced);
        if (!paced.landings.empty() || std::chrono::steady_clock::now() >= until) return paced;
    }
}

// Why nothing landed inside a render in kLandingTime.
std::string noneLanded(const ParameterInfo& p) {
    return "none of the values of parameter " + std::to_string(p.id) + " (" + p.name +
           ") sent from a second thread landed inside a render in " + std::to_string(kLandingTime.count()) +
           " s of tries (its renders returned before a value set after their start reached them)";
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

size_t judgedFrom() { return size_t(kFadeRunBlocks - kJudgedBlocks) * kBlock; }

// One run of the fade's timeline on a new instance, the fader at `start` before it renders.
// With stepBlock >= 0, stepValue is set (at once, as a host sets a value between renders) before
// that block renders.
AudioBuffer fadeRun(Context& ctx, const ParameterInfo& fader, double start,
                    const std::function<void(int64_t, std::vector<ParameterChange>&)>& fade,
                    int64_t stepBlock = -1, double stepValue = 0.0) {
    const std::unique_ptr<Plugin> plugin = ctx.open();
    plugin->setParameter(fader.id, start);
    Blocks blocks;
    blocks.count = kFadeRunBlocks;
    blocks.events = [&](int64_t b, std::vector<MidiEvent>& midi, std::vector<ParameterChange>& changes) {
        if (b == 0 && ctx.info().instrument)
            for (uint8_t note : {60, 64, 67}) midi.push_back(message(0, 0x90, note, 100));
        if (b == stepBlock) plugin->setParameter(fader.id, stepValue);
        if (fade) fade(b, changes);
    };
    return renderBlocks(*plugin, ctx.info(), blocks, ctx.seed());
}

// The RMS level in dB of frames [from, to) (to the end by default).
double rmsDb(const AudioBuffer& audio, size_t from, size_t to = SIZE_MAX) {
    double sum = 0.0;
    size_t n = 0;
    for (const std::vector<float>& channel : audio.channels)
        for (size_t i = from; i < std::min(to, channel.size()); ++i, ++n) sum += double(channel[i]) * channel[i];
    return 10.0 * std::log10(std::max(1e-30, n ? sum / double(n) : 0.0));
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
    AudioBuffer atStart;    // the timeline with the fader left where a new instance has it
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
        if (rmsDb(quiet, judgedFrom()) <= rmsDb(playing, judgedFrom()) - kFaderRangeDb) return Fader{p, std::move(quiet), playing};
    }
    return std::nullopt;
}

// The fader of the checks that judge a level, looked for by the first of them that runs (its
// renders are that check's).
class FaderSearch {
public:
    // The fader, or none.
    const Fader* find(Context& ctx) {
        if (!searched_) {
            fader_ = findFader(ctx);
            searched_ = true;
        }
        return fader_ ? &*fader_ : nullptr;
    }
    // Skips the check when the plug-in has no fader.
    const Fader& get(Context& ctx) {
        if (!find(ctx))
            skip("no parameter named for a level (volume, gain or level) lowers the output by " +
                 formatNumber(kFaderRangeDb) + " dB or more at its minimum, so no level can be judged");
        return *fader_;
    }

private:
    bool searched_ = false;
    std::optional<Fader> fader_;
};

// Throws unless `got` plays (in its frames from `from` up to `to`) at the level of `alone` there,
// a run with the value last set alone: in silence where that is silent, else within kFadeToleranceDb RMS.
// `what` says what was done, `after` how long before the frames judged it ended.
void requireLevelOf(const AudioBuffer& alone, const AudioBuffer& got, size_t from, size_t to,
                    const std::string& what, const std::string& after) {
    const double alonePeak = peak(alone, from, to), gotPeak = peak(got, from, to);
    if (alonePeak <= kSilence) {
        require(gotPeak <= kSilence, what + " still sounds " + after + " (peak " + formatNumber(gotPeak) +
                                         "), though that value set alone is silent");
        return;
    }
    const double level = rmsDb(got, from, to), expected = rmsDb(alone, from, to);
    require(std::fabs(level - expected) <= kFadeToleranceDb,
            what + " ends at " + formatNumber(level) + " dB RMS, not at the " + formatNumber(expected) +
                " dB RMS that value gives when set alone");
}

// Throws unless the faded run ends at the level of the minimum set alone.
void requireFadedLevel(const Fader& f, const AudioBuffer& faded, const std::string& how) {
    requireLevelOf(f.atMinimum, faded, judgedFrom(), SIZE_MAX,
                   "parameter " + std::to_string(f.param.id) + " (" + f.param.name + ") faded to " +
                       formatNumber(f.param.min) + " by " + how,
                   formatNumber(kSettleSeconds) + " s after the fade");
}

// Every interface: random parameters at random values from the calling thread while the audio
// thread renders; then, in renders of their own after the producer's last changes went out, one
// parameter gets two values, the second of which must hold. (One: a parameter may move another,
// as linked filters or a mode that swaps two sections' settings do, so only the last one set has
// a value of its own to check.) Then the same parameter alone from the calling thread while the
// audio thread renders at a steady pace, values landed inside renders, each of which must hold
// (run again until one has landed; skipped where none did).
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
        // Values at the pace near one end of the range, landings near the other, so that losing
        // one shows, also for a switch or a parameter in steps.
        const bool up = random() % 2;
        PacedValues values;
        values.pending = [&] { return valueAt(chosen, up ? 1.0 - 0.1 * fraction(random) : 0.1 * fraction(random)); };
        values.landing = [&] { return valueAt(chosen, up ? 0.1 * fraction(random) : 1.0 - 0.1 * fraction(random)); };
        const Paced paced = landInsideRenders(ctx, [&]() -> Plugin& { return *plugin; }, chosen, values, random);
        if (paced.landings.empty())
            skip("the changes from a second thread and the last value sent hold, but " + noneLanded(chosen) +
                 ", so none could be read back");
    });
}

// On a new instance, the level parameter's minimum landed inside renders while renders run at a
// steady pace, each landing held until the plug-in has settled, where it must play at the level
// of the minimum set alone. Run again on a new instance until one has landed; where none did
// there is nothing heard to judge.
void levelLandingsHeard(Context& ctx, Report& report, FaderSearch& faders) {
    const std::string name = "events: a level's minimum set from a second thread inside a render is heard";
    report.check(name, [&] {
        const Fader& fader = faders.get(ctx);
        const ParameterInfo& level = fader.param;
        std::mt19937 random = ctx.random(name);
        std::unique_ptr<Plugin> faded;
        std::uniform_real_distribution<double> near(0.75, 1.0);
        PacedValues levels;
        levels.pending = [&] { return level.min + (level.value - level.min) * near(random); };
        levels.landing = [&] { return level.min; };
        const int64_t settle = blocksFor(seconds(kSettleSeconds));
        levels.hold = settle + kJudgedBlocks;
        // Each run on a new instance, so that what is heard follows from its own values alone.
        const Paced heard = landInsideRenders(
            ctx, [&]() -> Plugin& { return *(faded = ctx.open()); }, level, levels, random);
        const auto held = std::count_if(heard.landings.begin(), heard.landings.end(),
                                        [&](const Landing& l) { return l.held >= levels.hold; });
        if (held == 0) skip(noneLanded(level) + ", so none could be heard");
        // The same renders on a new instance given the minimum before its first render.
        const std::unique_ptr<Plugin> reference = ctx.open();
        reference->setParameter(level.id, level.min);
        Blocks alone;
        alone.count = int64_t(heard.out.frames()) / kBlock;
        alone.events = [&](int64_t b, std::vector<MidiEvent>& midi, std::vector<ParameterChange>&) {
            if (b == 0 && ctx.info().instrument)
                for (uint8_t note : {60, 64, 67}) midi.push_back(message(0, 0x90, note, 100));
        };
        const AudioBuffer expected = renderBlocks(*reference, ctx.info(), alone, ctx.seed());
        for (size_t k = 0; k < heard.landings.size(); ++k) {
            if (heard.landings[k].held < levels.hold) continue;
            const int64_t from = heard.landings[k].block + 1 + settle;
            requireLevelOf(expected, heard.out, size_t(from) * kBlock, size_t(from + kJudgedBlocks) * kBlock,
                           "parameter " + std::to_string(level.id) + " (" + level.name + ") set to " +
                               formatNumber(level.min) + " inside a render (value " + std::to_string(k + 1) + " of " +
                               std::to_string(heard.landings.size()) + ") while renders ran at a steady pace",
                           formatNumber(kSettleSeconds) + " s later");
        }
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

// The level along a fade, judged in windows of kAlongWindow frames every kAlongHop frames from
// the fade's first render on; the window before a point a ramp passes, where a fade must not run
// ahead of its values, is kAheadWindow frames long.
constexpr size_t kAlongWindow = 512;
constexpr size_t kAlongHop = 128;
constexpr size_t kAheadWindow = 128;
// How far below the value it passes a fade may play there: a plug-in's own response (its filters
// and smoothing, which a fade and a value held alone reach by different ways) takes some; a fade
// that dropped to its end value at once is below it by the quarter of the fader's range still ahead.
constexpr double kAheadToleranceDb = 10.0;

// Throws unless `faded` is nowhere louder, from the fade's first render on, than `step`, the
// same run with a single step from the fade's first value to one it passes early on (`value`),
// set at the first block start at or after it passes it (`stepAt`): until then the step's value
// is the fade's first, from then on the fade's are all at or below it, so a plug-in that applies
// them in time plays no louder (quieter than the silence level counts as that level).
void requireNotLate(const Fader& f, const AudioBuffer& faded, const AudioBuffer& step, int64_t stepAt,
                    double value, const std::string& how) {
    const double floorDb = 20.0 * std::log10(kSilence);
    const size_t begin = size_t(kFadeBlock) * kBlock, end = std::min(faded.frames(), step.frames());
    for (size_t w = begin; w + kAlongWindow <= end; w += kAlongHop) {
        const double got = rmsDb(faded, w, w + kAlongWindow);
        const double bound = std::max(floorDb, rmsDb(step, w, w + kAlongWindow));
        require(got <= bound + kFadeToleranceDb,
                "parameter " + std::to_string(f.param.id) + " (" + f.param.name + ") faded to " +
                    formatNumber(f.param.min) + " by " + how + " plays at " + formatNumber(got) + " dB RMS in frames " +
                    std::to_string(w) + ".." + std::to_string(w + kAlongWindow) + ", above the " +
                    formatNumber(bound) + " dB RMS of a single step to " + formatNumber(value) + " at frame " +
                    std::to_string(stepAt) + ", after the fade passed that value: its values were applied late");
    }
}

// A difference between two renders of one deterministic plug-in that is not rounding.
constexpr double kStepHeard = 1e-6;

// Throws unless the single step (`step`, the fade's timeline with `value` set before block
// `stepBlock` renders) is heard in that render: it departs from the timeline left alone
// (`f.atStart`) before the render after it begins, however slowly the plug-in glides to the new
// value (a step that changes nothing at all is not judged here). A plug-in that applies every
// value a render late would otherwise be judged against a step as late as its fade. A plug-in
// whose renders differ before the step (a random voice, say) shows nothing of the step's timing.
void requireStepInTime(const Fader& f, const AudioBuffer& step, int64_t stepBlock, double value) {
    const int64_t at = stepBlock * kBlock, departs = firstDifference(step, f.atStart, kStepHeard);
    if (departs < at) return;  // also where the step changes nothing at all
    require(departs < at + kBlock,
            "parameter " + std::to_string(f.param.id) + " (" + f.param.name + ") set to " + formatNumber(value) +
                " before the render at frame " + std::to_string(at) + " changes nothing in that render: it is first "
                "heard at frame " + std::to_string(departs) + ", in a later one: its values are applied late");
}

// How loud `faded` plays, in the kAheadWindow frames before frame `at`, below `alone` (the run
// with the value the fade has at `at` set alone) there, in dB (0 where the value alone is silent):
// the fade's values up to `at` are all at or above that value, so a plug-in that follows them
// plays no quieter.
double aheadBy(const AudioBuffer& faded, const AudioBuffer& alone, int64_t at) {
    const size_t z = size_t(at), a = z - kAheadWindow;
    if (peak(alone, a, z) <= kSilence) return 0.0;
    return rmsDb(alone, a, z) - rmsDb(faded, a, z);
}

// A scheduled fade of a level parameter to its minimum, in the ways a host sends one: steps in
// successive blocks (every interface), and on an Audio Unit ramps, one that ends with its render,
// one that ends inside it and one that runs on into the next render (scheduled again there from a
// negative offset, as hosts do). What the plug-in plays afterwards must be what the minimum gives
// set alone: a value the engine loses is heard. Along the way it must play no louder than a
// single step to a value the fade passes early on, set where it has passed it (a value applied
// late is heard), and the ramp over two renders, where the plug-in follows it in its first
// render, no quieter in its second render than the value it passes there set alone (a ramp
// dropped after its first render is heard).
void scheduledFades(Context& ctx, Report& report, FaderSearch& faders) {
    const std::string name = "events: a scheduled fade ends at the level of its last value";
    report.check(name, [&] {
        const Fader* fader = &faders.get(ctx);
        const ParameterInfo& p = fader->param;
        const double from = p.value, to = p.min;
        struct Fade {
            const char* how;
            std::function<void(int64_t, std::vector<ParameterChange>&)> events;
            // A frame early in it, and its value there.
            int64_t early;
            double earlyValue;
            // A ramp over two renders: the end of its first render, where it must not sound as a
            // step to its end value would, and a frame in its second, whose value it must not run
            // ahead of.
            int64_t first = -1, second = -1;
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
        const int64_t fadeStart = kFadeBlock * kBlock;
        std::vector<Fade> fades{{"steps in three blocks",
                                 [&](int64_t b, std::vector<ParameterChange>& changes) {
                                     const int64_t k = b - kFadeBlock;
                                     if (k >= 0 && k < 3) changes.push_back(step(128, from + (to - from) * double(k + 1) / 3.0));
                                 },
                                 fadeStart + 128, from + (to - from) / 3.0}};
        if (ctx.plugin().api() == Api::AudioUnit) {
            const double quarter = from + (to - from) / 4.0;
            fades.push_back({"a ramp that ends with its render",
                             [&](int64_t b, std::vector<ParameterChange>& changes) {
                                 if (b == kFadeBlock) changes.push_back(ramp(128, kBlock - 128, from, to));
                             },
                             fadeStart + 128 + (kBlock - 128) / 4, quarter});
            fades.push_back({"a ramp that ends inside its render",
                             [&](int64_t b, std::vector<ParameterChange>& changes) {
                                 if (b == kFadeBlock) changes.push_back(ramp(64, 256, from, to));
                             },
                             fadeStart + 64 + 256 / 4, quarter});
            // Judged at the end of its first render, and a quarter of its length before its end.
            fades.push_back({"a ramp over two renders",
                             [&](int64_t b, std::vector<ParameterChange>& changes) {
                                 if (b == kFadeBlock) changes.push_back(ramp(256, kBlock, from, to));
                                 if (b == kFadeBlock + 1) changes.push_back(ramp(256 - kBlock, kBlock, from, to));
                             },
                             fadeStart + 256 + kBlock / 4, quarter, fadeStart + kBlock, fadeStart + kBlock + kBlock / 4});
        }
        auto passing = [&](int64_t at) { return from + (to - from) * double(at - fadeStart - 256) / double(kBlock); };
        // The single steps, by their values (each set before the block after the fade's start).
        std::vector<std::pair<double, AudioBuffer>> steps;
        for (const Fade& f : fades) {
            const AudioBuffer out = fadeRun(ctx, p, from, f.events);
            requireClean(ctx.info(), out, f.how);
            requireFadedLevel(*fader, out, f.how);
            const int64_t stepBlock = blocksFor(f.early);
            auto known = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.first == f.earlyValue; });
            if (known == steps.end()) {
                steps.emplace_back(f.earlyValue, fadeRun(ctx, p, from, {}, stepBlock, f.earlyValue));
                known = steps.end() - 1;
                requireStepInTime(*fader, known->second, stepBlock, f.earlyValue);
            }
            requireNotLate(*fader, out, known->second, stepBlock * kBlock, f.earlyValue, f.how);
            if (f.first < 0) continue;
            // A plug-in that takes a ramp's end value as it is scheduled (an instrument whose base
            // class does not slice its render, say) plays the first render as a single step to
            // that value set before it: its second render has nothing of the ramp to judge.
            const AudioBuffer atOnce = fadeRun(ctx, p, from, {}, kFadeBlock, to);
            const size_t z = size_t(f.first), a = z - kAheadWindow;
            if (rmsDb(out, a, z) <= std::max(20.0 * std::log10(kSilence), rmsDb(atOnce, a, z)) + kFadeToleranceDb) continue;
            const double value = passing(f.second);
            const AudioBuffer alone = fadeRun(ctx, p, value, {});
            const double ahead = aheadBy(out, alone, f.second);
            require(ahead <= kAheadToleranceDb,
                    "parameter " + std::to_string(p.id) + " (" + p.name + ") faded to " + formatNumber(to) + " by " +
                        f.how + " plays " + formatNumber(ahead) + " dB below " + formatNumber(value) +
                        " set alone in the " + std::to_string(kAheadWindow) + " frames before frame " +
                        std::to_string(f.second) + " of its second render, though it passes that value there: " +
                        "it ran ahead of its values");
        }
    });
}

}  // namespace

void parameterEvents(Context& ctx, Report& report) {
    FaderSearch faders;
    parametersFromSecondThread(ctx, report);
    levelLandingsHeard(ctx, report, faders);
    manyScheduledChanges(ctx, report);
    manyScheduledChangesHeard(ctx, report, faders);
    scheduledFades(ctx, report, faders);
}

}  // namespace host::validate::events
