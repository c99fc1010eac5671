/*
 * Streams a render through up to three reusable chunks passed between two threads. The calling
 * thread fills a free chunk from the source and posts filledChunk; the audio thread runs it
 * through the plug-in block by block, raises the rendered count and posts renderedChunk; the
 * calling thread then writes it to the sink, which frees its slot. Chunk k sits in slot k % 3, so
 * order is kept without a queue. The plug-in is prepared before the audio thread starts and
 * released after it is joined. The in-memory overload runs the same path with a buffer as sink.
 */
#include "host/lib/RenderSession.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "host/lib/RealtimeWatch.h"
#include "host/lib/Semaphore.h"

namespace host {

void defaultMainLoopStep() {}

namespace {

// An in-memory input: channel c feeds plug-in input c (wrapping).
class BufferSource : public BlockSource {
public:
    explicit BufferSource(const AudioBuffer* audio) : audio_(audio) {}
    // Each channel is zeroed first, so a missing, empty or short input plays as silence from where
    // it ends. With two audio channels and four inputs, the inputs get channels 0, 1, 0, 1.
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

// One stretch of the render, whole host blocks long: the input the main thread read for it and
// the output the audio thread made of it.
struct Chunk {
    Chunk(size_t inputs, size_t outputs, size_t frames)
        : in(inputs, std::vector<float>(frames)), out(outputs, std::vector<float>(frames)),
          inPtrs(inputs), outPtrs(outputs) {
        for (size_t c = 0; c < inputs; ++c) inPtrs[c] = in[c].data();
        for (size_t c = 0; c < outputs; ++c) outPtrs[c] = out[c].data();
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtrs, outPtrs;
    size_t frames = 0;
};

// Audio thread: feeds a chunk to the plug-in block by block with the events and the transport
// that fall in each block.
class BlockRenderer {
public:
    BlockRenderer(Plugin& plugin, const RenderSettings& s, size_t inputs, size_t outputs)
        : plugin_(plugin), s_(s), inPtrs_(inputs), outPtrs_(outputs) {
        // Room for every event of the render, so that push_back in renderBlock never allocates on
        // the audio thread.
        midi_.reserve(s.midi.size());
        changes_.reserve(s.automation.size());
        transport_.tempo = s.tempo;
        transport_.playing = s.playing;
        transport_.changed = true;
    }

    // Renders the chunk's frames, which start at frame `first` of the render.
    void render(Chunk& chunk, size_t first) {
        for (size_t at = 0, n = 0; at < chunk.frames; at += n) {
            // The block length is chosen at each block's start, so heldFrom 1000 with blockSize
            // 512 takes effect at frame 1024. A block is also cut at the chunk's end, so it can be
            // shorter than either size.
            const bool held = s_.heldFrom >= 0 && int64_t(first + at) >= s_.heldFrom;
            n = std::min(static_cast<size_t>(held ? s_.heldBlockSize : s_.blockSize), chunk.frames - at);
            for (size_t c = 0; c < inPtrs_.size(); ++c) inPtrs_[c] = chunk.inPtrs[c] + at;
            for (size_t c = 0; c < outPtrs_.size(); ++c) outPtrs_[c] = chunk.outPtrs[c] + at;
            renderBlock(first + at, n);
        }
    }

private:
    // Takes the events before the block's end and turns their frames into offsets: for frames 512
    // to 1023, an event at 700 gets offset 188 and one at 1024 waits for the next block. The
    // cursors only move forward, across chunks too, which is why both lists must be sorted; a
    // frame before the block's start is clamped to offset 0.
    void renderBlock(size_t start, size_t n) {
        midi_.clear();
        while (nextMidi_ < s_.midi.size() && s_.midi[nextMidi_].frame < int64_t(start + n)) {
            const TimedMidiEvent& e = s_.midi[nextMidi_++];
            MidiEvent m;
            m.frame = e.frame > int64_t(start) ? int(e.frame - int64_t(start)) : 0;
            m.size = e.size;
            std::copy(e.bytes, e.bytes + 3, m.bytes);
            midi_.push_back(m);
        }
        changes_.clear();
        while (nextChange_ < s_.automation.size() &&
               s_.automation[nextChange_].frame < int64_t(start + n)) {
            const AutomationPoint& p = s_.automation[nextChange_++];
            ParameterChange change;
            change.frame = p.frame > int64_t(start) ? int(p.frame - int64_t(start)) : 0;
            change.id = p.id;
            change.value = p.value;
            changes_.push_back(change);
        }
        transport_.samplePosition = s_.playing ? int64_t(start) : 0;
        plugin_.setTransport(transport_);
        transport_.changed = false;

        ProcessBlock pb;
        pb.inputs = inPtrs_.data();
        pb.numInputs = int(inPtrs_.size());
        pb.outputs = outPtrs_.data();
        pb.numOutputs = int(outPtrs_.size());
        pb.frames = static_cast<int>(n);
        pb.midi = midi_.data();
        pb.midiCount = midi_.size();
        pb.changes = changes_.data();
        pb.changeCount = changes_.size();
        {
            // The inner scope ends the watch right after process(), so the host's own work around
            // it is not counted.
            WatchedCall watched;
            plugin_.process(pb);
        }
        if (s_.progress) s_.progress->store(int64_t(start + n), std::memory_order_relaxed);
    }

