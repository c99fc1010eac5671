#include "host/lib/AudioFile.h"

#include <sndfile.h>

#include <memory>

#include "host/lib/Plugin.h"

namespace host {

namespace {
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Files longer than this are refused rather than read into memory.
constexpr sf_count_t kMaxFrames = sf_count_t(1) << 28;
}  // namespace

AudioBuffer readAudioFile(const std::string& path) {
    SF_INFO info{};
    SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) throw HostError(path + ": cannot read audio (" + sf_strerror(nullptr) + ")");
    if (info.channels <= 0 || info.channels > 64 || info.samplerate <= 0)
        throw HostError(path + ": unsupported audio layout");
    if (info.frames < 0 || info.frames > kMaxFrames) throw HostError(path + ": audio file too long");
    const size_t channels = static_cast<size_t>(info.channels);
    const size_t frames = static_cast<size_t>(info.frames);
    std::vector<float> interleaved(frames * channels);
    const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), info.frames);
    if (got < 0) throw HostError(path + ": cannot read audio");
    AudioBuffer audio(channels, static_cast<size_t>(got), info.samplerate);
    for (size_t f = 0; f < static_cast<size_t>(got); ++f)
        for (size_t c = 0; c < channels; ++c) audio.channels[c][f] = interleaved[f * channels + c];
    return audio;
}

void writeWavFile(const std::string& path, const AudioBuffer& audio) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(audio.sampleRate);
    info.channels = static_cast<int>(audio.channelCount());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (info.channels <= 0) throw HostError(path + ": nothing to write");
    SndfilePtr file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) throw HostError(path + ": cannot write audio (" + sf_strerror(nullptr) + ")");
    // No PEAK chunk: it carries a time stamp, and the same render should give the same file.
    sf_command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const size_t channels = audio.channelCount();
    const size_t frames = audio.frames();
    std::vector<float> interleaved(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c) interleaved[f * channels + c] = audio.channels[c][f];
    if (sf_writef_float(file.get(), interleaved.data(), static_cast<sf_count_t>(frames)) !=
        static_cast<sf_count_t>(frames))
        throw HostError(path + ": cannot write audio");
    if (sf_close(file.release()) != 0) throw HostError(path + ": cannot write audio");
}

}  // namespace host
