/*
 * Keeps a plug-in rendering on its own thread with noise input, an optional held chord and random
 * parameter changes, while other code works with the same plug-in. The constructor gathers the
 * plug-in's details and prepares it before the thread starts; stop() joins the thread, then
 * releases the plug-in. Problems met while rendering are stored and thrown from stop(), so call it
 * explicitly to learn of them.
 */
#include "host/lib/BackgroundRender.h"

#include <chrono>
#include <cmath>
#include <random>

#include "host/lib/Signal.h"

namespace host {

namespace {
constexpr int kBlock = 512;
constexpr uint8_t kChord[] = {60, 64, 67};
}  // namespace

BackgroundRender::BackgroundRender(Plugin& plugin, uint32_t seed, const BackgroundRenderOptions& options)
    : plugin_(plugin), seed_(seed), options_(options) {
    info_ = plugin.info();
    for (int id : plugin.parameterIds())
        if (auto p = plugin.parameter(id)) parameters_.push_back(*p);
    plugin_.prepare(44100.0, kBlock);
    thread_ = std::thread([this] { run(); });
}

BackgroundRender::~BackgroundRender() {
    // An exception must not leave a destructor, so errors not collected by an earlier stop() are
    // dropped here.
    try {
        stop();
    } catch (...) {
    }
}

void BackgroundRender::stop() {
    // A repeated call returns here, so the plug-in is released once and an error is reported once.
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    // Released only after the join, when process() can no longer be running on the thread.
    plugin_.release();
    if (error_) std::rethrow_exception(error_);
    if (nonFinite_) throw HostError("non-finite output while the editor was open or closing");
}

// Polls every millisecond until the count exceeds the given one: for 10, it returns true at 11. It
// gives up at the deadline or once run() has ended, since no more blocks will come.
bool BackgroundRender::waitForBlocksAfter(long count, double seconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (blocks_.load() <= count) {
        if (finished_.load() || std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BackgroundRender::run() {
    try {
        std::mt19937 random(seed_);
        const size_t ins = static_cast<size_t>(std::max(0, info_.inputs));
        // There is at least one output buffer, even for a plug-in that reports none.
        const size_t outs = static_cast<size_t>(std::max(1, info_.outputs));
        std::vector<std::vector<float>> in(ins, std::vector<float>(kBlock)), out(outs, std::vector<float>(kBlock));
        std::vector<const float*> inPtr;
        std::vector<float*> outPtr;
        for (auto& c : in) inPtr.push_back(c.data());
        for (auto& c : out) outPtr.push_back(c.data());
        std::vector<MidiEvent> chord;
        if (options_.chord && info_.instrument)
            for (uint8_t note : kChord) chord.push_back(MidiEvent{0, {0x90, note, 100}, 3});
        // Converts decibels to amplitude; a level of -20 dB, for instance, would be 0.1.
        const float level = static_cast<float>(std::pow(10.0, kSignalLevelDb / 20.0));
        std::uniform_real_distribution<float> noise(-level, level);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_int_distribution<int> frame(0, kBlock - 1);
        double peak = 0.0;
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
            // The chord goes out with the first block only, and no note-offs follow.
            if (blocks_ == 0 && !chord.empty()) {
                block.midi = chord.data();
                block.midiCount = chord.size();
            }
            // About three blocks in four carry one change, at a random frame within the block. For
            // a range of -12 to 12, a draw of 0.25 gives -12 + 24 * 0.25 = -6.
            if (options_.automation && !parameters_.empty() && unit(random) < 0.75) {
                const ParameterInfo& p = parameters_[size_t(random()) % parameters_.size()];
                change = {frame(random), p.id, p.min + (p.max - p.min) * unit(random)};
                block.changes = &change;
                block.changeCount = 1;
            }
            plugin_.process(block);
            for (auto& c : out)
                for (float s : c) {
                    // Non-finite samples are flagged for stop() and kept out of the peak, which
                    // covers the whole run so far.
                    if (!std::isfinite(s)) nonFinite_ = true;
                    else if (std::fabs(s) > peak) peak = std::fabs(s);
                }
            peak_ = peak;
            ++blocks_;
            if (options_.pauseMicroseconds > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(options_.pauseMicroseconds));
        }
    } catch (...) {
        // An exception leaving the thread function would end the process, so it is kept for stop()
        // to rethrow.
        error_ = std::current_exception();
    }
    finished_ = true;
}

}  // namespace host
