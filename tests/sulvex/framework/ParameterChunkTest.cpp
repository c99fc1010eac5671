/*
 * Checks how CPropertyManager looks up its properties and how it saves and restores their values
 * as one block of bytes. fill() gives a manager the same 41 properties from table41(),
 * writeChunk() copies out the block a manager writes, and values() takes the snapshots that are
 * compared. In the reading tests one manager writes, the bytes are altered where the case needs
 * it, and a second manager takes them through setChunk. The layout test pins the offsets the other
 * tests patch: a 48-byte header, then 64 bytes for each property, so 48 + 41 * 64 = 2672 bytes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TestListeners.h"
#include "sulvex/framework/ByteOrder.h"
#include "sulvex/framework/CPropertyManager.h"

using namespace Arbel;

namespace {

// The records hold plain char pointers into ids, so the strings must stay where they are for as
// long as recs is used.
struct Table {
    std::vector<std::string> ids;
    std::vector<ParameterPropertySetup> recs;
};

// 41 properties, the first 12 automatable, ranges 0..i+1.
const Table& table41() {
    static Table t = [] {
        Table t;
        t.ids.reserve(41);
        for (int i = 0; i < 41; ++i) t.ids.push_back("PARAM" + std::to_string(i) + ".X");
        // Runs only once ids is complete: growth of ids would move its strings, and a short string
        // often keeps its characters inside the object, so a pointer taken earlier could dangle.
        // Returning the table is harmless, as moving a vector hands over its heap block without
        // moving the elements.
        for (int i = 0; i < 41; ++i)
            t.recs.push_back({t.ids[i].c_str(), t.ids[i].c_str(), "s", "", 0.f, float(i + 1), 0.f, 0.f, i < 12 ? 1 : 0,
                              0.f, 10, i, 1});
        return t;
    }();
    return t;
}

void fill(CPropertyManager& m) {
    for (const ParameterPropertySetup& rec : table41().recs) m.CreateProperty(&rec);
}

std::vector<float> values(const CPropertyManager& m) {
    std::vector<float> v;
    for (int i = 0; i < m.getPropertyCount(); ++i) v.push_back(m.getProperty(i)->getValue());
    return v;
}

// Copies the bytes at once, so a test can patch or compare them apart from the buffer that
// getChunk points to. The manager is not const because writing changes its compression flag.
std::vector<char> writeChunk(CPropertyManager& m) {
    char* out = nullptr;
    const long n = m.getChunk(&out);
    return std::vector<char>(out, out + n);
}

}  // namespace

TEST(PropertyManager, ListsAndLookups) {
    CPropertyManager m;
    fill(m);
    EXPECT_EQ(m.getPropertyCount(), 41);
    EXPECT_EQ(m.getAutomateAblePropertyCount(), 12);
    EXPECT_EQ(m.getProperty(41), nullptr);
    EXPECT_EQ(m.getProperty(-1), nullptr);
    // The automatable properties come first in the table, so positions 0 to 11 mean the same
    // property in both lists; 12 is already past the end of the shorter one.
    EXPECT_EQ(m.getProperty_automateable(11), m.getProperty(11));
    EXPECT_EQ(m.getProperty_automateable(12), nullptr);
    EXPECT_EQ(m.getProperty("PARAM7.X"), m.getProperty(7));
    EXPECT_EQ(m.getProperty("param7.x"), nullptr);
}

TEST(PropertyManager, SuffixReplaceTable) {
    static const char* ids[] = {"OSC2FREQ", "A3B", "GAIN", "LFO Rate", "OSC1FREQ", "A10B"};
    CPropertyManager m;
    for (const char* id : ids) {
        ParameterPropertySetup rec{id, id, id, "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, 10, 0, 1};
        m.CreateProperty(&rec);
    }
    // The number inside the id is exchanged as a whole: "A10B" with 3 looks up "A3B", not "A30B".
    // An id without digits is looked up as it stands, and a null want marks a result that is not
    // registered.
    struct Case {
        const char* id;
        int index;
        const char* want;
    } cases[] = {
        {"OSC1FREQ", 2, "OSC2FREQ"}, {"A10B", 3, "A3B"},       {"GAIN", 2, "GAIN"},
        {"LFO Rate", 2, "LFO Rate"}, {"OSC0FREQ1", 1, nullptr}, {"OSC2FREQ", 1, "OSC1FREQ"},
    };
    for (const Case& c : cases) {
        ParameterProperty* p = m.getPropertySuffixReplace(c.id, c.index);
        if (!c.want) {
            EXPECT_EQ(p, nullptr) << c.id;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.id;
        EXPECT_STREQ(p->getID(), c.want) << c.id;
    }
    // A replacement that would not fit 255 characters finds nothing.
    const std::string longId = std::string(250, 'a') + "1b";
    // The minus sign and ten digits take 11 characters, so the new id would need 250 + 11 + 1 =
    // 262.
    EXPECT_EQ(m.getPropertySuffixReplace(longId.c_str(), -2147483647), nullptr);
    EXPECT_EQ(m.getPropertySuffixReplace(std::string(400, '7').c_str(), 1), nullptr);
}

TEST(ParameterChunk, ByteLayoutOfAKnownSet) {
    CPropertyManager m;
    m.setChunkName("Parameters");
    fill(m);
    m.getProperty(3)->setValue(2.5f);
    const std::vector<char> c = writeChunk(m);
    ASSERT_EQ(c.size(), 2672u);
    EXPECT_EQ(std::string(c.data(), 10), "Parameters");
    // The name field is 20 bytes wide: ten letters here, then zeros up to the first number at
    // offset 20.
    for (int i = 10; i < 20; ++i) EXPECT_EQ(c[i], 0) << i;
    EXPECT_EQ(readLE32s(&c[20]), 48);
    EXPECT_EQ(readLE32s(&c[24]), 4096);
    EXPECT_EQ(readLE32s(&c[28]), 0);
    // Stored size and raw size are equal because the payload is not compressed: 41 records of 64
    // bytes make 2624.
    EXPECT_EQ(readLE32s(&c[32]), 2624);
    EXPECT_EQ(readLE32s(&c[36]), 2624);
    EXPECT_EQ(readLE32s(&c[40]), 64);
    EXPECT_EQ(readLE32s(&c[44]), 41);
    const char* r3 = &c[48 + 3 * 64];
    EXPECT_STREQ(r3, "PARAM3.X");
    // The id's eight characters end at offset 7, and zeros fill the record up to the value at 52.
    // Minimum and maximum follow at 56 and 60; for property 3 the maximum is 3 + 1 = 4.
    for (int i = 8; i < 52; ++i) EXPECT_EQ(r3[i], 0);
    EXPECT_FLOAT_EQ(readLEFloat(r3 + 52), 2.5f);
    EXPECT_FLOAT_EQ(readLEFloat(r3 + 56), 0.f);
    EXPECT_FLOAT_EQ(readLEFloat(r3 + 60), 4.f);
    EXPECT_FALSE(m.getUseCompression());  // the writer clears it

    // A null list entry gives a zero record.
    ParameterProperty* list[2] = {m.getProperty(0), nullptr};
    char* out = nullptr;
    ASSERT_EQ(m.getChunkFromList(&out, list, 2), 48 + 128);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(out[48 + 64 + i], 0);
}

TEST(ParameterChunk, RoundTripRestoresAllValuesAlsoBehindOtherBytes) {
    CPropertyManager writer;
    fill(writer);
    for (int i = 0; i < 41; ++i) writer.getProperty(i)->setValue(float(i) * 0.5f + 0.25f);
    std::vector<char> chunk = writeChunk(writer);

    // With a prefix of 10 the chunk no longer starts at offset 0, so the reader has to find its
    // name first and count the header offsets from there.
    for (size_t prefix : {size_t(0), size_t(10)}) {
        std::vector<char> data(prefix, 'z');
        data.insert(data.end(), chunk.begin(), chunk.end());
        CPropertyManager reader;
        fill(reader);
        EXPECT_TRUE(reader.setChunk(data.data(), data.size(), -1)) << prefix;
        EXPECT_EQ(values(reader), values(writer)) << prefix;
        EXPECT_EQ(writeChunk(reader), chunk) << "byte-exact rewrite, prefix " << prefix;
    }
}

TEST(ParameterChunk, OlderShortChunkRestoresFortyOfFortyOne) {
    CPropertyManager writer;
    fill(writer);
    for (int i = 0; i < 41; ++i) writer.getProperty(i)->setValue(1.f);
    std::vector<char> chunk = writeChunk(writer);
    chunk.resize(2608);
    // One record fewer leaves 2672 - 64 = 2608 bytes while the size and count fields still
    // describe 41 records. The offset drops by the same 64, from 48 to -16, so that -16 + 2624
    // again gives the end of the data. The last property has no record of its own and must keep
    // its 0.75.
    writeLE32s(&chunk[20], -16);

    CPropertyManager reader;
    fill(reader);
    reader.getProperty(40)->setValue(0.75f);
    EXPECT_TRUE(reader.setChunk(chunk.data(), chunk.size(), -1));
    for (int i = 0; i < 40; ++i) EXPECT_FLOAT_EQ(reader.getProperty(i)->getValue(), 1.f) << i;
    EXPECT_FLOAT_EQ(reader.getProperty(40)->getValue(), 0.75f);
}

TEST(ParameterChunk, CompressedPayloadIsRead) {
    CPropertyManager writer;
    fill(writer);
    for (int i = 0; i < 41; ++i) writer.getProperty(i)->setValue(0.5f);
    std::vector<char> chunk = writeChunk(writer);
    std::vector<Bytef> packed(compressBound(2624));
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress2(packed.data(), &packedSize, reinterpret_cast<Bytef*>(&chunk[48]), 2624, 9), Z_OK);
    std::vector<char> data(chunk.begin(), chunk.begin() + 48);
    data.insert(data.end(), packed.begin(), packed.begin() + packedSize);
    // The flag at 28 marks the payload as compressed, and the size at 32 must then be the packed
    // one. The raw size at 36 stays 2624, the length after unpacking.
    writeLE32s(&data[28], 1);
    writeLE32(&data[32], static_cast<uint32_t>(packedSize));
    CPropertyManager reader;
    fill(reader);
    EXPECT_TRUE(reader.setChunk(data.data(), data.size(), -1));
    EXPECT_EQ(values(reader), values(writer));
}

TEST(ParameterChunk, VersionRangeAndValueClamping) {
    CPropertyManager writer;
    fill(writer);
    writer.getProperty(0)->setValue(1.f);
    std::vector<char> chunk = writeChunk(writer);
    writeLEFloat(&chunk[48 + 52], 50.f);  // beyond the 0..1 range of property 0

    CPropertyManager reader;
    fill(reader);
    // The chunk carries version 4096, so a minimum of 5000 refuses it and property 0 stays at its
    // initial 0. With the check off the same bytes are accepted, and the stored 50 is clamped to
    // the maximum of 1.
    reader.setMinVersion(5000);
    EXPECT_FALSE(reader.setChunk(chunk.data(), chunk.size(), -1));
    EXPECT_FLOAT_EQ(reader.getProperty(0)->getValue(), 0.f);
    reader.setVersionCheck(false);
    EXPECT_TRUE(reader.setChunk(chunk.data(), chunk.size(), -1));
    EXPECT_FLOAT_EQ(reader.getProperty(0)->getValue(), 1.f);
}

TEST(ParameterChunk, ProgramBracketNotifiesEachPropertyOnceAtTheEnd) {
    CPropertyManager writer;
    fill(writer);
    for (int i = 0; i < 41; ++i) writer.getProperty(i)->setValue(1.f);
    std::vector<char> chunk = writeChunk(writer);

    CPropertyManager reader;
    fill(reader);
    std::vector<std::unique_ptr<fwtest::RecordingListener>> ls;
    for (int i = 0; i < 41; ++i) {
        ls.push_back(std::make_unique<fwtest::RecordingListener>("L", nullptr));
        reader.getProperty(i)->AddListener(ls.back().get(), false);
    }
    reader.beginSetProgram();
    reader.setChunk(chunk.data(), chunk.size(), -1);
    for (auto& l : ls) EXPECT_EQ(l->changed, 0);
    reader.endSetProgram();
    for (auto& l : ls) EXPECT_EQ(l->changed, 1);
    // The listeners are declared after the reader and so are destroyed before it; they leave their
    // properties while both sides still exist.
    for (int i = 0; i < 41; ++i) reader.getProperty(i)->ForgetListener(ls[i].get());
}

TEST(ParameterChunk, IllFormedChunksAreRefusedAndChangeNothing) {
    CPropertyManager writer;
    fill(writer);
    for (int i = 0; i < 41; ++i) writer.getProperty(i)->setValue(1.f);
    const std::vector<char> good = writeChunk(writer);

    // Each case cuts the good chunk to size bytes, then overwrites the 32-bit number at offset
    // field; -1 leaves the header alone. A record size of 55 is one short of the 56 bytes needed
    // to reach the end of the value at 52.
    struct Case {
        const char* what;
        size_t size;
        int field;
        int32_t value;
    } cases[] = {
        {"empty", 0, -1, 0},
        {"name only", 5, -1, 0},
        {"header cut", 47, -1, 0},
        {"no records", 2672, 44, 0},
        {"count mismatch", 2672, 44, 40},
        {"count huge", 2672, 44, 0x7FFFFFFF},
        {"record size 0", 2672, 40, 0},
        {"record size 55", 2672, 40, 55},
        {"record size 4097", 2672, 40, 4097},
        {"raw huge", 2672, 36, 0x7FFFFFFF},
        {"raw negative", 2672, 36, -64},
        {"stored mismatch", 2672, 32, 1000},
        {"version above range", 2672, 24, 0x1000000},
        {"version negative", 2672, 24, -1},
        {"bad zlib", 2672, 28, 1},
        {"compressed offset beyond", 2672, 20, 0x7FFFFF00},
    };
    for (const Case& c : cases) {
        std::vector<char> data(good.begin(), good.begin() + std::min(c.size, good.size()));
        if (c.field >= 0) writeLE32s(&data[c.field], c.value);
        // The offset case needs the compression flag as well, so this one changes two fields.
        if (std::string(c.what) == "compressed offset beyond") writeLE32s(&data[28], 1);
        CPropertyManager reader;
        fill(reader);
        const std::vector<float> before = values(reader);
        EXPECT_FALSE(reader.setChunk(data.data(), data.size(), -1)) << c.what;
        EXPECT_EQ(values(reader), before) << c.what;
    }
    // Another name, and one with no NUL after it.
    CPropertyManager other;
    other.setChunkName("Other");
    fill(other);
    EXPECT_FALSE(other.setChunk(good.data(), good.size(), -1));
    std::vector<char> glued(good.begin(), good.begin() + 4);  // "ppCh" at the very end
    CPropertyManager reader;
    fill(reader);
    EXPECT_FALSE(reader.setChunk(glued.data(), glued.size(), -1));
}

TEST(ParameterChunk, FuzzedChunksNeverReadOutsideTheInput) {
    CPropertyManager writer;
    fill(writer);
    for (int i = 0; i < 41; ++i) writer.getProperty(i)->setValue(0.5f);
    const std::vector<char> good = writeChunk(writer);
    // The fixed seed repeats the same sequence in each run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(1);
    for (int round = 0; round < 3000; ++round) {
        std::vector<char> data = good;
        const int flips = 1 + int(rng() % 6);
        for (int f = 0; f < flips; ++f) {
            const size_t at = rng() % 64;  // mostly the header and first record
            data[at] = static_cast<char>(rng());
        }
        // The modulus is one above the size, so lengths from 0 up to the full 2672 can occur.
        data.resize(rng() % (data.size() + 1));
        // An exact-size heap copy lets the sanitizer catch any read past the end.
        std::unique_ptr<char[]> exact(new char[data.size()]);
        std::memcpy(exact.get(), data.data(), data.size());
        CPropertyManager reader;
        fill(reader);
        reader.setChunk(exact.get(), data.size(), round % 2 ? -1 : 3);
        for (int i = 0; i < 41; ++i) {
            const float v = reader.getProperty(i)->getValue();
            // The result of setChunk is ignored, since a damaged chunk may still be acceptable.
            // What must hold is the range, and a NaN fails both comparisons.
            ASSERT_TRUE(v >= 0.f && v <= float(i + 1)) << "round " << round;
        }
    }
}
