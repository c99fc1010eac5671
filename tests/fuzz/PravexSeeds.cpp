// Writes the seeds of Pravex1Demo's fuzz targets into DIR/<target>/: the bank and program chunks
// of a bank, the same records in the intermediate layout (the short-header version and a later
// one), a legacy tagged chunk, and the .fxb and .fxp files the bank saves (also with little-
// endian headers, which the reader takes when asked).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/pravex/programs/BankFixture.h"

namespace fs = std::filesystem;
using namespace bankfixture;

namespace {

std::vector<uint8_t> chunkOf(CProgramBank& bank, bool isPreset) {
    void* data = nullptr;
    const int32_t n = bank.GetChunk(&data, isPreset);
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + n);
}

// Records of 242 floats and a 36-byte name after a header of `header` bytes.
std::vector<uint8_t> intermediate(CProgramBank& bank, int32_t version, int count) {
    Bytes b;
    b.i32(kChunkMagic).i32(version).i32(count).i32(0);
    if (version != 2000) b.i32(3);
    for (int k = 0; k < count; ++k) {
        const CVstProgram& p = bank.Program(k);
        for (int i = 0; i < 242; ++i) b.f32(p.fParams[i]);
        char name[36] = {};
        std::memcpy(name, p.szName, std::min(sizeof name - 1, std::strlen(p.szName)));
        b.raw(name, sizeof name);
    }
    return b.b;
}

// Two programs, one switch written as text, one float track and one int16 track.
std::vector<uint8_t> legacy() {
    Bytes b;
    b.i32(12345).i32(1).i32(2);
    b.i32(29001).i32(29358).i32(29100);
    b.i32(2).str("Old A").str("Old B");
    b.str("1").str("0");
    b.i32(6).i32(2).f32(5.f).f32(2.5f);
    b.i32(0).i32(1).i16(3);
    return b.b;
}

// The file with its header's words 16.. little-endian, as some hosts wrote them.
std::vector<uint8_t> littleEndianHeader(std::vector<uint8_t> file, size_t header) {
    for (size_t at = 16; at + 4 <= header; at += 4) {
        if (at >= 28 && at < header - 4) continue;  // the program name and reserved bytes
        std::swap(file[at], file[at + 3]);
        std::swap(file[at + 1], file[at + 2]);
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path root = argv[1];
    const fs::path chunks = root / "pravex_chunk", files = root / "pravex_file";
    for (const auto& d : {chunks, files}) {
        fs::remove_all(d);
        fs::create_directories(d);
    }
    CProgramBank bank;
    FillRecognisable(bank);
    bank.SetCurrent(5);
    WriteFile((chunks / "bank.chunk").string(), chunkOf(bank, false));
    WriteFile((chunks / "program.chunk").string(), chunkOf(bank, true));
    WriteFile((chunks / "intermediate-2000-bank.chunk").string(), intermediate(bank, 2000, kNumPrograms));
    WriteFile((chunks / "intermediate-2100-program.chunk").string(), intermediate(bank, 2100, 1));
    WriteFile((chunks / "legacy.chunk").string(), legacy());

    const std::string fxb = (files / "bank.fxb").string(), fxp = (files / "program.fxp").string();
    const char* error = nullptr;
    if (!bank.SaveFxFile(fxb.c_str(), false, &error) || !bank.SaveFxFile(fxp.c_str(), true, &error)) return 1;
    WriteFile((files / "bank-le.fxb").string(), littleEndianHeader(ReadFile(fxb), kFxbHeaderSize));
    WriteFile((files / "program-le.fxp").string(), littleEndianHeader(ReadFile(fxp), kFxpHeaderSize));
    return 0;
}
