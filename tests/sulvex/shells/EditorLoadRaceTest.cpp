// Presets loaded from the editor while a host plays: the audio thread renders 512-frame blocks at
// the pace of the music, and a host thread sends parameter values just before each load, while it
// runs and just after it. A load made by the editor's menu, by its arrows or by a delete (which
// loads the neighbour) supersedes every value that arrived before it, as a host's own state load
// does, and keeps the value sent after it.
#include <AudioToolbox/AudioToolbox.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ShellInstance.h"
#include "ShellRig.h"
#include "Racing.h"
#include "host/au/AuPlugin.h"
#include "host/lib/EditorHost.h"
#include "host/lib/PluginLoader.h"
#include "platform/Desktop.h"
#include "sulvex/framework/ArbelAU.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/ArbelVST.h"
#include "sulvex/framework/CPresetFormatFXP.h"
#include "sulvex/framework/ParameterProperty.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 100;
constexpr int kBlock = 512;
constexpr double kRate = 44100.0;
constexpr int kBefore = 9;  // output gain: sent before each load, saved at 0.5 in every preset
constexpr int kAfter = 0;   // input gain: sent while and after each load, saved at 0.5
constexpr int kMark = 2;    // low-pass resonance: tells the presets apart, never sent by the host
constexpr float kSaved = 0.5f;
constexpr float kMarks[2] = {0.2f, 0.8f};  // kMark in P0 and P1
constexpr float kDuring = 0.95f;           // kAfter while the load runs

float beforeValue(int round) { return 0.05f + 0.1f * static_cast<float>(round % 5); }
float afterValue(int round) { return 0.1f + 0.1f * static_cast<float>(round % 3); }

// Where the editor's menu answers and clicks land (the editor's own pixels).
constexpr double kMenuX = 100, kMenuY = 22;  // a right click on the preset control opens its menu
constexpr double kNextX = 221, kNextY = 21;  // the "next preset" arrow
constexpr int kFirstTopPreset = 10;          // nine fixed items (separators count), then P0, P1
constexpr int kDeleteItem = 4;

enum class Load { Menu, Arrow, DeleteNeighbour };

struct Face {
    host::Api api;
    Load load;
};

std::string faceName(const Face& face) {
    const char* load = face.load == Load::Menu ? "Menu" : face.load == Load::Arrow ? "Arrow" : "Delete";
    return std::string(face.api == host::Api::Vst2 ? "Vst" : "Au") + load;
}
void PrintTo(const Face& face, std::ostream* out) { *out << faceName(face); }

// Renders blocks on a thread of its own, one block's duration apart as a playing host does,
// counting the finished renders.
class PacedRenders {
public:
    explicit PacedRenders(host::Plugin& plugin) : plugin_(plugin), thread_([this] { run(); }) {}
    ~PacedRenders() {
        stop_ = true;
        thread_.join();
    }
    uint64_t finished() const { return renders_.load(); }
    void waitUntil(uint64_t count) const {
        if (!racing::awaitUntil([&] { return renders_.load() >= count; }))
            racing::failStuck("renders beside the editor's load");
    }

private:
    void run() {
        std::vector<float> in(kBlock, 0.1f), outL(kBlock), outR(kBlock);
        const float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        host::ProcessBlock block;
        block.inputs = inputs;
        block.numInputs = 2;
        block.outputs = outputs;
        block.numOutputs = 2;
        block.frames = kBlock;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kBlock / kRate));
        auto next = std::chrono::steady_clock::now();
        while (!stop_.load()) {
            plugin_.process(block);
            renders_.fetch_add(1);
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    host::Plugin& plugin_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> renders_{0};
    std::thread thread_;
};

// The host's side of each round, on a thread of its own: released with the round, it sends the
// value that the load must supersede, then values while the load runs, then the value that must
// survive it, noting how many renders had finished by then.
class HostSender {
public:
    HostSender(host::Plugin& plugin, const PacedRenders& audio)
        : plugin_(plugin), audio_(audio), thread_([this] { run(); }) {}
    ~HostSender() { thread_.join(); }

    void release(int round) { released_.store(round); }
    void waitSentBefore(int round) const { spinUntil(sentBefore_, round); }
    void loaded(int round) { loaded_.store(round); }
    // The renders finished when the value after the load was sent.
    uint64_t waitSentAfter(int round) const {
        spinUntil(sentAfter_, round);
        return rendersAtAfter_.load();
    }

private:
    static void spinUntil(const std::atomic<int>& flag, int round) {
        if (!racing::awaitUntil([&] { return flag.load() == round; }))
            racing::failStuck("round " + std::to_string(round) + " of the host thread's values beside a load");
    }
    void run() {
        for (int round = 0; round < kRounds; ++round) {
            spinUntil(released_, round);
            plugin_.setParameter(kBefore, beforeValue(round));
            sentBefore_.store(round);
            while (loaded_.load() != round) {
                plugin_.setParameter(kAfter, kDuring);
                std::this_thread::yield();
            }
            plugin_.setParameter(kAfter, afterValue(round));
            rendersAtAfter_.store(audio_.finished());
            sentAfter_.store(round);
        }
    }

    host::Plugin& plugin_;
    const PacedRenders& audio_;
    std::atomic<int> released_{-1}, sentBefore_{-1}, loaded_{-1}, sentAfter_{-1};
    std::atomic<uint64_t> rendersAtAfter_{0};
    std::thread thread_;
};

