// Bank and program writes on the main thread while the render thread plays: chunk loads, state
// restores and the program commands rewrite whole records beside the render's reads of single
// values. Run under ThreadSanitizer this shows any access that is not atomic on both sides.
#include "InstrumentSupport.h"
#include "tests/pravex/programs/BankFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace pvtest;
using bankfixture::ChunkBytes;

TEST(BankWrites, LoadsAndProgramCommandsBesideTheRenderOfAChord)
{
    Instrument pv;
    CVSTEffect& fx = pv.fx();
    // Two banks to swap between: the factory bank and one with other sounds.
    const std::vector<uint8_t> factory = ChunkBytes(fx.Bank());
    for (int i = 0; i < kNumParams; ++i)
        pv.set(AudioUnitParameterID(i), float(i % 7) / 7.f);
    EXPECT_EQ(pv.setProp<int32_t>(kPropCopyPreset, 0), noErr);
    const std::vector<uint8_t> program = ChunkBytes(fx.Bank(), true);
    const std::vector<uint8_t> other = ChunkBytes(fx.Bank());

    for (UInt32 note : {48u, 55u, 60u, 64u, 67u})
        pv.midi(0x90, note, 100);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread renderer([&] {
        while (!stop.load()) {
            const auto out = pv.render(128);
            for (size_t i = 0; i < out.first.size(); ++i)
                if (!std::isfinite(out.first[i]) || !std::isfinite(out.second[i]))
                    finite = false;
            ++blocks;
        }
    });

    const UInt32 commands[] = {kPropPastePreset, kPropInsertPreset, kPropDeletePreset, kPropInitPreset,
                               kPropRandomizePreset, kPropResetPreset, kPropCopyPreset};
    for (int round = 0; round < 12 || blocks.load() < 50; ++round) {
        const std::vector<uint8_t>& bank = round % 2 ? factory : other;
        EXPECT_EQ(fx.setChunk(bank.data(), int32_t(bank.size()), false), 1);
        EXPECT_EQ(fx.setChunk(program.data(), int32_t(program.size()), true), 1);
        for (UInt32 command : commands)
            EXPECT_EQ(pv.setProp<int32_t>(command, 0), noErr);
        EXPECT_EQ(pv.setProp<int32_t>(kPropProgram, round * 37 % kNumPrograms), noErr);
    }
    stop = true;
    renderer.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GE(blocks.load(), 50);
}

// The other direction: the main thread reads the whole bank (the state save, the bank and program
// chunks, the fxb and fxp saves) while the render thread writes into it: pitch bend, a learned
// controller (7, Main Volume) and MIDI program changes store values of the current program.
TEST(BankWrites, StateChunkAndFileSavesBesideTheRenderOfBendControllersAndProgramChanges)
{
    Instrument pv;
    CVSTEffect& fx = pv.fx();
    for (UInt32 note : {48u, 55u, 60u})
        pv.midi(0x90, note, 100);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread renderer([&] {
        for (UInt32 n = 0; !stop.load(); ++n) {
            pv.midi(0xE0, n & 0x7F, (n * 5) & 0x7F);
            pv.midi(0xB0, 7, (n * 3) & 0x7F);
            if (n % 8 == 0)
                pv.midi(0xC0, (n / 8) % 128, 0);
            const auto out = pv.render(128);
            for (size_t i = 0; i < out.first.size(); ++i)
                if (!std::isfinite(out.first[i]) || !std::isfinite(out.second[i]))
                    finite = false;
            ++blocks;
        }
    });

    const std::string bankFile = FsRoot() + "/saved.fxb";
    const std::string programFile = FsRoot() + "/saved.fxp";
    uint32_t checksum = 0;
    for (int round = 0; round < 6 || blocks.load() < 200; ++round) {
        CFPropertyListRef state = nullptr;
        UInt32 size = sizeof(state);
        ASSERT_EQ(AudioUnitGetProperty(pv, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size),
                  noErr);
        ASSERT_NE(state, nullptr);
        CFRelease(state);
        for (const bool isPreset : {false, true}) {
            void* data = nullptr;
            const int32_t n = fx.getChunk(&data, isPreset);
            ASSERT_EQ(n, isPreset ? kProgramChunkSize : kBankChunkSize);
            for (int32_t i = 0; i < n; ++i)
                checksum += static_cast<const uint8_t*>(data)[i];
        }
        EXPECT_EQ(pv.setText(kPropSaveBank, bankFile), noErr);
        EXPECT_EQ(pv.setText(kPropSavePreset, programFile), noErr);
    }
    stop = true;
    renderer.join();
    EXPECT_TRUE(finite.load());
    EXPECT_NE(checksum, 0u);
    EXPECT_EQ(ReadFile(bankFile).size(), 516276u);
    EXPECT_EQ(ReadFile(programFile).size(), 1088u);
}
