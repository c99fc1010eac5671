/*
 * Chunks in the legacy layout are built value by value and loaded through LoadPresetData, after
 * which parameters, names and slots of the bank are checked. Switches are stored as texts and
 * tracks as numbers; both are scaled by 0.1 and go through a map that picks the parameter and its
 * conversion by identifier. Malformed or oversized chunks must be refused without changing the
 * bank.
 */
#include <gtest/gtest.h>

#include "BankFixture.h"
#include "pravex/shell/programs/LegacyChunk.h"
#include "pravex/shell/programs/ParameterTable.h"

using namespace OSTDIG;
using namespace bankfixture;

namespace {

// One numeric column with an identifier and normally one value per program. Values are kept as
// double and narrowed to the given type when written; some tests give a count that differs from
// the program count.
struct Track {
    int32_t id;
    int32_t type;                 // 6 float, 8 int32, 0 int16
    std::vector<double> values;
};

// A legacy chunk of `programs` programs named N0, N1, ..., with the given switches (one text
// per program each) and tracks. Extra filler switch identifiers pad N1 + N2 to `total` when set.
std::vector<uint8_t> Legacy(int programs, const std::vector<std::pair<int32_t, std::vector<std::string>>>& switches,
                            const std::vector<Track>& tracks, int total = 0,
                            const std::vector<std::string>& names = {})
{
    std::vector<std::pair<int32_t, std::vector<std::string>>> sw = switches;
    while (total && int(sw.size() + tracks.size()) < total)
        sw.push_back({99999, std::vector<std::string>(size_t(programs), "0")});
    Bytes b;
    // The order is fixed: both counts, the identifiers of both kinds, the program count, the
    // names, then the data in the same order as the identifiers.
    b.i32(12345).i32(int32_t(sw.size())).i32(int32_t(tracks.size()));
    for (auto& s : sw)
        b.i32(s.first);
    for (auto& t : tracks)
        b.i32(t.id);
    b.i32(programs);
    for (int j = 0; j < programs; ++j)
        b.str(size_t(j) < names.size() ? names[size_t(j)] : "N" + std::to_string(j));
    for (auto& s : sw)
        for (int j = 0; j < programs; ++j)
            b.str(s.second[size_t(j)]);
    for (auto& t : tracks) {
        b.i32(t.type).i32(int32_t(t.values.size()));
        for (double v : t.values) {
            if (t.type == 6)
                b.f32(float(v));
            else if (t.type == 8)
                b.i32(int32_t(v));
            else
                b.i16(int16_t(v));
        }
    }
    return b.b;
}

// Loads a chunk and, on refusal, also checks the error text. With toCurrent the first program goes
// to the current slot instead of slot 0.
int Load(CProgramBank& bank, const std::vector<uint8_t>& chunk, bool toCurrent = false)
{
    const char* error = nullptr;
    const int result = bank.LoadPresetData(chunk.data(), int64_t(chunk.size()), toCurrent, &error);
    if (!result) {
        EXPECT_STREQ(error, kErrReadingPreset);
    }
    return result;
}

}  // namespace

TEST(LegacyChunk, SubVersionDecidesTheMapOfTwoIdentifiers)
{
    CProgramBank old, newer;
    // 29358 with value 5 (0.5 after scaling): "xArpTransp12" (v / 4.8) or "Osc A2 Pan" (v).
    ASSERT_EQ(Load(old, Legacy(1, {}, {{29358, 6, {5.0}}})), 1);
    EXPECT_FLOAT_EQ(old.Program(0).fParams[176], float(0.5 / 4.8));
    EXPECT_EQ(old.Program(0).fParams[98], 0.f);
    // The 200 identifiers, against 1 above, are what selects the other map; the data for 29358 are
    // the same.
    ASSERT_EQ(Load(newer, Legacy(1, {}, {{29358, 6, {5.0}}}, 200)), 1);
    EXPECT_FLOAT_EQ(newer.Program(0).fParams[98], 0.5f);
    EXPECT_EQ(newer.Program(0).fParams[176], 0.f);
}

