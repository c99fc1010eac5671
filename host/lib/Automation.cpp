/*
 * Turns automation text and command-line assignments into AutomationPoint values. Both paths share
 * strict number parsers that report failure by returning false, and the public functions turn that
 * into a HostError quoting the offending text.
 */
#include "host/lib/Automation.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/lib/InputFile.h"
#include "host/lib/Plugin.h"

namespace host {

namespace {

// Refuses trailing text such as "12x" and values that overflow; out is written only on success.
// errno is cleared first because strtoll sets it on overflow but never resets it.
bool parseInt(const std::string& s, int64_t& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = v;
    return true;
}

bool parseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod also accepts "nan" and "inf", which the finite check keeps out of parameter values.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseId(const std::string& s, int& out) {
    int64_t v = 0;
    if (!parseInt(s, v) || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

std::vector<AutomationPoint> parseAutomation(const std::string& text, const std::string& source) {
    std::vector<AutomationPoint> points;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in an error matches the line in the
        // file.
        ++number;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        std::string frame, id, value, extra;
        if (!(fields >> frame)) continue;
        AutomationPoint p;
        // A line needs exactly three fields once its comment is cut: "480 3 0.5 # half" passes,
        // while a fourth field is an error.
        if (!(fields >> id >> value) || (fields >> extra) || !parseInt(frame, p.frame) ||
            p.frame < 0 || !parseId(id, p.id) || !parseDouble(value, p.value))
            throw HostError(source + ":" + std::to_string(number) +
                            ": expected \"FRAME ID VALUE\" (frame >= 0), got \"" + printable(line) + "\"");
        points.push_back(p);
    }
    // Changes for the same frame stay in the order the text lists them.
    std::stable_sort(points.begin(), points.end(),
                     [](const AutomationPoint& a, const AutomationPoint& b) { return a.frame < b.frame; });
    return points;
}

std::vector<AutomationPoint> readAutomationFile(const std::string& path) {
    const std::vector<uint8_t> bytes = readInputFile(path, "automation file", kMaxAutomationFileBytes);
    return parseAutomation(std::string(bytes.begin(), bytes.end()), path);
}

AutomationPoint parseParameterAssignment(const std::string& text) {
    AutomationPoint p;
    // Splits at the first equals sign: "7=0.25" gives id 7 and value 0.25 with frame left at 0,
    // while "7=1=2" fails because "1=2" is not a number.
    const size_t eq = text.find('=');
    if (eq == std::string::npos || !parseId(text.substr(0, eq), p.id) ||
        !parseDouble(text.substr(eq + 1), p.value))
        throw HostError("--param " + printable(text) + ": expected ID=VALUE");
    return p;
}

}  // namespace host
