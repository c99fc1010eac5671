// The symbols a shared object's dynamic symbol table defines (what `nm -D --defined-only` lists),
// in its order; empty when nm cannot be run.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> definedDynamicSymbols(const std::string& binary, std::string* output = nullptr) {
    const std::string command = "nm -D --defined-only '" + binary + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string text;
    char line[512];
    while (fgets(line, sizeof(line), pipe)) text += line;
    const int status = pclose(pipe);
    if (output) *output = text;
    if (status != 0) return {};
    std::istringstream lines(text);
    std::vector<std::string> symbols;
    for (std::string l; std::getline(lines, l);) {
        std::istringstream fields(l);
        std::string address, type, name;
        if (fields >> address >> type >> name) symbols.push_back(name);
    }
    return symbols;
}

}  // namespace testsupport
