/*
 * Checks the preset, plain and C++ header file formats through their common save and load calls,
 * on real files under the fixture's temporary folder. The tests write a patterned chunk, compare
 * the raw file bytes with a layout spelled out here, then load the file back. The load helper puts
 * sentinels into the output arguments first, which is how a refusal is told from a load. The
 * refusal tests start from one valid file and damage or shorten copies of it, so each failure has
 * a single cause.
 */
#include "sulvex/framework/CFileFormat.h"
#include "sulvex/framework/CPresetFormatFXP.h"

#include "TempRoot.h"

#include <cstring>
#include <functional>
#include <memory>

using namespace Arbel;

namespace {

// Byte i is i * 7 + 3 modulo 256, so the chunk starts 3, 10, 17. Neighbours differ and the pattern
// repeats only after 256 bytes, which makes a shifted or cut chunk visible in a comparison.
std::vector<unsigned char> chunkOf(size_t n) {
    std::vector<unsigned char> c(n);
    for (size_t i = 0; i < n; ++i) c[i] = static_cast<unsigned char>(i * 7 + 3);
    return c;
}

// Stores v with the high byte first, so 101 becomes 0, 0, 0, 101. The vector must already hold at
// + 4 bytes, as nothing is grown here.
void putBE32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24);
    b[at + 1] = uint8_t(v >> 16);
    b[at + 2] = uint8_t(v >> 8);
    b[at + 3] = uint8_t(v);
}

// Loads through the format; data and size stay at the sentinels when nothing is handed out.
struct Loaded {
    // False when data still points at the sentinel; bytes is empty then.
    bool loaded;
    std::vector<unsigned char> bytes;
};
Loaded load(CFileFormat* format, const std::string& path) {
    static char sentinel;
    char* data = &sentinel;
    long size = -7;
    format->loadFromFile(path.c_str(), &data, size);
    if (data == &sentinel) {
        EXPECT_EQ(size, -7) << "size changed although nothing was loaded";
        return {false, {}};
    }
    // A loaded buffer belongs to the caller and is released with delete[], hence the array form.
    // The bytes are copied into the vector before owned goes out of scope.
    std::unique_ptr<char[]> owned(data);
    return {true, std::vector<unsigned char>(data, data + size)};
}

