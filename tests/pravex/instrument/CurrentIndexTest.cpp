// Operations on the current program read its index once: a program change from another thread
// (the bank's current index flipping between two programs as fast as it can, or MIDI program
// changes played by the render thread) must not give a rename's message another program's
// index, a program file a header name of another program, or a program command's rename another
// program than the one it worked on.
#include "InstrumentSupport.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pvtest;

namespace {

// Flips the current program between 3 and 4 until stopped.
class Flipper {
public:
    explicit Flipper(CVSTEffect& fx)
        : thread([this, &fx] {
              for (int k = 0; !stop.load(std::memory_order_relaxed); ++k)
                  fx.Bank().SetCurrent(3 + (k & 1));
          })
    {
    }
    ~Flipper()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Message 7 checked where it arrives: the program it names must hold the name it carries.
class RenameCheck : public CPluginMessageReceiver {
public:
    explicit RenameCheck(CVSTEffect& fx) : CPluginMessageReceiver(this), fx(fx) {}
    void OnPluginMessage(int code, void* d1, void* d2) override
    {
        if (code != kMsgProgramName)
            return;
        int32_t idx = -1;
        std::memcpy(&idx, d2, sizeof idx);
        ++messages;
        if (idx < 0 || idx >= kNumPrograms || std::strcmp(fx.Bank().Program(idx).szName, static_cast<const char*>(d1)))
            ++mismatches;
    }
    CVSTEffect& fx;
    int messages = 0;
    int mismatches = 0;
};

}  // namespace

TEST(CurrentIndex, ARenameSendsTheIndexOfTheProgramItRenamed)
{
    constexpr int kRenames = 200000;  // the window between two reads is short
    Instrument pv(false);
    RenameCheck check(pv.fx());
    CPluginMessageReceiver* receiver = &check;
    ASSERT_EQ(AudioUnitSetProperty(pv, kPropAddEditor, kAudioUnitScope_Global, 0, receiver, sizeof(void*)), noErr);
    {
        Flipper flipper(pv.fx());
        char name[32];
        for (int k = 0; k < kRenames; ++k) {
            std::snprintf(name, sizeof name, "Name %d", k);
            pv.fx().setProgramName(name);
        }
    }
    AudioUnitSetProperty(pv, kPropRemoveEditor, kAudioUnitScope_Global, 0, receiver, sizeof(void*));
    EXPECT_EQ(check.messages, kRenames);
    EXPECT_EQ(check.mismatches, 0);
}

TEST(CurrentIndex, AProgramFileNamesTheProgramItHolds)
{
    Instrument pv(false);
    pv.fx().setProgram(3);
    pv.fx().setProgramName("Program three");
    pv.fx().setProgram(4);
    pv.fx().setProgramName("Program four");
    const std::string path =
        (std::filesystem::temp_directory_path() / ("pravex-current-" + std::to_string(getpid()) + ".fxp")).string();
    constexpr size_t kHeader = 60, kNameAt = 28, kProgramNameAt = kHeader + 20 + kNumParams * 4;
    int mismatches = 0, saved = 0;
    {
        Flipper flipper(pv.fx());
        for (int k = 0; k < 300; ++k) {
            if (!pv.fx().SaveFxFile(path.c_str(), true))
                continue;
            std::ifstream in(path, std::ios::binary);
            const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_EQ(file.size(), kHeader + 1028);
            ++saved;
            int32_t current = -1;
            std::memcpy(&current, file.data() + kHeader + 16, sizeof current);
            const std::string header(file.data() + kNameAt);
            const std::string held(file.data() + kProgramNameAt);
            const char* expected = current == 3 ? "Program three" : current == 4 ? "Program four" : "";
            if (header != expected || held != expected)
                ++mismatches;
        }
    }
    std::remove(path.c_str());
    EXPECT_EQ(saved, 300);
    EXPECT_EQ(mismatches, 0);
}

TEST(CurrentIndex, AResetBesideMidiProgramChangesRenamesNoOtherProgram)
{
    // A misnaming needs a program change to land inside a reset, so the resets go on until the
    // render has played this many.
    constexpr int kProgramChanges = 1000;
    Instrument pv;
    CVSTEffect& fx = pv.fx();
    const char* const names[2] = {"Program three", "Program four"};
    auto nameBoth = [&] {
        for (int k = 0; k < 2; ++k)
            std::snprintf(fx.Bank().Program(3 + k).szName, kNameFieldSize, "%s", names[k]);
    };
    nameBoth();
    fx.Bank().CopyBankToReference();
    fx.setProgram(3);

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread renderer([&] {
        for (UInt32 n = 0; !stop.load(std::memory_order_relaxed); ++n) {
            pv.midi(0xC0, 3 + (n & 1), 0);
            pv.render(16);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    int misnamed = 0;
    int resets = 0;
    for (; resets < 100 || blocks.load() < kProgramChanges; ++resets) {
        EXPECT_EQ(pv.setProp<int32_t>(kPropResetPreset, 0), noErr);
        for (int k = 0; k < 2; ++k)
            misnamed += std::strcmp(fx.Bank().Program(3 + k).szName, names[k]) != 0;
        nameBoth();  // each round starts from the right names
    }
    stop = true;
    renderer.join();
    EXPECT_EQ(misnamed, 0) << "after " << resets << " resets beside " << blocks.load() << " program changes";
}