TEST(LegacyChunk, SingleValueTracksAndUnmentionedParameters)
{
    CProgramBank bank;
    FillRecognisable(bank);
    // Two programs; tracks at positions 50 and 113 (N1 = 0) carry one value each.
    std::vector<Track> tracks;
    // Empty tracks fill the gaps so that two tracks land on positions 50 and 113, where a single
    // value for two programs must not be stored.
    for (int k = 0; k < 114; ++k)
        tracks.push_back({100000 + k, 6, {}});
    tracks[0] = {153, 6, {3.0, 7.0}};
    tracks[50] = {4966, 6, {9.0}};
    tracks[113] = {12623, 6, {9.0}};
    ASSERT_EQ(Load(bank, Legacy(2, {}, tracks)), 1);
    // Parameters without usable data take set starting values, such as 0.5 for the pitch bend, in
    // place of what the slot held before.
    for (int j = 0; j < 2; ++j) {
        const float* p = bank.Program(j).fParams;
        EXPECT_FLOAT_EQ(p[kParamPitchBend], 0.5f);
        EXPECT_EQ(p[kParamModWheel], 0.f);
        EXPECT_EQ(p[kParamDelayLowCut], 0.f);  // -1 migrated to -1.55, then clamped
        EXPECT_EQ(p[100], 0.f);
    }
    EXPECT_FLOAT_EQ(bank.Program(0).fParams[0], 0.3f);
    EXPECT_FLOAT_EQ(bank.Program(1).fParams[0], 0.7f);
    EXPECT_STREQ(bank.Program(1).szName, "N1");
    EXPECT_STREQ(bank.Program(2).szName, "P2");

    // With one program the single value is stored: -0.06 x 5 + 0.5.
    CProgramBank one;
    ASSERT_EQ(Load(one, Legacy(1, {}, {{4966, 6, {-0.6}}})), 1);
    EXPECT_FLOAT_EQ(one.Program(0).fParams[kParamPitchBend], 0.2f);
}

TEST(LegacyChunk, SwitchesNamesAndConversions)
{
    CProgramBank bank;
    const std::vector<std::string> names = {std::string(40, 'n'), "short"};
    // The texts are scaled as well: 6 becomes 0.6 and 2.5 becomes 0.25. Of the tracks, -10 becomes
    // -1 and 10 becomes 1, and all three number types are used.
    std::vector<uint8_t> chunk =
        Legacy(2, {{11337, {"6", "4"}}, {11478, {"6", "4"}}, {19169, {"2.5", "3"}}, {5, {"9", "9"}}},
               {{15141, 0, {-10, 10}}, {13931, 8, {2, 4}}, {29658, 6, {5, 4}}, {23655, 6, {1, 3}}},
               0, names);
    ASSERT_EQ(Load(bank, chunk), 1);
    const float* a = bank.Program(0).fParams;
    const float* b = bank.Program(1).fParams;
    EXPECT_EQ(a[88], 1.f);  // "Osc A1 Retrig": 0.6 > 0.5
    EXPECT_EQ(b[88], 0.f);
    EXPECT_EQ(a[58], 0.f);  // "LFO 1 Free": on when <= 0.5
    EXPECT_EQ(b[58], 1.f);
    EXPECT_EQ(a[147], 1.f);  // "Solo": 0.25 <= 0.25
    EXPECT_EQ(b[147], 0.f);
    EXPECT_EQ(a[197], 0.f);  // (-1 + 1) x 0.5
    EXPECT_EQ(b[197], 1.f);
    EXPECT_FLOAT_EQ(a[46], 1.f);        // k = trunc(2.5) + 1 = 3: 3/3
    EXPECT_FLOAT_EQ(b[46], 1.f / 3.f);  // k = trunc(4.5) + 1 = 5 above 4
    EXPECT_FLOAT_EQ(a[37], 0.5f);       // n = 5
    EXPECT_FLOAT_EQ(b[37], 1.f);        // n = 4: 4 x 0.25
    EXPECT_FLOAT_EQ(a[44], 0.5f);
    EXPECT_EQ(b[44], 0.f);
    EXPECT_EQ(std::strlen(bank.Program(0).szName), 32u);
    EXPECT_STREQ(bank.Program(1).szName, "short");

    Bytes wide;
    wide.wide("Wide name");
    size_t cursor = 0;
    char text[33];
    ASSERT_TRUE(ReadCountedString(wide.b.data(), wide.b.size(), cursor, text, 32));
    EXPECT_STREQ(text, "Wide name");
    EXPECT_EQ(cursor, wide.b.size());
    // With one byte missing the read fails and the cursor stays at 0, so a failed string consumes
    // nothing.
    cursor = 0;
    EXPECT_FALSE(ReadCountedString(wide.b.data(), wide.b.size() - 1, cursor, text, 32));
    EXPECT_EQ(cursor, 0u);
}

