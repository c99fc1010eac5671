/*
 * Moves audio between libsndfile, which interleaves channels, and the host's one-array-per-channel
 * layout. Two open helpers check the format and turn failures into HostError; the whole-file
 * functions and the streaming classes are built on them. The streaming classes reuse one
 * interleaved buffer, so their memory use depends on the block size and channel count, not on the
 * file's length. A WavFileSink keeps its file only if close() is called before it is destroyed.
 */
#include "host/lib/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>

#include "host/lib/Plugin.h"

namespace host {

// The result of sf_close is lost here, so code that must know whether the file was finished
// releases the pointer and calls sf_close itself.
void SndfileCloser::operator()(sf_private_tag* f) const { sf_close(f); }

namespace {

using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Files longer than this are refused rather than read into memory.
constexpr sf_count_t kMaxFrames = sf_count_t(1) << 28;
constexpr int kMaxChannels = 64;

SndfilePtr openForReading(const std::string& path, SF_INFO& info) {
    // libsndfile wants the format field zeroed before it opens a file for reading.
    info = SF_INFO{};
    SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
    // With no handle to ask, sf_strerror(nullptr) reports the error of the failed open.
    if (!file) throw HostError(path + ": cannot read audio (" + sf_strerror(nullptr) + ")");
    if (info.channels <= 0 || info.channels > kMaxChannels || info.samplerate <= 0)
        throw HostError(path + ": unsupported audio layout");
    if (info.frames < 0) throw HostError(path + ": cannot read audio (no length)");
    return file;
}

SndfilePtr openForWriting(const std::string& path, double rate, int channels) {
    SF_INFO info{};
    // libsndfile stores whole rates, so a fraction is dropped: 44100.5 becomes 44100.
    info.samplerate = static_cast<int>(rate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    // Checked before sf_open, so a buffer without channels leaves no file behind.
    if (info.channels <= 0) throw HostError(path + ": nothing to write");
    SndfilePtr file(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) throw HostError(path + ": cannot write audio (" + sf_strerror(nullptr) + ")");
    // No PEAK chunk: it carries a time stamp, and the same render should give the same file.
    sf_command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return file;
}

}  // namespace

AudioBuffer readAudioFile(const std::string& path) {
    SF_INFO info;
    SndfilePtr file = openForReading(path, info);
    if (info.frames > kMaxFrames) throw HostError(path + ": audio file too long");
    const size_t channels = static_cast<size_t>(info.channels);
    const size_t frames = static_cast<size_t>(info.frames);
    std::vector<float> interleaved(frames * channels);
    const sf_count_t got = sf_readf_float(file.get(), interleaved.data(), info.frames);
    if (got < 0) throw HostError(path + ": cannot read audio");
    // Sized by the frames actually read, so a file that ends before its stated length gives a
    // shorter buffer, not a silent tail.
    AudioBuffer audio(channels, static_cast<size_t>(got), info.samplerate);
    for (size_t f = 0; f < static_cast<size_t>(got); ++f)
        for (size_t c = 0; c < channels; ++c) audio.channels[c][f] = interleaved[f * channels + c];
    return audio;
}

void writeWavFile(const std::string& path, const AudioBuffer& audio) {
    SndfilePtr file = openForWriting(path, audio.sampleRate, static_cast<int>(audio.channelCount()));
    const size_t channels = audio.channelCount();
    // The length comes from the first channel, so every other channel must hold at least as many
    // samples.
    const size_t frames = audio.frames();
    std::vector<float> interleaved(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c) interleaved[f * channels + c] = audio.channels[c][f];
    if (sf_writef_float(file.get(), interleaved.data(), static_cast<sf_count_t>(frames)) !=
        static_cast<sf_count_t>(frames))
        throw HostError(path + ": cannot write audio");
    // Closing can still fail while the file is being completed, so the result counts. release()
    // keeps the deleter from closing the handle a second time.
    if (sf_close(file.release()) != 0) throw HostError(path + ": cannot write audio");
}

AudioFileSource::AudioFileSource(const std::string& path, size_t maxBlock) : path_(path) {
    SF_INFO info;
    file_ = openForReading(path, info);
    frames_ = info.frames;
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    interleaved_.resize(std::max<size_t>(1, maxBlock) * size_t(channels_));
}

// Works in pieces of at most the buffer's frames: with maxBlock 512, a request for 1200 is served
// as 512, 512 and 176. A piece that starts at or past the end of the file is filled with zeros
// without touching it.
void AudioFileSource::read(float* const* channels, size_t count, int64_t start, size_t frames) {
    const size_t fileChannels = size_t(channels_);
    const size_t piece = interleaved_.size() / fileChannels;
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(piece, frames - done);
        const int64_t at = start + int64_t(done);
        sf_count_t got = 0;
        if (at < frames_) {
            // position_ is where the last read stopped, so consecutive blocks need no seek; a jump
            // or an earlier short read does.
            if (at != position_ && sf_seek(file_.get(), at, SEEK_SET) < 0)
                throw HostError(path_ + ": cannot read audio");
            got = sf_readf_float(file_.get(), interleaved_.data(), sf_count_t(n));
            if (got < 0) throw HostError(path_ + ": cannot read audio");
            position_ = at + got;
        }
        for (size_t c = 0; c < count; ++c) {
            float* to = channels[c] + done;
            // A stereo file feeding four inputs supplies its channels in the order 0, 1, 0, 1.
            const size_t from = c % fileChannels;
            for (size_t i = 0; i < size_t(got); ++i) to[i] = interleaved_[i * fileChannels + from];
            std::fill(to + got, to + n, 0.0f);
        }
        done += n;
    }
}

WavFileSink::WavFileSink(const std::string& path, double sampleRate, size_t maxBlock)
    : path_(path), file_(openForWriting(path, sampleRate, 2)), interleaved_(2 * std::max<size_t>(1, maxBlock)) {}

WavFileSink::~WavFileSink() {
    if (!file_) return;
    // The file is closed before it is removed. After close() the handle is empty, and the
    // destructor has already returned above.
    file_.reset();
    std::remove(path_.c_str());
}

void WavFileSink::write(const float* const* channels, size_t count, size_t frames) {
    if (!file_) throw HostError(path_ + ": written after it was closed");
    const size_t piece = interleaved_.size() / 2;
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(piece, frames - done);
        const float* left = count > 0 ? channels[0] + done : nullptr;
        // A single output is used for both sides; with no outputs both pointers are null and
        // silence is written.
        const float* right = count > 1 ? channels[1] + done : left;
        for (size_t i = 0; i < n; ++i) {
            interleaved_[2 * i] = left ? left[i] : 0.0f;
            interleaved_[2 * i + 1] = right ? right[i] : 0.0f;
        }
        if (sf_writef_float(file_.get(), interleaved_.data(), sf_count_t(n)) != sf_count_t(n))
            throw HostError(path_ + ": cannot write audio");
        done += n;
    }
}

void WavFileSink::close() {
    if (!file_) return;
    // The handle is given up before the result is checked, so after a failure a second close()
    // does nothing.
    if (sf_close(file_.release()) != 0) throw HostError(path_ + ": cannot write audio");
}

}  // namespace host