class SulvexEditorLoadRace : public ::testing::TestWithParam<Face> {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("sulvex-editor-loads-" + std::to_string(::getpid()) + "-" + faceName(GetParam()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        ::setenv("PLUGIN_FS_ROOT", root_.c_str(), 1);
        platform::desktop::reset();
    }
    void TearDown() override {
        platform::desktop::reset();
        ::unsetenv("PLUGIN_FS_ROOT");
        fs::remove_all(root_);
    }
    fs::path presetFolder() const {
        return fs::canonical(root_) / "Library/Audio/Plug-Ins/Brasque/sulvex/Presets";
    }

    fs::path root_;
};

// The state with kMark at `mark` and every other parameter as saved, written as a preset file.
void writePreset(host::Plugin& plugin, Arbel::ArbelOS* instance, const fs::path& file, float mark) {
    plugin.setParameter(kMark, mark);
    sulvex_test::render(plugin, sulvex_test::Stereo(kBlock), kBlock);
    char* chunk = nullptr;
    const long size = instance->getDataChunk(&chunk);
    ASSERT_GT(size, 0);
    ASSERT_TRUE(Arbel::kPresetFormatFXP->saveToFile(file.c_str(), chunk, size)) << file;
}

}  // namespace

TEST_P(SulvexEditorLoadRace, ALoadSupersedesTheHostValuesSentBeforeItAndKeepsTheOneAfter) {
    const Face face = GetParam();
    std::unique_ptr<host::Plugin> plugin = host::loadPlugin(sulvex_test::sulvexBundle(), face.api);
    plugin->prepare(kRate, kBlock);
    Arbel::ArbelOS* instance = sulvex_test::instanceBehind(*plugin);
    ASSERT_NE(instance, nullptr);
    Arbel::ParameterProperty* before = instance->getParameterProperty(kBefore);
    Arbel::ParameterProperty* after = instance->getParameterProperty(kAfter);
    Arbel::ParameterProperty* mark = instance->getParameterProperty(kMark);
    ASSERT_NEAR(before->getValue_Normalized(), kSaved, 1e-6);
    ASSERT_NEAR(after->getValue_Normalized(), kSaved, 1e-6);
    const fs::path folder = presetFolder();
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    const fs::path files[2] = {folder / "P0.fxp", folder / "P1.fxp"};
    ASSERT_NO_FATAL_FAILURE(writePreset(*plugin, instance, files[0], kMarks[0]));
    ASSERT_NO_FATAL_FAILURE(writePreset(*plugin, instance, files[1], kMarks[1]));
    const std::vector<char> secondFile = [&] {
        std::ifstream in(files[1], std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();

    std::unique_ptr<host::EditorSession> editor = host::openEditor(*plugin);
    const WindowRef window = editor->window();
    const auto openMenu = [&](std::vector<int> answer) {
        platform::desktop::answerMenu(answer);
        platform::desktop::mouseDown(window, kMenuX, kMenuY, 2);
        platform::desktop::mouseUp(window, kMenuX, kMenuY);
    };

    int outlived = 0, lost = 0, notLoaded = 0;
    {
        PacedRenders audio(*plugin);
        HostSender sender(*plugin, audio);
        for (int round = 0; round < kRounds; ++round) {
            // The preset each round loads: P0, P1 in turn; a delete of P1 loads its neighbour P0.
            int loads = round % 2;
            if (face.load == Load::DeleteNeighbour) {
                std::ofstream(files[1], std::ios::binary)
                    .write(secondFile.data(), static_cast<std::streamsize>(secondFile.size()));
                openMenu({kFirstTopPreset + 1});  // P1 becomes current
                loads = 0;
            }
            sender.release(round);
            sender.waitSentBefore(round);
            switch (face.load) {
                case Load::Menu:
                    openMenu({kFirstTopPreset + loads});
                    break;
                case Load::Arrow:
                    platform::desktop::mouseDown(window, kNextX, kNextY);
                    platform::desktop::mouseUp(window, kNextX, kNextY);
                    break;
                case Load::DeleteNeighbour:
                    platform::desktop::answerAlert(1);
                    openMenu({kDeleteItem});
                    break;
            }
            sender.loaded(round);
            audio.waitUntil(sender.waitSentAfter(round) + 2);
            if (std::fabs(mark->getValue_Normalized() - kMarks[loads]) > 1e-6f) ++notLoaded;
            if (std::fabs(before->getValue_Normalized() - kSaved) > 1e-6f) ++outlived;
            if (std::fabs(after->getValue_Normalized() - afterValue(round)) > 1e-6f) ++lost;
        }
    }
    editor.reset();
    EXPECT_EQ(notLoaded, 0) << "of " << kRounds << " loads did not load their preset";
    EXPECT_EQ(outlived, 0) << "of " << kRounds << " host values sent before a load outlived it";
    EXPECT_EQ(lost, 0) << "of " << kRounds << " host values sent after a load were lost";
}

INSTANTIATE_TEST_SUITE_P(Faces, SulvexEditorLoadRace,
                         ::testing::Values(Face{host::Api::Vst2, Load::Menu},
                                           Face{host::Api::Vst2, Load::Arrow},
                                           Face{host::Api::Vst2, Load::DeleteNeighbour},
                                           Face{host::Api::AudioUnit, Load::Menu},
                                           Face{host::Api::AudioUnit, Load::Arrow},
                                           Face{host::Api::AudioUnit, Load::DeleteNeighbour}),
                         [](const ::testing::TestParamInfo<Face>& info) { return faceName(info.param); });
