/*
 * Decodes a legacy chunk in one forward pass: two identifier lists, a program count, the names,
 * one text per switch and program, then one value track per identifier of the second list. Tables
 * turn each old identifier into a parameter index and a conversion. The order of reading is fixed,
 * because nothing in the chunk gives the position of a later part; data for unknown identifiers is
 * therefore read and dropped. Results collect in a separate vector, and a final step brings every
 * parameter into 0..1.
 */
#include "pravex/shell/programs/LegacyChunk.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pravex/shell/programs/ParameterTable.h"
#include "pravex/shell/programs/ProgramBank.h"

namespace OSTDIG {

namespace {

constexpr int32_t kSubVersionNew = 1013;
constexpr int32_t kSubVersionOld = 120;

enum class Conv {
    kLinear,         // (v + add) / div
    kPitchBend,      // v x 5 + 0.5 in single precision
    kBelowHalf,      // 1 when v <= 0.5, else 0
    kBelowQuarter,   // 1 when v <= 0.25, else 0
    kFilterType,     // k = trunc(10 v + 0.5) + 1: 4 gives 0, above 4 gives 1/3, else k / 3
    kFilterInput,    // n = trunc(10 v + 0.5): up to 2 gives n / 2, above 0
    kDistortType,    // n = trunc(10 v + 0.5): 5 gives 0.5, below n / 4, above 0
};

// One old identifier: the parameter index it is stored at and the conversion. add and div count
// for kLinear alone.
struct Row {
    int32_t id;
    int16_t index;
    Conv conv;
    double add;
    double div;
};

constexpr Row V(int32_t id, int index) { return {id, int16_t(index), Conv::kLinear, 0.0, 1.0}; }
// Undoes a linear range old = div x new - add. With add -1 and div -1, an old 0.25 becomes (0.25 -
// 1) / -1 = 0.75.
constexpr Row L(int32_t id, int index, double add, double div)
{
    return {id, int16_t(index), Conv::kLinear, add, div};
}
constexpr Row S(int32_t id, int index, Conv conv) { return {id, int16_t(index), conv, 0.0, 1.0}; }

// Searched from the top, first match wins. Some identifiers also occur in kSwitches with another
// index; the two tables serve different lists of the chunk and do not compete.
const Row kMap[] = {
    // v
    V(153, 0), V(11538, 1), V(19169, 2), V(19895, 3), V(17673, 4), V(32662, 5), V(30333, 6),
    V(25547, 7), V(6038, 15), V(19815, 16), V(31556, 18), V(1587, 20), V(7448, 25),
    V(14989, 26), V(29657, 28), V(4827, 29), V(9374, 30), V(14343, 31), V(19796, 34),
    V(12859, 35), V(12316, 36), V(29168, 43), V(24021, 45), V(20798, 49), V(29314, 51),
    V(20037, 55), V(5705, 56), V(26924, 59), V(21726, 61), V(2306, 62), V(18538, 64),
    V(20472, 66), V(27157, 67), V(6868, 68), V(18716, 69), V(28703, 70), V(27753, 71),
    V(27938, 72), V(11337, 73), V(18588, 74), V(22813, 75), V(18935, 76), V(7616, 77),
    V(17451, 78), V(12623, 79), V(13030, 81), V(1842, 83), V(10291, 86), V(24350, 87),
    V(30836, 89), V(1655, 91), V(27624, 93), V(6729, 95), V(24626, 98), V(6422, 99),
    V(19668, 101), V(18762, 103), V(6224, 105), V(6270, 107), V(16827, 110), V(25200, 111),
    V(28009, 113), V(2421, 115), V(15281, 117), V(9161, 119), V(5436, 122), V(14309, 123),
    V(20485, 125), V(3195, 127), V(3902, 129), V(31322, 130), V(26299, 131), V(15457, 132),
    V(3430, 133), V(292, 135), V(7711, 136), V(5075, 141), V(32209, 142), V(31107, 143),
    V(900, 145), V(24946, 146), V(16549, 149), V(21718, 150), V(25996, 151), V(19866, 152),
    V(20416, 153), V(12455, 154), V(20671, 155), V(31185, 156), V(22483, 157), V(13458, 158),
    V(16202, 159), V(16519, 160), V(32609, 161), V(31101, 162), V(32702, 163), V(4886, 164),
    V(3788, 217), V(3548, 218), V(16941, 219), V(27350, 220), V(23986, 221), V(24767, 222),
    V(5829, 223), V(1150, 224),
    // (v + 1) x 0.5
    L(23811, 60, 1, 2), L(24179, 65, 1, 2), L(22355, 134, 1, 2), L(15141, 197, 1, 2),
    L(9741, 198, 1, 2), L(288, 199, 1, 2), L(27446, 200, 1, 2), L(19954, 201, 1, 2),
    L(16944, 202, 1, 2), L(19264, 203, 1, 2), L(21538, 204, 1, 2), L(5447, 205, 1, 2),
    L(19912, 206, 1, 2), L(6483, 208, 1, 2), L(8281, 209, 1, 2), L(778, 211, 1, 2),
    L(9040, 212, 1, 2), L(6359, 214, 1, 2), L(11020, 215, 1, 2),
    // v / 12.7
    L(27088, 181, 0, 12.7), L(30932, 182, 0, 12.7), L(19976, 183, 0, 12.7), L(10555, 184, 0, 12.7),
    L(30145, 185, 0, 12.7), L(12423, 186, 0, 12.7), L(22549, 187, 0, 12.7), L(23195, 188, 0, 12.7),
    L(2634, 189, 0, 12.7), L(26362, 190, 0, 12.7), L(30303, 191, 0, 12.7), L(22648, 192, 0, 12.7),
    L(20055, 193, 0, 12.7), L(15350, 194, 0, 12.7), L(19589, 195, 0, 12.7), L(22888, 196, 0, 12.7),
    // v / 3.2
    L(15724, 225, 0, 3.2), L(27529, 226, 0, 3.2), L(30106, 227, 0, 3.2), L(15890, 228, 0, 3.2),
    L(18756, 229, 0, 3.2), L(26308, 230, 0, 3.2), L(16118, 231, 0, 3.2), L(22929, 232, 0, 3.2),
    L(19718, 233, 0, 3.2), L(17035, 234, 0, 3.2), L(24484, 235, 0, 3.2), L(23199, 236, 0, 3.2),
    L(22190, 237, 0, 3.2), L(3035, 238, 0, 3.2), L(4734, 239, 0, 3.2), L(20537, 240, 0, 3.2),
    // v / 4.8
    L(24648, 165, 0, 4.8), L(22646, 166, 0, 4.8), L(29869, 167, 0, 4.8), L(3557, 168, 0, 4.8),
    L(31998, 169, 0, 4.8), L(10712, 170, 0, 4.8), L(17861, 171, 0, 4.8), L(16423, 172, 0, 4.8),
    L(19156, 173, 0, 4.8), L(6191, 174, 0, 4.8), L(24272, 175, 0, 4.8), L(29358, 176, 0, 4.8),
    L(18875, 177, 0, 4.8), L(24370, 178, 0, 4.8), L(17807, 179, 0, 4.8), L(18636, 180, 0, 4.8),
    // v / 0.6, v / 1.1, v / 1.4, v / 0.8, v / 0.7
    L(11942, 39, 0, 0.6), L(5537, 85, 0, 0.6), L(8723, 97, 0, 0.6), L(10383, 109, 0, 0.6),
    L(16413, 121, 0, 0.6),
    L(27644, 207, 0, 1.1), L(53, 210, 0, 1.1), L(8942, 213, 0, 1.1), L(27595, 216, 0, 1.1),
    L(26962, 84, 0, 1.4), L(30191, 96, 0, 1.4), L(9758, 108, 0, 1.4), L(1999, 120, 0, 1.4),
    L(21548, 90, 0, 0.8), L(27348, 102, 0, 0.8), L(30523, 114, 0, 0.8), L(6618, 126, 0, 0.8),
    L(17421, 92, 0, 0.7), L(9930, 104, 0, 0.7), L(28745, 116, 0, 0.7), L(15573, 128, 0, 0.7),
    // (v + 0.0083333) / 0.0166666
    L(25667, 82, 0.0083333, 0.0166666), L(12052, 94, 0.0083333, 0.0166666),
    L(8909, 106, 0.0083333, 0.0166666), L(17410, 118, 0.0083333, 0.0166666),
    // (v + 0.378) / 1.438
    L(4041, 42, 0.378, 1.438), L(9514, 48, 0.378, 1.438), L(23281, 54, 0.378, 1.438),
    // v / 1.5, v / 1.6
    L(491, 38, 0, 1.5), L(9961, 40, 0, 1.5), L(6334, 13, 0, 1.6), L(12382, 139, 0, 1.6),
    // 1 - v
    L(7376, 53, -1, -1), L(32757, 140, -1, -1),
    // (v - 0.79) / -0.4132
    L(14771, 32, -0.79, -0.4132), L(28253, 33, -0.79, -0.4132),
    // single rows
    L(3728, 9, 0, 0.9), L(24084, 8, -0.01, 0.99), L(15006, 10, 0, 0.3), L(2082, 11, -0.28, 0.52),
    L(23844, 12, 0, 0.4), L(18127, 14, 0, 4), L(18190, 17, 0, 0.9999), L(22798, 19, 1, 1.1),
    L(2995, 21, -0.01, 29.99), L(11478, 22, -0.1, -0.099), L(14604, 23, 0, 50),
    L(28145, 24, 0, -3), L(20600, 27, -1.1, -1), L(32391, 41, -0.5, 0.6),
    S(4966, 137, Conv::kPitchBend), L(11323, 138, 0, 2.3), L(12287, 144, 0, 20),
    S(0, 47, Conv::kBelowHalf), S(4664, 241, Conv::kBelowQuarter),
    S(13931, 46, Conv::kFilterType), S(4833, 52, Conv::kFilterType),
    S(23655, 44, Conv::kFilterInput), S(22386, 50, Conv::kFilterInput),
    S(29658, 37, Conv::kDistortType),
};

// The two rows the newer sub-version maps elsewhere.
const Row kMapNew[] = {V(29358, 98), L(2082, 203, 1, 2)};

const Row* FindRow(int32_t id, int32_t subVersion)
{
    // The newer rows are searched first and so override the common ones: 29358 goes to index 98
    // instead of 176.
    if (subVersion == kSubVersionNew)
        for (const Row& row : kMapNew)
            if (row.id == id)
                return &row;
    for (const Row& row : kMap)
        if (row.id == id)
            return &row;
    return nullptr;
}

// trunc(10 v + 0.5) for values that fit an int; others are far outside every range.
int RoundTenths(double v)
{
    const double x = 10.0 * v + 0.5;
    // Converting a double that does not fit an int is undefined, so such values become plus or
    // minus a million. The negated test also catches NaN, which ends at -1000000.
    if (!(x > -1e6 && x < 1e6))
        return x > 0 ? 1000000 : -1000000;
    return int(x);
}

void Apply(const Row& row, double v, float* record)
{
    double out = 0.0;
    switch (row.conv) {
    case Conv::kLinear: out = (v + row.add) / row.div; break;
    // Returns early to keep the single-precision result. Old values of -0.1, 0 and 0.1 become 0,
    // 0.5 and 1.
    case Conv::kPitchBend: record[row.index] = float(v) * 5.f + 0.5f; return;
    case Conv::kBelowHalf: out = v <= 0.5 ? 1.0 : 0.0; break;
    case Conv::kBelowQuarter: out = v <= 0.25 ? 1.0 : 0.0; break;
    // Old choices 0, 1, 2 and 3 become 1/3, 2/3, 1 and 0: the last old choice is now the first.
    // For example v = 0.3 gives k = 4 and stores 0.
    case Conv::kFilterType: {
        const int k = RoundTenths(v) + 1;
        out = k == 4 ? 0.0 : k > 4 ? 1.0 / 3.0 : double(k) / 3.0;
        break;
    }
    // Choices 0, 1 and 2 become 0, 0.5 and 1. Negative choices give negative values, which
    // ReadLegacyChunk clips to 0 later.
    case Conv::kFilterInput: {
        const int n = RoundTenths(v);
        out = n <= 2 ? n * 0.5 : 0.0;
        break;
    }
    // Choices 0 to 4 spread evenly over 0..1; choice 5 shares 0.5 with choice 2.
    case Conv::kDistortType: {
        const int n = RoundTenths(v);
        out = n == 5 ? 0.5 : n < 5 ? n * 0.25 : 0.0;
        break;
    }
    }
    record[row.index] = float(out);
}

// A switch stored as text; the comparison yields exactly 0 or 1, and below selects its direction.
struct SwitchRow {
    int32_t id;
    int16_t index;
    bool below;      // true: 1 when v <= threshold; false: 1 when v > threshold
    double threshold;
};

const SwitchRow kSwitches[] = {
    {24464, 57, false, 0.5}, {11478, 58, true, 0.5},  {28145, 63, true, 0.5},
    {29358, 80, false, 0.5}, {11337, 88, false, 0.5}, {3430, 100, false, 0.5},
    {22483, 112, false, 0.5}, {467, 124, false, 0.5}, {19169, 147, true, 0.25},
    {22190, 148, false, 0.5},
};

// Null for an unknown identifier. The sub-version plays no part here.
const SwitchRow* FindSwitch(int32_t id)
{
    for (const SwitchRow& row : kSwitches)
        if (row.id == id)
            return &row;
    return nullptr;
}

// A cursor over the chunk that refuses every read past its end.
struct Reader {
    // Borrowed from the caller and not freed. pos never exceeds size, so Remaining() cannot wrap
    // around.
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    size_t Remaining() const { return size - pos; }
    bool Int32(int32_t& out)
    {
        if (Remaining() < 4)
            return false;
        out = int32_t(ReadLE32(data + pos));
        pos += 4;
        return true;
    }
    bool Skip(uint64_t n)
    {
        // Comparing with the remaining bytes avoids the overflow that pos + n could have.
        if (n > Remaining())
            return false;
        pos += size_t(n);
        return true;
    }
};

}  // namespace

// record must have room for all kNumParams values. The result is not clipped here, so it can lie
// outside 0..1.
void MapLegacyParameter(double value, int32_t identifier, float* record, int32_t subVersion)
{
    if (const Row* row = FindRow(identifier, subVersion))
        Apply(*row, value, record);
}

bool ReadCountedString(const uint8_t* data, size_t size, size_t& cursor, char* buffer, int capacity)
{
    // At least one byte is left after this test, so the length byte can be read and size - pos
    // cannot wrap.
    if (cursor >= size)
        return false;
    size_t pos = cursor;
    size_t length = data[pos];
    size_t width = 1;
    // The long form has a four-byte head with the length in its last byte. A length of 3 is
    // followed by 6 bytes, so the cursor moves on by 10.
    if (length == 255) {
        if (size - pos < 4)
            return false;
        length = data[pos + 3];
        width = 2;
        pos += 4;
    } else {
        pos += 1;
    }
    if (length * width > size - pos)
        return false;
    // Characters beyond capacity are dropped from the buffer, yet the cursor still passes them, so
    // the next item is read from the right place.
    const size_t kept = length < size_t(capacity) ? length : size_t(capacity);
    for (size_t i = 0; i < kept; ++i)
        buffer[i] = char(data[pos + i * width]);
    buffer[kept] = 0;
    // Set only on success, which keeps the cursor unchanged after a failure.
    cursor = pos + length * width;
    return true;
}

// target has to be 0 or more, and bank must hold kNumPrograms records. The bank is only read; the
// caller decides what to do with out.
bool ReadLegacyChunk(const uint8_t* data, size_t size, int target, const CVstProgram* bank,
                     std::vector<CVstProgram>& out)
{
    Reader r{data, size};
    int32_t word0 = 0, n1 = 0, n2 = 0;
    // The first word is read to move past it; its value is not used.
    if (!r.Int32(word0) || !r.Int32(n1) || !r.Int32(n2) || n1 < 0 || n2 < 0)
        return false;
    // Both lists must lie inside the chunk before anything is taken from them.
    if (uint64_t(n1) + uint64_t(n2) > r.Remaining() / 4)
        return false;
    // The check above bounds both allocations by the chunk size and guarantees that the reads
    // below succeed, so their results are ignored.
    std::vector<int32_t> switchIds(static_cast<size_t>(n1));
    std::vector<int32_t> trackIds(static_cast<size_t>(n2));
    for (int32_t& id : switchIds)
        r.Int32(id);
    for (int32_t& id : trackIds)
        r.Int32(id);
    // The two list lengths together tell the layouts apart; the chunk's first word is not
    // consulted.
    const int32_t subVersion = n1 + n2 == 200 ? kSubVersionNew : kSubVersionOld;

    int32_t count = 0;
    // The sum is formed in 64 bits so that a huge count cannot overflow past the limit.
    if (!r.Int32(count) || count < 0 || int64_t(count) + target > kNumPrograms)
        return false;
    const size_t programs = size_t(count);
    out.resize(programs);
    // The following steps overwrite every parameter and the name up to its terminator; of the bank
    // record, bytes further back in the name field remain.
    for (size_t j = 0; j < programs; ++j)
        StoreProgram(out[j], bank[size_t(target) + j]);

    char text[kMaxNameLength + 1];
    for (size_t j = 0; j < programs; ++j) {
        if (!ReadCountedString(r.data, r.size, r.pos, text, kMaxNameLength))
            return false;
        CopyText(out[j].szName, text, kMaxNameLength);
        out[j].szName[kNameFieldSize - 1] = 0;
        // Marks the parameter as not set. One still at -1 in the last step is clipped to 0.
        for (float& v : out[j].fParams)
            v = -1.f;
    }

    for (int32_t id : switchIds) {
        const SwitchRow* row = FindSwitch(id);
        for (size_t j = 0; j < programs; ++j) {
            // Read before the identifier is judged, because an unknown switch occupies its texts
            // too.
            if (!ReadCountedString(r.data, r.size, r.pos, text, kMaxNameLength))
                return false;
            if (!row)
                continue;
            // Text that is no number counts as 0. "10" gives 1.0, which is above a threshold of
            // 0.5; "5" gives 0.5, which is not.
            const double v = std::strtod(text, nullptr) * 0.1;
            const bool on = row->below ? v <= row->threshold : v > row->threshold;
            out[j].fParams[row->index] = on ? 1.f : 0.f;
        }
    }

    for (int32_t k = 0; k < n2; ++k) {
        int32_t type = 0, values = 0;
        if (!r.Int32(type) || !r.Int32(values) || values < 0)
            return false;
        // With several programs, a track of one value is passed over as four bytes whatever its
        // type. Two positions, counted across both lists, set a fixed value in all programs
        // instead. With a single program the value is read normally.
        if (programs >= 2 && values == 1) {
            if (!r.Skip(4))
                return false;
            if (n1 + k == 50)
                for (CVstProgram& p : out)
                    p.fParams[kParamPitchBend] = 0.5f;
            if (n1 + k == 113)
                for (CVstProgram& p : out)
                    p.fParams[kParamModWheel] = 0.f;
            continue;
        }
        // The width must be known to find the next track, so an unknown type rejects the chunk.
        size_t width = 0;
        if (type == 6 || type == 8)
            width = 4;
        else if (type == 0)
            width = 2;
        else
            return false;
        // The 64-bit product cannot wrap, and this one check covers every read in the loop below.
        if (uint64_t(values) * width > r.Remaining())
            return false;
        const Row* row = FindRow(trackIds[size_t(k)], subVersion);
        for (int32_t j = 0; j < values; ++j) {
            const uint8_t* p = r.data + r.pos + size_t(j) * width;
            double v = 0.0;
            if (type == 6)
                v = double(ReadLEFloat(p));
            else if (type == 8)
                v = double(int32_t(ReadLE32(p)));
            else
                v = double(int16_t(uint16_t(p[0] | (p[1] << 8))));
            // Surplus values are dropped, and programs beyond a short track keep -1. The factor
            // 0.1 turns a stored 5 into 0.5, the scale the table expects.
            if (row && size_t(j) < programs)
                Apply(*row, v * 0.1, out[size_t(j)].fParams);
        }
        r.Skip(uint64_t(values) * width);
    }

    for (CVstProgram& p : out) {
        // Runs before the clipping and so sees the raw converted values, including -1.
        MigrateDelay(p.fParams);
        // Conversions can leave the range: at index 11 an old value of 1 gives (1 - 0.28) / 0.52 =
        // 1.38, which becomes 1.
        for (float& v : p.fParams)
            v = Clip01(v);
    }
    return true;
}

}  // namespace OSTDIG
