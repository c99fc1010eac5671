// State files (--state-in/--state-out) hold the bytes of Plugin::saveState as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr size_t kMaxStateFileBytes = size_t(64) << 20;

// HostError when the file is missing, unreadable or larger than kMaxStateFileBytes.
std::vector<uint8_t> readStateFile(const std::string& path);
void writeStateFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace host
