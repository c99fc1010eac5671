// Renders a plug-in as a host does: the plug-in processes on an audio thread, block by block,
// while the calling (main) thread runs the event loop until the render ends.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/lib/AudioBuffer.h"
#include "host/lib/Automation.h"
#include "host/lib/MidiFile.h"
#include "host/lib/Plugin.h"

namespace host {

struct RenderSettings {
    double sampleRate = 44100.0;
    int blockSize = 512;
    int64_t frames = 0;
    const AudioBuffer* input = nullptr;  // channel c feeds plug-in input c (wrapping); may be short
    std::vector<TimedMidiEvent> midi;    // sorted by frame
    std::vector<AutomationPoint> automation;  // sorted by frame
    double tempo = 120.0;
    bool playing = false;
};

// One turn of the main thread's event loop, called repeatedly while the audio thread renders.
// The default sleeps briefly (the platform has no event loop to pump yet).
using MainLoopStep = std::function<void()>;
void defaultMainLoopStep();

// Prepares the plug-in (rate, block), renders on an audio thread and releases it. The output has
// the plug-in's output channels. Errors thrown on the audio thread are rethrown here.
AudioBuffer renderPlugin(Plugin& plugin, const RenderSettings& settings,
                         const MainLoopStep& step = defaultMainLoopStep);

}  // namespace host
