// The VST 2 shell: presents the instance made by createArbelInstance to VST 2.4 hosts as a stereo
// effect, turns host automation into sample-stamped events applied between 2 ms slices (held to
// the next half beat while the transport plays), and reports edits made in the editor to the
// host as automation.
//
// Threads: setParameter, chunk, program and editor calls come from the host's main thread;
// processReplacing runs on the audio thread. setParameter only stores the value in a lock-free
// slot per parameter (HostValueSlots); the render collects the slots into its event list, and
// getParameter answers a value still waiting there. A chunk load, the host's or one the editor
// makes from its presets, supersedes the values that arrived before it and none that arrived
// after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audioeffectx.h"
#include "sulvex/framework/ArbelCallback.h"
#include "sulvex/framework/ArbelOS.h"
#include "sulvex/framework/AudioBusInformation.h"
#include "sulvex/framework/HostValueSlots.h"
#include "sulvex/framework/ParameterChangeListener.h"
#include "sulvex/framework/ParameterEventList.h"

namespace Arbel {

class ArbelVST : public AudioEffectX, public ParameterChangeListener, public ArbelCallback {
public:
    ArbelVST(audioMasterCallback audioMaster, int numPrograms, int numParams);
    ~ArbelVST() override;

    ArbelOS* getInstance() const { return m_instance.get(); }

    // --- host calls ---
    void suspend() override;
    void resume() override;
    void setSampleRate(float sr) override;
    void setBlockSize(VstInt32 n) override;
    bool setBypass(bool on) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    bool canParameterBeAutomated(VstInt32 index) override;
    bool getParameterProperties(VstInt32 index, VstParameterProperties* props) override;
    bool string2parameter(VstInt32, char*) override { return false; }
    VstInt32 getProgram() override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char*) override {}
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override;
    VstInt32 processEvents(VstEvents* events) override;
    VstInt32 canDo(char* text) override;
    bool getInputProperties(VstInt32 index, VstPinProperties* props) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 0x10001; }
    AEffEditor* getEditor() override;
#if VST2SDK_EDITOR_IDLE_CALL
    void editorIdleCall() override;
#endif
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;

    // --- ArbelCallback ---
    bool CB_sendMidiEventToHost(ArbelMidiEvent*) override { return false; }
    bool CB_getHostVendorString(char* text) override { return getHostVendorString(text); }
    bool CB_getHostProductString(char* text) override { return getHostProductString(text); }
    long CB_getHostVendorVersion() override { return getHostVendorVersion(); }
    bool CB_updateHostDisplay() override { return updateDisplay(); }
    bool CB_ioChanged() override { return ioChanged(); }
    bool CB_setNumStereoInputs(int pairs) override;
    bool CB_setNumStereoOutputs(int pairs) override;
    bool CB_setOutputLatency(int samples) override;
    bool CB_beginEdit(int index) override;
    bool CB_endEdit(int index) override;
    uint64_t CB_beginStateLoad() override { return m_hostValues->beginLoad(); }
    void CB_endStateLoad(bool accepted, uint64_t mark) override { m_hostValues->endLoad(accepted, mark); }

    // --- listener of the automatable properties ---
    void parameterChanged(ParameterProperty* p) override;

    // Length of the slices a block is cut into at this rate (at least one frame).
    static int sliceFrames(double sampleRate, int frames);

private:
    void prepeareSyncParameterSet(AudioBusInformation* bus);
    void fillTime(AudioBusInformation& bus, const VstTimeInfo& t);

    std::unique_ptr<ArbelOS> m_instance;
    std::atomic<bool> m_hostWriting{false};
    std::atomic<bool> m_reporting{false};
    std::atomic<bool> m_bypass{false};
    ParameterEventList m_events;  // audio thread
    std::unique_ptr<HostValueSlots> m_hostValues;
    VstTimeInfo m_fallbackTime{};
    // The rate and block size the render works with: the host's, and a longer block the render met.
    std::atomic<float> m_sampleRate{44100.f};
    std::atomic<VstInt32> m_blockSize{1024};
};

}  // namespace Arbel
