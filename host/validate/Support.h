// Helpers the check groups share: test renders, parameter settings and the output checks.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/lib/AudioBuffer.h"
#include "host/lib/Plugin.h"
#include "host/lib/RenderSession.h"
#include "host/validate/Check.h"

namespace host::validate {

// The peak of the validator's test inputs (-12 dBFS); an instrument's notes count as inputs at
// full scale, one for each note it plays.
constexpr double kInputPeak = 0.2512;
// The notes of an instrument's test chord (Stimulus).
constexpr int kChordNotes = 3;
// A plug-in's output may grow this much above its input's peak: filters at their steepest and
// gains at their maximum legally give more than +50 dB; an unstable recursion passes it within
// milliseconds on its way to infinity.
constexpr double kGrowthCeiling = 1e4;
// The window over which output is judged against the ceiling, and the level a plug-in settles
// at: seconds.
constexpr double kJudgedSeconds = 0.1;
// After the last parameter change a render goes on this long with the settings held; its last
// kJudgedSeconds must then be within kSettledDb RMS of a new instance given the final settings.
// One that is still moving towards that level then is held for kLongestHeldSeconds.
constexpr double kHeldSeconds = 1.0;
constexpr double kLongestHeldSeconds = 4.0;
constexpr double kSettledDb = 6.0;
// An instrument's notes released after the changes: the tail rendered, the windows it is judged
// in, how long it may sound in any case, and how long past what a new instance given the final
// settings takes (that times kReleaseFactor, plus the grace). A new instance whose notes peak
// less than kReleaseJudgedDb above silence when released shows no release to judge by.
constexpr double kReleaseTailSeconds = 3.0;
constexpr double kReleaseWindowSeconds = 0.01;
constexpr double kReleaseGraceSeconds = 0.25;
constexpr double kReleaseFactor = 2.0;
constexpr double kReleaseJudgedDb = 6.0;
// A new instance's tail that falls this far below its level at the release and then rises
// 20 dB above that is an echo.
constexpr double kEchoDb = 100.0;
// Peaks below this (-70 dBFS) count as silence; a difference above kAudible is heard.
constexpr double kSilence = 3.16e-4;
constexpr double kAudible = 1e-3;

// Throws HostError(what) unless condition holds.
void require(bool condition, const std::string& what);

struct OutputStats {
    double peak = 0.0;
    int64_t nonFinite = 0;
    int64_t denormals = 0;
    size_t firstBadChannel = 0;  // of the first non-finite or denormal sample
    int64_t firstBadFrame = -1;
    float firstBad = 0.0f;
};
OutputStats analyse(const AudioBuffer& audio, size_t from = 0, size_t to = SIZE_MAX);
double peak(const AudioBuffer& audio, size_t from = 0, size_t to = SIZE_MAX);
// The largest sample difference of two renders of the same shape.
double peakDifference(const AudioBuffer& a, const AudioBuffer& b);
// The first frame at which two renders differ by more than threshold, or -1.
int64_t firstDifference(const AudioBuffer& a, const AudioBuffer& b, double threshold);

// The ceiling of a test render's output: kGrowthCeiling times its input's peak (for an
// instrument: its notes', kChordNotes at full scale).
double peakBound(const PluginInfo& info);

// Throws unless every sample is finite and normal (or zero) and no kJudgedSeconds window peaks
// above the plug-in's ceiling; `where` starts the message.
void requireClean(const PluginInfo& info, const AudioBuffer& audio, const std::string& where = "");

// What a test render plays: effects get seeded noise at -12 dBFS; instruments a chord (C4, E4,
// G4 at velocity 100) from frame 0 to noteOff (or held to the end when noteOff < 0), and the
// input too when they have one.
struct Stimulus {
    double rate = 44100.0;
    int block = 512;
    int64_t frames = 8192;
    int64_t noteOff = -1;
    uint32_t noiseSeed = 1;
};
class TestRender {
public:
    TestRender(const PluginInfo& info, const Stimulus& stimulus);
    RenderSettings& settings() { return settings_; }
    AudioBuffer run(Plugin& plugin);

    // Renders with the settings' automation, then goes on for kHeldSeconds (in large blocks)
    // with the settings held and the input going on. Throws unless the output is clean
    // (requireClean) and the plug-in settles where a new instance, given the final settings (the
    // state saved after the render, and any parameter the load leaves elsewhere set to the
    // plug-in's value) before its first render, settles with the same input: the
    // last kJudgedSeconds within kSettledDb RMS of it, or both silent. A render still moving
    // towards that level is done again with kLongestHeldSeconds and judged by that. One that
    // settles elsewhere (its settings reached by another way than a new instance's) passes when,
    // with its settings returned to their defaults after the same changes, it settles where a new
    // instance at its defaults does. An instrument, whose voices a new instance cannot repeat,
    // is judged by runReleased. `where` starts the message.
    void runSettled(const Context& ctx, Plugin& plugin, const std::string& where);
    // An instrument: renders the automation with the chord held, releases it at the first frame
    // after the changes and renders kReleaseTailSeconds more. Throws unless the output is clean
    // and falls silent within what its settings allow: a new instance given the final settings
    // (as runSettled gives them), the same chord released at the same frame, falls as far below its level
    // at the release as silence is below the plug-in's (or to silence, where the plug-in starts
    // quieter) in some time T; the plug-in must fall silent within kReleaseFactor T plus
    // kReleaseGraceSeconds, and a silence that long ends its release (an echo may sound after
    // it); it fails when it still sounds at the end of the render. A new instance that still
    // sounds so at the end, echoes, or plays next to nothing when released, allows anything.
    void runReleased(const Context& ctx, Plugin& plugin, const std::string& where);

private:
    AudioBuffer input_;
    RenderSettings settings_;
    Stimulus stimulus_;
    bool instrument_ = false;
};

// The main-loop step of the validator's renders: a short sleep.
void briefStep();

// The value at `fraction` (0..1) of a parameter's range.
double valueAt(const ParameterInfo& p, double fraction);
// Sets every parameter to its default.
void setDefaults(Plugin& plugin);
std::vector<ParameterInfo> describeParameters(Plugin& plugin);

std::vector<double> parameterValues(Plugin& plugin);

// Throws unless every parameter's value is finite and within its range.
void requireParametersInRange(Plugin& plugin);

// Throws unless the state saved, loaded back after random parameter changes and saved again
// gives the same bytes and restores the parameters. A plug-in may normalise what it loads (voice
// assignments a load resets, say), so the round trip starts from a state loaded once already.
void requireStateRoundTrip(Plugin& plugin, std::mt19937& random);

// A note or controller message at a frame.
TimedMidiEvent midiMessage(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2);
void sortMidi(std::vector<TimedMidiEvent>& events);
void sortAutomation(std::vector<AutomationPoint>& points);

std::string formatNumber(double value);

}  // namespace host::validate
