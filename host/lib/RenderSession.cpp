#include "host/lib/RenderSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "host/lib/RealtimeWatch.h"

namespace host {

void defaultMainLoopStep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

namespace {

// An in-memory input: channel c feeds plug-in input c (wrapping).
class BufferSource : public BlockSource {
public:
    explicit BufferSource(const AudioBuffer* audio) : audio_(audio) {}
    void read(float* const* channels, size_t count, int64_t start, size_t frames) override {
        for (size_t c = 0; c < count; ++c) {
            std::fill(channels[c], channels[c] + frames, 0.0f);
            if (!audio_ || audio_->channelCount() == 0) continue;
            const std::vector<float>& source = audio_->channels[c % audio_->channelCount()];
            for (size_t i = 0; i < frames && size_t(start) + i < source.size(); ++i)
                channels[c][i] = source[size_t(start) + i];
        }
    }

private:
    const AudioBuffer* audio_;
};

// Collects the output in memory.
class BufferSink : public BlockSink {
public:
    explicit BufferSink(AudioBuffer& out) : out_(out) {}
    void write(const float* const* channels, size_t count, size_t frames) override {
        for (size_t c = 0; c < count && c < out_.channelCount(); ++c)
            std::copy(channels[c], channels[c] + frames, out_.channels[c].begin() + long(at_));
        at_ += frames;
    }

private:
    AudioBuffer& out_;
    size_t at_ = 0;
};

void renderBlocks(Plugin& plugin, const RenderSettings& s, BlockSource& source, BlockSink& sink,
                  int inputs, int outputs) {
    const size_t block = static_cast<size_t>(s.blockSize);
    const size_t total = static_cast<size_t>(s.frames);

    std::vector<std::vector<float>> inBuffers(static_cast<size_t>(inputs), std::vector<float>(block));
    std::vector<std::vector<float>> outBuffers(static_cast<size_t>(outputs), std::vector<float>(block));
    std::vector<float*> inPtrs(inBuffers.size());
    std::vector<float*> outPtrs(outBuffers.size());
    for (size_t c = 0; c < inBuffers.size(); ++c) inPtrs[c] = inBuffers[c].data();
    for (size_t c = 0; c < outBuffers.size(); ++c) outPtrs[c] = outBuffers[c].data();
    std::vector<MidiEvent> midi;
    std::vector<ParameterChange> changes;
    midi.reserve(s.midi.size());
    changes.reserve(s.automation.size());

    size_t nextMidi = 0, nextChange = 0;
    TransportState transport;
    transport.tempo = s.tempo;
    transport.playing = s.playing;
    transport.changed = true;
    for (size_t start = 0; start < total; start += block) {
        const size_t n = std::min(block, total - start);
        source.read(inPtrs.data(), inPtrs.size(), int64_t(start), n);
        midi.clear();
        while (nextMidi < s.midi.size() && s.midi[nextMidi].frame < int64_t(start + n)) {
            const TimedMidiEvent& e = s.midi[nextMidi++];
            MidiEvent m;
            m.frame = e.frame > int64_t(start) ? int(e.frame - int64_t(start)) : 0;
            m.size = e.size;
            std::copy(e.bytes, e.bytes + 3, m.bytes);
            midi.push_back(m);
        }
        changes.clear();
        while (nextChange < s.automation.size() &&
               s.automation[nextChange].frame < int64_t(start + n)) {
            const AutomationPoint& p = s.automation[nextChange++];
            ParameterChange change;
            change.frame = p.frame > int64_t(start) ? int(p.frame - int64_t(start)) : 0;
            change.id = p.id;
            change.value = p.value;
            changes.push_back(change);
        }
        transport.samplePosition = s.playing ? int64_t(start) : 0;
        plugin.setTransport(transport);
        transport.changed = false;

        ProcessBlock pb;
        pb.inputs = inPtrs.data();
        pb.numInputs = inputs;
        pb.outputs = outPtrs.data();
        pb.numOutputs = outputs;
        pb.frames = static_cast<int>(n);
        pb.midi = midi.data();
        pb.midiCount = midi.size();
        pb.changes = changes.data();
        pb.changeCount = changes.size();
        {
            WatchedCall watched;
            plugin.process(pb);
        }
        sink.write(outPtrs.data(), outPtrs.size(), n);
        if (s.progress) s.progress->store(int64_t(start + n), std::memory_order_relaxed);
    }
}

}  // namespace

AudioBuffer renderPlugin(Plugin& plugin, const RenderSettings& settings, const MainLoopStep& step) {
    if (settings.frames < 0 || settings.frames > kMaxRenderFrames)
        throw HostError("render length out of range");
    AudioBuffer out(static_cast<size_t>(std::max(0, plugin.info().outputs)),
                    static_cast<size_t>(settings.frames), settings.sampleRate);
    BufferSink sink(out);
    renderPlugin(plugin, settings, sink, step);
    return out;
}

void renderPlugin(Plugin& plugin, const RenderSettings& settings, BlockSink& sink, const MainLoopStep& step) {
    if (!(settings.sampleRate >= 8000.0 && settings.sampleRate <= 384000.0))
        throw HostError("sample rate must be 8000 to 384000 Hz");
    if (settings.blockSize < 1 || settings.blockSize > 65536)
        throw HostError("block size must be 1 to 65536 frames");
    if (settings.frames < 0 || settings.frames > kMaxRenderFrames)
        throw HostError("render length out of range");
    const PluginInfo info = plugin.info();
    BufferSource memory(settings.input);
    BlockSource& source = settings.source ? *settings.source : memory;

    plugin.prepare(settings.sampleRate, settings.blockSize);
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread audio([&] {
        try {
            renderBlocks(plugin, settings, source, sink, info.inputs, info.outputs);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    try {
        while (!done) step();
    } catch (...) {
        audio.join();
        plugin.release();
        throw;
    }
    audio.join();
    plugin.release();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace host
