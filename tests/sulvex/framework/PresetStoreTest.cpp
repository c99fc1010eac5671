/*
 * Checks the preset container format from both ends: one store builds a container from named
 * chunks, another reads it back, and the bytes in between are inspected or damaged. The layout is
 * a 44-byte header followed by a payload of chunks with 40-byte headers, which is compressed if
 * asked and then scrambled. A damaged container header makes loading return 2 with no chunks and
 * the old name kept, while a damaged chunk merely ends the scan. A reader needs the writer's
 * preset ID before loading, since the identifier is compared.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sulvex/framework/ByteOrder.h"
#include "sulvex/framework/CPresetStore.h"
#include "sulvex/framework/ImplementerConstants.h"
#include "sulvex/framework/Scramble.h"

using namespace Arbel;

namespace {

// Copies the container out through the store's pointer, so that sampleContainer can return it
// after its local store has gone. A null pointer, as given when nothing was added, becomes an
// empty vector.
std::vector<char> build(CPresetStore& store) {
    char* out = nullptr;
    const long n = store.getPreset(&out);
    return out ? std::vector<char>(out, out + n) : std::vector<char>();
}

// Adds two chunks, yet readers count three, because the preset name travels as a chunk of its own.
// With the default name the unpacked stream is 435 bytes, which is not a multiple of the 4-byte
// word, so the scramble also meets a leftover tail.
std::vector<char> sampleContainer(bool compress, const char* name = "Warm Pad") {
    CPresetStore store;
    store.setPresetID("Jdt-Sulvex-Preset");
    store.setCompression(compress);
    store.setPresetName(name);
    std::string a(300, 'a'), b = "GLOBAL";
    store.addChunk("Parameters", a.data(), long(a.size()));
    store.addChunk("GLOBAL.LIMITER.ON", b.data(), long(b.size()));
    return build(store);
}

std::string chunkText(CPresetStore& store, const char* name) {
    char* data = nullptr;
    const long n = store.getChunk(name, &data);
    return data ? std::string(data, size_t(n)) : std::string("<none>");
}

// Re-stores a container's payload without the scramble or compression being redone.
std::vector<char> withPayload(std::vector<char> header, const std::vector<uint8_t>& raw, bool compressed) {
    std::vector<uint8_t> payload;
    if (compressed) {
        // compress2 takes n as the room available and writes back the length used, so the buffer
        // starts at the worst case and is then cut to fit.
        payload.resize(compressBound(raw.size()));
        uLongf n = payload.size();
        compress2(payload.data(), &n, raw.data(), raw.size(), 9);
        payload.resize(n);
    } else {
        payload = raw;
    }
    // Scrambling comes after compression, so a reader has to unscramble before it can inflate.
    Scramble::reverseWordsForward(payload.data(), payload.size());
    // Cutting to 44 keeps only the container header. Its identifier and version stay, while the
    // flag at 32, the stored size at 36 and the raw size at 40 are rewritten to match the new
    // payload.
    header.resize(44);
    writeLE32s(&header[32], compressed ? 1 : 0);
    writeLE32(&header[36], uint32_t(payload.size()));
    writeLE32(&header[40], uint32_t(raw.size()));
    header.insert(header.end(), payload.begin(), payload.end());
    return header;
}

}  // namespace

TEST(PresetStore, NamesAndIdentifiers) {
    CPresetStore store;
    EXPECT_STREQ(store.getPresetID(), "ppst");
    EXPECT_STREQ(store.getPresetName(), "");
    store.setPresetName("");
    EXPECT_STREQ(store.getPresetName(), "NoName");
    store.setPresetName(std::string(45, 'n').c_str());
    EXPECT_EQ(std::strlen(store.getPresetName()), 40u);
    // Null is ignored, so the 40 characters kept from the 45-character name are still there.
    store.setPresetName(nullptr);
    EXPECT_EQ(std::strlen(store.getPresetName()), 40u);
    store.setPresetID("A-very-long-identifier-indeed");
    EXPECT_EQ(std::strlen(store.getPresetID()), 20u);
}

TEST(PresetStore, NothingAddedGivesNoContainer) {
    CPresetStore store;
    store.setPresetName("Named");
    // A non-null start value shows that getPreset itself clears the pointer when it has nothing to
    // give. A name alone does not count as content.
    char* out = reinterpret_cast<char*>(0x1);
    EXPECT_EQ(store.getPreset(&out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(PresetStore, HeaderLayoutAndScrambledPayload) {
    for (bool compress : {true, false}) {
        const std::vector<char> c = sampleContainer(compress);
        ASSERT_GE(c.size(), 44u);
        EXPECT_STREQ(c.data(), "Jdt-Sulvex-Preset");
        EXPECT_EQ(readLE32s(&c[20]), 0);
        EXPECT_EQ(readLE32s(&c[24]), 44);
        EXPECT_EQ(readLE32s(&c[28]), 4096);
        EXPECT_EQ(readLE32s(&c[32]), compress ? 1 : 0);
        // Each chunk costs a 40-byte header plus its data, and "Warm Pad" is stored with its
        // terminator as 9 bytes, which makes 435 in total.
        const uint32_t raw = 40 + 300 + 40 + 6 + 40 + 9;  // two chunks and "PresetName"
        EXPECT_EQ(readLE32(&c[40]), raw);
        // The stored size covers everything after the header, so the uncompressed container is 44
        // + 435 = 479 bytes long.
        EXPECT_EQ(c.size(), 44u + readLE32(&c[36]));
        if (!compress) {
            EXPECT_EQ(readLE32(&c[36]), raw);
            // The first word is reversed: "KCnk" is stored as "knCK".
            EXPECT_EQ(std::string(&c[44], 4), "knCK");
            // Stream offset 4 holds the tag's terminator and offset 5 starts the name. Both are
            // expected in plain order, so the reversal must leave these bytes where they are.
            EXPECT_EQ(c[48], 0);
            EXPECT_EQ(std::string(&c[49], 10), "Parameters");
        }
    }
}

TEST(PresetStore, RoundTripGivesTheSameChunksAndName) {
    for (bool compress : {true, false}) {
        const std::vector<char> c = sampleContainer(compress);
        const std::vector<char> copy = c;
        CPresetStore reader;
        reader.setPresetID("Jdt-Sulvex-Preset");
        // The second pass reuses the reader, so loading has to replace the earlier chunks;
        // appending would give 6 instead of 3.
        for (int pass = 0; pass < 2; ++pass) {  // the caller's bytes stay as they were
            ASSERT_EQ(reader.setPreset(c.data(), long(c.size())), 0);
            EXPECT_EQ(c, copy);
            EXPECT_EQ(reader.getNumChunks(), 3);
            EXPECT_EQ(chunkText(reader, "Parameters"), std::string(300, 'a'));
            EXPECT_EQ(chunkText(reader, "GLOBAL.LIMITER.ON"), "GLOBAL");
            EXPECT_STREQ(reader.getPresetName(), "Warm Pad");
            EXPECT_EQ(chunkText(reader, "Missing"), "<none>");
        }
        // Building again from what was read gives byte-identical containers.
        CPresetStore writer;
        writer.setPresetID("Jdt-Sulvex-Preset");
        writer.setCompression(compress);
        writer.setPresetName("Warm Pad");
        std::string a(300, 'a'), b = "GLOBAL";
        writer.addChunk("Parameters", a.data(), long(a.size()));
        writer.addChunk("GLOBAL.LIMITER.ON", b.data(), long(b.size()));
        // Equal bytes require that building depends on nothing but the ID, the compression
        // setting, the name and the chunks in the order added.
        EXPECT_EQ(build(writer), c);
    }
}

TEST(PresetStore, DuplicateNamesLongNamesAndTinyPayloads) {
    CPresetStore store;
    store.addChunk("Same", "first", 5);
    store.addChunk("Same", "second", 6);
    store.addChunk("A-name-of-more-than-twenty", "x", 1);
    store.addChunk("Null", nullptr, 4);
    const std::vector<char> c = build(store);
    CPresetStore reader;
    ASSERT_EQ(reader.setPreset(c.data(), long(c.size())), 0);
    // Four addChunk calls end up as three chunks, and looking up the repeated name gives the data
    // added first.
    EXPECT_EQ(reader.getNumChunks(), 3);
    EXPECT_EQ(chunkText(reader, "Same"), "first");
    // Chunk names are cut to 20 characters, so this one is found under its shortened form.
    EXPECT_EQ(chunkText(reader, "A-name-of-more-than-"), "x");
    EXPECT_STREQ(reader.getPresetName(), "");  // none was written

    CPresetStore raw;
    raw.setCompression(false);
    char* out = nullptr;
    // This overload wraps the caller's bytes as the payload with no chunk header around them,
    // hence 44 + 3 = 47.
    const long n = raw.getPreset(&out, "abc", 3);
    ASSERT_EQ(n, 47);
    EXPECT_EQ(std::string(out + 44, 3), "abc");  // shorter than a word: not scrambled
}

TEST(PresetStore, HeaderRefusals) {
    const std::vector<char> good = sampleContainer(true);
    // How a case damages the good container: a nonzero size truncates it, a field of 0 or more is
    // the header offset that receives value, -1 changes no field, and -2 swaps in an uncompressed
    // container with its compression flag set.
    struct Case {
        const char* what;
        size_t size;
        int field;
        int32_t value;
    } cases[] = {
        {"43 bytes", 43, -1, 0},
        {"version 4097", 0, 28, 4097},
        {"stored one past the end", 0, 36, int32_t(good.size() - 44 + 1)},
        {"header size huge", 0, 24, -1},
        {"stored huge", 0, 36, -1},
        {"raw negative", 0, 40, -1},
        {"raw beyond the cap", 0, 40, int32_t(kMaxRawSize + 1)},
        {"raw too small to decompress", 0, 40, 10},
        {"flag set on plain data", 0, -2, 0},
    };
    for (const Case& c : cases) {
        std::vector<char> data = good;
        if (c.size) data.resize(c.size);
        if (c.field >= 0) writeLE32s(&data[c.field], c.value);
        if (c.field == -2) {
            const std::vector<char> plain = sampleContainer(false);
            data = plain;
            writeLE32s(&data[32], 1);
        }
        CPresetStore reader;
        reader.setPresetID("Jdt-Sulvex-Preset");
        reader.setPresetName("Kept");
        // A refused container gives 2, adds no chunks and leaves the earlier name alone. The raw
        // size of 10, for instance, is refused because the payload inflates to 435 bytes.
        EXPECT_EQ(reader.setPreset(data.data(), long(data.size())), 2) << c.what;
        EXPECT_EQ(reader.getNumChunks(), 0) << c.what;
        EXPECT_STREQ(reader.getPresetName(), "Kept") << c.what;
    }
    // Any identifier character before its terminator.
    for (int i = 0; i < 17; ++i) {
        std::vector<char> data = good;
        // Flipping this bit changes each of the 17 identifier characters without turning one into
        // a terminator, so the length stays the same and only the comparison can fail.
        data[i] ^= 0x20;
        CPresetStore reader;
        reader.setPresetID("Jdt-Sulvex-Preset");
        EXPECT_EQ(reader.setPreset(data.data(), long(data.size())), 2) << "identifier byte " << i;
    }
    std::vector<char> v4096 = good;
    // 4096 is the highest version accepted, the counterpart of the refused 4097.
    writeLE32s(&v4096[28], 4096);
    CPresetStore reader;
    reader.setPresetID("Jdt-Sulvex-Preset");
    EXPECT_EQ(reader.setPreset(v4096.data(), long(v4096.size())), 0);
    EXPECT_EQ(reader.setPreset(nullptr, 100), 2);
}

TEST(PresetStore, BadChunksEndTheScanAndKeepTheOnesBefore) {
    CPresetStore store;
    store.setCompression(false);
    store.addChunk("One", "1111", 4);
    store.addChunk("Two", "2222", 4);
    store.addChunk("Three", "3333", 4);
    char* out = nullptr;
    const long n = store.getPreset(&out);
    const std::vector<char> c(out, out + n);
    // Chunk stream offsets: 0, 44, 88. Fields are changed in the unscrambled stream.
    std::vector<uint8_t> raw(c.begin() + 44, c.end());
    // Undoes the scramble, since the offsets below apply to plain chunks of 40 + 4 = 44 bytes.
    // Within a chunk header the tag is at 0, the header size at 28, the version at 32 and the data
    // size at 36.
    Scramble::reverseWordsBackward(raw.data(), raw.size());
    // kept is the number of chunks before the damaged one: a bad field in the second chunk at 44
    // leaves 1, and one in the third chunk at 88 leaves 2.
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        int kept;
    } cases[] = {
        {"wrong tag", 44 + 0, 0x6B6E4358, 1},
        {"header 39", 44 + 28, 39, 1},
        {"data past the end", 44 + 36, 1000, 1},
        {"negative data size", 44 + 36, -8, 1},
        {"version 4097", 88 + 32, 4097, 2},
        {"huge header", 44 + 28, 0x7FFFFFFF, 1},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> mutated = raw;
        writeLE32s(&mutated[k.at], k.value);
        // Both storage forms carry the same damaged stream, so the outcome must not depend on
        // compression. Loading still returns 0 because the container header is intact.
        for (bool compressed : {false, true}) {
            const std::vector<char> data = withPayload(c, mutated, compressed);
            CPresetStore reader;
            ASSERT_EQ(reader.setPreset(data.data(), long(data.size())), 0) << k.what;
            EXPECT_EQ(reader.getNumChunks(), k.kept) << k.what;
            EXPECT_EQ(chunkText(reader, "One"), "1111") << k.what;
        }
    }
}

TEST(PresetStore, PresetNameChunkMustBeTerminatedAndShort) {
    // text is a std::string so that it can hold a terminator as data and be stored with its full
    // length. A want of nullptr stands for forty 'y' characters, the longest name accepted; 41
    // characters or a missing terminator leave "Kept" in place.
    struct Case {
        std::string text;
        const char* want;
    } cases[] = {
        {std::string("Lead\0", 5), "Lead"},
        {std::string("Unterminated"), "Kept"},
        {std::string(41, 'x') + '\0', "Kept"},
        {std::string(40, 'y') + '\0', nullptr},
    };
    for (const Case& c : cases) {
        CPresetStore store;
        store.addChunk("PresetName", c.text.data(), long(c.text.size()));
        const std::vector<char> data = build(store);
        CPresetStore reader;
        reader.setPresetName("Kept");
        ASSERT_EQ(reader.setPreset(data.data(), long(data.size())), 0);
        EXPECT_STREQ(reader.getPresetName(), c.want ? c.want : std::string(40, 'y').c_str()) << c.text;
    }
}

TEST(PresetStore, FuzzedContainersNeverReadOutsideTheInput) {
    const std::vector<char> seeds[] = {sampleContainer(true), sampleContainer(false)};
    // With a fixed seed mt19937 gives the same sequence on each run, so a failing round can be
    // repeated.
    std::mt19937 rng(1);
    for (int round = 0; round < 4000; ++round) {
        std::vector<char> data = seeds[round % 2];
        const int flips = 1 + int(rng() % 8);
        for (int f = 0; f < flips; ++f) {
            // About three in four changes land in the first 140 bytes, which cover the 44-byte
            // header and the start of the payload; the rest fall anywhere. The outer modulo keeps
            // the index in range.
            const size_t at = ((rng() % 4) ? rng() % 140 : rng()) % data.size();
            data[at] = static_cast<char>(rng());
        }
        data.resize(rng() % (data.size() + 1));
        // The heap block is exactly as long as the cut data, with no spare vector capacity behind
        // it, so a memory checker can notice a read past the end.
        std::unique_ptr<char[]> exact(new char[data.size()]);
        std::memcpy(exact.get(), data.data(), data.size());
        CPresetStore reader;
        reader.setPresetID("Jdt-Sulvex-Preset");
        const long result = reader.setPreset(exact.get(), long(data.size()));
        ASSERT_TRUE(result == 0 || result == 2);
        for (const char* name : {"Parameters", "GLOBAL.LIMITER.ON", "PresetName"}) {
            char* chunk = nullptr;
            const long n = reader.getChunk(name, &chunk);
            if (chunk && n > 0) {
                // Reading the last byte tests the reported length against the real buffer, and
                // volatile stops the compiler from dropping the read.
                volatile char sink = chunk[n - 1];  // inside the store's buffer
                (void)sink;
            }
        }
    }
}
