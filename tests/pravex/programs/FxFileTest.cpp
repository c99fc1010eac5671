/*
 * A recognisable bank is written with SaveFxFile as a program or a bank file, and the bytes on
 * disk are compared at fixed offsets. LoadFxFile then reads the files back, whole, byte-swapped or
 * damaged, and the receiving bank is compared. Both calls return 1 on success and 0 on refusal,
 * with the reason left in the error pointer. A refused load must leave the bank as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "BankFixture.h"

using namespace OSTDIG;
using namespace bankfixture;

namespace {

class FxFiles : public ::testing::Test {
protected:
    void SetUp() override { dir = TempFolder("fxfiles"); }
    std::string dir;
};

}  // namespace

TEST_F(FxFiles, WrittenFilesHaveTheirSizesAndHeadersAndReadBack)
{
    CProgramBank bank;
    FillRecognisable(bank);
    bank.SetCurrent(12);
    // These 30 characters are more than the file header can hold. Its name field spans bytes 28 to
    // 55, so 27 characters and a zero remain there, while the chunk keeps the full name.
    std::snprintf(bank.Program(12).szName, 36, "%s", "A program name of thirty chars");
    const char* error = nullptr;
    ASSERT_EQ(bank.SaveFxFile((dir + "p.fxp").c_str(), true, &error), 1);
    ASSERT_EQ(bank.SaveFxFile((dir + "b.fxb").c_str(), false, &error), 1);
    const std::vector<uint8_t> fxp = ReadFile(dir + "p.fxp");
    const std::vector<uint8_t> fxb = ReadFile(dir + "b.fxb");
    // A program file is a 60-byte header and a 1028-byte chunk, a bank file 160 and 516116. The
    // size word at offset 4 leaves out the first 8 bytes, so it reads 1080 and 516268.
    ASSERT_EQ(fxp.size(), 1088u);
    ASSERT_EQ(fxb.size(), 516276u);
    EXPECT_TRUE(ReadFile(dir + "p.fxp.tmp").empty());

    auto text = [](const std::vector<uint8_t>& f, size_t at) { return std::string(f.begin() + long(at), f.begin() + long(at) + 4); };
    EXPECT_EQ(text(fxp, 0), "CcnK");
    EXPECT_EQ(ReadBE32(fxp.data() + 4), 1080u);
    EXPECT_EQ(text(fxp, 8), "FPCh");
    EXPECT_EQ(ReadBE32(fxp.data() + 12), 1u);
    EXPECT_EQ(text(fxp, 16), "prv1");
    EXPECT_EQ(ReadBE32(fxp.data() + 20), 1u);
    EXPECT_EQ(ReadBE32(fxp.data() + 24), 243u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fxp.data() + 28)), "A program name of thirty ch");
    EXPECT_EQ(fxp[55], 0);
    EXPECT_EQ(ReadBE32(fxp.data() + 56), 1028u);
    // The header words are big-endian, but the chunk behind them starts with a little-endian word.
    EXPECT_EQ(ReadLE32(fxp.data() + 60), uint32_t(kChunkMagic));

    EXPECT_EQ(text(fxb, 0), "CcnK");
    EXPECT_EQ(ReadBE32(fxb.data() + 4), 516268u);
    EXPECT_EQ(text(fxb, 8), "FBCh");
    EXPECT_EQ(ReadBE32(fxb.data() + 24), 512u);
    for (int i = 28; i < 156; ++i)
        ASSERT_EQ(fxb[size_t(i)], 0) << i;
    EXPECT_EQ(ReadBE32(fxb.data() + 156), 516116u);
    // The current program number is at byte 16 of the chunk, which is how the reload below gets
    // back to 12.
    EXPECT_EQ(ReadLE32(fxb.data() + 160 + 16), 12u);

    CProgramBank other;
    bool programMode = false;
    ASSERT_EQ(other.LoadFxFile((dir + "b.fxb").c_str(), false, true, &programMode, &error), 1);
    EXPECT_FALSE(programMode);
    EXPECT_EQ(other.GetCurrent(), 12);
    EXPECT_EQ(std::memcmp(other.Bank().programs, bank.Bank().programs, sizeof(bank.Bank().programs)), 0);

    other.SetCurrent(40);
    // The arguments match the bank load above, so the kind is found from the file itself. The
    // program lands in the current slot 40, not in slot 12 where it was saved from.
    ASSERT_EQ(other.LoadFxFile((dir + "p.fxp").c_str(), false, true, &programMode, &error), 1);
    EXPECT_TRUE(programMode);
    EXPECT_EQ(other.GetCurrent(), 40);
    EXPECT_EQ(std::memcmp(&other.Program(40), &bank.Program(12), sizeof(CVstProgram)), 0);
}

TEST_F(FxFiles, LittleEndianHeaderWordsAreAccepted)
{
    CProgramBank bank;
    FillRecognisable(bank);
    const char* error = nullptr;
    ASSERT_EQ(bank.SaveFxFile((dir + "p.fxp").c_str(), true, &error), 1);
    std::vector<uint8_t> fxp = ReadFile(dir + "p.fxp");
    // Only the plug-in and chunk size words are swapped. 1028, stored as 00 00 04 04, becomes 04
    // 04 00 00 and must still be understood, whereas a reversed leading tag is refused further
    // down.
    std::reverse(fxp.begin() + 16, fxp.begin() + 20);
    std::reverse(fxp.begin() + 56, fxp.begin() + 60);
    WriteFile(dir + "le.fxp", fxp);
    CProgramBank other;
    EXPECT_EQ(other.LoadFxFile((dir + "le.fxp").c_str(), true, true, nullptr, &error), 1);

    std::vector<uint8_t> reversed = ReadFile(dir + "p.fxp");
    std::reverse(reversed.begin(), reversed.begin() + 4);
    WriteFile(dir + "rev.fxp", reversed);
    EXPECT_EQ(other.LoadFxFile((dir + "rev.fxp").c_str(), true, true, nullptr, &error), 0);
    EXPECT_STREQ(error, kErrInvalidPresetFile);
}

TEST_F(FxFiles, RefusedFilesChangeNothing)
{
    CProgramBank bank;
    FillRecognisable(bank);
    const char* error = nullptr;
    ASSERT_EQ(bank.SaveFxFile((dir + "b.fxb").c_str(), false, &error), 1);
    const std::vector<uint8_t> good = ReadFile(dir + "b.fxb");
    FillRecognisable(bank);
    bank.SetCurrent(77);
    // Make the bank differ from the file so that a load would show.
    bank.Program(0).fParams[0] = 0.9f;
    bank.CopyBankToReference();

    auto with = [&](size_t at, uint32_t word) {
        std::vector<uint8_t> f = good;
        WriteBE32(f.data() + at, word);
        return f;
    };
    // The size cases sit at edges. 516117 is one byte more than the file holds behind its header.
    // 0xFFFFFFF0 plus the 160 header bytes would wrap to 144 in 32 bits and look small. 516000
    // fits in the file, so it is refused later, with another error text.
    const struct { const char* what; std::vector<uint8_t> bytes; const char* error; } cases[] = {
        {"not CcnK", with(0, 0x43636E4C), kErrInvalidPresetFile},
        {"not a program or bank", with(8, 0x46784B32), kErrInvalidPresetFile},
        {"other plug-in", with(16, 0x70727632), kErrInvalidPresetFile},
        {"chunk larger than the file", with(156, 516117), kErrInvalidPresetFile},
        {"chunk size near 4 GiB", with(156, 0xFFFFFFF0u), kErrInvalidPresetFile},
        {"chunk of the wrong size", with(156, 516000), kErrReadingBank},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 159), kErrInvalidPresetFile},
        {"eleven bytes", std::vector<uint8_t>(good.begin(), good.begin() + 11), kErrInvalidPresetFile},
        {"empty", {}, kErrInvalidPresetFile},
    };
    for (const auto& c : cases) {
        WriteFile(dir + "bad.fxb", c.bytes);
        const Snapshot before = Take(bank);
        EXPECT_EQ(bank.LoadFxFile((dir + "bad.fxb").c_str(), false, true, nullptr, &error), 0) << c.what;
        EXPECT_STREQ(error, c.error) << c.what;
        EXPECT_TRUE(Take(bank) == before) << c.what;
    }
    EXPECT_EQ(bank.LoadFxFile((dir + "missing.fxb").c_str(), false, true, nullptr, &error), 0);
    EXPECT_STREQ(error, kErrUnableToOpen);
    EXPECT_EQ(bank.SaveFxFile((dir + "no/such/folder/x.fxb").c_str(), false, &error), 0);
    EXPECT_STREQ(error, kErrWritingPreset);
}
