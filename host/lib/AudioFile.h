// Audio files through libsndfile.
#pragma once

#include <string>

#include "host/lib/AudioBuffer.h"

namespace host {

// Any format libsndfile reads; HostError when the file is missing or unreadable.
AudioBuffer readAudioFile(const std::string& path);

// A WAV file of 32-bit floats at the buffer's rate; HostError when it cannot be written.
void writeWavFile(const std::string& path, const AudioBuffer& audio);

}  // namespace host
