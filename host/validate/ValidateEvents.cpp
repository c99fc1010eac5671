// Events beyond what a plug-in's queues hold, and events from a thread that is not the render's:
// more MIDI in one block than any queue is sized for (note-ons late in the block, each note-off
// after its note-on), MIDI and parameter changes sent from a second thread while the audio thread
// renders, where the interface allows it (an Audio Unit takes both from any thread; a VST 2
// plug-in takes MIDI with the block only, its parameters from any thread), and more scheduled
// changes of one parameter in one render than its list holds. Afterwards no note may still sound
// beyond the instrument's own release tail, every render must have ended while the second thread
// kept sending, and each parameter holds the last value it was sent.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "host/lib/Signal.h"
#include "host/validate/Checks.h"
#include "host/validate/Support.h"

namespace host::validate {

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
// Note-on and note-off pairs in a flooded block: 2,400 events, more than any queue holds, so that
// each queue's capacity falls somewhere among them, between a note-on and its note-off too.
constexpr int kFloodPairs = 1200;
// The notes of the flood: no two pairs of one note overlap in time.
constexpr int kFirstNote = 48;
constexpr int kNotes = 25;
// A second thread sends until the renders reach their end or this long has passed; renders that
// have not ended by then wait for a producer that never stops.
constexpr std::chrono::seconds kRenderWallBound{20};
// The longest release searched for a single note, and how long it must stay silent to count as
// over (a delay's echoes leave gaps).
constexpr double kLongestTailSeconds = 10.0;
constexpr double kQuietSeconds = 1.0;
// A flooded note must fall silent within twice the single note's tail and this much more.
constexpr double kTailMarginSeconds = 0.25;
constexpr double kWindowSeconds = 0.1;

MidiEvent message(int frame, uint8_t status, uint8_t data1, uint8_t data2) {
    MidiEvent e;
    e.frame = frame;
    e.bytes[0] = status;
    e.bytes[1] = data1;
    e.bytes[2] = data2;
    e.size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    return e;
}

// Events that change nothing a listener hears: the pitch wheel at its centre and the release of
// a note that is not playing.
MidiEvent filler(int frame, int i) {
    return i % 2 ? message(frame, 0x80, 0, 0) : message(frame, 0xE0, 0x00, 0x40);
}

int64_t seconds(double s) { return int64_t(std::ceil(s * kRate)); }
int64_t blocksFor(int64_t frames) { return (frames + kBlock - 1) / kBlock; }

// What a run of blocks plays.
struct Blocks {
    int64_t count = 0;
    // Audio thread, before each block: the block's events, sorted by frame.
    std::function<void(int64_t block, std::vector<MidiEvent>& midi, std::vector<ParameterChange>& changes)> events;
    // Audio thread, after each block: false ends the run there.
    std::function<bool(int64_t block, const AudioBuffer& out)> after;
    // Audio thread, once the run ends (also when it fails).
    std::function<void()> ended;
};

// Prepares the plug-in, renders the blocks one by one on an audio thread of its own while the
// calling thread runs `alongside` (when given), and releases it. Effects get seeded noise at
// -12 dBFS, instruments nothing. The output holds the frames rendered.
AudioBuffer renderBlocks(Plugin& plugin, const PluginInfo& info, const Blocks& blocks, uint32_t seed,
                         const std::function<void()>& alongside = {}) {
    const size_t frames = size_t(blocks.count) * kBlock;
    AudioBuffer out(size_t(std::max(0, info.outputs)), frames, kRate);
    AudioBuffer in;
    if (!info.instrument && info.inputs > 0) in = makeSignal("noise", kRate, frames, seed);
    std::vector<const float*> inPtrs(size_t(std::max(0, info.inputs)), nullptr);
    std::vector<float*> outPtrs(out.channelCount(), nullptr);
    std::vector<MidiEvent> midi;
    std::vector<ParameterChange> changes;
    midi.reserve(2 * kFloodPairs + 256);
    size_t rendered = 0;
    std::exception_ptr failure;

    plugin.prepare(kRate, kBlock);
    std::thread audio([&] {
        try {
            TransportState transport;
            transport.changed = true;
            for (int64_t b = 0; b < blocks.count; ++b) {
                const size_t start = size_t(b) * kBlock;
                midi.clear();
                changes.clear();
                if (blocks.events) blocks.events(b, midi, changes);
                for (size_t c = 0; c < inPtrs.size(); ++c)
                    inPtrs[c] = in.channelCount() ? in.channels[c % in.channelCount()].data() + start : nullptr;
                for (size_t c = 0; c < outPtrs.size(); ++c) outPtrs[c] = out.channels[c].data() + start;
                plugin.setTransport(transport);
                transport.changed = false;
                ProcessBlock pb;
                pb.inputs = inPtrs.data();
                pb.numInputs = in.channelCount() ? int(inPtrs.size()) : 0;
                pb.outputs = outPtrs.data();
                pb.numOutputs = int(outPtrs.size());
                pb.frames = kBlock;
                pb.midi = midi.data();
                pb.midiCount = midi.size();
                pb.changes = changes.data();
                pb.changeCount = changes.size();
                plugin.process(pb);
                rendered = start + kBlock;
                if (blocks.after && !blocks.after(b, out)) break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (blocks.ended) blocks.ended();
    });
    if (alongside) {
        try {
            alongside();
        } catch (...) {
            audio.join();
            plugin.release();
            throw;
        }
    }
    audio.join();
    plugin.release();
    if (failure) std::rethrow_exception(failure);
    for (std::vector<float>& channel : out.channels) channel.resize(rendered);
    return out;
}

// The instrument's own release: the frames from the note-off of a single note (C4 at velocity
// 100, held 2,048 frames, on a newly opened instance) until it falls silent for good. A flooded
// note is measured against it, so that no guess at each instrument's release is needed.
int64_t singleNoteTail(Context& ctx) {
    const std::unique_ptr<Plugin> plugin = ctx.open();
    const int64_t noteOff = 2048;
    const int64_t limit = noteOff + seconds(std::max(kLongestTailSeconds, std::min(60.0, ctx.info().tail)));
    const int64_t quiet = seconds(kQuietSeconds);
    int64_t last = noteOff - 1;
    bool over = false;
    Blocks blocks;
    blocks.count = blocksFor(limit + quiet);
    blocks.events = [&](int64_t b, std::vector<MidiEvent>& midi, std::vector<ParameterChange>&) {
        const int64_t start = b * kBlock;
        if (b == 0) midi.push_back(message(0, 0x90, 60, 100));
        if (noteOff >= start && noteOff < start + kBlock) midi.push_back(message(int(noteOff - start), 0x80, 60, 0));
    };
    blocks.after = [&](int64_t b, const AudioBuffer& out) {
        const int64_t end = (b + 1) * kBlock;
        if (end <= noteOff) return true;
        for (const std::vector<float>& channel : out.channels)
            for (int64_t i = std::max(noteOff, b * kBlock); i < end; ++i)
                if (!(std::fabs(channel[size_t(i)]) <= kSilence)) last = std::max(last, i);
        over = end - (last + 1) >= quiet;
        return !over;
    };
    renderBlocks(*plugin, ctx.info(), blocks, ctx.seed());
    require(over,
            "a single note still sounds " + formatNumber(double(limit - noteOff) / kRate) +
                " s after its note-off, so a note left sounding cannot be told from its release");
    return last + 1 - noteOff;
}

// Throws unless the output from `from` on is silent.
void requireSilentFrom(const AudioBuffer& out, int64_t from, int64_t lastOff, int64_t tail, const std::string& what) {
    const double p = peak(out, size_t(from));
    require(p <= kSilence, "a note still sounds " + formatNumber(double(from - lastOff) / kRate) +
                               " s after the last note-off " + what + " (peak " + formatNumber(p) +
                               "; a single note falls silent " + formatNumber(double(tail) / kRate) +
                               " s after its note-off)");
}

int64_t silentFrom(int64_t lastOff, int64_t tail) { return lastOff + 2 * tail + seconds(kTailMarginSeconds); }

// Blocks 1, 2, 4, 5 and 6 are flooded: fillers at the start, then the note pairs over the last
// three quarters, each note-off a frame after its note-on; a last note-on at the block's last
// frame is released early in the next block (a flooded one, or a quiet one). The plug-in is reset
// (where its interface can) before block 4.
void midiFlood(Context& ctx, Report& report, int64_t tail) {
    const std::string name = "events: a flood of MIDI past every queue leaves no note sounding";
    report.check(name, [&] {
        const std::unique_ptr<Plugin> plugin = ctx.open();
        std::mt19937 random = ctx.random(name);
        const std::vector<int64_t> flooded{1, 2, 4, 5, 6};
        std::vector<std::vector<MidiEvent>> plan(8);
        for (size_t k = 0; k < flooded.size(); ++k) {
            std::vector<MidiEvent>& midi = plan[size_t(flooded[k])];
            // Fillers all alike at frame 0, which a queue may merge into one: room it then has
            // for what came after them.
            const int fillers = 64 + int(random() % 96) * 2 + int(k % 2);
            for (int i = 0; i < fillers; ++i) midi.push_back(filler(0, 0));
            const int first = kBlock / 4, span = kBlock - 3 - first;
            for (int j = 0; j < kFloodPairs; ++j) {
                const int frame = first + j * span / kFloodPairs;
                const uint8_t note = uint8_t(kFirstNote + j % kNotes);
                midi.push_back(message(frame, 0x90, note, 100));
                midi.push_back(message(frame + 1, 0x80, note, 0));
            }
            const uint8_t late = uint8_t(kFirstNote + kNotes + 1 + k);
            midi.push_back(message(kBlock - 1, 0x90, late, 100));
            plan[size_t(flooded[k]) + 1].push_back(message(2, 0x80, late, 0));
        }
        for (std::vector<MidiEvent>& midi : plan)
            std::stable_sort(midi.begin(), midi.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
        const int64_t lastOff = int64_t(plan.size() - 1) * kBlock + 2;
        const int64_t from = silentFrom(lastOff, tail);
        Blocks blocks;
        blocks.count = blocksFor(from + seconds(kWindowSeconds));
        blocks.events = [&](int64_t b, std::vector<MidiEvent>& midi, std::vector<ParameterChange>&) {
            if (b == 4) plugin->reset();
            if (size_t(b) < plan.size()) midi = plan[size_t(b)];
        };
        const AudioBuffer out = renderBlocks(*plugin, ctx.info(), blocks, ctx.seed());
        requireClean(ctx.info(), out);
        requireSilentFrom(out, from, lastOff, tail,
                          "of blocks flooded with " + std::to_string(2 * kFloodPairs) + " notes and releases");
    });
}

// Runs a producer on the calling thread while the audio thread renders `producing` blocks: the
// audio thread stops it after the last of them and waits until it has (so that what it sent last
// goes out in the renders that follow). The producer sends until told to stop or until the wall
// bound has passed; it is handed `stopping`, which reads true once it should stop. Returns the
// blocks rendered by the time the producer stopped, and whether it stopped for the bound.
struct Producing {
    int64_t blocksDone = 0;
    bool timedOut = false;
    double seconds = 0.0;
};

class ProducerGate {
public:
    explicit ProducerGate(int64_t producing) : producing_(producing) {}

    // Audio thread, after block b.
    bool after(int64_t b) {
        done_.store(b + 1, std::memory_order_relaxed);
        if (b + 1 == producing_) {
            stop_.store(true);
            while (!stopped_.load()) std::this_thread::yield();
        }
        return true;
    }

    // Audio thread, when the run ends: a producer still sending stops.
    void ended() { stop_.store(true); }

    // Calling thread: runs send(i) for i = 0, 1, ... until stopped or out of time, then final().
    Producing run(const std::function<void(uint64_t)>& send, const std::function<void()>& final) {
        struct Stopped {
            std::atomic<bool>& flag;
            ~Stopped() { flag.store(true); }
        } stopped{stopped_};
        const auto start = std::chrono::steady_clock::now();
        Producing result;
        for (uint64_t i = 0; !stop_.load(); ++i) {
            send(i);
            if (i % 64 == 63 && std::chrono::steady_clock::now() - start > kRenderWallBound) {
                result.timedOut = true;
                break;
            }
        }
        result.blocksDone = done_.load(std::memory_order_relaxed);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (final) final();
        return result;
    }

private:
    int64_t producing_;
    std::atomic<int64_t> done_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> stopped_{false};
};

void requireBounded(const Producing& p, int64_t producing, const std::string& what) {
    require(!p.timedOut, "only " + std::to_string(p.blocksDone) + " of " + std::to_string(producing) +
                             " renders ended in " + formatNumber(p.seconds) + " s while a second thread kept sending " +
                             what + " (a render must not wait for a producer that never stops)");
}

// Audio Unit instruments: notes, releases and fillers through MusicDeviceMIDIEvent from the
// calling thread, at random offsets, as fast as it can, while the audio thread renders.
void midiFromSecondThread(Context& ctx, Report& report, int64_t tail) {
    const std::string name = "events: MIDI from a second thread while rendering leaves no note sounding";
    report.check(name, [&] {
        const std::unique_ptr<Plugin> plugin = ctx.open();
        std::mt19937 random = ctx.random(name);
        const int64_t producing = ctx.scaled(64);
        const int64_t lastOff = (producing + 1) * kBlock;
        const int64_t from = silentFrom(lastOff, tail);
        ProducerGate gate(producing);
        Blocks blocks;
        blocks.count = blocksFor(from + seconds(kWindowSeconds));
        blocks.after = [&](int64_t b, const AudioBuffer&) { return gate.after(b); };
        blocks.ended = [&] { gate.ended(); };
        bool refused = false;
        uint64_t pairs = 0;
        Producing produced;
        const AudioBuffer out = renderBlocks(*plugin, ctx.info(), blocks, ctx.seed(), [&] {
            produced = gate.run(
                [&](uint64_t i) {
                    const int offset = int(random() % kBlock);
                    if (i % 8 != 7) {
                        if (!plugin->sendMidi(filler(offset, int(i))) && i == 0) refused = true;
                        return;
                    }
                    const uint8_t note = uint8_t(kFirstNote + pairs++ % kNotes);
                    plugin->sendMidi(message(offset, 0x90, note, 100));
                    plugin->sendMidi(message(offset, 0x80, note, 0));
                },
                {});
        });
        require(!refused, "the plug-in refuses MIDI from a thread that is not the render's");
        requireBounded(produced, producing, "MIDI");
        requireClean(ctx.info(), out);
        requireSilentFrom(out, from, lastOff, tail,
                          "sent from a second thread (" + std::to_string(pairs) + " notes among fillers)");
    });
}

// The parameters a check changes: those with a range, in random order, at most `most`.
std::vector<ParameterInfo> someParameters(Plugin& plugin, std::mt19937& random, size_t most) {
    std::vector<ParameterInfo> params;
    for (const ParameterInfo& p : describeParameters(plugin))
        if (p.max > p.min) params.push_back(p);
    std::shuffle(params.begin(), params.end(), random);
    if (params.size() > most) params.resize(most);
    return params;
}

// Throws unless each parameter holds the value it was sent last: what it reports after the
// render equals what it reports once that value is set again with nothing else going on (the
// plug-in may round a value to its steps).
void requireLastValues(Plugin& plugin, const std::vector<std::pair<ParameterInfo, double>>& last, const std::string& how) {
    for (const auto& [p, value] : last) {
        const std::optional<ParameterInfo> after = plugin.parameter(p.id);
        require(after.has_value(), "parameter " + std::to_string(p.id) + " is gone");
        plugin.setParameter(p.id, value);
        const double expected = plugin.parameter(p.id).value_or(p).value;
        require(std::fabs(after->value - expected) <= 1e-6 * std::max(1.0, p.max - p.min),
                "parameter " + std::to_string(p.id) + " (" + p.name + ") is " + formatNumber(after->value) +
                    " after " + how + ", not the last value sent, " + formatNumber(value) + " (" +
                    formatNumber(expected) + " when set alone)");
    }
}

// Every interface: random parameters at random values from the calling thread while the audio
// thread renders; last, one parameter gets two values, the second of which must hold. (One: a
// parameter may move another, as linked filters do, so only the last one set has a value of its
// own to check.)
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
        blocks.after = [&](int64_t b, const AudioBuffer&) { return gate.after(b); };
        blocks.ended = [&] { gate.ended(); };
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
// at increasing offsets) than a list of 1,024 holds; the last of them must hold afterwards.
void manyScheduledChanges(Context& ctx, Report& report) {
    if (ctx.plugin().api() != Api::AudioUnit) return;
    const std::string name = "events: more scheduled changes in a render than a list holds keep the last value";
    report.check(name, [&] {
        const std::unique_ptr<Plugin> plugin = ctx.open();
        std::mt19937 random = ctx.random(name);
        const std::vector<ParameterInfo> chosen = someParameters(*plugin, random, 4);
        require(!chosen.empty(), "the plug-in has no parameter with a range");
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        std::vector<std::vector<ParameterChange>> plan(2 * chosen.size());
        std::vector<std::pair<ParameterInfo, double>> last;
        for (size_t k = 0; k < chosen.size(); ++k) {
            const ParameterInfo& p = chosen[k];
            const int count = 1025 + int(random() % 100);
            const bool up = random() % 2;
            for (int i = 0; i < count; ++i) {
                const double f = 0.4 * fraction(random);
                const double value = valueAt(p, (i + 1 < count) == up ? f : 1.0 - f);
                plan[2 * k].push_back({i * kBlock / count, p.id, value});
            }
            last.emplace_back(p, plan[2 * k].back().value);
        }
        Blocks blocks;
        blocks.count = int64_t(plan.size());
        blocks.events = [&](int64_t b, std::vector<MidiEvent>&, std::vector<ParameterChange>& changes) {
            changes = plan[size_t(b)];
        };
        const AudioBuffer out = renderBlocks(*plugin, ctx.info(), blocks, ctx.seed());
        requireClean(ctx.info(), out);
        requireLastValues(*plugin, last, "that many scheduled changes in one render");
    });
}

void events(Context& ctx, Report& report) {
    if (ctx.info().instrument) {
        std::optional<int64_t> tail;
        report.check("events: a single note's release tail", [&] { tail = singleNoteTail(ctx); });
        if (tail) {
            midiFlood(ctx, report, *tail);
            if (ctx.plugin().api() == Api::AudioUnit) midiFromSecondThread(ctx, report, *tail);
        }
    }
    parametersFromSecondThread(ctx, report);
    manyScheduledChanges(ctx, report);
}

}  // namespace

void registerEventChecks(Registry& registry) { registry.add("events", 5, events); }

}  // namespace host::validate
