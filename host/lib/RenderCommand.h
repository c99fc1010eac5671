// `plughost render` as a library call: loads the plug-in, applies state, program and parameters,
// reads MIDI and automation, and streams the render: the input (file or built-in signal) is read
// and the WAV written block by block, so memory does not grow with the render's length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/lib/AudioBuffer.h"
#include "host/lib/Plugin.h"

namespace host {

struct RenderOptions {
    std::string bundle;
    std::optional<Api> api;
    std::string inputPath;       // --in
    std::string signal;          // --signal (instead of --in)
    std::string midiPath;        // --midi
    std::string outputPath;      // --out (empty: nothing written)
    double sampleRate = 44100.0;
    int blockSize = 512;
    std::optional<double> seconds;
    std::vector<std::string> parameters;  // "ID=VALUE"
    std::string automationPath;
    std::optional<int> program;
    std::string stateIn;
    std::string stateOut;
    double tempo = 120.0;
    bool play = false;
    bool progress = false;  // show the progress on stderr when the render takes over a second
};

struct RenderResult {
    int64_t frames = 0;
    double sampleRate = 0.0;
    // What --program sent where it went out as MIDI ("bank select 2 and program change 44"),
    // else empty.
    std::string programSent;
};

// HostError for every problem with the options, the files or the plug-in; then nothing is
// written. Order: state, program, parameters, then the render with automation; the state is
// saved after the render. The output is stereo (a mono plug-in's output on both channels).
RenderResult streamRender(const RenderOptions& options);
// The same, also returning the stereo output in memory.
AudioBuffer runRender(const RenderOptions& options);

}  // namespace host
