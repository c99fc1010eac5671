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

void renderBlocks(Plugin& plugin, const RenderSettings& s, AudioBuffer& out, int inputs) {
    const size_t block = static_cast<size_t>(s.blockSize);
    const size_t total = static_cast<size_t>(s.frames);
    const size_t outputs = out.channelCount();

    std::vector<std::vector<float>> inBuffers(static_cast<size_t>(inputs), std::vector<float>(block));
    std::vector<std::vector<float>> outBuffers(outputs, std::vector<float>(block));
    std::vector<const float*> inPtrs(inBuffers.size());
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
        for (size_t c = 0; c < inBuffers.size(); ++c) {
            std::fill(inBuffers[c].begin(), inBuffers[c].end(), 0.0f);
            if (s.input && s.input->channelCount() > 0) {
                const std::vector<float>& source = s.input->channels[c % s.input->channelCount()];
                for (size_t i = 0; i < n && start + i < source.size(); ++i)
                    inBuffers[c][i] = source[start + i];
            }
        }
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
        pb.numOutputs = static_cast<int>(outputs);
        pb.frames = static_cast<int>(n);
        pb.midi = midi.data();
        pb.midiCount = midi.size();
        pb.changes = changes.data();
        pb.changeCount = changes.size();
        {
            WatchedCall watched;
            plugin.process(pb);
        }
        for (size_t c = 0; c < outputs; ++c)
            std::copy(outBuffers[c].begin(), outBuffers[c].begin() + long(n),
                      out.channels[c].begin() + long(start));
    }
}

}  // namespace

AudioBuffer renderPlugin(Plugin& plugin, const RenderSettings& settings, const MainLoopStep& step) {
    if (!(settings.sampleRate >= 8000.0 && settings.sampleRate <= 384000.0))
        throw HostError("sample rate must be 8000 to 384000 Hz");
    if (settings.blockSize < 1 || settings.blockSize > 65536)
        throw HostError("block size must be 1 to 65536 frames");
    if (settings.frames < 0 || settings.frames > (int64_t(1) << 31))
        throw HostError("render length out of range");
    const PluginInfo info = plugin.info();
    AudioBuffer out(static_cast<size_t>(info.outputs), static_cast<size_t>(settings.frames),
                    settings.sampleRate);

    plugin.prepare(settings.sampleRate, settings.blockSize);
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread audio([&] {
        try {
            renderBlocks(plugin, settings, out, info.inputs);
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
    return out;
}

}  // namespace host
