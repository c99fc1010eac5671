// pravexbank SOURCE.txt OUT.fxb
//
// Builds the factory bank of Pravex1Demo from a text source and writes it as a bank file
// through the instrument's own writer. Every program starts as "Init"; programs the source does
// not name stay "Init".
//
// Source format, one statement a line ('#' starts a comment):
//   [Program name]                 starts the next program (at most 32 characters)
//   Parameter name = VALUE         VALUE: a number 0..1, a fraction a/b, or in double quotes
//                                  the text the parameter displays ("Saw", "Lowpass", "-1")
// Exit status 1 with a message naming the line for anything the tool does not understand.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "pravex/shell/programs/ParameterTable.h"
#include "pravex/shell/programs/ProgramBank.h"

using namespace OSTDIG;

namespace {

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

bool ParseNumber(const std::string& text, float& out)
{
    const size_t slash = text.find('/');
    char* end = nullptr;
    if (slash != std::string::npos && slash > 0) {
        const std::string a = text.substr(0, slash), b = text.substr(slash + 1);
        const double num = std::strtod(a.c_str(), &end);
        if (*end)
            return false;
        const double den = std::strtod(b.c_str(), &end);
        if (*end || den == 0.0)
            return false;
        out = float(num / den);
    } else {
        const double v = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || *end)
            return false;
        out = float(v);
    }
    return out >= 0.f && out <= 1.f;
}

// The value whose display text is `text`: the middle of the values showing it, or for the
// modulation destinations the value k/32 that the editor stores for entry k.
bool ResolveText(int index, const std::string& text, const float* program, float& out)
{
    float values[kNumParams];
    std::memcpy(values, program, sizeof(values));
    char shown[16];
    if (std::strncmp(ParameterName(index), "yMod", 4) == 0) {
        for (int k = 0; k <= 27; ++k) {
            values[index] = float(k) / 32.f;
            GetParameterDisplay(index, values, 120.f, shown);
            if (Trim(shown) == text) {
                out = values[index];
                return true;
            }
        }
        return false;
    }
    constexpr int kGrid = 4096;
    int first = -1, last = -1;
    for (int i = 0; i <= kGrid; ++i) {
        values[index] = float(i) / kGrid;
        GetParameterDisplay(index, values, 120.f, shown);
        if (Trim(shown) == text) {
            if (first < 0)
                first = i;
            last = i;
        } else if (first >= 0) {
            break;
        }
    }
    if (first < 0)
        return false;
    out = float(first + last) / (2.f * kGrid);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: pravexbank SOURCE.txt OUT.fxb\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "pravexbank: cannot read " << argv[1] << "\n";
        return 1;
    }
    CProgramBank bank;
    for (int k = 0; k < kNumPrograms; ++k)
        bank.InitProgram(k);

    int program = -1;
    int lineNumber = 0;
    std::string line;
    auto fail = [&](const std::string& what) {
        std::cerr << argv[1] << ":" << lineNumber << ": " << what << "\n";
        return 1;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail("a program header is [Name]");
            const std::string name = Trim(line.substr(1, line.size() - 2));
            if (name.empty() || name.size() > size_t(kMaxNameLength))
                return fail("a program name has 1 to 32 characters");
            if (++program >= kNumPrograms)
                return fail("more than 512 programs");
            CopyText(bank.Program(program).szName, name.c_str(), kMaxNameLength);
            continue;
        }
        if (program < 0)
            return fail("a setting before the first [Program]");
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            return fail("expected 'Parameter name = value'");
        const std::string name = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        const int index = FindParameter(name.c_str());
        if (index < 0)
            return fail("no parameter named \"" + name + "\"");
        float v = 0.f;
        float* params = bank.Program(program).fParams;
        const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
        if (quoted ? !ResolveText(index, value.substr(1, value.size() - 2), params, v)
                   : !ParseNumber(value, v))
            return fail(value + " is neither a value 0..1 nor a text " + name + " shows");
        params[index] = v;
    }
    bank.SetCurrent(0);
    bank.CopyBankToReference();
    const char* error = nullptr;
    if (!bank.SaveFxFile(argv[2], false, &error)) {
        std::cerr << "pravexbank: " << argv[2] << ": " << (error ? error : "not written") << "\n";
        return 1;
    }
    return 0;
}
