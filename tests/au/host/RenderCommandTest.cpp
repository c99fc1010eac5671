// `plughost render --api au` as a library call: a MIDI file sounds the synth's notes at their
// frames, and an .aupreset written with --state-out restores the same sound with --state-in.
#include "host/lib/RenderCommand.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string bundle(const char* name) {
    return std::string(PLUGINS_BUNDLE_DIR) + "/" + name + ".bundle";
}

fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("au_render_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// Format 0, 96 ticks a quarter note at the default 120 bpm: a tick is 250 frames at 48 kHz.
std::string midiFile() {
    std::string track;
    auto event = [&](int delta, std::initializer_list<int> bytes) {
        track += char(delta);
        for (int b : bytes) track += char(b);
    };
    event(4, {0x90, 69, 127});   // tick 4: frame 1000
    event(32, {0x80, 69, 0});    // tick 36: frame 9000
    event(0, {0xFF, 0x2F, 0});
    std::string file("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    file += "MTrk";
    const uint32_t n = static_cast<uint32_t>(track.size());
    file += char(n >> 24);
    file += char(n >> 16);
    file += char(n >> 8);
    file += char(n);
    return file + track;
}

TEST(AuRenderCommand, MidiFileNotesSoundAtTheirFrames) {
    const fs::path mid = scratch("a440.mid");
    std::ofstream(mid, std::ios::binary) << midiFile();
    host::RenderOptions o;
    o.bundle = bundle("TestSynth");
    o.api = host::Api::AudioUnit;
    o.midiPath = mid.string();
    o.sampleRate = 48000;
    o.blockSize = 128;
    o.seconds = 0.5;
    const host::AudioBuffer out = host::runRender(o);
    const std::vector<float>& left = out.channels[0];
    int first = -1, last = -1;
    for (size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) > 1e-6f) {
            if (first < 0) first = int(i);
            last = int(i);
        }
    }
    EXPECT_EQ(first, 1001);  // the voice's first sample, at phase 0, is silent
    EXPECT_EQ(last, 8999);
    fs::remove_all(mid.parent_path());
}

TEST(AuRenderCommand, AupresetRoundTripRendersTheSame) {
    const fs::path preset = scratch("gain.aupreset");
    host::RenderOptions o;
    o.bundle = bundle("TestGainAU");
    o.signal = "noise";
    o.seconds = 0.25;
    o.parameters = {"0=-8.5", "1=0"};
    o.stateOut = preset.string();
    const host::AudioBuffer first = host::runRender(o);
    host::RenderOptions again;
    again.bundle = o.bundle;
    again.signal = "noise";
    again.seconds = 0.25;
    again.stateIn = preset.string();
    EXPECT_EQ(host::runRender(again).channels, first.channels);
    again.stateIn.clear();
    EXPECT_NE(host::runRender(again).channels, first.channels);
    fs::remove_all(preset.parent_path());
}

}  // namespace