// An empty vector is passed on as length 0, which the refusal test relies on.
bool save(CFileFormat* format, const std::string& path, const std::vector<unsigned char>& bytes) {
    return format->saveToFile(path.c_str(), reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

class FxpFileTest : public TempRootTest {};

}  // namespace

TEST_F(FxpFileTest, SavesTheGoldenHeaderAndLoadsTheChunkBack) {
    const std::string file = path("My Preset.fxp");
    const std::vector<unsigned char> chunk = chunkOf(100);
    ASSERT_TRUE(save(kPresetFormatFXP, file, chunk));

    // Numbers are big-endian. The size at offset 4 leaves out the first 8 bytes: 60 header bytes +
    // 100 chunk bytes - 8 = 152. The name takes the 28 bytes from offset 28, padded with zeros,
    // and the chunk length sits at offset 56.
    const std::vector<unsigned char> header = {
        'C', 'c', 'n', 'K', 0, 0, 0, 152, 'F', 'P', 'C', 'h', 0, 0, 0, 1,
        'Q', 't', 'L', 'x', 0, 1, 0, 1,   0, 0, 0, 0,
        'M', 'y', ' ', 'P', 'r', 'e', 's', 'e', 't', 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 100};
    ASSERT_EQ(header.size(), 60u);
    std::vector<unsigned char> expected = header;
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(readFile(file), expected);

    const Loaded back = load(kPresetFormatFXP, file);
    EXPECT_TRUE(back.loaded);
    EXPECT_EQ(back.bytes, chunk);
    EXPECT_STREQ(kPresetFormatFXP->getFileExt(), ".fxp");
}

TEST_F(FxpFileTest, ProgramNameIsTheFileNameCutTo27Characters) {
    const std::string name40 = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    ASSERT_EQ(name40.size(), 40u);
    const std::string file = path(name40 + ".fxp");
    ASSERT_TRUE(save(&gPresetFormatFXP, file, chunkOf(1)));
    const std::vector<unsigned char> bytes = readFile(file);
    // 60 header bytes and a chunk of one byte.
    ASSERT_EQ(bytes.size(), 61u);
    // The name field covers bytes 28 to 55. Its last byte is kept for the terminator, which leaves
    // 27 of the 40 characters.
    EXPECT_EQ(std::string(bytes.begin() + 28, bytes.begin() + 55), name40.substr(0, 27));
    EXPECT_EQ(bytes[55], 0);
    EXPECT_EQ(bytes[59], 1);
}

TEST_F(FxpFileTest, ProgramNameHoldingFormatCharactersIsWrittenAsItIs) {
    const std::string file = path("%s%n.fxp");
    ASSERT_TRUE(save(kPresetFormatFXP, file, chunkOf(4)));
    const std::vector<unsigned char> bytes = readFile(file);
    // Taken as a printf format, this name would fetch arguments nobody passed, and %n would write
    // through one. The four characters have to arrive literally.
    EXPECT_EQ(std::string(bytes.begin() + 28, bytes.begin() + 32), "%s%n");
    EXPECT_EQ(bytes[32], 0);
}

// Every refused file leaves the caller's outputs unchanged; the ignored fields never matter.
TEST_F(FxpFileTest, RefusesForeignDamagedAndTruncatedFiles) {
    const std::string good = path("good.fxp");
    ASSERT_TRUE(save(kPresetFormatFXP, good, chunkOf(100)));
    const std::vector<unsigned char> valid = readFile(good);

    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> change;
        bool loads;
    };
    // The offsets are those of the 60-byte header. The valid file holds exactly 100 chunk bytes,
    // so a length of 101 is the smallest that runs past its end, while a length of 1 is accepted
    // and the other 99 bytes are left over.
    const std::vector<Case> cases = {
        {"chunk magic", [](auto& b) { b[0] = 'X'; }, false},
        {"format magic FxCk", [](auto& b) { b[9] = 'x'; b[10] = 'C'; b[11] = 'k'; }, false},
        {"plug-in ID", [](auto& b) { b[19] = 'y'; }, false},
        {"chunk size 0", [](auto& b) { putBE32(b, 56, 0); }, false},
        {"chunk size one past the file", [](auto& b) { putBE32(b, 56, 101); }, false},
        {"chunk size with the sign bit", [](auto& b) { putBE32(b, 56, 0x80000000u); }, false},
        {"chunk size 0xFFFFFFFF", [](auto& b) { putBE32(b, 56, 0xFFFFFFFFu); }, false},
        {"chunk size above 64 MiB", [](auto& b) { putBE32(b, 56, 64u * 1024 * 1024 + 1); }, false},
        {"empty file", [](auto& b) { b.clear(); }, false},
        {"byte size ignored", [](auto& b) { putBE32(b, 4, 0xFFFFFFFFu); }, true},
        {"versions and parameter count ignored",
         [](auto& b) { putBE32(b, 12, 99); putBE32(b, 20, 7); putBE32(b, 24, 1000); }, true},
        {"program name ignored", [](auto& b) { std::memset(&b[28], 'z', 28); }, true},
        {"shorter chunk than the file holds", [](auto& b) { putBE32(b, 56, 1); }, true},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh copy, so damage does not add up from one case to the next.
        std::vector<unsigned char> bytes = valid;
        c.change(bytes);
        const std::string file = path("case.fxp");
        writeFile(file, bytes);
        const Loaded got = load(kPresetFormatFXP, file);
        EXPECT_EQ(got.loaded, c.loads) << c.what;
        // Also guards the reads of bytes 56 to 59, which the emptied file does not have.
        if (got.loaded) {
            // The expected length comes from the changed header, so the case that sets it to 1
            // expects just the first chunk byte.
            const size_t n = (size_t(bytes[56]) << 24) | (size_t(bytes[57]) << 16) | (size_t(bytes[58]) << 8) | bytes[59];
            EXPECT_EQ(got.bytes, std::vector<unsigned char>(valid.begin() + 60, valid.begin() + 60 + n)) << c.what;
        }
    }

    // Tries the lengths 0 to 159. Below 60 the header is incomplete; from 60 on the stored length
    // of 100 exceeds the bytes that are left.
    for (size_t length = 0; length < valid.size(); ++length) {
        const std::string file = path("truncated.fxp");
        writeFile(file, std::vector<unsigned char>(valid.begin(), valid.begin() + length));
        EXPECT_FALSE(load(kPresetFormatFXP, file).loaded) << "truncated to " << length;
    }

    EXPECT_FALSE(load(kPresetFormatFXP, path("missing.fxp")).loaded);
    EXPECT_FALSE(load(kPresetFormatFXP, m_root).loaded) << "a folder";
}

