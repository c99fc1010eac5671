// Every instrument face, driven as a host drives it: one phrase of chords, re-strikes of held
// keys, a sustain pedal and a program change rendered at blocks of 1, 2, 3, 64 and 4096 frames
// plays the same notes at the same frames at each size; and random jumps of every parameter,
// some of them inside one block, keep the output finite and bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "host/lib/PluginLoader.h"
#include "host/lib/RenderSession.h"

namespace {

constexpr double kRate = 44100.0;

struct Face {
    const char* bundle;
    host::Api api;
    // The frames over which the product applies its controls (its slice): a note may start
    // this many frames apart from one block size to another, never more.
    int granularity;
};

const Face kFaces[] = {
    // Engine blocks of at most 128 frames, events at their frame inside them.
    {"Pravex1Demo", host::Api::AudioUnit, 128},
    // Slices of at most 64 frames between queued note times.
    {"SarnWyx", host::Api::Vst2, 64},
    {"SarnWyx", host::Api::AudioUnit, 64},
    // One sample a frame, events popped at their frame.
    {"UlkPoly", host::Api::AudioUnit, 1},
};

std::string faceName(const Face& face) {
    return std::string(face.bundle) + (face.api == host::Api::Vst2 ? "Vst2" : "Au");
}

std::string bundlePath(const Face& face) {
    return std::string(PLUGINS_BUNDLE_DIR) + "/" + face.bundle + ".bundle";
}

// The plug-ins keep their user files below a root of the build tree.
void useOwnRoot() {
    static const bool once = [] {
        const std::filesystem::path root =
            std::filesystem::path(PLUGINS_BINARY_DIR) / "tests" / "host" / "instruments-root";
        std::filesystem::create_directories(root);
        setenv("PLUGIN_FS_ROOT", root.c_str(), 1);
        return true;
    }();
    (void)once;
}

host::TimedMidiEvent midi(double seconds, uint8_t status, uint8_t data1, uint8_t data2, int size = 3) {
    host::TimedMidiEvent e;
    e.frame = int64_t(std::lround(seconds * kRate));
    e.bytes[0] = status;
    e.bytes[1] = data1;
    e.bytes[2] = data2;
    e.size = size;
    return e;
}

// The phrase's note-ons: the notes each block size must play at the same frames. The first
// starts from silence; the later ones start beside sounding notes. Some fall on frames that are
// the first of a block at one size and inside a block at the others.
const double kOnsets[] = {0.05, 0.30, 0.55, 0.80};

std::vector<host::TimedMidiEvent> phrase() {
    std::vector<host::TimedMidiEvent> m = {
        // A chord.
        midi(kOnsets[0], 0x90, 60, 100), midi(kOnsets[0], 0x90, 64, 100), midi(kOnsets[0], 0x90, 67, 100),
        // Two of its keys struck again while held.
        midi(kOnsets[1], 0x90, 64, 110), midi(kOnsets[1], 0x90, 67, 90),
        // The pedal holds the chord past its release; a key struck under the pedal, and again.
        midi(0.40, 0xB0, 64, 127), midi(0.45, 0x80, 60, 0), midi(0.45, 0x80, 64, 0), midi(0.45, 0x80, 67, 0),
        midi(kOnsets[2], 0x90, 72, 100), midi(0.62, 0x80, 72, 0), midi(0.66, 0x90, 72, 100),
        midi(0.70, 0xB0, 64, 0), midi(0.72, 0x80, 72, 0),
        // Another program, then a chord in it, one key struck again, and every key released.
        midi(0.75, 0xC0, 1, 0, 2), midi(kOnsets[3], 0x90, 57, 100), midi(kOnsets[3], 0x90, 60, 100),
        midi(kOnsets[3], 0x90, 64, 100), midi(0.92, 0x90, 60, 100), midi(1.05, 0x80, 57, 0),
        midi(1.05, 0x80, 60, 0), midi(1.05, 0x80, 64, 0),
    };
    std::stable_sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return a.frame < b.frame; });
    return m;
}

