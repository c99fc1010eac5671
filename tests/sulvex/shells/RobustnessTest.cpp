// Sulvex as a demanding host drives it, through both interfaces: cutoff jumps at every block
// size and with automation at every frame stay bounded and settle to the same output; a
// high-pass rising fast from its floor does not click; non-finite or absurd input frames do not
// poison the filters; no parameter extreme produces denormals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ShellRig.h"
#include "host/au/AuPlugin.h"

namespace {

using namespace sulvex_test;
using host::ParameterChange;

enum class Api { kVst, kAu };
const char* apiName(Api api) { return api == Api::kVst ? "vst2" : "au"; }

std::unique_ptr<host::Plugin> open(Api api, int maxBlock) {
    if (api == Api::kVst) return openVst(44100.0, maxBlock);
    auto plugin = std::make_unique<host::au::AuPlugin>(host::pluginBinaryPath(sulvexBundle()));
    plugin->prepare(44100.0, maxBlock);
    return plugin;
}

// Renders `in` in blocks, handing each block the changes that fall into it (frames relative to
// the block).
Stereo renderWith(host::Plugin& plugin, const Stereo& in, int block, const std::vector<ParameterChange>& changes) {
    Stereo out(in.size());
    std::vector<ParameterChange> local;
    size_t next = 0;
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - pos, static_cast<size_t>(block)));
        local.clear();
        while (next < changes.size() && changes[next].frame < static_cast<int>(pos) + n) {
            ParameterChange c = changes[next++];
            c.frame = std::max(0, c.frame - static_cast<int>(pos));
            local.push_back(c);
        }
        const float* inputs[2] = {in.left.data() + pos, in.right.data() + pos};
        float* outputs[2] = {out.left.data() + pos, out.right.data() + pos};
        host::ProcessBlock b;
        b.inputs = inputs;
        b.numInputs = 2;
        b.outputs = outputs;
        b.numOutputs = 2;
        b.frames = n;
        b.changes = local.data();
        b.changeCount = local.size();
        plugin.process(b);
    }
    return out;
}

Stereo scaledNoise(size_t frames, float peak, uint32_t seed = 3) {
    Stereo s = noise(frames, seed);  // uniform in [-0.5, 0.5)
    for (size_t i = 0; i < frames; ++i) {
        s.left[i] *= 2.f * peak;
        s.right[i] *= 2.f * peak;
    }
    return s;
}

float peakOf(const Stereo& s, size_t from = 0, size_t to = std::numeric_limits<size_t>::max()) {
    float p = 0.f;
    for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max({p, std::fabs(s.left[i]), std::fabs(s.right[i])});
    return p;
}

float maxDifference(const Stereo& a, const Stereo& b, size_t from, size_t to) {
    float d = 0.f;
    for (size_t i = from; i < to; ++i)
        d = std::max({d, std::fabs(a.left[i] - b.left[i]), std::fabs(a.right[i] - b.right[i])});
    return d;
}

bool allFinite(const Stereo& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i])) return false;
    return true;
}

// --- cutoff jumps ---

constexpr float kInputPeak = 0.25f;  // -12 dBFS
constexpr int kJumpDown = 4608;      // frames; multiples of 512, so every block size meets them
constexpr int kJumpUp = 4608 + 22528;
constexpr size_t kJumpFrames = 4608 + 22528 + 17408;

struct Section {
    const char* name;
    int freq, res, slope;
    double top, bottom;  // normalised cutoff positions
};
const Section kSections[] = {
    {"low-pass", 1, 2, 4, 1.0, lowPassHz(20.f)},
    {"high-pass", 5, 6, 8, 1.0, highPassHz(20.f)},
};

// The cutoff at the top, then at 20 Hz (or the section's lowest), then at the top again; sent
// once per jump, or at every frame.
std::vector<ParameterChange> jumpChanges(const Section& s, double resonance, bool everyFrame) {
    std::vector<ParameterChange> changes = {{0, s.slope, slopeIndex(4)}, {0, s.res, resonance}};
    if (s.freq == 5) changes.push_back({0, 1, 1.0});  // the low-pass stays open
    auto cutoffAt = [&](int frame) { return frame < kJumpDown ? s.top : frame < kJumpUp ? s.bottom : s.top; };
    if (!everyFrame) {
        changes.push_back({0, s.freq, s.top});
        changes.push_back({kJumpDown, s.freq, s.bottom});
        changes.push_back({kJumpUp, s.freq, s.top});
    } else {
        for (int f = 0; f < static_cast<int>(kJumpFrames); ++f) changes.push_back({f, s.freq, cutoffAt(f)});
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ParameterChange& a, const ParameterChange& b) { return a.frame < b.frame; });
    return changes;
}

