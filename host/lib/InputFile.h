// Reading the files a user names on the command line (state, MIDI, automation): a missing file,
// a folder or a file over the size limit is refused with a message that says which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The whole file; HostError "PATH: cannot open WHAT", "PATH is a folder, not a WHAT",
// "PATH: WHAT too large" or "PATH: cannot read WHAT".
std::vector<uint8_t> readInputFile(const std::string& path, const std::string& what, size_t maxBytes);

// The text with control bytes shown as \t, \r or \xNN, cut to maxBytes with "..." after it.
std::string printable(const std::string& text, size_t maxBytes = 120);

}  // namespace host
