// `plughost render` as a library call: loads the plug-in, applies state, program and parameters,
// reads the input (file or built-in signal), MIDI and automation, renders and writes the WAV.
#pragma once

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
};

// The rendered audio, stereo (a mono plug-in's output on both channels). HostError for every
// problem with the options, the files or the plug-in. Order: state, program, parameters, then
// the render with automation; the state is saved after the render.
AudioBuffer runRender(const RenderOptions& options);

}  // namespace host
