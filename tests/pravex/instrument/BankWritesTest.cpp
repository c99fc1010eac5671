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
