/*
 * Tests resource blobs through the global functions and through a store object: one compressed and
 * one plain blob are loaded, compared with fixture files and then damaged. A blob is a 32-byte
 * header and a payload of chunks, each with a 280-byte header before its data; the payload is
 * word-reversed and then masked. SetResourcePtr sets up the store that the global lookups share,
 * and FreeResources removes it, so tests have to clean up after themselves.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kTestResources.h"
#include "kTestResourcesPlain.h"
#include "sulvex/framework/ByteOrder.h"
#include "sulvex/framework/ResourceStore.h"
#include "sulvex/framework/Scramble.h"

using namespace Arbel::Resource;

namespace {

std::string fixture(const char* name) {
    // Binary mode keeps newline translation from altering the bytes. A file that cannot be opened
    // yields an empty string.
    std::ifstream in(std::string(PLUGINS_SOURCE_DIR) + "/tests/sulvex/framework/fixtures/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string entry(const char* name) {
    unsigned long size = 0;
    const char* data = GetResource(name, size);
    return data ? std::string(data, size) : std::string("<none>");
}

std::vector<char> blobOf(const char* data, int32_t size) { return std::vector<char>(data, data + size); }

// Frees the shared store when a test ends, also when a failed ASSERT returns from it early, so
// that no entries carry over into the next test.
struct StoreGuard {
    ~StoreGuard() { FreeResources(); }
};

}  // namespace

TEST(ResourceStore, NoStoreBeforeLoadingAndAfterFreeing) {
    // Freeing with no store loaded has to be harmless, and here it also clears whatever an earlier
    // test left. Without a store the count is -1, which differs from the 0 of a refused blob.
    FreeResources();
    EXPECT_EQ(GetNumberOfResources(), -1);
    // Starts nonzero to show that a failed lookup resets the size.
    unsigned long size = 7;
    EXPECT_EQ(GetResource("hello.txt", size), nullptr);
    EXPECT_EQ(size, 0u);
    // A plain 0 is an int, so this picks the lookup by index rather than by name.
    EXPECT_EQ(GetResource(0, size), nullptr);
    EXPECT_EQ(GetResourceName(0), nullptr);
    SetResourcePtr(kTestResources, kTestResources_size);
    EXPECT_EQ(GetNumberOfResources(), 5);
    FreeResources();
    EXPECT_EQ(GetNumberOfResources(), -1);
}

TEST(ResourceStore, PackedFilesComeBackByteForByte) {
    StoreGuard guard;
    const std::string longName(255, 'n');
    for (auto blob : {std::make_pair(kTestResources, kTestResources_size),
                      std::make_pair(kTestResourcesPlain, kTestResourcesPlain_size)}) {
        const std::vector<char> before = blobOf(blob.first, blob.second);
        for (int pass = 0; pass < 2; ++pass) {  // the blob's own bytes are never changed
            SetResourcePtr(blob.first, blob.second);
            EXPECT_EQ(blobOf(blob.first, blob.second), before);
            ASSERT_EQ(GetNumberOfResources(), 5);
            EXPECT_EQ(entry("hello.txt"), fixture("hello.txt"));
            EXPECT_EQ(entry("bytes.bin"), fixture("bytes.bin"));
            EXPECT_EQ(entry("copy.bin"), fixture("bytes.bin"));
            EXPECT_EQ(entry(longName.c_str()), fixture("hello.txt"));
            unsigned long size = 99;
            // An empty file is a real entry: its pointer is non-null and its size 0, whereas a
            // missing name gives null.
            EXPECT_NE(GetResource("empty.txt", size), nullptr);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(entry("missing"), "<none>");
            EXPECT_EQ(entry(nullptr), "<none>");
            EXPECT_STREQ(GetResourceName(0), "hello.txt");
            EXPECT_STREQ(GetResourceName(4), "copy.bin");
            EXPECT_EQ(GetResourceName(-1), nullptr);
            EXPECT_EQ(GetResourceName(5), nullptr);
            const char* byIndex = GetResource(1, size);
            ASSERT_NE(byIndex, nullptr);
            EXPECT_EQ(std::string(byIndex, size), fixture("bytes.bin"));
        }
    }
    // The compressed blob really is compressed, the plain one is not.
    EXPECT_EQ(Arbel::readLE32s(kTestResources + 20), 1);
    EXPECT_EQ(Arbel::readLE32s(kTestResourcesPlain + 20), 0);
    EXPECT_LT(kTestResources_size, kTestResourcesPlain_size);
}

TEST(ResourceStore, PayloadIsMaskedAndWordReversed) {
    // The plain blob's first chunk tag "Rcnk\0" is stored reversed, then masked.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(kTestResourcesPlain) + 32;
    // The mask alternates 0xA7 and 0x3C by payload position. Because the reversal is done first,
    // 'k' lands at position 0 and becomes 0x6B ^ 0xA7 = 0xCC; masking first would have paired it
    // with 0x3C.
    const unsigned char want[5] = {'k' ^ 0xA7, 'n' ^ 0x3C, 'c' ^ 0xA7, 'R' ^ 0x3C, 0 ^ 0xA7};
    EXPECT_EQ(std::memcmp(p, want, 5), 0);
}

TEST(ResourceStore, BlobHeaderRefusalsLeaveNoEntries) {
    StoreGuard guard;
    const std::vector<char> good = blobOf(kTestResources, kTestResources_size);
    // A nonzero size truncates the blob. A field of 0 or more is the header offset to overwrite
    // with value, and -1 leaves the fields alone.
    struct Case {
        const char* what;
        size_t size;
        int field;
        int32_t value;
    } cases[] = {
        {"31 bytes", 31, -1, 0},
        {"version 4097", 0, 16, 4097},
        {"payload past the end", 0, 24, int32_t(good.size())},
        {"header size huge", 0, 12, -1},
        {"raw negative", 0, 28, -1},
        {"raw too small", 0, 28, 100},
        {"compressed flag on plain bytes", 0, 20, 0},
        {"identifier", 0, 0, 0x6F736573},
    };
    for (const Case& c : cases) {
        std::vector<char> data = good;
        if (c.size) data.resize(c.size);
        // Writing 0 at offset 20 declares the compressed payload to be plain, so its bytes are
        // scanned directly as chunks and yield no entry.
        if (c.field >= 0) Arbel::writeLE32s(&data[c.field], c.value);
        SetResourcePtr(data.data(), long(data.size()));
        // A refused blob still leaves a store behind, so the count is 0 and not -1.
        EXPECT_EQ(GetNumberOfResources(), 0) << c.what;
        EXPECT_EQ(entry("hello.txt"), "<none>") << c.what;
    }
    SetResourcePtr(nullptr, 100);
    EXPECT_EQ(GetNumberOfResources(), 0);

    CResourceStore store;
    std::vector<char> copy = good;
    EXPECT_EQ(store.loadResources(copy.data(), 31), 2);
    // Each attempt starts from a fresh copy, so one change does not add to the next.
    copy = good;
    Arbel::writeLE32s(&copy[16], 4096);
    EXPECT_EQ(store.loadResources(copy.data(), long(copy.size())), 0);
    EXPECT_EQ(store.getNumberOfResources(), 5);
    copy = good;
    Arbel::writeLE32s(&copy[28], 100);  // decompression fails: accepted, but empty
    EXPECT_EQ(store.loadResources(copy.data(), long(copy.size())), 0);
    EXPECT_EQ(store.getNumberOfResources(), 0);
}

TEST(ResourceStore, BadChunksEndTheScan) {
    // Unpack the plain blob's stream, change a chunk field, pack it again by hand.
    const std::vector<char> plain = blobOf(kTestResourcesPlain, kTestResourcesPlain_size);
    std::vector<uint8_t> stream(plain.begin() + 32, plain.end());
    // Unpacking runs in the opposite order to packing: the mask comes off first, then the words
    // are turned back.
    Arbel::Scramble::applyResourceMask(stream.data(), stream.size());
    Arbel::Scramble::reverseWordsBackward(stream.data(), stream.size());
    // The second chunk starts after the first one's 280-byte header and the bytes of hello.txt.
    const size_t second = 280 + fixture("hello.txt").size();
    // Offsets within a chunk are 5 for the name, 264 for the header size, 268 for the version and
    // 272 for the data size. Damage to the second chunk leaves only the first, but a name without
    // a terminator does not stop the scan and keeps all 5.
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        int kept;
    } cases[] = {
        {"tag", second, 0x6B6E6358, 1},
        {"header 279", second + 264, 279, 1},
        {"version 4097", second + 268, 4097, 1},
        {"size past the end", second + 272, 1 << 20, 1},
        {"negative size", second + 272, -1, 1},
        {"unterminated name", 5 + 250, 0x41414141, 5},
    };
    StoreGuard guard;
    for (const Case& c : cases) {
        std::vector<uint8_t> s = stream;
        Arbel::writeLE32s(&s[c.at], c.value);
        // Fills bytes 5 to 259 of the first chunk, the full 255 characters of a name, which must
        // still work as a lookup key.
        if (std::string(c.what) == "unterminated name") std::memset(&s[5], 'A', 255);
        Arbel::Scramble::reverseWordsForward(s.data(), s.size());
        Arbel::Scramble::applyResourceMask(s.data(), s.size());
        // The 32-byte blob header can be reused as it is, because the edited stream keeps its
        // length and is stored uncompressed.
        std::vector<char> data(plain.begin(), plain.begin() + 32);
        data.insert(data.end(), s.begin(), s.end());
        SetResourcePtr(data.data(), long(data.size()));
        EXPECT_EQ(GetNumberOfResources(), c.kept) << c.what;
        if (std::string(c.what) == "unterminated name") {
            EXPECT_EQ(std::strlen(GetResourceName(0)), 255u);
            EXPECT_EQ(entry(std::string(255, 'A').c_str()), fixture("hello.txt"));
        } else {
            EXPECT_EQ(entry("hello.txt"), fixture("hello.txt")) << c.what;
        }
    }
}

TEST(ResourceStore, FuzzedBlobsNeverReadOutsideTheInput) {
    StoreGuard guard;
    const std::vector<char> seeds[] = {blobOf(kTestResources, kTestResources_size),
                                       blobOf(kTestResourcesPlain, kTestResourcesPlain_size)};
    std::mt19937 rng(1);
    for (int round = 0; round < 3000; ++round) {
        std::vector<char> data = seeds[round % 2];
        const int flips = 1 + int(rng() % 8);
        // About three in four changes hit the first 600 bytes, enough for the 32-byte blob header
        // and, in the plain blob, the first 280-byte chunk header.
        for (int f = 0; f < flips; ++f) data[((rng() % 4) ? rng() % 600 : rng()) % data.size()] = char(rng());
        data.resize(rng() % (data.size() + 1));
        std::unique_ptr<char[]> exact(new char[data.size()]);
        std::memcpy(exact.get(), data.data(), data.size());
        SetResourcePtr(exact.get(), long(data.size()));
        for (int i = 0; i < GetNumberOfResources(); ++i) {
            unsigned long size = 0;
            const char* p = GetResource(i, size);
            // Whatever survives the damage must be usable: each counted entry has a name that ends
            // within 255 characters, and the last byte of its data can be read.
            ASSERT_NE(GetResourceName(i), nullptr);
            ASSERT_LE(std::strlen(GetResourceName(i)), 255u);
            if (p && size) {
                volatile char sink = p[size - 1];
                (void)sink;
            }
        }
    }
}
