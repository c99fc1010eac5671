/*
 * Turns one set of render options into a finished render. The input file is opened and the MIDI,
 * automation and state files read first; then the length is settled, the plug-in loaded and
 * configured, and only then is the output file opened. renderPlugin pulls from the source and
 * pushes the result through StereoSink, which feeds the WAV file, a memory buffer or both. Its
 * audio thread publishes the frame count in an atomic, which the main-loop step passes to
 * ProgressLine. streamRender and runRender differ only in whether they supply a capture buffer.
 */
#include "host/lib/RenderCommand.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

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

// The negated comparison also rejects NaN. At the highest rate the limit gives 3600 * 384000 =
// 1,382,400,000 frames, below kMaxRenderFrames (2^31), so renderPlugin accepts the lengths
// produced here.
int64_t framesFor(double seconds, double rate) {
    if (!(seconds >= 0.0) || seconds > kMaxRenderSeconds) throw HostError("--seconds must be 0 to 3600");
    return static_cast<int64_t>(std::llround(seconds * rate));
}

// The plug-in's outputs as the stereo file and, when asked, in memory.
class StereoSink : public BlockSink {
public:
    StereoSink(WavFileSink* file, AudioBuffer* capture) : file_(file), capture_(capture) {}
    // Consecutive calls continue where the last one ended. The capture takes outputs 0 and 1; with
    // a single output, c = 1 falls back to channel 0, so both sides get the same samples. The
    // buffer must already hold the whole render, since nothing here grows it.
    void write(const float* const* channels, size_t count, size_t frames) override {
        if (file_) file_->write(channels, count, frames);
        if (!capture_) return;
        for (size_t c = 0; c < 2 && count > 0; ++c) {
            const float* from = channels[c < count ? c : 0];
            std::copy(from, from + frames, capture_->channels[c].begin() + long(at_));
        }
        at_ += frames;
    }

private:
    WavFileSink* file_;
    AudioBuffer* capture_;
    size_t at_ = 0;
};

// Shows "rendering NN%" on stderr, from a second into the render, a few times a second.
class ProgressLine {
public:
    // A zero-length render disables the line, which keeps step() from dividing by zero.
    ProgressLine(bool enabled, int64_t total) : enabled_(enabled && total > 0), total_(total) {}
    void step(int64_t done) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        // Until a full second has passed nothing is printed and visible_ stays false, so finish()
        // prints nothing either after a short render.
        if (now - start_ < std::chrono::seconds(1) || now - shown_ < std::chrono::milliseconds(250)) return;
        shown_ = now;
        // The carriage return goes back to the start of the line, so each percentage overwrites
        // the one before; finish() ends the line with a newline.
        std::fprintf(stderr, "\rplughost: rendering %3d%%", int(100 * done / total_));
        std::fflush(stderr);
        visible_ = true;
    }
    void finish() {
        if (visible_) std::fprintf(stderr, "\rplughost: rendering 100%%\n");
    }

private:
    bool enabled_;
    int64_t total_;
    bool visible_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown_{};
};