host::AudioBuffer render(const Face& face, int block, int64_t frames,
                         const std::vector<host::TimedMidiEvent>& events,
                         const std::vector<host::AutomationPoint>& automation = {}) {
    useOwnRoot();
    std::unique_ptr<host::Plugin> plugin = host::loadPlugin(bundlePath(face), face.api);
    host::RenderSettings settings;
    settings.sampleRate = kRate;
    settings.blockSize = block;
    settings.frames = frames;
    settings.midi = events;
    settings.automation = automation;
    return host::renderPlugin(*plugin, settings);
}

float peakOf(const host::AudioBuffer& out, size_t from, size_t to) {
    float peak = 0.f;
    for (const auto& ch : out.channels)
        for (size_t i = from; i < std::min(to, ch.size()); ++i) peak = std::max(peak, std::fabs(ch[i]));
    return peak;
}

// The first frame at or after from whose level (peak of both channels) reaches level.
std::optional<int64_t> firstAbove(const host::AudioBuffer& out, size_t from, float level) {
    for (size_t i = from; i < out.frames(); ++i)
        for (const auto& ch : out.channels)
            if (std::fabs(ch[i]) >= level) return int64_t(i);
    return std::nullopt;
}

// RMS of both channels over [from, from + length).
double rmsOf(const host::AudioBuffer& out, size_t from, size_t length) {
    double sum = 0.0;
    size_t n = 0;
    for (const auto& ch : out.channels)
        for (size_t i = from; i < std::min(from + length, ch.size()); ++i, ++n) sum += double(ch[i]) * ch[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

double dB(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }

constexpr int64_t kPhraseFrames = int64_t(1.25 * kRate);
const int kBlocks[] = {1, 2, 3, 64, 4096};

// Each face renders the phrase once at the reference block (64) and keeps it.
const host::AudioBuffer& reference(const Face& face) {
    static std::vector<std::pair<std::string, host::AudioBuffer>> kept;
    for (const auto& k : kept)
        if (k.first == faceName(face)) return k.second;
    kept.emplace_back(faceName(face), render(face, 64, kPhraseFrames, phrase()));
    return kept.back().second;
}

struct BlockCase {
    Face face;
    int block;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << faceName(c.face) << " at block " << c.block; }

class InstrumentBlockSizes : public ::testing::TestWithParam<BlockCase> {};

TEST_P(InstrumentBlockSizes, PlayTheSameNotesAtTheSameFramesAsAt64) {
    const BlockCase& c = GetParam();
    const host::AudioBuffer& ref = reference(c.face);
    const host::AudioBuffer out = render(c.face, c.block, kPhraseFrames, phrase());
    ASSERT_EQ(out.frames(), ref.frames());
    for (const auto& ch : out.channels)
        for (float v : ch) ASSERT_TRUE(std::isfinite(v)) << "a sample is not finite";

    // The first chord starts from silence: at the same frame, within the product's slice.
    const size_t first = size_t(std::lround(kOnsets[0] * kRate));
    // (UlkPoly's analogue noise floor sits near -80 dBFS.)
    const float floor = 1e-3f;
    ASSERT_LT(peakOf(ref, 0, first), floor) << "the reference is not silent before its first note";
    EXPECT_LT(peakOf(out, 0, first), floor) << "sound before the first note-on";
    const float threshold = 0.1f * peakOf(ref, first, first + 4096);
    ASSERT_GT(threshold, 10.f * floor) << "the reference's first chord is not heard";
    const std::optional<int64_t> refOnset = firstAbove(ref, first, threshold);
    const std::optional<int64_t> onset = firstAbove(out, first, threshold);
    ASSERT_TRUE(refOnset && onset) << "the first chord is not heard at block " << c.block;
    EXPECT_LE(std::llabs(*onset - *refOnset), c.face.granularity)
        << "the first chord reaches a tenth of its peak at frame " << *onset << ", at frame " << *refOnset
        << " at block 64";

    // Every note is heard as at block 64: the level in windows of 2048 frames from each note-on
    // on, over its first 0.2 s (the unison voices of a new instance start at other phases, so
    // shorter windows beat apart).
    const size_t window = 2048;
    for (double at : kOnsets) {
        const size_t from = size_t(std::lround(at * kRate));
        for (size_t w = from; w + window <= from + size_t(0.2 * kRate); w += window) {
            const double r = rmsOf(ref, w, window);
            const double o = rmsOf(out, w, window);
            if (r < 1e-4 && o < 1e-4) continue;
            EXPECT_NEAR(dB(o), dB(r), 4.0) << "frames " << w << " to " << w + window << " after the note-on at "
                                           << at << " s play at " << dB(o) << " dB RMS, at " << dB(r)
                                           << " dB at block 64";
        }
    }
}

std::vector<BlockCase> blockCases() {
    std::vector<BlockCase> cases;
    for (const Face& f : kFaces)
        for (int b : kBlocks) cases.push_back({f, b});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faces, InstrumentBlockSizes, ::testing::ValuesIn(blockCases()),
                         [](const auto& info) {
                             return faceName(info.param.face) + "Block" + std::to_string(info.param.block);
                         });

struct JumpCase {
    Face face;
    int seed;
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << faceName(c.face) << ", seed " << c.seed; }

class InstrumentParameterJumps : public ::testing::TestWithParam<JumpCase> {};

// Random values of random parameters every few hundred frames (some several inside one block)
// while the phrase plays, at blocks of 1 (the first 0.1 s), then 512.
TEST_P(InstrumentParameterJumps, KeepTheOutputFiniteAndBelow40dBFS) {
    const JumpCase& c = GetParam();
    useOwnRoot();
    std::vector<int> ids;
    std::vector<std::pair<double, double>> ranges;
    {
        std::unique_ptr<host::Plugin> plugin = host::loadPlugin(bundlePath(c.face), c.face.api);
        for (int id : plugin->parameterIds()) {
            const std::optional<host::ParameterInfo> p = plugin->parameter(id);
            if (!p) continue;
            ids.push_back(id);
            ranges.emplace_back(p->min, p->max);
        }
    }
    ASSERT_FALSE(ids.empty());
    std::mt19937 rng(uint32_t(c.seed));
    std::vector<host::AutomationPoint> automation;
    for (int64_t frame = 64; frame < kPhraseFrames;) {
        const size_t k = std::uniform_int_distribution<size_t>(0, ids.size() - 1)(rng);
        const double v = std::uniform_real_distribution<double>(ranges[k].first, ranges[k].second)(rng);
        automation.push_back({frame, ids[k], v});
        // Mostly a few hundred frames apart; one in four a few frames after the last.
        frame += std::uniform_int_distribution<int>(0, 3)(rng) == 0
                     ? std::uniform_int_distribution<int>(1, 40)(rng)
                     : std::uniform_int_distribution<int>(150, 450)(rng);
    }
    for (int block : {1, 512}) {
        const int64_t frames = block == 1 ? int64_t(0.1 * kRate) : kPhraseFrames;
        const host::AudioBuffer out = render(c.face, block, frames, phrase(), automation);
        float peak = 0.f;
        for (const auto& ch : out.channels)
            for (float v : ch) {
                ASSERT_TRUE(std::isfinite(v)) << "a sample is not finite at block " << block;
                peak = std::max(peak, std::fabs(v));
            }
        EXPECT_LT(dB(peak), 40.0) << "the output peaks at " << dB(peak) << " dBFS at block " << block << " under "
                                  << automation.size() << " jumps";
    }
}

std::vector<JumpCase> jumpCases() {
    std::vector<JumpCase> cases;
    for (const Face& f : kFaces)
        for (int seed : {1, 2, 3}) cases.push_back({f, seed});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faces, InstrumentParameterJumps, ::testing::ValuesIn(jumpCases()),
                         [](const auto& info) {
                             return faceName(info.param.face) + "Seed" + std::to_string(info.param.seed);
                         });

}  // namespace
