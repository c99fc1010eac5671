// Loads the built Sulvex bundle through hostlib and renders stereo signals through it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/lib/Plugin.h"
#include "host/lib/PluginLoader.h"
#include "host/vst2/Vst2Plugin.h"
#include "sulvex/framework/ParameterProperty.h"

namespace sulvex_test {

inline std::string sulvexBundle() { return std::string(PLUGINS_BUNDLE_DIR) + "/Sulvex.bundle"; }

inline std::unique_ptr<host::vst2::Vst2Plugin> openVst(double rate = 44100.0, int block = 512) {
    auto plugin = std::make_unique<host::vst2::Vst2Plugin>(host::pluginBinaryPath(sulvexBundle()));
    plugin->prepare(rate, block);
    return plugin;
}

// Normalised position of a plain value with a parameter's range and skew.
inline double normalized(float value, float minimum, float maximum, float skew) {
    return Arbel::ParameterProperty::mapValueToNormalized(value, minimum, maximum, skew);
}
inline double lowPassHz(float hz) { return normalized(hz, 40.f, 22050.f, 30.f); }
inline double highPassHz(float hz) { return normalized(hz, 0.001f, 22050.f, 25.f); }
inline double slopeIndex(int index) { return (index - 1) / 3.0; }

struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t n = 0) : left(n), right(n) {}
    size_t size() const { return left.size(); }
};

inline Stereo sine(double hz, size_t frames, double rate, float amplitude = 0.25f) {
    Stereo s(frames);
    for (size_t i = 0; i < frames; ++i) {
        s.left[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
        s.right[i] = s.left[i];
    }
    return s;
}

inline Stereo noise(size_t frames, uint32_t seed = 1) {
    Stereo s(frames);
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1103515245u + 12345u;
        s.left[i] = static_cast<float>((seed >> 8) & 0xFFFF) / 65536.f - 0.5f;
        seed = seed * 1103515245u + 12345u;
        s.right[i] = static_cast<float>((seed >> 8) & 0xFFFF) / 65536.f - 0.5f;
    }
    return s;
}

// Renders `in` in blocks of `block` frames; `changes` go with the first block.
inline Stereo render(host::Plugin& plugin, const Stereo& in, int block,
                     const std::vector<host::ParameterChange>& changes = {}) {
    Stereo out(in.size());
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - pos, static_cast<size_t>(block)));
        std::vector<float> inL(in.left.begin() + pos, in.left.begin() + pos + n);
        std::vector<float> inR(in.right.begin() + pos, in.right.begin() + pos + n);
        const float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {out.left.data() + pos, out.right.data() + pos};
        host::ProcessBlock b;
        b.inputs = inputs;
        b.numInputs = 2;
        b.outputs = outputs;
        b.numOutputs = 2;
        b.frames = n;
        if (pos == 0 && !changes.empty()) {
            b.changes = changes.data();
            b.changeCount = changes.size();
        }
        plugin.process(b);
    }
    return out;
}

// Level in dB of the `hz` component over the last `tail` samples, relative to `amplitude`.
inline double componentDb(const std::vector<float>& x, size_t tail, double hz, double rate, double amplitude = 0.25) {
    const size_t start = x.size() > tail ? x.size() - tail : 0;
    double re = 0.0, im = 0.0;
    for (size_t i = start; i < x.size(); ++i) {
        const double w = 2.0 * M_PI * hz * static_cast<double>(i) / rate;
        re += x[i] * std::cos(w);
        im += x[i] * std::sin(w);
    }
    const double n = static_cast<double>(x.size() - start);
    return 20.0 * std::log10(2.0 * std::sqrt(re * re + im * im) / n / amplitude + 1e-30);
}

// Linked cutoffs (ratio 4: low-pass 4000 Hz, high-pass 1000 Hz) changed two or three times in one
// block: the values set last in the block, and those the link gives the other cutoff.
inline void expectLinkedCutoffSequences(const std::function<std::unique_ptr<host::Plugin>()>& open) {
    struct Change {
        int id;
        float hz;
    };
    struct Case {
        std::vector<Change> block;
        float lowPass, highPass;
    } cases[] = {
        {{{1, 8000.f}, {5, 500.f}}, 8000.f, 2000.f},
        {{{5, 500.f}, {1, 8000.f}}, 2000.f, 500.f},
        {{{1, 6000.f}, {5, 500.f}, {1, 8000.f}}, 8000.f, 2000.f},
        {{{1, 8000.f}, {5, 500.f}, {1, 6000.f}}, 6000.f, 1500.f},
    };
    const Stereo in = sine(1000, 512, 44100);
    for (const Case& c : cases) {
        auto p = open();
        render(*p, in, 512, {{0, 1, lowPassHz(4000.f)}, {0, 5, highPassHz(1000.f)}});
        render(*p, in, 512, {{0, 10, 1.0}});
        std::vector<host::ParameterChange> block;
        std::string name;
        for (const Change& ch : c.block) {
            block.push_back({0, ch.id, ch.id == 1 ? lowPassHz(ch.hz) : highPassHz(ch.hz)});
            name += (ch.id == 1 ? " LP " : " HP ") + std::to_string(static_cast<int>(ch.hz));
        }
        render(*p, in, 512, block);
        EXPECT_NEAR(p->parameter(1)->value, lowPassHz(c.lowPass), 1e-4) << name;
        EXPECT_NEAR(p->parameter(5)->value, highPassHz(c.highPass), 1e-4) << name;
    }
}

// Values the host set just before loading a state give way to the state, in the read-back and
// in the render that follows.
inline void expectLoadedStateReplacesQueuedValues(host::Plugin& p) {
    const std::vector<uint8_t> saved = p.saveState();
    const double before = p.parameter(3)->value;
    p.setParameter(3, before < 0.5 ? 0.9 : 0.1);
    p.loadState(saved);
    EXPECT_NEAR(p.parameter(3)->value, before, 1e-6);
    render(p, sine(1000, 64, 44100), 64);
    EXPECT_NEAR(p.parameter(3)->value, before, 1e-6);
}

}  // namespace sulvex_test
