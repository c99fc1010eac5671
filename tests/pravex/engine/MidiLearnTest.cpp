// The MIDI-learn table: lookup, NRPN/RPN decoding, learning, and its file in the user folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "EngineRig.h"
#include "Racing.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint32_t Word(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The entry {type, controller} of parameter i in a current-form file.
std::pair<int, int> FileEntry(const std::vector<uint8_t>& b, int i)
{
    const size_t at = 8 + 8 * size_t(i);
    return {int(int16_t(uint16_t(b[at] | b[at + 1] << 8))), int(int32_t(Word(b, at + 4)))};
}

struct MidiLearnTest : ::testing::Test {
    MidiLearnTest()
    {
        std::string pattern = ::testing::TempDir() + "midilearnXXXXXX";
        folder = mkdtemp(pattern.data());
        folder += "/";
        file = folder + "MidiLearn.dat";
    }
    ~MidiLearnTest() override
    {
        std::remove(file.c_str());
        rmdir(folder.c_str());
    }
    // An engine whose user folder is ours (the constructor loads or resets the file).
    std::unique_ptr<EngineRig> Start() { return std::make_unique<EngineRig>(44100.f, folder); }

    std::string folder;
    std::string file;
};

struct Outcome {
    bool learned;
    int index;
    float value;
    bool handled;
};

Outcome Controller(CMidiLearn& t, int c, int v)
{
    Outcome o{false, -1, -1.f, true};
    o.learned = t.ProcessController(c, v, o.index, o.value, o.handled);
    return o;
}

TEST_F(MidiLearnTest, FirstStartWritesDefaults)
{
    auto rig = Start();
    const std::vector<uint8_t> bytes = ReadFile(file);
    ASSERT_EQ(bytes.size(), 1952u);
    EXPECT_EQ(Word(bytes, 0), 0x70727631u);
    EXPECT_EQ(Word(bytes, 4), 1u);
    EXPECT_EQ(FileEntry(bytes, 68), std::make_pair(0, 7));    // Main Volume
    EXPECT_EQ(FileEntry(bytes, 79), std::make_pair(0, 1));    // ModWheel
    EXPECT_EQ(FileEntry(bytes, 23), std::make_pair(0, 127));  // Comp Release
    EXPECT_EQ(FileEntry(bytes, 8), std::make_pair(-1, -1));   // Arp Gate: none
    int assigned = 0;
    for (int i = 0; i < 243; ++i)
        assigned += FileEntry(bytes, i).first == 0;
    EXPECT_EQ(assigned, 78);
    for (int c : {0, 2, 3, 4, 6, 30, 63, 64, 90, 98, 99, 100, 101, 120, 121, 122, 123, 126})
        EXPECT_EQ(rig->engine->GetMidiLearn()->Lookup(c, CMidiLearn::kTypeCC), -1) << c;
}

TEST_F(MidiLearnTest, LookupAndFourteenBitSequences)
{
    auto rig = Start();
    CMidiLearn& t = *rig->engine->GetMidiLearn();
    Outcome o = Controller(t, 7, 127);
    EXPECT_EQ(o.index, 68);
    EXPECT_EQ(o.value, 1.f);
    EXPECT_TRUE(o.handled);
    EXPECT_EQ(Controller(t, 7, 0).value, 0.f);
    EXPECT_FALSE(Controller(t, 2, 50).handled);

    t.SetLearnMode(true);
    t.SetLearnTarget(8, 8192.f / 16383.f);
    for (auto [c, v] : {std::pair{99, 1}, {98, 2}, {6, 64}})
        EXPECT_FALSE(Controller(t, c, v).learned);
    EXPECT_TRUE(Controller(t, 38, 0).learned);  // binds NRPN 130 to "Arp Gate"
    EXPECT_EQ(t.GetEntry(8).type, CMidiLearn::kType14Bit);
    EXPECT_EQ(t.GetEntry(8).controller, 130);

    for (int lead : {99, 101}) {
        Controller(t, lead, 1);
        Controller(t, lead - 1, 2);
        Controller(t, 6, 64);
        o = Controller(t, 38, 0);
        EXPECT_TRUE(o.handled) << lead;
        EXPECT_EQ(o.index, 8);
        EXPECT_EQ(o.value, 8192.f / 16383.f);
        EXPECT_FALSE(Controller(t, 38, 0).handled);  // a lone 38 does nothing
    }
    EXPECT_FALSE(Controller(t, 6, 10).handled);  // never a 7-bit controller
    EXPECT_FALSE(Controller(t, 64, 10).handled);
}

