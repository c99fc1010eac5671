// The one interface through which the host drives a plug-in, whatever its API. Each driver
// (host/vst2 for VST 2, host/au for Audio Units) implements it; loadPlugin (PluginLoader.h)
// picks the driver.
//
// Threads: description, parameter, program, state and prepare/release calls come from the main
// thread; process() and setTransport() come from the audio thread, between prepare() and
// release(). setParameter() may also come from the audio thread between two process() calls,
// and from any thread while the audio thread renders; so may sendMidi().
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

enum class Api { Vst2, AudioUnit };

const char* apiName(Api api);  // "vst2", "au"

// Every failure the host reports to its user: a message fit to print as is.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PluginInfo {
    std::string name;
    std::string vendor;
    int64_t version = 0;
    bool instrument = false;
    int inputs = 0;
    int outputs = 0;
    int latency = 0;          // in samples
    double tail = 0.0;        // in seconds
    bool hasEditor = false;
};

// A parameter as the interface describes it; values are in the interface's own units
// (VST: normalised 0..1; AU: the unit's value).
struct ParameterInfo {
    int id = 0;
    std::string name;
    std::string label;
    double min = 0.0;
    double max = 1.0;
    double defaultValue = 0.0;
    double value = 0.0;
    std::string text;
};

// One MIDI message, frames into the current block.
struct MidiEvent {
    int frame = 0;
    uint8_t bytes[3] = {0, 0, 0};
    int size = 0;
};

// One parameter change, frames into the current block.
struct ParameterChange {
    int frame = 0;
    int id = 0;
    double value = 0.0;
    // A ramp, where the interface has them (Audio Units): from rampFrom at `frame` to value over
    // rampFrames frames; frame is negative for a ramp that began in an earlier block and is sent
    // again. 0 frames: a step. A VST 2 plug-in gets value before the block.
    int rampFrames = 0;
    double rampFrom = 0.0;
};

// What the plug-in sees of the host's transport.
struct TransportState {
    double tempo = 120.0;       // beats per minute
    bool playing = false;
    bool changed = false;       // playing state or position jumped since the last block
    int64_t samplePosition = 0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
};

struct ProcessBlock {
    const float* const* inputs = nullptr;   // numInputs channels of frames samples
    int numInputs = 0;                      // missing channels are silent
    float* const* outputs = nullptr;        // numOutputs channels of frames samples
    int numOutputs = 0;                     // missing channels are rendered and dropped
    int frames = 0;
    const MidiEvent* midi = nullptr;        // sorted by frame
    size_t midiCount = 0;
    const ParameterChange* changes = nullptr;  // sorted by frame
    size_t changeCount = 0;
};

// When the driver last called into the plug-in's render, when the plug-in last showed from
// inside its render that it runs (it asked for its input; 0: never), and when that call returned,
// in steady-clock nanoseconds: the span of the plug-in's render, less the driver's work around it.
struct RenderTimes {
    std::atomic<int64_t> entered{0};
    std::atomic<int64_t> inside{0};
    std::atomic<int64_t> returned{0};
};

inline int64_t renderClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A call the plug-in made to the host.
struct HostRecord {
    enum Kind { Automate, BeginEdit, EndEdit, UpdateDisplay, Idle, IoChanged, SizeWindow, Events };
    Kind kind = Idle;
    int index = 0;       // parameter (Automate, BeginEdit, EndEdit), width (SizeWindow), count (Events)
    double value = 0.0;  // value (Automate), height (SizeWindow)
};

class Plugin {
public:
    virtual ~Plugin() = default;

    virtual Api api() const = 0;
    virtual PluginInfo info() = 0;

    // Parameters. Unknown ids give nothing / false.
    virtual std::vector<int> parameterIds() = 0;
    virtual std::optional<ParameterInfo> parameter(int id) = 0;
    virtual bool setParameter(int id, double value) = 0;

    // Programs (Audio Unit factory presets).
    virtual int programCount() = 0;
    virtual int currentProgram() = 0;
    virtual bool setProgram(int index) = 0;
    virtual std::string programName(int index) = 0;
    // Where the plug-in has no programs of its own to select but takes them as a sequencer sends
    // them (an Audio Unit instrument without factory presets), the programs setProgram takes
    // instead: 0 .. midiPrograms() - 1, sent as bank select (controller 0, the program / 128)
    // and program change (the program % 128) at the start of the next block. 0 elsewhere.
    virtual int midiPrograms() { return 0; }

    // State as the state files hold it (VST: chunk bytes or the flat parameter list; AU: the
    // class-info property list as XML). loadState throws HostError when the plug-in refuses.
    virtual std::vector<uint8_t> saveState() = 0;
    virtual void loadState(const std::vector<uint8_t>& bytes) = 0;

    // Sets the rate and the largest block, and makes the plug-in ready to process.
    virtual void prepare(double sampleRate, int maxBlockSize) = 0;
    // Stops processing (suspend); prepare() may follow again.
    virtual void release() = 0;

    // Audio thread.
    virtual void setTransport(const TransportState& transport) = 0;
    // Changes are delivered through the interface's own call (VST: setParameter before the
    // block; AU: scheduled with their offsets), MIDI as the interface's events.
    virtual void process(const ProcessBlock& block) = 0;

    // The calls the plug-in made to the host since the last take, in order.
    virtual std::vector<HostRecord> takeHostRecords() = 0;

    // MIDI handed over at once from a thread that is not the render's, where the interface
    // allows it (an Audio Unit music device: MusicDeviceMIDIEvent, event.frame the offset into
    // its next render); false where it does not (VST 2 takes MIDI with the block, on the audio
    // thread) or the plug-in refuses it.
    virtual bool sendMidi(const MidiEvent& event) {
        (void)event;
        return false;
    }

    // Audio thread, between two process() calls: clears what the plug-in is playing, as a host
    // does when its transport jumps (Audio Unit: AudioUnitReset); false where the interface has
    // no such call.
    virtual bool reset() { return false; }

    // Audio thread: from the next process() on, each call into the plug-in's render is stamped
    // into `times` (nullptr: no longer). Nothing is stamped where the driver cannot tell.
    virtual void watchRenders(RenderTimes* times) { (void)times; }
};

}  // namespace host

// The overrides each interface's driver declares in its class: the whole of Plugin but api().
#define HOST_PLUGIN_OVERRIDES                                          \
    PluginInfo info() override;                                        \
    std::vector<int> parameterIds() override;                          \
    std::optional<ParameterInfo> parameter(int id) override;           \
    bool setParameter(int id, double value) override;                  \
    int programCount() override;                                       \
    int currentProgram() override;                                     \
    bool setProgram(int index) override;                               \
    std::string programName(int index) override;                       \
    std::vector<uint8_t> saveState() override;                         \
    void loadState(const std::vector<uint8_t>& bytes) override;        \
    void prepare(double sampleRate, int maxBlockSize) override;        \
    void release() override;                                           \
    void setTransport(const TransportState& transport) override;       \
    void process(const ProcessBlock& block) override;                  \
    std::vector<HostRecord> takeHostRecords() override;
