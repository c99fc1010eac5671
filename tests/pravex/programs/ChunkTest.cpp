/*
 * Checks how a program bank is written to and read from memory chunks, for the current layout and
 * older ones. Chunks come either from a bank through ChunkBytes or byte by byte from the Bytes
 * builder, go into LoadPresetData, and the bank, its reference copy and the current program are
 * compared afterwards. The version word decides the header length, the record size and whether
 * delay values are converted; the count word separates a bank of 512 programs from a single one. A
 * refused chunk must leave the bank exactly as it was.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BankFixture.h"
#include "pravex/shell/programs/ParameterTable.h"

using namespace OSTDIG;
using namespace bankfixture;

namespace {

// An intermediate chunk: header of 16 (version 2000) or 20 bytes and 1,004-byte records in
// which every parameter of record k is `value(k)` and the name is "Old<k>".
std::vector<uint8_t> IntermediateChunk(int32_t version, int32_t count, int records,
                                       float value(int), int32_t current = 7)
{
    // count goes into the header and records says how many really follow, so a caller can build a
    // chunk that promises more than it holds. A full record is 242 * 4 + 36 = 1004 bytes.
    Bytes b;
    b.i32(kChunkMagic).i32(version).i32(count).i32(242);
    // Version 2000 has no current-program word, which makes its header 16 bytes instead of 20.
    if (version != 2000)
        b.i32(current);
    for (int k = 0; k < records; ++k) {
        for (int i = 0; i < 242; ++i)
            b.f32(value(k));
        // Zero-filled first, so the bytes after the short name are the same on every run.
        char name[36] = {};
        std::snprintf(name, sizeof(name), "Old%d", k);
        b.raw(name, 36);
    }
    return b.b;
}

float Quarter(int) { return 0.25f; }

}  // namespace

TEST(Chunks, BankChunkRoundTripSelectsItsProgram)
{
    CProgramBank bank;
    FillRecognisable(bank);
    bank.SetCurrent(37);
    const std::vector<uint8_t> saved = ChunkBytes(bank);
    // 20 header bytes plus 512 records of 243 * 4 + 36 = 1008 bytes.
    ASSERT_EQ(saved.size(), 516116u);
    EXPECT_EQ(ReadLE32(saved.data()), uint32_t(kChunkMagic));
    EXPECT_EQ(saved[0], '1');  // the magic's bytes stand reversed in the chunk
    EXPECT_EQ(ReadLE32(saved.data() + 4), 2202u);
    EXPECT_EQ(ReadLE32(saved.data() + 8), 512u);
    EXPECT_EQ(ReadLE32(saved.data() + 12), 243u);
    EXPECT_EQ(ReadLE32(saved.data() + 16), 37u);

    CProgramBank other;
    const char* error = nullptr;
    ASSERT_EQ(other.LoadPresetData(saved.data(), int64_t(saved.size()), false, &error), 1);
    EXPECT_EQ(other.GetCurrent(), 37);
    // The comparison covers the whole chunk, header included, so the current-program word must
    // survive the trip too.
    EXPECT_EQ(ChunkBytes(other), saved);
    EXPECT_EQ(std::memcmp(&other.Reference().programs, &other.Bank().programs,
                          sizeof(other.Bank().programs)), 0);

    // The handed-out chunk is a copy of the bank; handing it, or the bank buffer itself, back
    // is a load like any other.
    void* handedOut = nullptr;
    const int32_t size = other.GetChunk(&handedOut, false);
    EXPECT_NE(handedOut, static_cast<void*>(&other.Bank()));
    EXPECT_EQ(other.LoadPresetData(handedOut, size, false, &error), 1);
    EXPECT_EQ(ChunkBytes(other), saved);
    // Source and destination are the same memory here, so a load that cleared the bank before
    // reading its input would lose every program.
    EXPECT_EQ(other.LoadPresetData(&other.Bank(), size, false, &error), 1);
    EXPECT_EQ(ChunkBytes(other), saved);
}

TEST(Chunks, ProgramChunkReplacesOnlyTheCurrentProgram)
{
    CProgramBank source;
    FillRecognisable(source);
    source.SetCurrent(3);
    void* data = nullptr;
    // 20 header bytes plus one record of 1008.
    ASSERT_EQ(source.GetChunk(&data, true), 1028);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 1028);
    EXPECT_EQ(ReadLE32(chunk.data() + 8), 1u);
    EXPECT_EQ(ReadLE32(chunk.data() + 16), 3u);
    // Its current-program word is not taken.
    chunk[16] = 99;

    CProgramBank bank;
    FillRecognisable(bank);
    bank.SetCurrent(10);
    const Snapshot before = Take(bank);
    const char* error = nullptr;
    // The chunk is taken as a single program although false is passed, so a caller need not know
    // which kind it holds.
    ASSERT_EQ(bank.LoadPresetData(chunk.data(), 1028, false, &error), 1);
    EXPECT_EQ(bank.GetCurrent(), 10);
    EXPECT_STREQ(bank.Program(10).szName, "P3");
    // The reference copy has to follow the load, otherwise the program would differ from its
    // reference straight away.
    EXPECT_STREQ(bank.Reference().programs[10].szName, "P3");
    EXPECT_STREQ(bank.Program(9).szName, "P9");
    // Program 3 holds 0.003 + 0.000005 = 0.003005 at index 5, where program 10 held 0.010005
    // before.
    EXPECT_FLOAT_EQ(bank.Program(10).fParams[5], source.Program(3).fParams[5]);
    // Take must show a successful load as a difference, or the equality checks of the next test
    // would prove nothing.
    Snapshot after = Take(bank);
    EXPECT_FALSE(after == before);
}

TEST(Chunks, RefusedChunksChangeNothing)
{
    CProgramBank bank;
    FillRecognisable(bank);
    bank.SetCurrent(5);
    std::vector<uint8_t> good = ChunkBytes(bank);

    std::vector<uint8_t> newer = good;
    // The version is the little-endian word at offset 4. 2203 is 0x089B, so the bytes are 9B 08,
    // one above the version that GetChunk writes.
    newer[4] = uint8_t(2203 & 0xFF);
    newer[5] = uint8_t(2203 >> 8);
    std::vector<uint8_t> shortBank(good.begin(), good.end() - 1);
    std::vector<uint8_t> shortProgram = Bytes().i32(kChunkMagic).i32(2202).i32(1).i32(243).i32(0).b;
    // The header is padded with zeros to 1027 bytes, one less than a program chunk needs.
    shortProgram.resize(1027);
    // The header says 512 records but 511 follow, so the chunk has 513064 bytes instead of 514068.
    const std::vector<uint8_t> badIntermediate = IntermediateChunk(2001, 512, 511, Quarter);
    const std::vector<uint8_t> badIntermediateProgram = IntermediateChunk(2010, 1, 0, Quarter);
    // From version 2020 on every chunk has the current record layout: one of the intermediate
    // size is the wrong size.
    const std::vector<uint8_t> layout2020Program = IntermediateChunk(2020, 1, 1, Quarter);
    const std::vector<uint8_t> layout2201Program = IntermediateChunk(2201, 1, 1, Quarter);
    // 514068 bytes, where the layout of this version needs 516116.
    const std::vector<uint8_t> layout2100Bank = IntermediateChunk(2100, 512, 512, Quarter);

    // The count word picks the message: 512 gives the bank error, 1 the preset error. Chunks too
    // short for a whole header also get the preset error, and a newer version has its own message
    // even when the rest is complete.
    const struct { const char* what; std::vector<uint8_t> bytes; const char* error; } cases[] = {
        {"newer version", newer, kErrNewPresetVersion},
        {"bank one byte short", shortBank, kErrReadingBank},
        {"program one byte short", shortProgram, kErrReadingPreset},
        {"intermediate bank short", badIntermediate, kErrReadingBank},
        {"intermediate program without record", badIntermediateProgram, kErrReadingPreset},
        {"2020 program of the intermediate size", layout2020Program, kErrReadingPreset},
        {"2201 program of the intermediate size", layout2201Program, kErrReadingPreset},
        {"2100 bank of the intermediate size", layout2100Bank, kErrReadingBank},
        {"empty", {}, kErrReadingPreset},
        {"three bytes", {1, 2, 3}, kErrReadingPreset},
        {"magic only", Bytes().i32(kChunkMagic).b, kErrReadingPreset},
        {"version without count", Bytes().i32(kChunkMagic).i32(2202).i32(1).b, kErrReadingPreset},
        {"2000 header cut", Bytes().i32(kChunkMagic).i32(2000).i32(1).b, kErrReadingPreset},
    };
    for (const auto& c : cases) {
        // The bank under test: the first, sizeable chunk was taken from it.
        const Snapshot before = Take(bank);
        const char* error = nullptr;
        EXPECT_EQ(bank.LoadPresetData(c.bytes.empty() ? nullptr : c.bytes.data(),
                                      int64_t(c.bytes.size()), false, &error), 0) << c.what;
        EXPECT_STREQ(error, c.error) << c.what;
        // Compared after each case, so a load that changed some records before it noticed the
        // mistake would fail here.
        EXPECT_TRUE(Take(bank) == before) << c.what;
    }
    const char* error = nullptr;
    // The data is a complete valid chunk, so only the negative size can cause the refusal.
    EXPECT_EQ(bank.LoadPresetData(good.data(), -5, false, &error), 0);
}

TEST(Chunks, CurrentProgramWordOutsideTheBankSelectsProgramZero)
{
    CProgramBank bank;
    FillRecognisable(bank);
    std::vector<uint8_t> chunk = ChunkBytes(bank);
    // 512 is the first index past the end, -1 lies below the range and 100000 far above it. A bad
    // word does not refuse the chunk: the programs load and only the selection falls back to 0.
    for (int32_t word : {512, -1, 100000}) {
        Bytes b;
        b.i32(word);
        std::copy(b.b.begin(), b.b.end(), chunk.begin() + 16);
        // Moves the selection away from 0, so the 0 expected below must come from the load.
        bank.SetCurrent(9);
        const char* error = nullptr;
        ASSERT_EQ(bank.LoadPresetData(chunk.data(), int64_t(chunk.size()), false, &error), 1);
        EXPECT_EQ(bank.GetCurrent(), 0) << word;
    }
}

TEST(Chunks, NameByte35IsClearedOnLoad)
{
    CProgramBank source;
    FillRecognisable(source);
    // Byte 35 is the last of the name field. If it stayed non-zero, a name filling the field would
    // have no terminator and reading it as a string would run past its end.
    source.Program(4).szName[35] = 'Z';
    std::vector<uint8_t> chunk = ChunkBytes(source);
    CProgramBank bank;
    const char* error = nullptr;
    ASSERT_EQ(bank.LoadPresetData(chunk.data(), int64_t(chunk.size()), false, &error), 1);
    EXPECT_EQ(bank.Program(4).szName[35], 0);
}

TEST(Chunks, IntermediateBanks)
{
    for (int32_t version : {2000, 2001}) {
        const std::vector<uint8_t> chunk = IntermediateChunk(version, 512, 512, Quarter, 7);
        EXPECT_EQ(chunk.size(), version == 2000 ? 514064u : 514068u);
        CProgramBank bank;
        FillRecognisable(bank);
        bank.SetCurrent(3);
        const char* error = nullptr;
        ASSERT_EQ(bank.LoadPresetData(chunk.data(), int64_t(chunk.size()), false, &error), 1);
        // Version 2000 carries no selection, so the bank keeps program 3; version 2001 carries the
        // 7 passed to the builder.
        EXPECT_EQ(bank.GetCurrent(), version == 2000 ? 3 : 7);
        for (int k : {0, 100, 511}) {
            // The old record stores one parameter fewer, and EqMode has no value in it, so it is
            // set to 0 and not to the 0.25 that fills the others.
            EXPECT_EQ(bank.Program(k).fParams[kParamEqMode], 0.f);
            EXPECT_EQ(bank.Program(k).fParams[0], 0.25f);
            EXPECT_EQ(std::string(bank.Program(k).szName), "Old" + std::to_string(k));
            EXPECT_EQ(std::memcmp(&bank.Program(k), &bank.Reference().programs[k], sizeof(CVstProgram)), 0);
        }
    }
}

// Records older than version 2200 carry the delay filters' old scales: intermediate chunks and
// current-layout chunks of versions 2020 to 2199 migrate Delay HighCut (when not 0) and Delay
// LowCut, stored as computed; from 2200 on both load as stored. Program and bank chunks alike.
TEST(Chunks, DelayMigrationByVersion)
{
    // (0.5 - 0.11375) * 0.8 + 0.3 = 0.609.
    const float migratedHigh = (0.5f - 0.11375f) * 0.8f + 0.3f;
    // LowCut becomes x * 1.3 - 0.25, so 0 gives -0.25, 0.5 gives 0.4 and 1 gives 1.05; HighCut 1
    // gives 1.009. Results outside 0 to 1 are kept, not limited. The pairs 2019/2020 and 2199/2200
    // stand on either side of the layout change and the end of the migration.
    const struct { int32_t version; float highCut, lowCut, wantHigh, wantLow; } cases[] = {
        {2001, 0.5f, 0.f, migratedHigh, -0.25f},
        {2010, 0.f, 0.f, 0.f, -0.25f},
        {2019, 0.5f, 0.5f, migratedHigh, 0.5f * 1.3f - 0.25f},
        {2020, 0.f, 0.f, 0.f, -0.25f},
        {2020, 0.5f, 0.5f, migratedHigh, 0.5f * 1.3f - 0.25f},
        {2100, 0.f, 0.f, 0.f, -0.25f},
        {2100, 0.5f, 0.f, migratedHigh, -0.25f},
        {2199, 0.5f, 0.5f, migratedHigh, 0.5f * 1.3f - 0.25f},
        {2199, 1.f, 1.f, (1.f - 0.11375f) * 0.8f + 0.3f, 1.05f},
        {2200, 0.f, 0.f, 0.f, 0.f},
        {2200, 0.5f, 0.5f, 0.5f, 0.5f},
        {2202, 0.5f, 0.f, 0.5f, 0.f},
        {2202, 0.f, 0.5f, 0.f, 0.5f},
    };
    for (const auto& c : cases) {
        const bool intermediate = c.version < 2020;
        const int params = intermediate ? 242 : 243;
        for (const bool bankChunk : {false, true}) {
            SCOPED_TRACE(std::to_string(c.version) + (bankChunk ? " bank" : " program") + " " +
                         std::to_string(c.highCut) + "/" + std::to_string(c.lowCut));
            Bytes b;
            b.i32(kChunkMagic).i32(c.version).i32(bankChunk ? 512 : 1).i32(params).i32(4);
            for (int k = 0; k < (bankChunk ? 512 : 1); ++k) {
                // Every other parameter gets 0.1, so a conversion applied to the wrong index would
                // be noticed.
                for (int i = 0; i < params; ++i)
                    b.f32(i == kParamDelayHighCut ? c.highCut : i == kParamDelayLowCut ? c.lowCut : 0.1f);
                // 33 characters, one more than the 32 that survive from an intermediate record.
                const char longName[36] = "A name of more than thirty-two ch";
                b.raw(longName, 36);
            }
            CProgramBank bank;
            bank.SetCurrent(2);
            const char* error = nullptr;
            ASSERT_EQ(bank.LoadPresetData(b.b.data(), int64_t(b.b.size()), false, &error), 1);
            // A bank chunk selects the program from its header, 4, while a program chunk ignores
            // that word and goes into the current program, 2.
            const int loaded = bankChunk ? 4 : 2;
            ASSERT_EQ(bank.GetCurrent(), loaded);
            // The reference must hold the converted values as well, not the ones stored in the
            // chunk.
            for (const CVstProgram* p : {&bank.Program(loaded), &bank.Reference().programs[loaded]}) {
                EXPECT_FLOAT_EQ(p->fParams[kParamDelayHighCut], c.wantHigh);
                EXPECT_FLOAT_EQ(p->fParams[kParamDelayLowCut], c.wantLow);
                EXPECT_FLOAT_EQ(p->fParams[kParamDelayTimeLeft], 0.1f);
                EXPECT_EQ(p->fParams[kParamEqMode], intermediate ? 0.f : 0.1f);
            }
            if (intermediate) {
                EXPECT_EQ(std::strlen(bank.Program(loaded).szName), 32u);
            }
        }
    }
}
