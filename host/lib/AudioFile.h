// Audio files through libsndfile: whole files in memory, or streamed block by block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/lib/AudioBuffer.h"
#include "host/lib/AudioStream.h"

struct sf_private_tag;

namespace host {

// Any format libsndfile reads; HostError when the file is missing or unreadable.
AudioBuffer readAudioFile(const std::string& path);

// A WAV file of 32-bit floats at the buffer's rate; HostError when it cannot be written.
void writeWavFile(const std::string& path, const AudioBuffer& audio);

struct SndfileCloser {
    void operator()(sf_private_tag* file) const;
};

// An input file read as the render goes, up to `maxBlock` frames per file read: channel c feeds
// plug-in input c (wrapping); silence past its end. HostError when it cannot be opened; read()
// throws when the file fails midway.
class AudioFileSource : public BlockSource {
public:
    AudioFileSource(const std::string& path, size_t maxBlock);
    int64_t frames() const { return frames_; }
    double sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

    void read(float* const* channels, size_t count, int64_t start, size_t frames) override;

private:
    std::string path_;
    std::unique_ptr<sf_private_tag, SndfileCloser> file_;
    int64_t frames_ = 0;
    double sampleRate_ = 0.0;
    int channels_ = 0;
    int64_t position_ = 0;
    std::vector<float> interleaved_;
};

// A stereo WAV file of 32-bit floats written as the render goes, up to `maxBlock` frames per
// file write: a mono output on both channels, outputs past the second dropped. close() finishes the file; a sink destroyed
// without close() removes what it wrote.
class WavFileSink : public BlockSink {
public:
    WavFileSink(const std::string& path, double sampleRate, size_t maxBlock);
    ~WavFileSink() override;
    WavFileSink(const WavFileSink&) = delete;
    WavFileSink& operator=(const WavFileSink&) = delete;

    void write(const float* const* channels, size_t count, size_t frames) override;
    void close();

private:
    std::string path_;
    std::unique_ptr<sf_private_tag, SndfileCloser> file_;
    std::vector<float> interleaved_;
};

}  // namespace host
