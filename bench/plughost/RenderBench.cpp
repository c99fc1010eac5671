// The cost of `plughost render` through a plain gain against the floor any file-to-file tool
// pays: libsndfile reading the same 30 s stereo float WAV and writing it back, block by block.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/lib/AudioFile.h"
#include "host/lib/RenderCommand.h"
#include "host/lib/Signal.h"

namespace {

// Both benchmarks take the same generated WAV, output path and block size of 512 frames, and count
// frames of audio as items, so their items-per-second figures compare directly.
constexpr double kRate = 44100.0;
constexpr size_t kFrames = size_t(30 * kRate);
constexpr int kBlock = 512;

const std::string& inputFile() {
    // Written on the first call only; both benchmarks ask for the path before their loops, so
    // making the noise is not timed.
    static const std::string path = [] {
        const std::string p = std::string(PLUGINS_BINARY_DIR) + "/bench-input.wav";
        host::writeWavFile(p, host::makeSignal("noise", kRate, kFrames));
        return p;
    }();
    return path;
}

std::string outputFile() { return std::string(PLUGINS_BINARY_DIR) + "/bench-output.wav"; }

void SndfileReadWrite(benchmark::State& state) {
    const std::string in = inputFile();
    std::vector<float> block(2 * kBlock);
    for (auto _ : state) {
        // libsndfile wants the format field zero before it opens a WAV for reading; the open fills
        // in rate and channels, which the writer's copy keeps.
        SF_INFO info{};
        SNDFILE* reader = sf_open(in.c_str(), SFM_READ, &info);
        SF_INFO out = info;
        out.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* writer = sf_open(outputFile().c_str(), SFM_WRITE, &out);
        // Without this libsndfile adds a PEAK chunk to float WAVs and tracks the maxima for it.
        sf_command(writer, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        // n is the count of frames really read: 1,323,000 frames give 2,583 full blocks and a last
        // one of 504, then 0 ends the loop.
        for (sf_count_t n; (n = sf_readf_float(reader, block.data(), kBlock)) > 0;) sf_writef_float(writer, block.data(), n);
        sf_close(writer);
        sf_close(reader);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
}
BENCHMARK(SndfileReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlughostRenderGain(benchmark::State& state) {
    host::RenderOptions o;
    o.bundle = std::string(PLUGINS_BUNDLE_DIR) + "/TestGain.bundle";
    o.inputPath = inputFile();
    o.outputPath = outputFile();
    o.blockSize = kBlock;
    o.parameters = {"0=0.75"};
    for (auto _ : state) benchmark::DoNotOptimize(host::streamRender(o));
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames));
}
BENCHMARK(PlughostRenderGain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