TEST(LegacyChunk, TargetAndCapacity)
{
    CProgramBank bank;
    FillRecognisable(bank);
    bank.SetCurrent(500);
    const Snapshot before = Take(bank);
    // From slot 500 there is room for 12 programs, up to 511. A chunk of 13 is refused whole and
    // not cut to fit.
    EXPECT_EQ(Load(bank, Legacy(13, {}, {{153, 6, {}}}), true), 0);
    EXPECT_TRUE(Take(bank) == before);
    // More values than programs: the surplus is dropped.
    ASSERT_EQ(Load(bank, Legacy(12, {}, {{153, 6, std::vector<double>(20, 5.0)}}), true), 1);
    EXPECT_FLOAT_EQ(bank.Program(511).fParams[0], 0.5f);
    EXPECT_STREQ(bank.Program(500).szName, "N0");
    EXPECT_STREQ(bank.Reference().programs[511].szName, "N11");
    EXPECT_STREQ(bank.Program(499).szName, "P499");
    EXPECT_EQ(bank.GetCurrent(), 500);
}

TEST(LegacyChunk, MalformedChunksChangeNothing)
{
    const std::vector<uint8_t> good =
        Legacy(2, {{11337, {"6", "4"}}}, {{153, 6, {1, 2}}, {15141, 0, {3, 4}}});
    CProgramBank bank;
    FillRecognisable(bank);
    // Loading the whole chunk first shows that the refusals below come from the damage. The bank
    // is then refilled, so that a partial load would differ from the snapshot.
    ASSERT_EQ(Load(bank, good), 1);
    FillRecognisable(bank);
    const Snapshot before = Take(bank);
    // Every cut of the chunk is refused, as are broken counts and types.
    for (size_t n = 4; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        EXPECT_EQ(Load(bank, cut), 0) << n;
    }
    // 0x40000000 twice adds up to 2^31, beyond int32, and at four bytes each the identifiers would
    // take 2^33 bytes. The program count is tried below zero and above the 512 slots, 7 is not a
    // value type, and the last chunk promises 0x7FFFFFFF values but ends there.
    std::vector<std::vector<uint8_t>> broken = {
        Bytes().i32(1).i32(-1).i32(0).b,
        Bytes().i32(1).i32(0x40000000).i32(0x40000000).b,
        Bytes().i32(1).i32(0).i32(0).i32(-3).b,
        Bytes().i32(1).i32(0).i32(0).i32(513).b,
        Legacy(1, {}, {{153, 7, {1}}}),
        Bytes().i32(1).i32(0).i32(1).i32(153).i32(1).str("x").i32(6).i32(0x7FFFFFFF).b,
    };
    for (const auto& b : broken)
        EXPECT_EQ(Load(bank, b), 0);
    EXPECT_TRUE(Take(bank) == before);
}

TEST(LegacyChunk, MapStoresNothingForUnknownIdentifiers)
{
    // The map gets values already scaled, and a zeroed record makes a store visible. 0.7 for 20600
    // gives 1.1 - 0.7 = 0.4.
    float record[kNumParams] = {};
    MapLegacyParameter(0.7, 424242, record, 120);
    for (float v : record)
        EXPECT_EQ(v, 0.f);
    MapLegacyParameter(0.7, 20600, record, 120);  // 1.1 - v
    EXPECT_FLOAT_EQ(record[kParamDelayHighCut], 0.4f);
    MapLegacyParameter(0.4, 0, record, 120);      // "Filter A dB"
    EXPECT_EQ(record[47], 1.f);
    MapLegacyParameter(0.2, 4664, record, 1013);  // "yPart Select"
    EXPECT_EQ(record[241], 1.f);
}
