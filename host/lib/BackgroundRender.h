// A render that runs on its own thread until stopped, as a host's audio thread does while the
// user works in the editor: seeded noise (at the test signals' level) into an effect's inputs, a held chord for an
// instrument, and (when asked) a random parameter change in most blocks. It remembers the
// output's peak and whether any sample came out non-finite.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

#include "host/lib/Plugin.h"

namespace host {

struct BackgroundRenderOptions {
    bool automation = true;     // a random parameter change in most blocks
    bool chord = false;         // an instrument holds C4, E4 and G4 at velocity 100
    int pauseMicroseconds = 0;  // the audio thread's rest after each block (0: renders flat out)
};

class BackgroundRender {
public:
    // Prepares the plug-in (44.1 kHz, 512-frame blocks) and starts rendering.
    BackgroundRender(Plugin& plugin, uint32_t seed, const BackgroundRenderOptions& options = {});
    ~BackgroundRender();
    BackgroundRender(const BackgroundRender&) = delete;
    BackgroundRender& operator=(const BackgroundRender&) = delete;

    // Joins the audio thread and releases the plug-in; rethrows what the audio thread threw and
    // throws when a sample came out non-finite.
    void stop();
    long blocks() const { return blocks_.load(); }
    // Waits up to `seconds` until more than `count` blocks are rendered; false when they are not.
    bool waitForBlocksAfter(long count, double seconds) const;
    // The largest finite output sample so far, in magnitude.
    double peak() const { return peak_.load(); }

private:
    void run();

    Plugin& plugin_;
    uint32_t seed_;
    BackgroundRenderOptions options_;
    PluginInfo info_;
    std::vector<ParameterInfo> parameters_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};  // the audio thread has left its loop
    std::atomic<bool> nonFinite_{false};
    std::atomic<long> blocks_{0};
    std::atomic<double> peak_{0.0};
    std::exception_ptr error_;
};

}  // namespace host
