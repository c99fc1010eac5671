// The render command (what `plughost render` runs) and the files it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "TestGainHelpers.h"
#include "host/lib/AudioFile.h"
#include "host/lib/Automation.h"
#include "host/lib/MidiFile.h"
#include "host/lib/RenderCommand.h"
#include "host/lib/Signal.h"

using namespace host;
using hosttest::testGainBundle;
using hosttest::testGainLinear;

namespace {

std::string scratch(const std::string& name) {
    return std::string(PLUGINS_BINARY_DIR) + "/tests/host/" + name;
}

std::string writeText(const std::string& name, const std::string& text) {
    const std::string path = scratch(name);
    std::ofstream(path) << text;
    return path;
}

double rms(const std::vector<float>& samples, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

}  // namespace

TEST(Automation, ParsesLinesCommentsAndSortsByFrame) {
    const auto points = parseAutomation("# header\n 200 1 0.5  # pan\n\n0 0 1\n100\t0\t-0.25\n", "t");
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].frame, 0);
    EXPECT_EQ(points[1].frame, 100);
    EXPECT_EQ(points[1].value, -0.25);
    EXPECT_EQ(points[2].id, 1);
}

TEST(Automation, RefusesMalformedLinesNamingThem) {
    for (const char* text : {"1 2\n", "x 0 0.5\n", "-5 0 0.5\n", "10 0 0.5 9\n", "10 0 nan\n",
                             "10 0.5 1\n", "10 99999999999 1\n"}) {
        try {
            parseAutomation(std::string("0 0 0\n") + text, "auto.txt");
            ADD_FAILURE() << "accepted " << text;
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find("auto.txt:2"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(readAutomationFile(scratch("missing-automation.txt")), HostError);
    // Control bytes in a bad line are shown escaped, and a long line is cut.
    try {
        parseAutomation("0 0 0.5\x1b[2J\t\r\n", "ctl.txt");
        ADD_FAILURE() << "accepted control bytes";
    } catch (const HostError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("0.5\\x1B[2J\\t\\r"), std::string::npos) << what;
        for (char c : what) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << what;
    }
    try {
        parseAutomation(std::string(10000, 'x') + "\n", "long.txt");
        ADD_FAILURE() << "accepted a long line";
    } catch (const HostError& e) {
        EXPECT_LT(std::string(e.what()).size(), 300u);
    }
    EXPECT_THROW(parseParameterAssignment("0"), HostError);
    EXPECT_THROW(parseParameterAssignment("a=1"), HostError);
    EXPECT_EQ(parseParameterAssignment("1=0.25").value, 0.25);
}

TEST(Signal, KindsHaveTheirLevelAndShape) {
    const double peak = std::pow(10.0, -12.0 / 20.0);
    const AudioBuffer sine = makeSignal("sine:1000", 48000.0, 48000);
    ASSERT_EQ(sine.channelCount(), 2u);
    EXPECT_NEAR(rms(sine.channels[0], 0, 48000), peak / std::sqrt(2.0), 1e-4);
    EXPECT_EQ(sine.channels[0], sine.channels[1]);
    // 1000 Hz: 2000 zero crossings in one second.
    int crossings = 0;
    for (size_t i = 1; i < 48000; ++i)
        crossings += (sine.channels[0][i - 1] < 0.0f) != (sine.channels[0][i] < 0.0f);
    EXPECT_NEAR(crossings, 2000, 2);

    const AudioBuffer impulse = makeSignal("impulse", 44100.0, 100);
    EXPECT_NEAR(impulse.channels[1][0], peak, 1e-6);
    for (size_t i = 1; i < 100; ++i) ASSERT_EQ(impulse.channels[0][i], 0.0f);

    const AudioBuffer noise = makeSignal("noise", 44100.0, 44100);
    EXPECT_EQ(noise.channels[0], makeSignal("noise", 44100.0, 44100).channels[0]) << "not seeded";
    EXPECT_NE(noise.channels[0], noise.channels[1]);
    for (float s : noise.channels[0]) ASSERT_LE(std::fabs(s), peak + 1e-6);

    // A logarithmic sweep spends as long on each octave: 100..400 Hz crosses 100..200 in half.
    const AudioBuffer sweep = makeSignal("sweep:100:400", 44100.0, 44100);
    int firstHalf = 0, secondHalf = 0;
    for (size_t i = 1; i < 44100; ++i) {
        const bool cross = (sweep.channels[0][i - 1] < 0.0f) != (sweep.channels[0][i] < 0.0f);
        (i < 22050 ? firstHalf : secondHalf) += cross;
    }
    EXPECT_NEAR(firstHalf, 144, 4);   // 2 * 100 / ln 2 * (2 - 1) / 2
    EXPECT_NEAR(secondHalf, 289, 4);  // 2 * 200 / ln 2 * (2 - 1) / 2

    for (const char* bad : {"sine", "sine:0", "sine:30000", "sweep:100", "square", "sine:1k"})
        EXPECT_THROW(makeSignal(bad, 44100.0, 10), HostError) << bad;
}

TEST(RenderCommand, ParamAndAutomationReachTheRightFrames) {
    RenderOptions o;
    o.bundle = testGainBundle();
    o.inputPath = scratch("ones.wav");
    writeWavFile(o.inputPath, hosttest::ones(4410));
    o.outputPath = scratch("automated.wav");
    o.blockSize = 100;
    o.parameters = {"0=0.75"};
    o.automationPath = writeText("automation.txt", "# gain down at 1000, pan left at 2050\n"
                                                   "1000 0 0.25\n2050 1 0\n");
    const AudioBuffer out = runRender(o);
    const AudioBuffer file = readAudioFile(o.outputPath);
    ASSERT_EQ(file.frames(), 4410u);
    ASSERT_EQ(file.channels, out.channels);
    for (size_t i = 0; i < 4410; ++i) {
        const double gain = testGainLinear(i < 1000 ? 0.75 : 0.25);
        ASSERT_NEAR(file.channels[0][i], gain, 1e-4) << i;
        ASSERT_NEAR(file.channels[1][i], i < 2000 ? gain : 0.0, 1e-4) << i;
    }
}

TEST(RenderCommand, StreamsAMonoInputToBothChannelsThenSilence) {
    RenderOptions o;
    o.bundle = testGainBundle();
    o.inputPath = scratch("ramp.wav");
    AudioBuffer ramp(1, 1000, 44100.0);
    for (size_t i = 0; i < 1000; ++i) ramp.channels[0][i] = float(i) / 1000.0f;
    writeWavFile(o.inputPath, ramp);
    o.outputPath = scratch("ramp-out.wav");
    o.blockSize = 64;  // does not divide the length
    o.seconds = 0.05;  // 2205 frames, past the input's end
    const RenderResult result = streamRender(o);
    EXPECT_EQ(result.frames, 2205);
    const AudioBuffer file = readAudioFile(o.outputPath);
    ASSERT_EQ(file.channelCount(), 2u);
    ASSERT_EQ(file.frames(), 2205u);
    const double gain = testGainLinear(0.5);  // the first program
    for (size_t i = 0; i < 2205; ++i) {
        const double expected = i < 1000 ? gain * double(i) / 1000.0 : 0.0;
        ASSERT_NEAR(file.channels[0][i], expected, 1e-6) << i;
        ASSERT_EQ(file.channels[1][i], file.channels[0][i]) << i;
    }
}

TEST(RenderCommand, LengthDefaultsAndSignals) {
    RenderOptions o;
    o.bundle = testGainBundle();
    o.signal = "sine:440";
    EXPECT_EQ(runRender(o).frames(), 88200u);  // 2 s
    o.seconds = 0.5;
    o.sampleRate = 48000.0;
    EXPECT_EQ(runRender(o).frames(), 24000u);
}

TEST(RenderCommand, RefusesBadInputWithAMessage) {
    const std::string at48k = scratch("at48k.wav");
    writeWavFile(at48k, AudioBuffer(2, 100, 48000.0));
    const std::string garbage = writeText("garbage.wav", "this is not audio");
    const std::string badMidi = writeText("garbage.mid", "MThd but not really");

    struct Case {
        const char* what;
        std::function<void(RenderOptions&)> change;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"input at another rate", [&](RenderOptions& o) { o.inputPath = at48k; }, "48000 Hz"},
        {"unreadable audio", [&](RenderOptions& o) { o.inputPath = garbage; }, "garbage.wav"},
        {"missing audio", [&](RenderOptions& o) { o.inputPath = scratch("none.wav"); }, "none.wav"},
        {"unreadable MIDI", [&](RenderOptions& o) { o.midiPath = badMidi; }, "garbage.mid"},
        {"unknown parameter", [&](RenderOptions& o) { o.parameters = {"2=0.5"}; }, "no parameter 2"},
        {"unknown automated parameter",
         [&](RenderOptions& o) { o.automationPath = writeText("a.txt", "0 9 0.5\n"); },
         "no parameter 9"},
        {"program out of range", [&](RenderOptions& o) { o.program = 2; }, "2 programs"},
        {"missing state", [&](RenderOptions& o) { o.stateIn = scratch("none.state"); }, "none.state"},
        {"state from a folder", [&](RenderOptions& o) { o.stateIn = scratch(""); }, "is a folder, not a state file"},
        {"MIDI from a folder", [&](RenderOptions& o) { o.midiPath = scratch(""); }, "is a folder, not a MIDI file"},
        {"refused state",
         [&](RenderOptions& o) { o.stateIn = writeText("bad.state", "nonsense"); }, "refused"},
        {"both inputs", [&](RenderOptions& o) { o.inputPath = at48k, o.signal = "noise"; }, "not both"},
        {"missing bundle", [&](RenderOptions& o) { o.bundle = scratch("None.bundle"); }, "None.bundle"},
        {"bad block", [&](RenderOptions& o) { o.blockSize = 0; }, "--block"},
    };
    for (const Case& c : cases) {
        RenderOptions o;
        o.bundle = testGainBundle();
        o.seconds = 0.1;
        o.outputPath = scratch("refused.wav");
        std::remove(o.outputPath.c_str());
        c.change(o);
        try {
            runRender(o);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
        EXPECT_FALSE(std::ifstream(o.outputPath).good()) << c.what << ": wrote output";
    }
}

TEST(MidiFile, RefusesMalformedFiles) {
    std::string header("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty.mid", ""},
        {"text.mid", "MThd but not really"},
        {"long-header.mid", std::string("MThd\0\0\0\7\0\0\0\1\0\x60\0", 15)},
        {"no-track.mid", header},
        {"short-track.mid", header + std::string("MTrk\0\0\0\x40\0\x90\x3c", 11)},
        {"bad-track.mid", header + std::string("MXrk\0\0\0\4\0\xff\x2f\0", 12)},
        {"unterminated.mid", header + std::string("MTrk\0\0\0\4\0\x90\x3c\x40", 12)},
        {"cut-event.mid", header + std::string("MTrk\0\0\0\6\0\x90\x3c\0\xff\x2f", 14)},
        {"no-status.mid", header + std::string("MTrk\0\0\0\7\0\x3c\x40\0\xff\x2f\0", 15)},
        {"long-meta.mid", header + std::string("MTrk\0\0\0\4\0\xff\x2f\x7f", 12)},
        {"escaped-sysex.mid", header + std::string("MTrk\0\0\0\x08\0\xf7\x01\x7f\0\xff\x2f\0", 16)},
        {"format-2.mid", std::string("MThd\0\0\0\6\0\2\0\1\0\x60", 14) +
                             std::string("MTrk\0\0\0\4\0\xff\x2f\0", 12)},
        {"smpte.mid", std::string("MThd\0\0\0\6\0\0\0\1\xe7\x28", 14) +
                          std::string("MTrk\0\0\0\4\0\xff\x2f\0", 12)},
    };
    for (const auto& [name, bytes] : cases) {
        const std::string path = scratch(name);
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_THROW(readMidiFile(path, 44100.0), HostError) << name;
    }
    try {
        readMidiFile(scratch("smpte.mid"), 44100.0);
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("SMPTE time division is not supported"), std::string::npos) << e.what();
    }
    EXPECT_THROW(readMidiFile(scratch("missing.mid"), 44100.0), HostError);
}
