/*
 * Loads a whole file into memory for the parsers and makes text fit to print in messages. The size
 * is taken from the end position and checked before the buffer is allocated, so an oversized file
 * costs no memory.
 */
#include "host/lib/InputFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "host/lib/Plugin.h"

namespace host {

std::vector<uint8_t> readInputFile(const std::string& path, const std::string& what, size_t maxBytes) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw HostError(path + ": cannot open " + what);
    if (S_ISDIR(st.st_mode)) throw HostError(path + " is a folder, not a " + what);
    // Opening at the end lets tellg give the size; the read must seek back to 0 first.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw HostError(path + ": cannot open " + what);
    const std::streamoff size = in.tellg();
    if (size < 0) throw HostError(path + ": cannot read " + what);
    if (static_cast<uint64_t>(size) > maxBytes) throw HostError(path + ": " + what + " too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw HostError(path + ": cannot read " + what);
    return bytes;
}

std::string printable(const std::string& text, size_t maxBytes) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Tested before each byte, so text of exactly maxBytes plain characters gets no dots.
        if (out.size() >= maxBytes) return out + "...";
        // Unsigned, so that UTF-8 bytes from 0x80 up don't compare as negative and pass unchanged.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

}  // namespace host