TEST_F(MidiLearnTest, LearningBindsAfterPickUpAndRewritesTheFile)
{
    auto rig = Start();
    CMidiLearn& t = *rig->engine->GetMidiLearn();
    t.SetLearnMode(true);
    t.SetLearnTarget(42, 0.5f);
    t.SetLearnMode(true);  // already on: the target stays
    EXPECT_EQ(t.GetLearnTarget(), 42);

    Outcome o = Controller(t, 20, 59);  // 0.4646: outside the window
    EXPECT_FALSE(o.learned);
    EXPECT_FALSE(o.handled);  // learn mode drives nothing
    EXPECT_TRUE(t.GetLearnMode());
    EXPECT_EQ(t.GetLearnedController(), 20);
    EXPECT_TRUE(Controller(t, 20, 64).learned);
    EXPECT_FALSE(t.GetLearnMode());
    EXPECT_EQ(t.Lookup(20, CMidiLearn::kTypeCC), 42);
    EXPECT_EQ(t.GetEntry(115).type, CMidiLearn::kTypeNone);  // taken from "Osc B1 Volume"

    // The render thread does not write; the writer does, shortly after. The pending mark drops
    // as the writer starts, before the file is rewritten: wait for the file itself.
    const auto deadline = std::chrono::steady_clock::now() + racing::kRoundBound;
    std::vector<uint8_t> bytes = ReadFile(file);
    while ((bytes.size() != 1952u || FileEntry(bytes, 42) != std::make_pair(0, 20)) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bytes = ReadFile(file);
    }
    ASSERT_EQ(bytes.size(), 1952u);
    EXPECT_EQ(FileEntry(bytes, 42), std::make_pair(0, 20));
    EXPECT_EQ(FileEntry(bytes, 115), std::make_pair(-1, -1));

    // A second instance reads the binding back.
    auto second = Start();
    EXPECT_EQ(second->engine->GetMidiLearn()->Lookup(20, CMidiLearn::kTypeCC), 42);

    // Off and on again clears the target; AssignLearned binds without the pick-up.
    t.SetLearnMode(true);
    t.SetLearnTarget(9, 0.1f);
    t.SetLearnMode(false);
    t.SetLearnMode(true);
    EXPECT_EQ(t.GetLearnTarget(), -1);
    t.SetLearnTarget(9, 0.1f);
    Controller(t, 21, 127);
    t.AssignLearned();
    EXPECT_EQ(t.Lookup(21, CMidiLearn::kTypeCC), 9);
    EXPECT_EQ(FileEntry(ReadFile(file), 9), std::make_pair(0, 21));

    // Reset restores the defaults and writes them.
    rig->engine->ResetMidiLearn();
    EXPECT_EQ(t.Lookup(20, CMidiLearn::kTypeCC), 115);
    EXPECT_EQ(FileEntry(ReadFile(file), 42), std::make_pair(0, 72));  // its default
}

TEST_F(MidiLearnTest, OldFilesAreReadAndRewritten)
{
    // 129 bytes: old code - 1000 per controller.
    std::vector<uint8_t> shortForm(129, 0);
    shortForm[30] = 76;   // 1076: "AmpEnv A Attack"
    shortForm[31] = 200;  // 1200: "Filter A dB"
    shortForm[32] = 2;    // 1002: no default parameter
    WriteFile(file, shortForm);
    {
        auto rig = Start();
        CMidiLearn& t = *rig->engine->GetMidiLearn();
        EXPECT_EQ(t.Lookup(30, CMidiLearn::kTypeCC), 0);
        EXPECT_EQ(t.Lookup(31, CMidiLearn::kTypeCC), 47);
        EXPECT_EQ(t.Lookup(32, CMidiLearn::kTypeCC), -1);
        EXPECT_EQ(t.Lookup(7, CMidiLearn::kTypeCC), -1);  // only what the file names
        const std::vector<uint8_t> bytes = ReadFile(file);
        ASSERT_EQ(bytes.size(), 1952u);
        EXPECT_EQ(FileEntry(bytes, 0), std::make_pair(0, 30));
    }

    // 516 bytes: int32 old codes.
    std::vector<uint8_t> longForm(516, 0);
    auto put = [&](int c, uint32_t code) {
        for (int k = 0; k < 4; ++k)
            longForm[size_t(4 * c + k)] = uint8_t(code >> (8 * k));
    };
    put(5, 1336);   // "Porta Mode"
    put(6, 1007);   // "Main Volume"
    put(7, 99999);  // names nothing
    WriteFile(file, longForm);
    auto rig = Start();
    CMidiLearn& t = *rig->engine->GetMidiLearn();
    EXPECT_EQ(t.Lookup(5, CMidiLearn::kTypeCC), 140);
    EXPECT_EQ(t.Lookup(6, CMidiLearn::kTypeCC), 68);
    EXPECT_EQ(t.Lookup(7, CMidiLearn::kTypeCC), -1);
    EXPECT_EQ(ReadFile(file).size(), 1952u);
    EXPECT_EQ(t.OldCodeToParameter(1250), 94);
    EXPECT_EQ(t.OldCodeToParameter(1337), -1);
    EXPECT_EQ(t.OldCodeToParameter(1128), -1);
}

