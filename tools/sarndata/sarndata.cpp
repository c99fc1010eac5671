// sarndata: writes the wavetable synthesizer's embedded data and the C++ source that compiles it
// in.
//
//   sarndata --patches FILE --arps FILE --out DIR
//
// DIR receives waves.bin (the wavetable block in its stored form: every int16 XOR the scramble
// key), saw.bin, square.bin, step.bin, presets.bin (512 patch records, the last 128 empty),
// arps.bin (21 records) and SarnData.cpp, which includes the files with the assembler's .incbin
// and carries a digest of their bytes so that a compiler cache sees every change of the data.
#include "sarn/engine/Patch.h"
#include "sarn/plugin/ImplementerConstants.h"
#include "tools/sarndata/PresetSource.h"
#include "tools/sarndata/Spectra.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The symbol names both the assembler label and its .globl entry, the file name is relative to the
// output folder, and writable chooses between the .data.sarn and .rodata.sarn sections.
struct Blob {
    const char* symbol;
    const char* file;
    bool writable;
    std::vector<uint8_t> bytes;
};

// Copies the elements' memory as it stands, so the output has the build host's byte order and any
// struct padding. T must be trivially copyable.
template <typename T>
std::vector<uint8_t> bytesOf(const std::vector<T>& v)
{
    std::vector<uint8_t> out(v.size() * sizeof(T));
    if (!out.empty())
        std::memcpy(out.data(), v.data(), out.size());
    return out;
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Takes the running hash as input, so calls can be chained over several blobs. The result depends
// on the order of the blobs as well as on their bytes.
uint64_t fnv1a(uint64_t h, const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    std::string patches, arps, out;
    // Options are read as key and value pairs. A last key without a value is not read, an unknown
    // key is skipped with its value, and a repeated key keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--patches")
            patches = argv[i + 1];
        else if (key == "--arps")
            arps = argv[i + 1];
        else if (key == "--out")
            out = argv[i + 1];
    }
    if (patches.empty() || arps.empty() || out.empty()) {
        std::cerr << "usage: sarndata --patches FILE --arps FILE --out DIR\n";
        return 2;
    }

    std::string error;
    std::vector<preset> bank, arpRecords;
    if (!sarndata::buildFactoryBank(patches, bank, error)) {
        std::cerr << patches << ": " << error << "\n";
        return 1;
    }
    if (!sarndata::buildArpPresets(arps, arpRecords, error)) {
        std::cerr << arps << ": " << error << "\n";
        return 1;
    }
    // Pads the bank to the full slot count with value-initialised records, so presets.bin has the
    // same size however many records the source yields.
    bank.resize(kNumPresetSlots, preset{});

    std::vector<int16_t> waves = sarndata::makeWavetables();
    // XOR is its own inverse, so applying the same key again restores the samples. The cast to
    // uint16_t keeps the operation on the plain 16-bit pattern.
    for (int16_t& s : waves)
        s = static_cast<int16_t>(static_cast<uint16_t>(s) ^ sarn::kWaveScrambleKey);

    // The order here fixes both the order of the assembler blocks and the order in which the
    // digest takes in the bytes.
    std::vector<Blob> blobs = {
        {"g_WaveBlockAll", "waves.bin", true, bytesOf(waves)},
        {"g_vcoSaw", "saw.bin", false, bytesOf(sarndata::makeSawTables())},
        {"g_vcoSquare", "square.bin", false, bytesOf(sarndata::makeSquareTables())},
        {"g_fStepResidual", "step.bin", false, bytesOf(sarndata::makeStepResidual())},
        {"g_presets", "presets.bin", false, bytesOf(bank)},
        {"arppresets", "arps.bin", false, bytesOf(arpRecords)},
    };

    uint64_t digest = 1469598103934665603ull;
    std::string asmText;
    for (const Blob& b : blobs) {
        const std::string path = out + "/" + b.file;
        if (!writeBytes(path, b.bytes)) {
            std::cerr << "cannot write " << path << "\n";
            return 1;
        }
        digest = fnv1a(digest, b.bytes);
        // The pushsection and popsection pair returns the assembler to the section the compiler
        // was using. The .incbin path is the --out value as given, so a relative one is resolved
        // when SarnData.cpp is assembled, not here.
        asmText += std::string("    .pushsection ") + (b.writable ? ".data.sarn,\"aw\"" : ".rodata.sarn,\"a\"") +
                   "\n    .balign 16\n    .globl " + b.symbol + "\n    .hidden " + b.symbol +
                   "\n    .type " + b.symbol + ", @object\n" + b.symbol + ":\n    .incbin \"" + path +
                   "\"\n    .size " + b.symbol + ", . - " + b.symbol + "\n    .popsection\n";
    }
    char digestText[32];
    std::snprintf(digestText, sizeof digestText, "%016llx", static_cast<unsigned long long>(digest));

    std::string cpp;
    cpp += "// Made by tools/sarndata from assets/sarn; the data files sit beside this source.\n";
    cpp += "#include \"sarn/engine/FactoryData.h\"\n\n";
    cpp += "asm(R\"(\n" + asmText + ")\");\n\n";
    // A const object at namespace scope has internal linkage in C++ unless declared extern, so the
    // keyword is what lets other sources link to the digest.
    cpp += "extern \"C\" const char g_SarnDataDigest[] = \"" + std::string(digestText) + "\";\n";
    // Written last, so a failed data file ends the run before a new source that refers to it is
    // made.
    if (!writeFile(out + "/SarnData.cpp", cpp)) {
        std::cerr << "cannot write " << out << "/SarnData.cpp\n";
        return 1;
    }
    return 0;
}
