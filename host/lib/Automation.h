// Automation files: one change a line, "FRAME ID VALUE" (frame from the start of the render, ID
// as --param takes it, VALUE in the interface's units); "#" starts a comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr size_t kMaxAutomationFileBytes = size_t(64) << 20;

struct AutomationPoint {
    int64_t frame = 0;
    int id = 0;
    double value = 0.0;
};

// Sorted by frame (stable). HostError naming the line for anything malformed.
std::vector<AutomationPoint> parseAutomation(const std::string& text, const std::string& source);
std::vector<AutomationPoint> readAutomationFile(const std::string& path);

// "ID=VALUE" as --param takes it.
AutomationPoint parseParameterAssignment(const std::string& text);

}  // namespace host
