// Events beyond what a plug-in's queues hold, and events from a thread that is not the render's:
// more MIDI in one block than any queue is sized for (note-ons late in the block, each note-off
// after its note-on), also while a second thread sends (an Audio Unit takes MIDI from any thread;
// a VST 2 plug-in takes MIDI with the block only, its parameters from any thread), notes held
// through such floods, MIDI and parameter changes from a second thread while the audio thread
// renders, and scheduled parameter changes (ValidateEventParameters.cpp). Judged by what a
// listener hears: a note that fits sounds until its release, no note sounds beyond the
// instrument's own release tail, a note that fits struck after the floods is heard, every render
// ends while the second thread sends, and a parameter ends where its last value puts it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "host/validate/Checks.h"
#include "host/validate/EventRender.h"
#include "host/validate/Support.h"

namespace host::validate {

namespace {

using namespace events;

// Note-on and note-off pairs in a flooded block: 2,400 events, more than any queue holds, so that
// each queue's capacity falls somewhere among them, between a note-on and its note-off too.
constexpr int kFloodPairs = 1200;
// Fillers in a block flooded with them alone.
constexpr int kFloodFillers = 2 * kFloodPairs;
// The notes of the flood: no two pairs of one note overlap in time.
constexpr int kFirstNote = 48;
constexpr int kNotes = 25;
// The notes a second thread sends during a flood: none of the flood's, its late notes' or the
// held notes'.
constexpr int kProducerFirstNote = 90;
// Notes held through a flood: the single note's, whose onset is known (no flood notes play there).
constexpr uint8_t kHeldNote = 60;
// The longest release searched for a single note, and how long it must stay silent to count as
// over (a delay's echoes leave gaps).
constexpr double kLongestTailSeconds = 10.0;
constexpr double kQuietSeconds = 1.0;
// A flooded note must fall silent within twice the single note's tail and this much more.
constexpr double kTailMarginSeconds = 0.25;
constexpr double kWindowSeconds = 0.1;
// A note held through a flood must reach this share of the peak it has played alone.
constexpr double kHeardShare = 0.5;
// How long the single note is held at least, in frames, and how long at most while its onset is
// looked for: it is released at the first block's start past kSingleHold and a block past its
// onset.
constexpr int64_t kSingleHold = 2048;
constexpr double kOnsetSearchSeconds = 1.0;
// A note struck after a flood must reach this share of its peak played alone: the instrument's
// own randomness (noise, random phases) has moved on with the flood's notes, so it is not the
// same sound, only as loud.
constexpr double kHeardAfterShare = 0.25;

// A single note (C4 at velocity 100 on a newly opened instance, held kSingleHold frames, or
// longer until it is heard, up to kOnsetSearchSeconds): the frames from its note-on until it is
// first heard (-1: not while held), of its note-off, and from its note-off until it falls silent
// for good. Flooded notes are measured against them, so that no guess at each instrument's attack
// and release is needed.
struct SingleNote {
    int64_t onset = -1;
    int64_t hold = kSingleHold;
    int64_t tail = 0;
};

SingleNote singleNote(Context& ctx) {
    const std::unique_ptr<Plugin> plugin = ctx.open();
    const int64_t longest = blocksFor(seconds(kOnsetSearchSeconds)) * kBlock;
    const int64_t tailLimit = seconds(std::max(kLongestTailSeconds, std::min(60.0, ctx.info().tail)));
    const int64_t quiet = seconds(kQuietSeconds);
    SingleNote note;
    int64_t noteOff = -1, last = -1;
    bool over = false;
    Blocks blocks;
    blocks.count = blocksFor(longest + tailLimit + quiet);
    blocks.events = [&](int64_t b, std::vector<MidiEvent>& midi, std::vector<ParameterChange>&) {
        const int64_t start = b * kBlock;
        if (b == 0) midi.push_back(message(0, 0x90, 60, 100));
        if (noteOff < 0 && start >= kSingleHold && ((note.onset >= 0 && start >= note.onset + kBlock) || start >= longest)) {
            midi.push_back(message(0, 0x80, 60, 0));
            noteOff = start;
            last = noteOff - 1;
        }
    };
    blocks.after = [&](int64_t b, const AudioBuffer& out) {
        const int64_t begin = b * kBlock, end = begin + kBlock;
        for (const std::vector<float>& channel : out.channels)
            for (int64_t i = begin; i < end; ++i) {
                const float s = std::fabs(channel[size_t(i)]);
                if (noteOff < 0 && s > kAudible && (note.onset < 0 || i < note.onset)) note.onset = i;
                if (noteOff >= 0 && !(s <= kSilence)) last = std::max(last, i);
            }
        if (noteOff < 0) return true;
        over = end - (last + 1) >= quiet;
        return !over && end - noteOff < tailLimit + quiet;
    };
    renderBlocks(*plugin, ctx.info(), blocks, ctx.seed());
    require(over,
            "a single note still sounds " + formatNumber(double(tailLimit) / kRate) +
                " s after its note-off, so a note left sounding cannot be told from its release");
    note.hold = noteOff;
    note.tail = last + 1 - noteOff;
    return note;
}

// Throws unless the output from `from` (up to `to`) is silent.
void requireSilentFrom(const AudioBuffer& out, int64_t from, int64_t lastOff, int64_t tail,
                       const std::string& what, int64_t to = INT64_MAX) {
    const double p = peak(out, size_t(from), size_t(std::min<int64_t>(to, int64_t(out.frames()))));
    require(p <= kSilence, "a note still sounds " + formatNumber(double(from - lastOff) / kRate) +
                               " s after the last note-off " + what + " (peak " + formatNumber(p) +
                               "; a single note falls silent " + formatNumber(double(tail) / kRate) +
                               " s after its note-off)");
}

int64_t silentFrom(int64_t lastOff, int64_t tail) { return lastOff + 2 * tail + seconds(kTailMarginSeconds); }

// MIDI planned per block, each block's events sorted by frame (equal frames keep their order).
using Plan = std::vector<std::vector<MidiEvent>>;

void sortPlan(Plan& plan) {
    for (std::vector<MidiEvent>& midi : plan)
        std::stable_sort(midi.begin(), midi.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
}

void put(Plan& plan, int64_t frame, const MidiEvent& e) {
    const size_t b = size_t(frame / kBlock);
    if (plan.size() <= b) plan.resize(b + 1);
    MidiEvent at = e;
    at.frame = int(frame % kBlock);
    plan[b].push_back(at);
}

// Blocks 1, 2, 4, 5 and 6 are flooded: fillers at the start, then the note pairs over the last
// three quarters, each note-off a frame after its note-on; a last note-on at the block's last
// frame is released early in the next block (a flooded one, or a quiet one). Returns the frame of
// the last note-off.
int64_t planNoteFloods(Plan& plan, std::mt19937& random) {
    const std::vector<int64_t> flooded{1, 2, 4, 5, 6};
    plan.resize(8);
    for (size_t k = 0; k < flooded.size(); ++k) {
        std::vector<MidiEvent>& midi = plan[size_t(flooded[k])];
        // Fillers all alike at frame 0, which a queue may merge into one: room it then has for
        // what came after them.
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
    sortPlan(plan);
    return int64_t(plan.size() - 1) * kBlock + 2;
}

// The plan played on a new instance over `count` blocks (those past the plan's have no MIDI).
AudioBuffer renderPlan(Context& ctx, const Plan& plan, int64_t count) {
    const std::unique_ptr<Plugin> plugin = ctx.open();
    Blocks blocks;
    blocks.count = count;
    blocks.events = [&](int64_t b, std::vector<MidiEvent>& midi, std::vector<ParameterChange>&) {
        if (size_t(b) < plan.size()) midi = plan[size_t(b)];
    };
    return renderBlocks(*plugin, ctx.info(), blocks, ctx.seed());
}

void planAfterFloods(Plan& plan, int64_t at) { put(plan, at, message(0, 0x90, kHeldNote, 100)); }

// A note that fits, struck once the floods have fallen silent: the single note's, on the first
// frame of a block, judged from its onset over the frames the single note is held, against the
// same note struck at the same frame alone on a new instance (kept for the checks that strike it
// at that frame).
struct AfterFloods {
    int64_t at = -1;    // the note-on's frame
    AudioBuffer alone;  // the note alone, up to the end of its judged frames
};

int64_t afterFloodsFrom(int64_t silent) { return blocksFor(silent + seconds(kWindowSeconds)) * kBlock; }

const AudioBuffer& aloneAt(Context& ctx, AfterFloods& after, int64_t at, const SingleNote& single) {
    if (after.at == at) return after.alone;
    Plan plan;
    planAfterFloods(plan, at);
    after.alone = renderPlan(ctx, plan, blocksFor(at + single.hold));
    after.at = at;
    return after.alone;
}

// Throws unless the note struck at `at` is heard in `out` as it is alone.
void requireHeardAfterFloods(const AudioBuffer& out, const AudioBuffer& alone, int64_t at,
                             const SingleNote& single, const std::string& floods) {
    const size_t a = size_t(at + single.onset), z = size_t(at + single.hold);
    const double expected = peak(alone, a, z), got = peak(out, a, z);
    require(expected > kSilence,
            "a note struck " + formatNumber(double(at) / kRate) +
                " s into a render is not heard after its note-on even alone, so whether a "
                "note still sounds after " +
                floods + " cannot be judged");
    require(got >= kHeardAfterShare * expected,
            "a note that fits, struck after " + floods + " once all had fallen silent, peaks at " +
                formatNumber(got) + " in the " + std::to_string(z - a) +
                " frames after its onset, where it peaks at " + formatNumber(expected) +
                " played alone: the plug-in no longer plays the notes it is sent");
}

// A note-on and its note-off at one random offset of the next render (MIDI from a thread that is
// not the render's): a plug-in that applies releases before note-ons at one frame leaves it
// sounding.
void sendZeroLengthNote(Plugin& plugin, uint8_t note, std::mt19937& random) {
    const int offset = int(random() % kBlock);
    plugin.sendMidi(message(offset, 0x90, note, 100));
    plugin.sendMidi(message(offset, 0x80, note, 0));
}

// A flood of MIDI past every queue, the plug-in reset (where its interface can) before block 4;
// with `producer`, a second thread sends all the while: on an Audio Unit MIDI (silent fillers and
// notes released at once), on a VST 2 plug-in parameters at the values they have. No note may
// sound after the instrument's release tail, no render may wait for the second thread, and a
// note that fits struck once all is silent must be heard (where a single note is heard: its
// onset is known; where it is not, a SKIP line says so). On an Audio Unit the second thread's last
// MIDI, in a render of its own, is a note-on and its note-off at one offset: the key's last event.
void midiFlood(Context& ctx, Report& report, const SingleNote& single, AfterFloods& after, bool producer) {
    const int64_t tail = single.tail;
    const bool probe = single.onset >= 0;
    const std::string flood = std::string("a flood of MIDI past every queue") + (producer ? " while a second thread sends" : "");
    const std::string name = "events: " + flood + " leaves no note sounding" + (probe ? " and the next note heard" : "");
    report.check(name, [&] {
        const std::unique_ptr<Plugin> plugin = ctx.open();
        std::mt19937 random = ctx.random(name);
        Plan plan;
        int64_t lastOff = planNoteFloods(plan, random);
        const bool au = plugin->api() == Api::AudioUnit;
        const int64_t producing = int64_t(plan.size());
        if (producer && au) lastOff = std::max(lastOff, (producing + 2) * kBlock);
        const int64_t from = silentFrom(lastOff, tail);
        const int64_t probeAt = afterFloodsFrom(from);
        if (probe) planAfterFloods(plan, probeAt);
        Blocks blocks;
        blocks.count = probe ? blocksFor(probeAt + single.hold) : blocksFor(from + seconds(kWindowSeconds));
        ProducerGate gate(producing);
        if (producer) gate.attach(blocks);
        blocks.events = [&](int64_t b, std::vector<MidiEvent>& midi, std::vector<ParameterChange>&) {
            if (b == 4) plugin->reset();
            if (size_t(b) < plan.size()) midi = plan[size_t(b)];
        };
        const std::vector<ParameterInfo> params = someParameters(*plugin, random, SIZE_MAX);
        uint64_t pairs = 0;
        Producing produced;
        std::function<void()> alongside;
        if (producer)
            alongside = [&] {
                produced = gate.run(
                    [&](uint64_t i) {
                        if (!au) {
                            if (!params.empty()) plugin->setParameter(params[i % params.size()].id, params[i % params.size()].value);
                            return;
                        }
                        const int offset = int(random() % kBlock);
                        if (i % 8 != 7) {
                            plugin->sendMidi(filler(offset, int(i)));
                            return;
                        }
                        // Keys of its own, so that its releases never end a flooded note.
                        const uint8_t note = uint8_t(kProducerFirstNote + pairs++ % kNotes);
                        plugin->sendMidi(message(offset, 0x90, note, 100));
                        plugin->sendMidi(message(offset, 0x80, note, 0));
                    },
                    [&] {
                        if (au) sendZeroLengthNote(*plugin, uint8_t(kProducerFirstNote + pairs % kNotes), random);
                    });
            };
        const AudioBuffer out = renderBlocks(*plugin, ctx.info(), blocks, ctx.seed(), alongside);
        if (producer) requireBounded(produced, producing, au ? "MIDI" : "parameter values");
        requireClean(ctx.info(), out);
        const std::string floods = "blocks flooded with " + std::to_string(2 * kFloodPairs) +
                                   " notes and releases" +
                                   (producer ? std::string(" while a second thread sent") : std::string());
        requireSilentFrom(out, from, lastOff, tail, "of " + floods, probeAt);
        if (probe)
            requireHeardAfterFloods(out, aloneAt(ctx, after, probeAt, single), probeAt, single, floods);
    });
    if (!probe)
        report.check("events: a note struck after " + flood + " is heard", [&] {
            skip("a single note is not heard within " + formatNumber(kOnsetSearchSeconds) +
                 " s of its note-on, so whether a note is heard after the flood cannot be judged");
        });
}

// Notes that fit a queue, then floods of silent fillers past every queue with the note's release
// among them: the note must sound until its release (a release that does not fit may come later,
// never earlier), and end with its release tail. Two notes: one struck first in a block and held
// through flooded blocks, one struck on a block's last frame after a few events and released in a
// flooded block. Each is compared with the same note played alone on a new instance.
void heardThroughFloods(Context& ctx, Report& report, const SingleNote& single) {
    const std::string name = "events: a note that fits sounds through a flood until its release";
    report.check(name, [&] {
        if (single.onset < 0)
            skip("a single note is not heard within " + formatNumber(kOnsetSearchSeconds) +
                 " s of its note-on, so whether a note sounds through a flood cannot be judged");
        struct Case {
            const char* what;
            int64_t on;     // frame of the note-on
            int fillersBefore;  // fillers in the note-on's block before it
        };
        for (const Case& c : {Case{"struck first in a block and held through floods of fillers", kBlock, 0},
                              Case{"struck on a block's last frame after a few events", 2 * kBlock - 1, 8}}) {
            // Released three quarters into a later block, late enough to be heard alone: past the
            // single note's onset by a quarter block.
            int64_t off = (c.on / kBlock + 1) * kBlock + 3 * kBlock / 4;
            while (off - c.on < single.onset + kBlock / 4) off += kBlock;
            const int64_t from = silentFrom(off, single.tail);
            const int64_t count = blocksFor(from + seconds(kWindowSeconds));
            Plan alone(static_cast<size_t>(count)), flooded(static_cast<size_t>(count));
            for (Plan* plan : {&alone, &flooded}) {
                put(*plan, c.on, message(0, 0x90, kHeldNote, 100));
                put(*plan, off, message(0, 0x80, kHeldNote, 0));
            }
            const int64_t onBlock = c.on / kBlock;
            for (int i = 0; i < c.fillersBefore; ++i)
                put(flooded, onBlock * kBlock + (c.on % kBlock), filler(0, i));
            if (c.fillersBefore > 0) {
                // The fillers go before the note-on at its frame.
                std::vector<MidiEvent>& midi = flooded[size_t(onBlock)];
                std::rotate(midi.begin(), midi.begin() + 1, midi.end());
            }
            // Every block after the note-on's up to the one of its release, and the note-on's own
            // when it is struck first, flooded with fillers spread over the block.
            for (int64_t b = c.fillersBefore ? onBlock + 1 : onBlock; b <= off / kBlock; ++b)
                for (int i = 0; i < kFloodFillers; ++i)
                    put(flooded, b * kBlock + int64_t(i) * (kBlock - 4) / kFloodFillers, filler(0, i));
            sortPlan(flooded);
            // The note alone is judged up to its release only.
            const AudioBuffer reference = renderPlan(ctx, alone, blocksFor(off));
            const AudioBuffer out = renderPlan(ctx, flooded, count);
            requireClean(ctx.info(), out);
            // Heard from its onset, and still heard in the quarter block before its release.
            const int64_t judged = kBlock / 4;
            for (const auto& [begin, where] : {std::pair<int64_t, const char*>{c.on + single.onset, "after its note-on"},
                                               std::pair<int64_t, const char*>{off - judged, "before its release"}}) {
                const size_t a = size_t(begin), z = size_t(begin + judged);
                const double expected = peak(reference, a, z), got = peak(out, a, z);
                // A note struck on a block's first frame is heard by its onset: one struck
                // elsewhere that is not, even alone, was lost by the plug-in.
                require(expected > kSilence || begin != c.on + single.onset || c.on % kBlock == 0,
                        std::string("a note ") + c.what + " peaks at " + formatNumber(expected) +
                            " after its note-on even played alone, where a note struck on a block's first "
                            "frame is "
                            "heard: it was lost");
                require(expected > kSilence, std::string("a note ") + c.what + " is not heard " + where +
                                                 " even alone, so whether it sounds cannot be judged");
                require(got >= kHeardShare * expected,
                        std::string("a note ") + c.what + " peaks at " + formatNumber(got) + " in the " +
                            std::to_string(judged) + " frames " + where + ", where it peaks at " +
                            formatNumber(expected) + " played alone: it was " +
                            (begin == off - judged ? "cut short" : "lost"));
            }
            requireSilentFrom(out, from, off, single.tail, std::string("of a note ") + c.what);
        }
    });
}

// Audio Unit instruments: notes, releases and fillers through MusicDeviceMIDIEvent from the
// calling thread, at random offsets, as fast as it can, while the audio thread renders; its last
// MIDI, in a render of its own, a note-on and its note-off at one offset.
void midiFromSecondThread(Context& ctx, Report& report, int64_t tail) {
    const std::string name = "events: MIDI from a second thread while rendering leaves no note sounding";
    report.check(name, [&] {
        const std::unique_ptr<Plugin> plugin = ctx.open();
        std::mt19937 random = ctx.random(name);
        const int64_t producing = ctx.scaled(64);
        // The producer's last MIDI, a zero-length note, goes out in render producing + 1.
        const int64_t lastOff = (producing + 2) * kBlock;
        const int64_t from = silentFrom(lastOff, tail);
        ProducerGate gate(producing);
        Blocks blocks;
        blocks.count = blocksFor(from + seconds(kWindowSeconds));
        gate.attach(blocks);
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
                [&] { sendZeroLengthNote(*plugin, uint8_t(kFirstNote + pairs % kNotes), random); });
        });
        require(!refused, "the plug-in refuses MIDI from a thread that is not the render's");
        requireBounded(produced, producing, "MIDI");
        requireClean(ctx.info(), out);
        requireSilentFrom(out, from, lastOff, tail,
                          "sent from a second thread (" + std::to_string(pairs) + " notes among fillers)");
    });
}

void eventChecks(Context& ctx, Report& report) {
    if (ctx.info().instrument) {
        std::optional<SingleNote> single;
        report.check("events: a single note's release tail", [&] { single = singleNote(ctx); });
        if (single) {
            AfterFloods after;
            midiFlood(ctx, report, *single, after, false);
            midiFlood(ctx, report, *single, after, true);
            heardThroughFloods(ctx, report, *single);
            if (ctx.plugin().api() == Api::AudioUnit) midiFromSecondThread(ctx, report, single->tail);
        }
    }
    parameterEvents(ctx, report);
}

}  // namespace

void registerEventChecks(Registry& registry) { registry.add("events", 5, eventChecks); }

}  // namespace host::validate
