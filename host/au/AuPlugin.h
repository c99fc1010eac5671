// The Audio Unit driver: opens a bundle's component through the component registry and drives
// it as a host does (stream formats, host callbacks, pulled input, music-device MIDI, scheduled
// parameters, class-info state).
#pragma once

#include <AudioToolbox/AudioToolbox.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "host/lib/Plugin.h"
#include "host/lib/TransportSlot.h"

namespace host::au {

class AuPlugin : public Plugin {
public:
    // True when the bundle holding binaryPath (BUNDLE/Contents/MacOS/NAME.so) lists Audio Unit
    // components in its Info.plist.
    static bool offersAudioUnit(const std::string& binaryPath);

    // Registers the bundle's components and opens the first one its Info.plist lists; HostError
    // when there is none or it does not open.
    explicit AuPlugin(const std::string& binaryPath);
    // Opens a registered component (tests).
    explicit AuPlugin(AudioComponent component);
    ~AuPlugin() override;
    AuPlugin(const AuPlugin&) = delete;
    AuPlugin& operator=(const AuPlugin&) = delete;

    Api api() const override { return Api::AudioUnit; }
    HOST_PLUGIN_OVERRIDES
    bool sendMidi(const MidiEvent& event) override;
    int midiPrograms() override;
    bool reset() override;
    void watchRenders(RenderTimes* times) override { renderTimes_ = times; }

    AudioUnit unit() const { return unit_; }

private:
    void open(AudioComponent component);
    UInt32 channels(AudioUnitScope scope);
    std::vector<AUPreset> presets();

    static OSStatus inputProc(void* refCon, AudioUnitRenderActionFlags* flags,
                              const AudioTimeStamp* timeStamp, UInt32 bus, UInt32 frames,
                              AudioBufferList* data);
    static OSStatus beatAndTempo(void* user, Float64* beat, Float64* tempo);
    static OSStatus musicalTime(void* user, UInt32* deltaToNextBeat, Float32* numerator,
                                UInt32* denominator, Float64* measureDownBeat);
    static OSStatus transportState(void* user, Boolean* playing, Boolean* changed,
                                   Float64* sample, Boolean* cycling, Float64* cycleStart,
                                   Float64* cycleEnd);
    static void onEvent(void* refCon, void* object, const AudioUnitEvent* event, UInt64 hostTime,
                        AudioUnitParameterValue value);
    TransportState transport();

    AudioUnit unit_ = nullptr;
    AudioComponentDescription desc_{};
    std::string name_;
    std::string vendor_;
    UInt32 componentVersion_ = 0;
    AUEventListenerRef listener_ = nullptr;

    std::atomic<double> sampleRate_{44100.0};
    std::atomic<int> maxBlock_{512};
    bool initialized_ = false;

    TransportSlot transport_;

    // Programs of an instrument without factory presets: 128 banks of 128, sent as bank select
    // (controller 0) and program change before the next block; -1 when none waits.
    static constexpr int kMidiPrograms = 128 * 128;
    std::atomic<int> pendingProgram_{-1};

    std::mutex recordsMutex_;
    std::vector<HostRecord> records_;

    // Audio-thread state, sized in prepare().
    const ProcessBlock* block_ = nullptr;
    double samplePosition_ = 0;
    std::vector<float> scratch_;
    std::vector<AudioBuffer> outputList_;  // header and buffers of an AudioBufferList
    RenderTimes* renderTimes_ = nullptr;  // audio thread
    bool pulled_ = false;                 // audio thread: the render asked for its input
};

}  // namespace host::au
