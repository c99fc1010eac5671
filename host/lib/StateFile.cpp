#include "host/lib/StateFile.h"

#include <fstream>
#include <iterator>

#include "host/lib/Plugin.h"

namespace host {

std::vector<uint8_t> readStateFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw HostError(path + ": cannot open state file");
    const std::streamoff size = in.tellg();
    if (size < 0) throw HostError(path + ": cannot read state file");
    if (static_cast<uint64_t>(size) > kMaxStateFileBytes) throw HostError(path + ": state file too large");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) throw HostError(path + ": cannot read state file");
    return bytes;
}

void writeStateFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw HostError(path + ": cannot write state file");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw HostError(path + ": cannot write state file");
}

}  // namespace host
