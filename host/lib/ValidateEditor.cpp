#include "host/lib/ValidateEditor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "host/lib/EditorHost.h"

namespace host {

namespace {

constexpr int kEditorRounds = 50;
constexpr int kBlock = 512;
constexpr double kRenderSeconds = 1.0;  // wall time the editor stays open while rendering

// One event-loop turn without waiting (timers due fire, invalid areas draw).
void turn() { RunCurrentEventLoop(0.0); }

// Renders blocks on its own thread until stopped, with a random parameter change in most
// blocks, and remembers whether any sample came out non-finite.
class BackgroundRender {
public:
    BackgroundRender(Plugin& plugin, uint32_t seed) : plugin_(plugin), seed_(seed) {
        info_ = plugin.info();
        for (int id : plugin.parameterIds())
            if (auto p = plugin.parameter(id)) parameters_.push_back(*p);
        plugin_.prepare(44100.0, kBlock);
        thread_ = std::thread([this] { run(); });
    }
    ~BackgroundRender() {
        try {
            stop();
        } catch (...) {
        }
    }

    void stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
        plugin_.release();
        if (error_) std::rethrow_exception(error_);
        if (nonFinite_) throw HostError("non-finite output while the editor opened or closed");
    }
    long blocks() const { return blocks_.load(); }

private:
    void run() {
        try {
            std::mt19937 random(seed_);
            const size_t ins = static_cast<size_t>(std::max(0, info_.inputs));
            const size_t outs = static_cast<size_t>(std::max(1, info_.outputs));
            std::vector<std::vector<float>> in(ins, std::vector<float>(kBlock)), out(outs, std::vector<float>(kBlock));
            std::vector<const float*> inPtr;
            std::vector<float*> outPtr;
            for (auto& c : in) inPtr.push_back(c.data());
            for (auto& c : out) outPtr.push_back(c.data());
            std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            std::uniform_int_distribution<int> frame(0, kBlock - 1);
            while (!stop_) {
                for (auto& c : in)
                    for (float& s : c) s = noise(random);
                ParameterChange change;
                ProcessBlock block;
                block.inputs = inPtr.data();
                block.numInputs = static_cast<int>(ins);
                block.outputs = outPtr.data();
                block.numOutputs = static_cast<int>(outs);
                block.frames = kBlock;
                if (!parameters_.empty() && unit(random) < 0.75) {
                    const ParameterInfo& p = parameters_[size_t(random()) % parameters_.size()];
                    change = {frame(random), p.id, p.min + (p.max - p.min) * unit(random)};
                    block.changes = &change;
                    block.changeCount = 1;
                }
                plugin_.process(block);
                for (auto& c : out)
                    for (float s : c)
                        if (!std::isfinite(s)) nonFinite_ = true;
                ++blocks_;
            }
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    Plugin& plugin_;
    uint32_t seed_;
    PluginInfo info_;
    std::vector<ParameterInfo> parameters_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> nonFinite_{false};
    std::atomic<long> blocks_{0};
    std::exception_ptr error_;
};

}  // namespace

void validateEditor(Plugin& plugin, uint32_t seed, const CheckRunner& check) {
    if (!plugin.info().hasEditor) return;

    check("editor open and close " + std::to_string(kEditorRounds) + " times", [&] {
        for (int i = 0; i < kEditorRounds; ++i) {
            std::unique_ptr<EditorSession> editor = openEditor(plugin, i % 2 == 0);
            if (editor->width() < 1 || editor->height() < 1) throw HostError("the editor has no size");
            turn();
        }
        turn();
    });

    check("editor closed while rendering with random automation", [&] {
        BackgroundRender render(plugin, seed);
        std::unique_ptr<EditorSession> editor = openEditor(plugin);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kRenderSeconds);
        while (std::chrono::steady_clock::now() < until) {
            turn();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        editor.reset();  // the audio thread is still rendering
        for (int i = 0; i < 10; ++i) turn();
        if (render.blocks() == 0) throw HostError("nothing was rendered");
        render.stop();
    });
}

}  // namespace host
