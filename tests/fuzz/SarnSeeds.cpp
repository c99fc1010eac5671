// Writes the seeds of SarnWyx's fuzz targets into DIR/<target>/: the bank chunk an instance
// hands a host (of its first and second bank, as written and relabelled with each older format
// version the reader upgrades from), a one-record chunk, a chunk of the oldest record layout, the
// .fxb and .fxp files an instance saves, and the MIDI map file it writes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SarnRig.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) std::exit(1);
}

std::vector<uint8_t> chunkOf(VstSynth& synth) {
    void* data = nullptr;
    const VstInt32 n = synth.getChunk(&data, false);
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + n);
}

void setWord(std::vector<uint8_t>& c, int k, int32_t v) {
    for (int b = 0; b < 4; ++b) c[size_t(4 * k + b)] = uint8_t(uint32_t(v) >> (8 * b));
}

std::vector<uint8_t> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path root = argv[1];
    const fs::path chunks = root / "sarn_chunk", files = root / "sarn_file", maps = root / "sarn_midi_map";
    for (const auto& d : {chunks, files, maps}) {
        fs::remove_all(d);
        fs::create_directories(d);
    }
    const fs::path user = root / "user";
    fs::create_directories(user);
    setenv("PLUGIN_FS_ROOT", user.c_str(), 1);

    auto synth = sarnrig::makeSynth();
    std::vector<uint8_t> bank = chunkOf(*synth);
    write(chunks / "bank0.chunk", bank);
    synth->setProgram(130);
    write(chunks / "bank1.chunk", chunkOf(*synth));
    synth->setProgram(3);

    // Word 6 is the format version the records are upgraded from.
    for (const int version : {4, 5, 7, 8, 9, 11, 12, 13, 14, 15}) {
        std::vector<uint8_t> old = bank;
        setWord(old, 6, version);
        write(chunks / ("bank0-version" + std::to_string(version) + ".chunk"), old);
    }
    std::vector<uint8_t> one(bank.begin(), bank.begin() + 40 + 1840);
    setWord(one, 1, 1);
    setWord(one, 2, 0);
    write(chunks / "one-record.chunk", one);

    // The oldest layout: word 0 is 258, records of 1,104 bytes (a 32-byte name, 268 floats).
    std::vector<uint8_t> oldest(40 + 2 * 1104, 0);
    setWord(oldest, 0, 258);
    setWord(oldest, 1, 2);
    for (int k = 0; k < 2; ++k) {
        const preset& r = synth->record(k);
        uint8_t* dst = oldest.data() + 40 + k * 1104;
        std::memcpy(dst, r.name, 31);
        std::memcpy(dst + 32, r.param, 258 * sizeof(float));
    }
    write(chunks / "oldest-layout.chunk", oldest);

    const fs::path bankFile = user / "Seed Bank.fxb", patchFile = user / "Seed Patch.fxp";
    synth->LoadSave(bankFile.string(), 1);
    synth->LoadSave(patchFile.string(), 3);
    write(files / "bank.fxb", readAll(bankFile));
    write(files / "patch.fxp", readAll(patchFile));

    fs::create_directories(fs::path(VstSynth::midiMapPath()).parent_path());
    if (!VstSynth::bWriteMIDIMap(synth->midiMap().data())) return 1;
    write(maps / "default.map", readAll(VstSynth::midiMapPath()));
    return 0;
}
