#include "host/lib/RenderCommand.h"

#include <cmath>

#include "host/lib/AudioFile.h"
#include "host/lib/Automation.h"
#include "host/lib/MidiFile.h"
#include "host/lib/PluginLoader.h"
#include "host/lib/RenderSession.h"
#include "host/lib/Signal.h"
#include "host/lib/StateFile.h"

namespace host {

namespace {

void checkParameter(Plugin& plugin, int id, const std::string& where) {
    if (!plugin.parameter(id))
        throw HostError(where + ": the plug-in has no parameter " + std::to_string(id));
}

constexpr double kMaxRenderSeconds = 3600.0;

int64_t framesFor(double seconds, double rate) {
    if (!(seconds >= 0.0) || seconds > kMaxRenderSeconds) throw HostError("--seconds must be 0 to 3600");
    return static_cast<int64_t>(std::llround(seconds * rate));
}

}  // namespace

AudioBuffer runRender(const RenderOptions& o) {
    if (!o.inputPath.empty() && !o.signal.empty()) throw HostError("use --in or --signal, not both");
    if (!(o.sampleRate >= 8000.0 && o.sampleRate <= 384000.0))
        throw HostError("--rate must be 8000 to 384000 Hz");
    if (o.blockSize < 1 || o.blockSize > 65536) throw HostError("--block must be 1 to 65536");
    if (!(o.tempo > 0.0 && o.tempo <= 999.0)) throw HostError("--tempo must be above 0 and at most 999");

    // Files first, so that a bad file is reported before the plug-in starts.
    AudioBuffer input;
    bool haveInput = false;
    if (!o.inputPath.empty()) {
        input = readAudioFile(o.inputPath);
        if (input.sampleRate != o.sampleRate)
            throw HostError(o.inputPath + " is at " + std::to_string(int64_t(input.sampleRate)) +
                            " Hz, the render rate is " + std::to_string(int64_t(o.sampleRate)) +
                            " Hz (set --rate; nothing is resampled)");
        haveInput = true;
    }
    MidiSequence midi;
    if (!o.midiPath.empty()) midi = readMidiFile(o.midiPath, o.sampleRate);
    std::vector<AutomationPoint> automation;
    if (!o.automationPath.empty()) automation = readAutomationFile(o.automationPath);
    std::vector<AutomationPoint> assignments;
    for (const std::string& text : o.parameters) assignments.push_back(parseParameterAssignment(text));
    std::vector<uint8_t> state;
    if (!o.stateIn.empty()) state = readStateFile(o.stateIn);

    int64_t frames;
    if (o.seconds)
        frames = framesFor(*o.seconds, o.sampleRate);
    else if (haveInput)
        frames = static_cast<int64_t>(input.frames());
    else if (!o.midiPath.empty()) {
        if (!(midi.lengthSeconds + 1.0 <= kMaxRenderSeconds))
            throw HostError(o.midiPath + " lasts " + std::to_string(int64_t(midi.lengthSeconds)) +
                            " s; a render is at most 3600 s (set --seconds)");
        frames = framesFor(midi.lengthSeconds + 1.0, o.sampleRate);
    }
    else
        frames = framesFor(2.0, o.sampleRate);
    if (!o.signal.empty()) {
        input = makeSignal(o.signal, o.sampleRate, static_cast<size_t>(frames));
        haveInput = true;
    }

    std::unique_ptr<Plugin> plugin = loadPlugin(o.bundle, o.api);
    if (!state.empty()) plugin->loadState(state);
    if (o.program) {
        if (!plugin->setProgram(*o.program))
            throw HostError("--program " + std::to_string(*o.program) + ": the plug-in has " +
                            std::to_string(plugin->programCount()) + " programs");
    }
    for (const AutomationPoint& p : assignments) {
        checkParameter(*plugin, p.id, "--param " + std::to_string(p.id));
        plugin->setParameter(p.id, p.value);
    }
    for (const AutomationPoint& p : automation) checkParameter(*plugin, p.id, o.automationPath);

    RenderSettings settings;
    settings.sampleRate = o.sampleRate;
    settings.blockSize = o.blockSize;
    settings.frames = frames;
    settings.input = haveInput ? &input : nullptr;
    settings.midi = midi.events;
    settings.automation = automation;
    settings.tempo = o.tempo;
    settings.playing = o.play;
    AudioBuffer out = renderPlugin(*plugin, settings);

    // The file is stereo whatever the plug-in has: a mono output is doubled, extra outputs dropped.
    AudioBuffer stereo(2, out.frames(), o.sampleRate);
    for (size_t c = 0; c < 2 && out.channelCount() > 0; ++c)
        stereo.channels[c] = out.channels[c < out.channelCount() ? c : 0];

    if (!o.stateOut.empty()) writeStateFile(o.stateOut, plugin->saveState());
    if (!o.outputPath.empty()) writeWavFile(o.outputPath, stereo);
    return stereo;
}

}  // namespace host
