// The Audio Unit shell: presents the instance made by createArbelInstance as an Audio Unit
// effect ('aufx', 'QtLx', 'dRvt') with one stereo input and output. Parameter IDs are automation
// indices and values are normalised 0..1; the shell converts with each property's skew curve.
//
// Threads: properties, parameters and state come from the host's threads; Render runs on the
// audio thread. SetParameter stores the value in a lock-free slot (HostValueSlots) that the next
// render collects into its event list, so the two never touch the list at the same time;
// GetParameter answers a value still waiting there. A state load, the host's or one the editor
// makes from its presets, supersedes the values that arrived before it and none that arrived
// after it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/sdk/au/AUEffectBase.h"
#include "sulvex/framework/ArbelCallback.h"
#include "sulvex/framework/ArbelMidiEvent.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/AudioBusInformation.h"
#include "sulvex/framework/HostValueSlots.h"
#include "sulvex/framework/ParameterChangeListener.h"
#include "sulvex/framework/ParameterEventList.h"

namespace Arbel {

class ArbelAU : public AUEffectBase, public ParameterChangeListener, public ArbelCallback {
public:
    // Custom properties.
    enum : AudioUnitPropertyID { kPropertyPrivateFlag = 1000, kPropertyInstance = 70001, kPropertyView = 70002 };

    explicit ArbelAU(AudioComponentInstance instance);
    ~ArbelAU() override;

    // --- component basics ---
    OSStatus Version() override { return 0x10001; }
    OSStatus Initialize() override { return noErr; }
    void Cleanup() override {}
    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override;
    bool BusCountWritable(AudioUnitScope) override { return false; }
    bool StreamFormatWritable(AudioUnitScope, AudioUnitElement) override { return true; }
    bool SupportsRampAndTail() override { return true; }
    UInt32 SupportedNumChannels(const AUChannelInfo** info) override;
    // The instance's latency in samples over the current sample rate.
    Float64 GetLatency() override;
    Float64 GetTailTime() override { return 3600.0; }
    bool SupportsTail() override { return true; }
    int GetNumCustomUIComponents() override { return 1; }
    void GetUIComponentDescs(ComponentDescription* descs) override;

    // --- properties ---
    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& size, Boolean& writable) override;
    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* data) override;
    OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* data, UInt32 size) override;

    // --- parameters ---
    OSStatus GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, UInt32& count) override;
    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info) override;
    OSStatus GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue& value) override;
    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffset) override;

    // --- state ---
    OSStatus SaveState(CFPropertyListRef* data) override;
    OSStatus RestoreState(CFPropertyListRef data) override;

    // --- render and formats (ArbelAURender.cpp) ---
    OSStatus Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 frames) override;
    void SetMaxFramesPerSlice(UInt32 frames) override;
    OSStatus ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                const CAStreamBasicDescription& oldFormat,
                                const CAStreamBasicDescription& newFormat) override;
    // Refreshes the shell's host time record from the host's callbacks; copies it when given.
    virtual void getTimeInfo(CHostTimeInfo* info);

    // --- MIDI: queued for the next render ---
    virtual OSStatus HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 startFrame);
    virtual OSStatus HandleNoteOn(UInt8, UInt8, UInt8, UInt32) { return noErr; }
    virtual OSStatus HandleNoteOff(UInt8, UInt8, UInt8, UInt32) { return noErr; }
    virtual OSStatus StartNote() { return -1; }
    virtual OSStatus StopNote() { return -1; }

    // --- ArbelCallback ---
    bool CB_sendMidiEventToHost(ArbelMidiEvent*) override { return false; }
    bool CB_getHostVendorString(char* text) override;
    bool CB_getHostProductString(char* text) override;
    long CB_getHostVendorVersion() override { return 0; }
    bool CB_updateHostDisplay() override { return false; }
    bool CB_ioChanged() override { return false; }
    bool CB_setNumStereoInputs(int) override { return false; }
    bool CB_setNumStereoOutputs(int) override { return false; }
    bool CB_setOutputLatency(int samples) override;
    bool CB_beginEdit(int index) override;
    bool CB_endEdit(int index) override;
    uint64_t CB_beginStateLoad() override { return m_hostValues->beginLoad(); }
    void CB_endStateLoad(bool accepted, uint64_t mark) override { m_hostValues->endLoad(accepted, mark); }

    // --- listener of the automatable properties ---
    void parameterChanged(ParameterProperty* p) override;

    ArbelOS* getInstance() const { return m_instance.get(); }
    // MIDI events dropped so far because the queue was busy or full.
    long getDroppedMidiEvents() const { return m_midiDropped.load(); }
    // Slice length at this rate for a block of `frames` (at least one frame).
    static UInt32 sliceFrames(double sampleRate, UInt32 frames);

private:
    ParameterProperty* automatable(AudioUnitParameterID id) const;
    void sendParameterEvent(AudioUnitEventType type, AudioUnitParameterID id);
    void prepareBlockSize(UInt32 frames);

    std::atomic<UInt32> m_largestFrames{0};
    int m_numInputs = 2;
    int m_numOutputs = 2;
    AudioTimeStamp m_timeStamp{};
    CHostTimeInfo m_time;  // audio thread
    std::unique_ptr<ArbelOS> m_instance;
    float* m_inputs[2] = {nullptr, nullptr};
    float* m_outputs[2] = {nullptr, nullptr};
    std::atomic<double> m_sampleRate{44100.0};
    UInt32 m_initialBlockSize = 1024;
    std::atomic<UInt32> m_bypass{0};
    std::atomic<UInt32> m_renderQuality{127};
    std::atomic<UInt32> m_offlineRender{0};
    std::atomic<void*> m_view{nullptr};
    std::unique_ptr<CFStringRef[]> m_parameterNames;
    int m_numParameters = 0;
    SInt32 m_presetNumber = -1;
    CFStringRef m_presetName = nullptr;
    std::atomic<bool> m_notifying{false};
    std::atomic<bool> m_hostSetting{false};
    CFStringRef m_hostName = nullptr;
    AUNumVersion m_hostVersion{};
    ParameterEventList m_events;  // audio thread
    std::unique_ptr<HostValueSlots> m_hostValues;

    // MIDI waiting for the render. Nobody waits for the lock: a sender that finds it taken, or
    // the queue full, drops the event and counts it; a render that finds it taken leaves the
    // queue for the next one.
    static constexpr int kMidiCapacity = 256;
    std::mutex m_midiLock;
    ArbelMidiEvent m_midi[kMidiCapacity];
    int m_midiCount = 0;
    std::atomic<long> m_midiDropped{0};
};

}  // namespace Arbel