RenderResult render(const RenderOptions& o, AudioBuffer* capture) {
    if (!o.inputPath.empty() && !o.signal.empty()) throw HostError("use --in or --signal, not both");
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
    if (!(o.sampleRate >= 8000.0 && o.sampleRate <= 384000.0))
        throw HostError("--rate must be 8000 to 384000 Hz");
    if (o.blockSize < 1 || o.blockSize > 65536) throw HostError("--block must be 1 to 65536");
    if (!(o.tempo > 0.0 && o.tempo <= 999.0)) throw HostError("--tempo must be above 0 and at most 999");

    // Files first, so that a bad file is reported before the plug-in starts.
    std::unique_ptr<AudioFileSource> inputFile;
    if (!o.inputPath.empty()) {
        inputFile = std::make_unique<AudioFileSource>(o.inputPath, streamChunkFrames(o.blockSize));
        if (inputFile->sampleRate() != o.sampleRate)
            throw HostError(o.inputPath + " is at " + std::to_string(int64_t(inputFile->sampleRate())) +
                            " Hz, the render rate is " + std::to_string(int64_t(o.sampleRate)) +
                            " Hz (set --rate; nothing is resampled)");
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
    if (o.seconds) {
        frames = framesFor(*o.seconds, o.sampleRate);
    } else if (inputFile) {
        if (double(inputFile->frames()) > kMaxRenderSeconds * o.sampleRate)
            throw HostError(o.inputPath + " lasts more than 3600 s (set --seconds)");
        frames = inputFile->frames();
    } else if (!o.midiPath.empty()) {
        if (!(midi.lengthSeconds + 1.0 <= kMaxRenderSeconds))
            throw HostError(o.midiPath + " lasts " + std::to_string(int64_t(midi.lengthSeconds)) +
                            " s; a render is at most 3600 s (set --seconds)");
        // One second is rendered past the sequence's length: 10 s of MIDI at 44100 Hz gives 11 s,
        // or 485100 frames.
        frames = framesFor(midi.lengthSeconds + 1.0, o.sampleRate);
    } else {
        frames = framesFor(2.0, o.sampleRate);
    }
    std::unique_ptr<SignalSource> signal;
    // Built after the length is known, because a sweep spreads its frequency range over exactly
    // `frames` samples.
    if (!o.signal.empty()) signal = std::make_unique<SignalSource>(o.signal, o.sampleRate, frames);

    std::unique_ptr<Plugin> plugin = loadPlugin(o.bundle, o.api);
    if (!state.empty()) plugin->loadState(state);
    std::string programSent;
    if (o.program) {
        const std::string option = "--program " + std::to_string(*o.program);
        const int midiPrograms = plugin->midiPrograms();
        if (!plugin->setProgram(*o.program)) {
            if (midiPrograms > 0)
                throw HostError(option + ": the plug-in has no factory presets; it takes a program 0.." +
                                std::to_string(midiPrograms - 1) +
                                ", sent as bank select (controller 0) and program change");
            const int count = plugin->programCount();
            throw HostError(option + (count > 0 ? ": the plug-in has " + std::to_string(count) + " programs, 0.." +
                                                      std::to_string(count - 1)
                                                : std::string(": the plug-in has no programs")));
        }
        // Program 300 is reported as bank 300 / 128 = 2 and program 300 % 128 = 44.
        if (midiPrograms > 0)
            programSent = "bank select " + std::to_string(*o.program / 128) + " and program change " +
                          std::to_string(*o.program % 128);
    }
    for (const AutomationPoint& p : assignments) {
        checkParameter(*plugin, p.id, "--param " + std::to_string(p.id));
        plugin->setParameter(p.id, p.value);
    }
    // Checked before the output file is opened, so an unknown id in the automation fails with no
    // file created.
    for (const AutomationPoint& p : automation) checkParameter(*plugin, p.id, o.automationPath);

    std::atomic<int64_t> done{0};
    RenderSettings settings;
    settings.sampleRate = o.sampleRate;
    settings.blockSize = o.blockSize;
    settings.frames = frames;
    // The cast gives both arms of the conditional one type. With neither an input file nor a
    // signal this is null, and renderPlugin falls back to settings.input, also null here, which
    // reads as silence.
    settings.source = inputFile ? static_cast<BlockSource*>(inputFile.get()) : signal.get();
    settings.midi = std::move(midi.events);
    settings.automation = std::move(automation);
    settings.tempo = o.tempo;
    settings.playing = o.play;
    settings.progress = &done;
    settings.mainLoopTick = std::chrono::milliseconds(100);  // often enough for the progress line

    std::unique_ptr<WavFileSink> file;
    if (!o.outputPath.empty()) file = std::make_unique<WavFileSink>(o.outputPath, o.sampleRate, streamChunkFrames(o.blockSize));
    if (capture) *capture = AudioBuffer(2, size_t(frames), o.sampleRate);
    StereoSink sink(file.get(), capture);
    ProgressLine progress(o.progress, frames);
    // A relaxed load is enough: the count only drives the display and guards no other data.
    renderPlugin(*plugin, settings, sink, [&] { progress.step(done.load(std::memory_order_relaxed)); });
    progress.finish();

    // Reached only when the render ended without an exception; renderPlugin has released the
    // plug-in by now.
    if (!o.stateOut.empty()) writeStateFile(o.stateOut, plugin->saveState());
    if (file) file->close();
    return {frames, o.sampleRate, programSent};
}

}  // namespace

RenderResult streamRender(const RenderOptions& options) { return render(options, nullptr); }

AudioBuffer runRender(const RenderOptions& options) {
    AudioBuffer out;
    render(options, &out);
    return out;
}

}  // namespace host