TEST(SulvexRobustness, CutoffJumpsStayBoundedAndSettleAlikeAtEveryBlockSize) {
    const Stereo in = scaledNoise(kJumpFrames, kInputPeak);
    // The settled filter's own highest gain with the resonance up: the 24 dB peak (the sections
    // themselves stay at or below 0 dB).
    const float resonantBound = kInputPeak * std::pow(10.f, 24.f / 20.f) * 2.f;
    struct Run {
        int block;
        bool everyFrame;
    } runs[] = {{512, false}, {1, false}, {16, false}, {64, false}, {64, true}};
    for (Api api : {Api::kVst, Api::kAu}) {
        for (const Section& s : kSections) {
            for (double resonance : {0.0, 1.0}) {
                Stereo reference;
                for (const Run& r : runs) {
                    auto plugin = open(api, 512);
                    const Stereo out = renderWith(*plugin, in, r.block, jumpChanges(s, resonance, r.everyFrame));
                    const std::string what = std::string(apiName(api)) + " " + s.name + " resonance " +
                                             std::to_string(resonance) + " block " + std::to_string(r.block) +
                                             (r.everyFrame ? " automated every frame" : "");
                    ASSERT_TRUE(allFinite(out)) << what;
                    const float bound = resonance == 0.0 ? 2.f * kInputPeak : resonantBound;
                    EXPECT_LE(peakOf(out), bound) << what;
                    if (r.block == 512) {
                        reference = out;
                        continue;
                    }
                    // Settled at the bottom (the last 0.1 s before the jump up) and at the top
                    // (the last 0.1 s).
                    EXPECT_LE(maxDifference(out, reference, kJumpUp - 4410, kJumpUp), 1e-3f) << what;
                    EXPECT_LE(maxDifference(out, reference, kJumpFrames - 4410, kJumpFrames), 1e-3f) << what;
                }
            }
        }
    }
}

// --- a high-pass rising fast from its floor ---
//
// Band-pass: a low-pass low (190 Hz, 96 dB, resonance 1: its 24 dB peak on the cutoff) and the
// high-pass at its 10 Hz floor; after the filters have settled, the high-pass cutoff goes to the
// top in one change and glides up through every cutoff between.

constexpr int kRise = 22050;                  // frames; the change to the top
constexpr int kRiseWindow = 11025;            // frames measured on either side of it
constexpr size_t kRiseFrames = kRise + kRiseWindow;

std::vector<ParameterChange> riseSetup(int highSlope, double highPass) {
    return {{0, 1, lowPassHz(190.f)}, {0, 2, 1.0}, {0, 4, slopeIndex(4)}, {0, 8, slopeIndex(highSlope)},
            {0, 5, highPass}};
}

TEST(SulvexRobustness, HighPassRisingFromItsFloorStaysNearTheFrozenFilters) {
    // The glide's peak, against the largest peak the same input gives through the filters frozen
    // at each octave along it (10 Hz to 20 kHz), measured over the same frames: at most 6 dB
    // above it.
    const Stereo in = scaledNoise(kRiseFrames, kInputPeak, 5);
    for (Api api : {Api::kVst, Api::kAu}) {
        for (int slope = 1; slope <= 4; ++slope) {
            const std::string what = std::string(apiName(api)) + " high-pass slope " + std::to_string(12 << (slope - 1));
            float frozen = 0.f;
            for (float hz = 10.f; hz < 22050.f; hz *= 2.f) {
                auto plugin = open(api, 512);
                const Stereo out = renderWith(*plugin, in, 512, riseSetup(slope, highPassHz(hz)));
                frozen = std::max(frozen, peakOf(out, kRise, kRiseFrames));
            }
            auto plugin = open(api, 512);
            std::vector<ParameterChange> changes = riseSetup(slope, 0.0);
            changes.push_back({kRise, 5, 1.0});
            const Stereo out = renderWith(*plugin, in, 512, changes);
            ASSERT_TRUE(allFinite(out)) << what;
            EXPECT_LE(20.0 * std::log10(peakOf(out, kRise, kRiseFrames) / frozen), 6.0) << what << ": frozen peak " << frozen;
        }
    }
}