TEST_F(FxpFileTest, FailedOrRefusedSavesLeaveNoFile) {
    const std::string inMissingFolder = path("no/such/folder/p.fxp");
    EXPECT_FALSE(save(kPresetFormatFXP, inMissingFolder, chunkOf(10)));
    EXPECT_FALSE(exists(inMissingFolder));

    const std::string file = path("p.fxp");
    EXPECT_FALSE(save(kPresetFormatFXP, file, {})) << "an empty chunk no reader accepts";
    EXPECT_FALSE(kPresetFormatFXP->saveToFile(file.c_str(), nullptr, 10));
    EXPECT_FALSE(kPresetFormatFXP->saveToFile(file.c_str(), "abc", -1));
    // One check covers the three refusals above: an empty chunk, a null pointer and a negative
    // length must be turned down without leaving a file.
    EXPECT_FALSE(exists(file));

    // A save that fails replaces nothing it could not write: the folder itself stays a folder.
    EXPECT_FALSE(save(kPresetFormatFXP, m_root, chunkOf(10)));
    EXPECT_TRUE(std::filesystem::is_directory(m_root));
}

TEST_F(FxpFileTest, SaveReplacesAnExistingFile) {
    const std::string file = path("p.fxp");
    ASSERT_TRUE(save(kPresetFormatFXP, file, chunkOf(300)));
    ASSERT_TRUE(save(kPresetFormatFXP, file, chunkOf(5)));
    // 60 + 5 bytes. Writing over the old file without truncating it would leave 360.
    EXPECT_EQ(readFile(file).size(), 65u);
    EXPECT_EQ(load(kPresetFormatFXP, file).bytes, chunkOf(5));
}

TEST_F(FxpFileTest, PlainFormatReadsAndWritesTheBytesUnchanged) {
    const std::string file = path("raw.none");
    // More than 65535 bytes, so a length squeezed into 16 bits would not survive the round trip.
    const std::vector<unsigned char> bytes = chunkOf(70000);
    ASSERT_TRUE(save(kFileFormatNone, file, bytes));
    EXPECT_EQ(readFile(file), bytes);
    const Loaded back = load(kFileFormatNone, file);
    EXPECT_TRUE(back.loaded);
    EXPECT_EQ(back.bytes, bytes);
    EXPECT_STREQ(kFileFormatNone->getFileExt(), ".none");

    EXPECT_FALSE(load(kFileFormatNone, path("missing")).loaded);
    EXPECT_FALSE(save(kFileFormatNone, path("no/folder/raw"), bytes));
    EXPECT_FALSE(exists(path("no/folder/raw")));
}

TEST_F(FxpFileTest, CppHeaderFormatDoesNothing) {
    const std::string file = path("data.h");
    EXPECT_FALSE(save(&gFileFormatCppHeader, file, chunkOf(10)));
    EXPECT_FALSE(exists(file));
    // The test puts the file there itself, so the load below is not refused merely because the
    // file is missing.
    writeFile(file, chunkOf(10));
    EXPECT_FALSE(load(&gFileFormatCppHeader, file).loaded);
    EXPECT_STREQ(gFileFormatCppHeader.getFileExt(), ".h");
}
