// What the events group's checks share: block-by-block renders on an audio thread of their own
// (with the events of each block chosen as it comes), a producer on a second thread held to the
// renders, and the parameter helpers of the checks that change values.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/lib/AudioBuffer.h"
#include "host/lib/Plugin.h"
#include "host/validate/Check.h"

namespace host::validate::events {

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
// The longest a single render may take while a second thread sends; a render that takes longer
// waits for a producer that never stops. The thread sanitizer makes every atomic operation of
// the render and of the producer's flood many times slower, and its runs share the machine with
// others: there the bound is five times as long.
#if defined(__SANITIZE_THREAD__)
#define VALIDATE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VALIDATE_THREAD_SANITIZER 1
#endif
#endif
#if VALIDATE_THREAD_SANITIZER
constexpr std::chrono::seconds kRenderBound{15};
#else
constexpr std::chrono::seconds kRenderBound{3};
#endif

MidiEvent message(int frame, uint8_t status, uint8_t data1, uint8_t data2);
// Events that change nothing a listener hears: the pitch wheel at its centre (even i) and the
// release of a note that is not playing (odd i).
MidiEvent filler(int frame, int i);

// The steady clock, in nanoseconds (the clock of RenderTimes).
inline int64_t nowNs() { return renderClockNs(); }

inline int64_t seconds(double s) { return int64_t(s * kRate + 0.999999); }
inline int64_t blocksFor(int64_t frames) { return (frames + kBlock - 1) / kBlock; }

// What a run of blocks plays.
struct Blocks {
    int64_t count = 0;
    // Audio thread, before each block: the block's events, sorted by frame.
    std::function<void(int64_t block, std::vector<MidiEvent>& midi, std::vector<ParameterChange>& changes)> events;
    // Audio thread, right before and right after each block's render; `after` returning false
    // ends the run there.
    std::function<void(int64_t block)> starting;
    std::function<bool(int64_t block, const AudioBuffer& out)> after;
    // Audio thread, once the run ends (also when it fails).
    std::function<void()> ended;
    // Where the driver stamps each call into the plug-in's render (RenderTimes), when given.
    RenderTimes* times = nullptr;
};

// Prepares the plug-in, renders the blocks one by one on an audio thread of its own while the
// calling thread runs `alongside` (when given), and releases it. Effects get seeded noise at
// -12 dBFS, instruments nothing. The output holds the frames rendered.
AudioBuffer renderBlocks(Plugin& plugin, const PluginInfo& info, const Blocks& blocks, uint32_t seed,
                         const std::function<void()>& alongside = {});

// What a producer on a second thread did.
struct Producing {
    int64_t blocksDone = 0;
    bool timedOut = false;      // a render outlasted kRenderBound while it sent
    int64_t slowBlock = -1;     // that render, or the slowest one
    double slowest = 0.0;       // seconds, of the slowest render while it sent
};

// Holds a producer on the calling thread to the renders of the audio thread: it sends while the
// first `producing` blocks render; after them the audio thread stops it and waits until it has,
// renders one block more (so that what it sent last has a render of its own), and then lets it
// run its final step and waits for that, so the final step's changes go out in the renders that
// follow. A render that outlasts kRenderBound while it sends stops it too. Each of the first
// `producing` renders starts once the producer has sent kSendsPerRender more since the render
// before (or after kSendsWait): a plug-in that renders far faster than a second thread sends still
// meets a render with changes pending at every block.
class ProducerGate {
public:
    explicit ProducerGate(int64_t producing) : producing_(producing) {}

    // Audio thread, right before and after block b.
    void starting(int64_t b);
    bool after(int64_t b);
    // Audio thread, when the run ends: a producer still sending stops, a final step runs.
    void ended();

    // Calling thread: runs send(i) for i = 0, 1, ... until stopped, then final() when given.
    Producing run(const std::function<void(uint64_t)>& send, const std::function<void()>& final);

    // The gate's part of a run of blocks.
    void attach(Blocks& blocks);

private:
    int64_t producing_;
    static constexpr uint64_t kSendsPerRender = 8;
    static constexpr int64_t kSendsWaitNs = 20'000'000;
    std::atomic<int64_t> done_{0};
    std::atomic<uint64_t> sent_{0};        // the producer's sends so far
    uint64_t sentBefore_ = 0;              // audio thread: sends when the render before began
    std::atomic<int64_t> rendering_{-1};    // the block in render, -1 between renders
    std::atomic<int64_t> renderStart_{0};   // its start, steady-clock nanoseconds
    std::atomic<int64_t> slowestNs_{0};
    std::atomic<int64_t> slowBlock_{-1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> finalGo_{false};
    std::atomic<bool> finalDone_{false};
};

// Throws unless every render ended within kRenderBound while the producer sent `what`.
void requireBounded(const Producing& p, int64_t producing, const std::string& what);

// The parameters a check changes: those with a range, in random order, at most `most`.
std::vector<ParameterInfo> someParameters(Plugin& plugin, std::mt19937& random, size_t most);

// Throws unless each parameter holds the value it was sent last: what it reports after the
// render equals what it reports once that value is set again with nothing else going on and a
// render has followed (the plug-in may round a value to its steps, and may report the value its
// engine applied).
// What p reports once `value` is set with nothing else going on and a render has followed.
double valueSetAlone(Plugin& plugin, const PluginInfo& info, uint32_t seed, const ParameterInfo& p, double value);
// Throws unless `reported` is what p reports when `value` is set alone (`expected`).
void requireValue(const ParameterInfo& p, double reported, double value, double expected, const std::string& how);
void requireLastValues(Plugin& plugin, const PluginInfo& info, uint32_t seed,
                       const std::vector<std::pair<ParameterInfo, double>>& last, const std::string& how);

// The parameter checks of the group (ValidateEventParameters.cpp).
void parameterEvents(Context& ctx, Report& report);

}  // namespace host::validate::events