TEST_F(MidiLearnTest, ShortOrForeignFilesRestoreDefaults)
{
    std::vector<uint8_t> good;
    {
        auto rig = Start();
        good = ReadFile(file);
    }
    std::vector<uint8_t> shortened(good.begin(), good.end() - 1);  // magic, 1,951 bytes
    std::vector<uint8_t> foreign(1952, 0xAB);
    std::vector<uint8_t> tiny = {1, 2};
    std::vector<uint8_t> empty;
    for (const auto* bytes : {&shortened, &foreign, &tiny, &empty}) {
        WriteFile(file, *bytes);
        auto rig = Start();
        EXPECT_EQ(rig->engine->GetMidiLearn()->Lookup(7, CMidiLearn::kTypeCC), 68);
        EXPECT_EQ(ReadFile(file), good);
    }
}

// A second instance may start while the first one saves: whenever it reads, it finds a whole map
// (the old one or the new one), never a file cut short that would make it fall back to its
// defaults and write those over the user's bindings. Saves leave no other file behind.
TEST_F(MidiLearnTest, AReaderNeverFindsAShortMap)
{
    auto rig = Start();
    CMidiLearn& t = *rig->engine->GetMidiLearn();
    t.SetLearnMode(true);
    t.SetLearnTarget(42, 0.f);
    Controller(t, 20, 0);  // binds controller 20 to "Filter A Cutoff"
    ASSERT_EQ(t.Lookup(20, CMidiLearn::kTypeCC), 42);
    ASSERT_TRUE(t.Save());

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            t.SetLearnMode(true);
            t.SetLearnTarget(8 + i % 2, 0.f);  // the binding moves between two parameters
            Controller(t, 20, 0);
            EXPECT_TRUE(t.Save());
        }
        done = true;
    });
    int reads = 0, shortReads = 0, defaultsTaken = 0;
    while (!done.load() || reads < 50) {
        const std::vector<uint8_t> bytes = ReadFile(file);
        ++reads;
        shortReads += bytes.size() != 1952u || Word(bytes, 0) != 0x70727631u;
        CMidiLearn second(243, 0x70727631u, 1, file.c_str());
        defaultsTaken += !second.Load();
    }
    writer.join();
    EXPECT_EQ(shortReads, 0) << "of " << reads << " reads";
    EXPECT_EQ(defaultsTaken, 0) << "of " << reads << " reads";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(entry.path().filename(), "MidiLearn.dat");
    }
    EXPECT_EQ(files, 1);
    EXPECT_EQ(FileEntry(ReadFile(file), 9), std::make_pair(0, 20));
}

TEST(MidiLearnPath, NoFolderOrATooLongPathMeansNoFile)
{
    EngineRig none;
    EXPECT_STREQ(none.engine->GetMidiLearn()->GetPath(), "");
    EXPECT_EQ(none.engine->GetMidiLearn()->Lookup(7, CMidiLearn::kTypeCC), 68);
    EXPECT_FALSE(none.engine->GetMidiLearn()->Save());

    EngineRig tooLong(44100.f, "/tmp/" + std::string(500, 'x') + "/");
    EXPECT_STREQ(tooLong.engine->GetMidiLearn()->GetPath(), "");
    EXPECT_EQ(tooLong.engine->GetMidiLearn()->Lookup(7, CMidiLearn::kTypeCC), 68);
}

}  // namespace
