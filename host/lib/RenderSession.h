// Renders a plug-in as a host does: the plug-in processes on an audio thread, block by block,
// while the calling (main) thread reads the input, writes the output and runs the event loop
// until the render ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/lib/AudioBuffer.h"
#include "host/lib/AudioStream.h"
#include "host/lib/Automation.h"
#include "host/lib/MidiFile.h"
#include "host/lib/Plugin.h"

namespace host {

constexpr int64_t kMaxRenderFrames = int64_t(1) << 31;

struct RenderSettings {
    double sampleRate = 44100.0;
    int blockSize = 512;
    // From this frame on (when not negative) blocks of heldBlockSize frames instead: a render that
    // goes on to hear where the plug-in settles need not take as long as the part under test.
    int64_t heldFrom = -1;
    int heldBlockSize = 4096;
    int64_t frames = 0;
    const AudioBuffer* input = nullptr;  // channel c feeds plug-in input c (wrapping); may be short
    BlockSource* source = nullptr;       // instead of input: read block by block
    std::vector<TimedMidiEvent> midi;    // sorted by frame
    std::vector<AutomationPoint> automation;  // sorted by frame
    double tempo = 120.0;
    bool playing = false;
    std::atomic<int64_t>* progress = nullptr;  // when set: the frames rendered so far
    // The longest the main thread waits for the audio thread between two turns of its loop.
    std::chrono::microseconds mainLoopTick{1000};
};

// How many frames the main thread hands the audio thread at a time, and so reads from the source
// and writes to the sink at once: whole blocks, at least 32768 frames.
size_t streamChunkFrames(int blockSize);

// One turn of the main thread's event loop, called repeatedly while the audio thread renders,
// between the main thread's waits for it. The default does nothing (the platform has no event
// loop to pump yet).
using MainLoopStep = std::function<void()>;
void defaultMainLoopStep();

// Prepares the plug-in (rate, block), renders on an audio thread and releases it. The output has
// the plug-in's output channels. Errors thrown on the audio thread are rethrown here.
AudioBuffer renderPlugin(Plugin& plugin, const RenderSettings& settings,
                         const MainLoopStep& step = defaultMainLoopStep);

// The same, streamed: the source is read and the sink written on the calling thread, in chunks
// of streamChunkFrames() (the last one shorter), as the audio thread renders; besides the
// events, nothing the render holds grows with its length.
void renderPlugin(Plugin& plugin, const RenderSettings& settings, BlockSink& sink,
                  const MainLoopStep& step = defaultMainLoopStep);

}  // namespace host
