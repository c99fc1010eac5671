// Sarn: the Audio Unit music device of SarnWyx. It wraps one AUVSTPlugin (the VST 2 instrument)
// and drives it only through the VST 2 interface: parameters, MIDI events, processing, chunks.
//
// Threads: parameters, properties, state and formats on the host's main thread; MIDI handlers
// and Render on the render thread. MIDI events go through a bounded lock-free ring (any thread
// may add) that the next render hands to the plug-in in arrival order.
#pragma once

#include "platform/EventRing.h"
#include "platform/sdk/au/MusicDeviceBase.h"
#include "sarn/plugin/VstSynth.h"

#include <Carbon/Carbon.h>

#include <atomic>
#include <memory>
#include <vector>

class Sarn;

// The wrapped instrument: the host-side calls of the VST kit answered by the wrapper.
class AUVSTPlugin : public VstSynth {
public:
    AUVSTPlugin(audioMasterCallback audioMaster, Sarn* owner);

    void setParameterAutomated(VstInt32 i, float v) override;
    VstInt32 getMasterVersion() override { return 10; }
    bool beginEdit(VstInt32 i) override;
    bool endEdit(VstInt32 i) override;
    double updateSampleRate() override;
    VstInt32 updateBlockSize() override;
    VstInt32 canHostDo(char* text) override;
    bool isInputConnected(VstInt32) override { return false; }
    bool isOutputConnected(VstInt32 o) override { return o == 0 || o == 1; }
    bool sendVstEventsToHost(VstEvents*) override { return false; }
    VstTimeInfo* getTimeInfo(VstInt32 filter) override;
    bool needIdle() override;
    // The registered view takes the editor's new size.
    bool sizeWindow(VstInt32 width, VstInt32 height) override;

private:
    Sarn* owner_;
};

class Sarn : public MusicDeviceBase {
public:
    static constexpr UInt32 kRingSize = 1024;
    using EventRing = platform::EventRing<VstMidiEvent>;
    // One render's list: a full ring, and the releases that found it full, each at its place.
    static constexpr UInt32 kEventCapacity = kRingSize + EventRing::kMaxReleases;
    static constexpr int32_t kPrivateOne = 1000, kPrivateEditor = 64000, kPrivatePlugin = 70001,
                             kPrivateView = 70002;

    explicit Sarn(AudioComponentInstance inInstance);
    ~Sarn() override;

    // ---- main thread ----
    OSStatus Version() override { return 0x00010501; }
    OSStatus Initialize() override;
    void Cleanup() override {}
    OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                             UInt32& outDataSize, Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                         const void* inData, UInt32 inDataSize) override;
    OSStatus GetParameterList(AudioUnitScope inScope, AudioUnitParameterID* outParameterList,
                              UInt32& outNumParameters) override;
    OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                              AudioUnitParameterInfo& outParameterInfo) override;
    OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                          AudioUnitParameterValue& outValue) override;
    OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                          AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames) override;
    OSStatus SaveState(CFPropertyListRef* outData) override;
    OSStatus RestoreState(CFPropertyListRef inData) override;
    // The view component is named only while the plug-in has an editor.
    int GetNumCustomUIComponents() override { return plugin_ && plugin_->getEditor() ? 1 : 0; }
    void GetUIComponentDescs(ComponentDescription* inDescArray) override;
    Float64 GetLatency() override { return latency_; }
    Float64 GetTailTime() override { return tail_; }
    Float64 GetRampUpTime() override { return 0.0; }
    bool SupportsRampAndTail() override { return false; }
    bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) override { return true; }
    bool BusCountWritable(AudioUnitScope) override { return false; }
    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override;
    OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                const CAStreamBasicDescription& inPrevFormat,
                                const CAStreamBasicDescription& inNewFormat) override;
    void SetMaxFramesPerSlice(UInt32 nFrames) override;
    OSStatus SetConnection(const AudioUnitConnection& inConnection) override;

    // ---- render thread (or wherever the host sends MIDI) ----
    OSStatus HandleNoteOn(UInt8 inChannel, UInt8 inNoteNumber, UInt8 inVelocity, UInt32 inStartFrame) override;
    OSStatus HandleMidiEvent(UInt8 inStatus, UInt8 inChannel, UInt8 inData1, UInt8 inData2,
                             UInt32 inStartFrame) override;
    OSStatus StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID, NoteInstanceID*, UInt32,
                       const MusicDeviceNoteParams&) override
    {
        return -1;
    }
    OSStatus StopNote(MusicDeviceGroupID, NoteInstanceID, UInt32) override { return -1; }
    OSStatus PrepareInstrument(MusicDeviceInstrumentID) override { return 0; }
    OSStatus ReleaseInstrument(MusicDeviceInstrumentID) override { return 0; }
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inNumberFrames) override;

    // ---- used by AUVSTPlugin ----
    void addMidi(uint8_t s, uint8_t d1, uint8_t d2, UInt32 offset, bool noteOn);
    VstTimeInfo* fillTimeInfo(VstInt32 filter);
    double sampleRate() const { return sampleRate_; }
    UInt32 maxFrames() const { return maxFrames_; }
    AudioComponentInstance instance() const { return mComponentInstance; }
    void setIdle(bool on) { idle_ = on; }
    AUVSTPlugin* plugin() { return plugin_.get(); }
    // The view registered through the private view property (null when none).
    void* view() const { return view_; }
    int32_t droppedEvents() const { return dropped_.load(); }
    // Render thread: the events the last render handed to the plug-in (at most kEventCapacity).
    int32_t eventsTaken() const { return eventsTaken_; }

    // The idle timer's tick: the editor idles while the idle flag is set.
    static void Idle(EventLoopTimerRef timer, void* user);
    void fxIdle();
    bool idleFlag() const { return idle_; }
    bool hasIdleTimer() const { return idleTimer_ != nullptr; }

    static VstIntPtr VST2AUAudioMasterCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                               void* ptr, float opt);

private:
    void recomputeLatency();

    std::unique_ptr<AUVSTPlugin> plugin_;
    AEffect* effect_ = nullptr;
    std::vector<CFStringRef> names_;
    double sampleRate_ = 44100.0;
    double latency_ = 0.0, tail_ = 0.0;
    UInt32 maxFrames_ = 1024;
    UInt32 bypass_ = 0;
    UInt32 renderQuality_ = 127;
    // The editor is idled by the wrapper's own 40 ms timer (a host may run no view timer).
    bool idle_ = true;
    EventLoopTimerRef idleTimer_ = nullptr;
    void* view_ = nullptr;
    std::vector<uint8_t> inputConnected_;

    // Frame offsets beyond this are taken as this (the plug-in keeps such events for later blocks).
    static constexpr UInt32 kLatestFrame = 1u << 30;
    // MIDI from any thread; a release that finds it full keeps its place and its frame.
    EventRing ring_{platform::RingCells<kRingSize>{}};
    std::atomic<int32_t> dropped_{0};
    // Render-thread buffers handed to the plug-in, each an allocation of its own of exactly
    // kEventCapacity entries.
    struct EventList {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[kEventCapacity];
    };
    std::unique_ptr<VstMidiEvent[]> renderEvents_;
    std::unique_ptr<EventList> list_;
    int32_t eventsTaken_ = 0;

    VstTimeInfo timeInfo_{};
    const AudioTimeStamp* renderStamp_ = nullptr;
};

OSStatus SarnDispatch(ComponentParameters* params, Sarn* object);
