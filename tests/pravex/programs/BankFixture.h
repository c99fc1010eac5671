// Helpers of the program tests: a bank with recognisable programs, byte builders for chunks,
// and a snapshot of everything a load may change.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "pravex/shell/programs/ProgramBank.h"

namespace bankfixture {

using namespace OSTDIG;

// A copy of the bank chunk (isPreset false) or of the current program's chunk.
inline std::vector<uint8_t> ChunkBytes(CProgramBank& bank, bool isPreset = false)
{
    void* data = nullptr;
    const int32_t size = bank.GetChunk(&data, isPreset);
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

// Program k holds k/1000 + index/1e6 at every index and the name "P<k>".
inline void FillRecognisable(CProgramBank& bank)
{
    for (int k = 0; k < kNumPrograms; ++k) {
        CVstProgram& p = bank.Program(k);
        for (int i = 0; i < kNumParams; ++i)
            p.fParams[i] = float(k) / 1000.f + float(i) / 1e6f;
        std::snprintf(p.szName, sizeof(p.szName), "P%d", k);
    }
    bank.CopyBankToReference();
}

struct Snapshot {
    std::vector<uint8_t> bank, reference;
    int current = 0;
    bool operator==(const Snapshot& o) const
    {
        return bank == o.bank && reference == o.reference && current == o.current;
    }
};

inline Snapshot Take(CProgramBank& bank)
{
    Snapshot s;
    const auto* b = reinterpret_cast<const uint8_t*>(&bank.Bank());
    const auto* r = reinterpret_cast<const uint8_t*>(&bank.Reference());
    // Header word 4 is refreshed by every bank chunk taken; the records are what loads change.
    s.bank.assign(b + sizeof(ChunkHeader), b + sizeof(BankBuffer));
    s.reference.assign(r, r + sizeof(BankBuffer));
    s.current = bank.GetCurrent();
    return s;
}

// Little-endian byte builder.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Bytes& i16(int16_t v)
    {
        b.push_back(uint8_t(uint16_t(v)));
        b.push_back(uint8_t(uint16_t(v) >> 8));
        return *this;
    }
    Bytes& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return i32(int32_t(bits));
    }
    Bytes& raw(const void* p, size_t n)
    {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    Bytes& str(const std::string& s)
    {
        b.push_back(uint8_t(s.size()));
        return raw(s.data(), s.size());
    }
    // The 255-marked form: 2-byte characters, low byte first.
    Bytes& wide(const std::string& s, uint8_t high = 0x30)
    {
        b.push_back(255);
        b.push_back(0xFF);
        b.push_back(0xFE);
        b.push_back(uint8_t(s.size()));
        for (char c : s) {
            b.push_back(uint8_t(c));
            b.push_back(high);
        }
        return *this;
    }
};

inline std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A fresh folder under the build's temporary area, emptied.
inline std::string TempFolder(const std::string& name)
{
    const std::string dir =
        std::string(PLUGINS_BINARY_DIR) + "/test-tmp/" + name + "-" + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return dir + "/";
}

}  // namespace bankfixture
