/*
 * Carries plug-in state between memory and disk as raw bytes, and throws when the file cannot be
 * written.
 */
#include "host/lib/StateFile.h"

#include <fstream>
#include <iterator>

#include "host/lib/InputFile.h"
#include "host/lib/Plugin.h"

namespace host {

std::vector<uint8_t> readStateFile(const std::string& path) {
    return readInputFile(path, "state file", kMaxStateFileBytes);
}

void writeStateFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw HostError(path + ": cannot write state file");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails late, as on a full disk, still shows in
    // the test below.
    out.close();
    if (!out) throw HostError(path + ": cannot write state file");
}

}  // namespace host