TEST(SulvexRobustness, HighPassRisingAsTheInputIsMutedLetsTheOutputFall) {
    // The same rise with the input gain going to 0 at it: what comes out after it stays within
    // 3 dB of the peak before it.
    const Stereo in = scaledNoise(kRiseFrames, kInputPeak, 5);
    for (Api api : {Api::kVst, Api::kAu}) {
        for (int slope = 1; slope <= 4; ++slope) {
            const std::string what = std::string(apiName(api)) + " high-pass slope " + std::to_string(12 << (slope - 1));
            auto plugin = open(api, 512);
            std::vector<ParameterChange> changes = riseSetup(slope, 0.0);
            changes.push_back({kRise, 5, 1.0});
            changes.push_back({kRise, 0, 0.0});
            const Stereo out = renderWith(*plugin, in, 512, changes);
            ASSERT_TRUE(allFinite(out)) << what;
            const float before = peakOf(out, kRise - kRiseWindow, kRise);
            const float after = peakOf(out, kRise, kRiseFrames);
            EXPECT_LE(20.0 * std::log10(after / before), 3.0) << what << ": peak before " << before << ", after " << after;
        }
    }
}

// --- non-finite and absurd input ---

TEST(SulvexRobustness, BadInputFramesDoNotPoisonTheFilters) {
    constexpr size_t kFrames = 44100;
    constexpr size_t kBad = 8820;
    const Stereo clean = scaledNoise(kFrames, kInputPeak, 11);
    const std::vector<ParameterChange> setup = {{0, 4, slopeIndex(4)}, {0, 1, lowPassHz(1000.f)}, {0, 2, 0.5}};
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3e38f, 1e20f};
    for (Api api : {Api::kVst, Api::kAu}) {
        auto settled = open(api, 512);
        Stereo zeroed = clean;
        zeroed.left[kBad] = zeroed.right[kBad] = 0.f;
        const Stereo reference = renderWith(*settled, zeroed, 512, setup);
        for (float value : bad) {
            const std::string what = std::string(apiName(api)) + " " + std::to_string(value);
            auto plugin = open(api, 512);
            Stereo in = clean;
            in.left[kBad] = value;
            in.right[kBad] = value;
            const Stereo keep = in;
            const Stereo out = renderWith(*plugin, in, 512, setup);
            EXPECT_TRUE(allFinite(out)) << what;
            // Back to the settled filter's output 0.4 s later.
            const size_t back = kBad + static_cast<size_t>(0.4 * 44100);
            EXPECT_LE(maxDifference(out, reference, back, kFrames), 1e-5f) << what;
            EXPECT_TRUE(std::isnan(value) ? std::isnan(keep.left[kBad]) : keep.left[kBad] == value) << what;
        }
    }
}

// --- denormals ---

size_t denormalCount(const Stereo& s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i)
        for (float v : {s.left[i], s.right[i]}) n += v != 0.f && std::fabs(v) < FLT_MIN;
    return n;
}

TEST(SulvexRobustness, NoDenormalsAtAnyParameterExtreme) {
    // An impulse, then the silence the filters ring out into. Each setting is loaded as a state,
    // so that the filters start at it rather than gliding there first.
    constexpr size_t kFrames = 2048;
    Stereo in(kFrames);
    in.left[0] = in.right[0] = kInputPeak;
    std::vector<std::vector<ParameterChange>> settings;
    for (int id = 0; id < 12; ++id)
        for (double v : {0.0, 1.0}) settings.push_back({{0, id, v}});
    settings.push_back({{0, 5, 1.0}, {0, 8, 1.0}});  // the high-pass at its top, steepest
    for (Api api : {Api::kVst, Api::kAu}) {
        auto source = open(api, 64);
        const std::vector<uint8_t> defaults = source->saveState();
        auto plugin = open(api, 4096);
        for (const auto& changes : settings) {
            source->loadState(defaults);
            renderWith(*source, Stereo(64), 64, changes);
            const std::vector<uint8_t> state = source->saveState();
            for (int block : {1, 4096}) {
                plugin->loadState(state);
                const Stereo out = renderWith(*plugin, in, block, {});
                EXPECT_EQ(denormalCount(out), 0u) << apiName(api) << " block " << block << " parameter "
                                                  << changes[0].id << " = " << changes[0].value
                                                  << (changes.size() > 1 ? " (and 8 = 1)" : "");
            }
        }
    }
}

}  // namespace