    Plugin& plugin_;
    const RenderSettings& s_;
    std::vector<float*> inPtrs_, outPtrs_;
    std::vector<MidiEvent> midi_;
    std::vector<ParameterChange> changes_;
    size_t nextMidi_ = 0, nextChange_ = 0;
    TransportState transport_;
};

// Chunks in flight: one the main thread reads or writes, one the audio thread renders, one ready.
constexpr size_t kChunkSlots = 3;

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
    if (settings.heldFrom >= 0 && (settings.heldBlockSize < 1 || settings.heldBlockSize > 65536))
        throw HostError("block size must be 1 to 65536 frames");
    const int largest = settings.heldFrom >= 0 ? std::max(settings.blockSize, settings.heldBlockSize)
                                               : settings.blockSize;
    const PluginInfo info = plugin.info();
    BufferSource memory(settings.input);
    BlockSource& source = settings.source ? *settings.source : memory;

    // The main thread reads the input and writes the output a chunk at a time while the audio
    // thread renders the chunk before; the two hand chunks over through semaphores, so neither
    // polls, and the audio thread takes no lock.
    const size_t total = static_cast<size_t>(settings.frames);
    const size_t block = static_cast<size_t>(settings.blockSize);
    // A short render gets smaller chunks: 1000 frames at block 512 round up to 1024. A long one,
    // say 100000 frames, uses 32768 and needs 4 chunks, the last of 1696 frames. Zero frames give
    // zero chunks, and the test below avoids dividing by zero.
    const size_t chunkFrames =
        std::min(streamChunkFrames(settings.blockSize), (total + block - 1) / block * block);
    const size_t chunkCount = chunkFrames > 0 ? (total + chunkFrames - 1) / chunkFrames : 0;
    const size_t inputs = static_cast<size_t>(std::max(0, info.inputs));
    const size_t outputs = static_cast<size_t>(std::max(0, info.outputs));
    std::vector<Chunk> chunks;
    chunks.reserve(kChunkSlots);
    for (size_t i = 0; i < std::min(kChunkSlots, chunkCount); ++i) chunks.emplace_back(inputs, outputs, chunkFrames);
    BlockRenderer renderer(plugin, settings, inputs, outputs);

    Semaphore filledChunk;    // posted by the main thread for each chunk it has read
    Semaphore renderedChunk;  // posted by the audio thread for each chunk it has rendered, and at its end
    std::atomic<size_t> rendered{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;

    plugin.prepare(settings.sampleRate, largest);
    std::thread audio([&] {
        try {
            for (size_t k = 0; k < chunkCount; ++k) {
                filledChunk.wait();
                if (stop.load(std::memory_order_acquire)) break;
                renderer.render(chunks[k % kChunkSlots], k * chunkFrames);
                // The release store pairs with the main thread's acquire load, so a chunk counted
                // here has its output visible there.
                rendered.store(k + 1, std::memory_order_release);
                renderedChunk.post();
            }
        } catch (...) {
            // An exception leaving a thread function would end the process, so it is kept for the
            // main thread to rethrow after the join.
            failure = std::current_exception();
        }
        finished.store(true, std::memory_order_release);
        renderedChunk.post();
    });
    // For errors on the main thread. stop is set before the post, so the audio thread, woken from
    // its wait, sees it and leaves; a chunk already being rendered is finished first. Joining here
    // matters because the thread uses this function's locals.
    const auto halt = [&] {
        stop.store(true, std::memory_order_release);
        filledChunk.post();
        audio.join();
        plugin.release();
    };

    size_t filled = 0, written = 0;
    try {
        for (;;) {
            // Read before the rendered count: once finished is seen, the count loaded next is
            // final, so no last chunk is missed. In the other order the thread could render one
            // and finish between the two loads.
            const bool over = finished.load(std::memory_order_acquire);
            for (const size_t done = rendered.load(std::memory_order_acquire); written < done; ++written) {
                const Chunk& c = chunks[written % kChunkSlots];
                sink.write(c.outPtrs.data(), c.outPtrs.size(), c.frames);
            }
            if (over) break;
            // A slot is free once its chunk is written: with 3 filled and 1 written, chunk 3 may
            // reuse slot 0.
            for (; filled < chunkCount && filled - written < chunks.size(); ++filled) {
                Chunk& c = chunks[filled % kChunkSlots];
                c.frames = std::min(chunkFrames, total - filled * chunkFrames);
                source.read(c.inPtrs.data(), c.inPtrs.size(), int64_t(filled * chunkFrames), c.frames);
                // A plug-in that leaves an output alone leaves it silent.
                for (std::vector<float>& out : c.out) std::fill(out.begin(), out.end(), 0.0f);
                filledChunk.post();
            }
            step();
            // Returns early on a post. The result does not matter, because the loop rechecks the
            // counters either way; the timeout keeps step() running during a slow chunk.
            renderedChunk.waitFor(settings.mainLoopTick);
        }
    } catch (...) {
        halt();
        throw;
    }
    audio.join();
    plugin.release();
    if (failure) std::rethrow_exception(failure);
}

// Rounds 32768 up to whole blocks: 512 gives 32768, 1000 gives 33000 and 65536 gives 65536. A size
// below 1 counts as 1, which avoids dividing by zero.
size_t streamChunkFrames(int blockSize) {
    constexpr size_t kLeast = 32768;
    const size_t block = static_cast<size_t>(std::max(1, blockSize));
    return (kLeast + block - 1) / block * block;
}

}  // namespace host
