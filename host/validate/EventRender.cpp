/*
 * Renders a plug-in block by block on a thread of its own while the calling thread may send it
 * changes, then judges how long the renders took and where the parameters ended.
 * ProducerGate::attach hooks the gate into a Blocks, renderBlocks calls those hooks around each
 * render, and ProducerGate::run is meant to run meanwhile as `alongside`. The two threads meet
 * only through the gate's atomics: stop_ and finalGo_ are set by the audio thread, stopped_ and
 * finalDone_ by the producer. Nothing resets these flags, so a gate serves one run.
 */
#include "host/validate/EventRender.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <thread>

#include "host/lib/Signal.h"
#include "platform/WaitPause.h"
#include "host/validate/Support.h"

namespace host::validate::events {

namespace {

constexpr int64_t kRenderBoundNs = std::chrono::duration_cast<std::chrono::nanoseconds>(kRenderBound).count();

// Waits until ready() holds or the steady clock reaches untilNs, pausing between looks as the
// platform's waits do (a short wait yields; a long one, beside busy processes or a stuck thread,
// sleeps).
template <typename Ready>
void waitUntil(const Ready& ready, int64_t untilNs = std::numeric_limits<int64_t>::max()) {
    platform::WaitPause pause;
    while (!ready() && nowNs() < untilNs) pause();
}

// Has no time limit, so each flag waited for here must be set on every path of the other thread,
// failures included.
void waitFor(const std::atomic<bool>& flag) {
    waitUntil([&] { return flag.load(); });
}

}  // namespace

MidiEvent message(int frame, uint8_t status, uint8_t data1, uint8_t data2) {
    const TimedMidiEvent timed = midiMessage(frame, status, data1, data2);
    MidiEvent e;
    e.frame = frame;
    std::copy(std::begin(timed.bytes), std::end(timed.bytes), std::begin(e.bytes));
    e.size = timed.size;
    return e;
}

// The wheel's data bytes 0x00, 0x40 give 0x40 * 128 = 8192, the middle of 0..16383.
MidiEvent filler(int frame, int i) {
    return i % 2 ? message(frame, 0x80, 0, 0) : message(frame, 0xE0, 0x00, 0x40);
}

AudioBuffer renderBlocks(Plugin& plugin, const PluginInfo& info, const Blocks& blocks, uint32_t seed,
                         const std::function<void()>& alongside) {
    const size_t frames = size_t(blocks.count) * kBlock;
    AudioBuffer out(size_t(std::max(0, info.outputs)), frames, kRate);
    AudioBuffer in;
    if (!info.instrument && info.inputs > 0) in = makeSignal("noise", kRate, frames, seed);
    std::vector<const float*> inPtrs(size_t(std::max(0, info.inputs)), nullptr);
    std::vector<float*> outPtrs(out.channelCount(), nullptr);
    std::vector<MidiEvent> midi;
    std::vector<ParameterChange> changes;
    // Reserved up front so that filling a block's events seldom allocates on the audio thread.
    midi.reserve(4096);
    changes.reserve(2048);
    size_t rendered = 0;
    // An exception that left the thread's function would end the process, so it is kept here and
    // rethrown after the join.
    std::exception_ptr failure;

    plugin.prepare(kRate, kBlock);
    std::thread audio([&] {
        try {
            if (blocks.times) plugin.watchRenders(blocks.times);
            TransportState transport;
            transport.changed = true;
            for (int64_t b = 0; b < blocks.count; ++b) {
                const size_t start = size_t(b) * kBlock;
                midi.clear();
                changes.clear();
                if (blocks.events) blocks.events(b, midi, changes);
                // Inputs beyond the signal's channels reuse them in turn: with two channels, input
                // 2 gets channel 0 again.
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
                if (blocks.starting) blocks.starting(b);
                plugin.process(pb);
                // Counted before `after` is asked, so the block that ends the run stays in the
                // output: stopping at b = 2 keeps 3 * 512 = 1536 frames.
                rendered = start + kBlock;
                if (blocks.after && !blocks.after(b, out)) break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Both calls run after a failed render too; without ended() a producer would wait for the
        // audio thread forever and the join would never be reached.
        if (blocks.times) plugin.watchRenders(nullptr);
        if (blocks.ended) blocks.ended();
    });
    if (alongside) {
        try {
            alongside();
        } catch (...) {
            // A joinable thread must not be destroyed, so the audio thread finishes its run before
            // this exception goes on; it takes precedence over a failure of the render.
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

void ProducerGate::starting(int64_t b) {
    // With 20 sends counted at the render before, this one waits for 28, for the producer to stop,
    // or for 20 ms to pass.
    if (b < producing_) {
        // Changes pending at every render: wait (briefly) for the producer to send some more.
        waitUntil([this] { return sent_.load() >= sentBefore_ + kSendsPerRender || stopped_.load(); },
                  nowNs() + kSendsWaitNs);
        sentBefore_ = sent_.load();
    }
    // The start is stored before the block number: run() reads them in the opposite order, and so
    // never pairs a new block with the start of an older one.
    renderStart_.store(nowNs());
    rendering_.store(b);
}

bool ProducerGate::after(int64_t b) {
    const int64_t took = nowNs() - renderStart_.load();
    rendering_.store(-1);
    // The block after the producing ones renders without a sender and is left out; of equally slow
    // renders the first is kept.
    if (b < producing_ && took > slowestNs_.load(std::memory_order_relaxed)) {
        slowestNs_.store(took, std::memory_order_relaxed);
        slowBlock_.store(b, std::memory_order_relaxed);
    }
    done_.store(b + 1, std::memory_order_relaxed);
    // With producing_ = 4, block 3 ends the sending, block 4 renders what was sent last, and the
    // final step runs before block 5.
    if (b + 1 == producing_) {
        stop_.store(true);
        waitFor(stopped_);
    } else if (b == producing_) {
        finalGo_.store(true);
        waitFor(finalDone_);
    }
    return true;
}

void ProducerGate::ended() {
    stop_.store(true);
    finalGo_.store(true);
}

void ProducerGate::attach(Blocks& blocks) {
    blocks.starting = [this](int64_t b) { starting(b); };
    blocks.after = [this](int64_t b, const AudioBuffer&) { return after(b); };
    blocks.ended = [this] { ended(); };
}

Producing ProducerGate::run(const std::function<void(uint64_t)>& send, const std::function<void()>& final) {
    // Whatever happens here, the audio thread is never left waiting.
    struct Release {
        ProducerGate& gate;
        ~Release() {
            // When send or final throws, renderBlocks joins an audio thread that may be waiting in
            // after(); these flags let it go on.
            gate.stopped_.store(true);
            gate.finalDone_.store(true);
        }
    } release{*this};
    Producing result;
    for (uint64_t i = 0; !stop_.load(); ++i) {
        send(i);
        sent_.fetch_add(1);
        // The clock is read only at every 64th send, to keep the flood dense.
        if (i % 64 == 63 && rendering_.load() >= 0 && nowNs() - renderStart_.load() > kRenderBoundNs) {
            result.timedOut = true;
            result.slowBlock = rendering_.load();
            break;
        }
    }
    // Read before stopped_ lets the audio thread go on, so the count covers only renders that
    // ended during the sending.
    result.blocksDone = done_.load(std::memory_order_relaxed);
    stopped_.store(true);
    waitFor(finalGo_);
    if (final) final();
    finalDone_.store(true);
    if (!result.timedOut) result.slowBlock = slowBlock_.load(std::memory_order_relaxed);
    result.slowest = double(slowestNs_.load(std::memory_order_relaxed)) * 1e-9;
    return result;
}

void requireBounded(const Producing& p, int64_t producing, const std::string& what) {
    const double bound = double(kRenderBound.count());
    // Both tests are needed: a render can overrun and end between two of run()'s looks at the
    // clock, leaving timedOut false.
    require(!p.timedOut && p.slowest <= bound,
                  "render " + std::to_string(p.slowBlock + 1) + " of " + std::to_string(producing) + " took more than " +
                formatNumber(bound) + " s while a second thread kept sending " + what + " (" +
                std::to_string(p.blocksDone) + " renders had ended; each render must end while a second thread "
                "keeps sending)");
}

std::vector<ParameterInfo> someParameters(Plugin& plugin, std::mt19937& random, size_t most) {
    std::vector<ParameterInfo> params;
    for (const ParameterInfo& p : describeParameters(plugin))
        if (p.max > p.min) params.push_back(p);
    std::shuffle(params.begin(), params.end(), random);
    if (params.size() > most) params.resize(most);
    return params;
}

// Prepares and releases the plug-in through renderBlocks, so no other render may be under way; the
// parameter is left at `value`.
double valueSetAlone(Plugin& plugin, const PluginInfo& info, uint32_t seed, const ParameterInfo& p, double value) {
    plugin.setParameter(p.id, value);
    Blocks settle;
    settle.count = 1;
    renderBlocks(plugin, info, settle, seed);
    return plugin.parameter(p.id).value_or(p).value;
}

void requireValue(const ParameterInfo& p, double reported, double value, double expected, const std::string& how) {
    // The tolerance is a millionth of the range, but at least 1e-6: 0.02 for a range of 20000. A
    // NaN fails the comparison.
    require(std::fabs(reported - expected) <= 1e-6 * std::max(1.0, p.max - p.min),
            "parameter " + std::to_string(p.id) + " (" + p.name + ") is " + formatNumber(reported) + " after " + how +
                ", not the last value sent, " + formatNumber(value) + " (" + formatNumber(expected) +
                " when set alone)");
}

void requireLastValues(Plugin& plugin, const PluginInfo& info, uint32_t seed,
                       const std::vector<std::pair<ParameterInfo, double>>& last, const std::string& how) {
    for (const auto& [p, value] : last) {
        // Read first, because valueSetAlone overwrites the value being judged.
        const std::optional<ParameterInfo> after = plugin.parameter(p.id);
        require(after.has_value(), "parameter " + std::to_string(p.id) + " is gone");
        requireValue(p, after->value, value, valueSetAlone(plugin, info, seed, p, value), how);
    }
}

}  // namespace host::validate::events
