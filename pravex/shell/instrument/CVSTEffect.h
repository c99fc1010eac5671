// OSTDIG::CVSTEffect: the Audio Unit music device of Pravex1Demo. It owns one instance's bank
// of 512 programs with its copies, the event queue and render slicing, the engine, the editor
// registry and the values it shows to editors, the program clipboard, the user folder and the
// factory-bank installer.
//
// Besides the Audio Unit operations the class carries a program, parameter and chunk interface
// of its own (the lower-case methods) that the editor reaches through the custom properties
// 64001-64040 and that the engine uses on the render thread (IEngineHost).
//
// Threads: the host's main thread constructs, initialises, resets, cleans up and sets
// properties, parameters and state; Render comes on the audio thread; MIDI on the audio thread
// or another. Producers of events never wait (CEventQueue); Reset and Cleanup mute the render
// and wait out one in flight before they touch the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <AudioToolbox/AudioUnitUtilities.h>
#include <CoreFoundation/CoreFoundation.h>

#include "platform/sdk/au/AUInstrumentBase.h"
#include "pravex/shell/CSynthEngine.h"
#include "pravex/shell/IEngineHost.h"
#include "pravex/shell/instrument/EditorLink.h"
#include "pravex/shell/instrument/EventQueue.h"
#include "pravex/shell/programs/CFactoryBankInstaller.h"
#include "pravex/shell/programs/CVstProgram.h"
#include "pravex/shell/programs/ProgramBank.h"

namespace OSTDIG {

constexpr const char* kBundleIdentifier = "com.example.Pravex1Demo";
constexpr const char* kChunkStateKey = "pravex1-data";
constexpr UInt32 kComponentVersion = 0x20200;

class CVSTEffect : public AUMonotimbralInstrumentBase,
                   public IEngineHost,
                   public IFactoryBankOwner {
public:
    explicit CVSTEffect(AudioComponentInstance inComponentInstance);
    ~CVSTEffect() override;

    // The patch builder every engine made from now on uses (null: an empty graph, silence).
    static void SetPatchBuilder(IPatchBuilder* builder);

    // ---- Audio Unit operations ----
    OSStatus Version() override { return OSStatus(kComponentVersion); }
    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, UInt32& outDataSize,
                             Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, const void* inData,
                         UInt32 inDataSize) override;
    OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                          AudioUnitElement inElement, AudioUnitParameterValue& outValue) override;
    OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                          AudioUnitElement inElement, AudioUnitParameterValue inValue,
                          UInt32 inBufferOffsetInFrames) override;
    OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                              AudioUnitParameterInfo& outParameterInfo) override;
    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inNumberFrames) override;
    OSStatus SaveState(CFPropertyListRef* outData) override;
    OSStatus RestoreState(CFPropertyListRef inData) override;
    int GetNumCustomUIComponents() override { return 1; }
    void GetUIComponentDescs(ComponentDescription* inDescArray) override;
    // Global scope: the base checks only; input and output scope: an existing bus also keeps its
    // channel count.
    bool ValidFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                     const CAStreamBasicDescription& inNewFormat) override;
    OSStatus HandleNoteOn(UInt8 inChannel, UInt8 inNoteNumber, UInt8 inVelocity,
                          UInt32 inStartFrame) override;
    OSStatus HandleNoteOff(UInt8 inChannel, UInt8 inNoteNumber, UInt8 inVelocity,
                           UInt32 inStartFrame) override;
    OSStatus HandleNonNoteEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2,
                                UInt32 inStartFrame) override;

    // ---- Program, parameter and chunk interface ----
    int getProgram() override { return m_bank.GetCurrent(); }
    virtual bool updateDisplay();
    virtual void setProgram(int index);
    virtual void setProgramName(const char* text);
    virtual void getProgramName(char* text);
    virtual bool getProgramNameIndexed(int category, int index, char* text);
    virtual void setParameter(int index, float value);
    float getParameter(int index) override;
    virtual void getParameterName(int index, char* text);
    virtual void getParameterLabel(int index, char* text);
    virtual void getParameterDisplay(int index, char* text);
    virtual bool getEffectName(char* text);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    int32_t getVendorVersion() override;
    virtual int32_t getChunk(void** data, bool isPreset);
    virtual int32_t setChunk(const void* data, int32_t size, bool isPreset);
    virtual int getNumMidiInputChannels() { return 1; }
    virtual int getNumMidiOutputChannels() { return 0; }
    virtual void int2string(int32_t value, char* text, int maxLen);
    virtual void float2string(float value, char* text, int maxLen);

    void SetProgramFromMidi(int offset, int index) override;
    void InitProgram(int index) { m_bank.InitProgram(index); }
    void StoreParameter(int index, float value) override;
    float GetHostTempo();
    int SaveFxFile(const char* path, bool asProgram);
    int LoadFxFile(const char* path, bool asProgram, bool bigEndianHeader);
    // A parameter change queued here belongs to the program current now.
    void AddEvent(int32_t time, int32_t type, uint32_t data, float value)
    {
        m_queue.AddEvent(time, type, data, value, m_bank.GetSelection().number);
    }

    // ---- Editor link ----
    bool GetCustomProperty(uint32_t id, void* data, uint32_t size) override;
    bool SetCustomProperty(uint32_t id, const void* data, uint32_t size) override;
    // The status of a custom property set: noErr handled, -10851 refused data, -10879 no
    // handler for the id.
    OSStatus SetCustomPropertyStatus(uint32_t id, const void* data, uint32_t size);
    void SendToEditors(int code, void* p1, void* p2) override;
    void OnEngineNotify(int code, void* p1, void* p2) override;

    // ---- Program editing commands ----
    void CopyPreset();
    void PastePreset();
    void InsertPreset();
    void DeletePreset();
    void InitPreset();
    void RandomizePreset();
    void ResetPreset();

    // ---- Inspection ----
    CProgramBank& Bank() { return m_bank; }
    CEventQueue& Queue() { return m_queue; }
    CSynthEngine* Engine() { return m_engine.get(); }
    const CEditorRegistry& Editors() const { return m_editors; }
    bool IsEngineInitialised() const { return m_initialised.load(std::memory_order_acquire); }
    const char* UserFolder() const { return m_userFolder; }
    const char* PluginPath() const { return m_pluginPath; }
    bool ClipboardValid() const { return m_clipboardValid; }

private:
    void SetUpInstance();
    void InitInstance();
    void BuildUserFolder();
    // The host's tempo from its beat-and-tempo callback; 120 without one.
    float QueryHostTempo();
    // setProgramName on program index (0..511), which stays the one named whatever becomes
    // current meanwhile; message 7 carries that index.
    void NameProgram(int index, const char* text);
    // setProgram(c), program c named with its own name, message 8 when asked, updateDisplay.
    // The caller's c holds through every step, so a program change from MIDI on the render
    // thread meanwhile cannot have another program renamed.
    void Announce(int c, bool withProgramList);
    // setParameter on the program of selection: the value is clipped and stored in that
    // program's record; while the selection is the newest one it is also published to the
    // element and the editors and queued for the engine, marked with the selection, so that a
    // render drops it once another program has been selected since.
    void WriteParameter(const CProgramBank::Selection& selection, int index, float value);
    // StoreParameter on the program of selection: stored, and published while it is the newest
    // one (then true).
    bool StoreParameterTo(const CProgramBank::Selection& selection, int index, float value);
    // The value to the element and to every editor (message 1).
    void Publish(int index, float value);
    // A selection's value of parameter index: read from its program's record (stored back only
    // to clip a loaded value), published, and handed to send for the engine; read again after
    // sending, and a newer value sent as well, so that the last value the engine receives is the
    // record's even when a writer queued its own before it. False once another program has
    // been selected.
    template <class Send>
    bool SendSelected(const CProgramBank::Selection& selection, int index, Send send);
    void ReportError(const char* text);
    void AfterLoad(bool bankMode, bool fileLoad);
    float NextRandom();

    CProgramBank m_bank;
    CVstProgram m_clipboard{};
    bool m_clipboardValid = false;
    CEventQueue m_queue;
    std::unique_ptr<CSynthEngine> m_engine;
    float* m_engineLeft = nullptr;
    float* m_engineRight = nullptr;
    std::atomic<bool> m_initialised{false};
    bool m_everInitialised = false;
    std::atomic<bool> m_clearEffectsRequest{false};
    std::unique_ptr<CFactoryBankInstaller> m_installer;
    CEditorRegistry m_editors;
    char m_userFolder[kMaxPathChars + 1] = {};
    char m_pluginPath[kMaxPathChars + 1] = {};
    std::atomic<int32_t> m_voicesUsed{0};
    std::atomic<int32_t> m_voicesMax{0};
    std::atomic<float> m_meterLeft{0.f};
    std::atomic<float> m_meterRight{0.f};
    std::atomic<float> m_midiLearnMode{0.f};
    std::atomic<float> m_arpPageValue{0.f};
    std::atomic<int32_t> m_editorPage{0};
    std::atomic<int32_t> m_lastParameter{0};
    // Orders a write of a record value before what it queues against a selection's sending of
    // that value before its second look (StoreParameterTo, SendSelected): each takes a turn.
    std::atomic<uint32_t> m_valueTurns{0};
    AudioComponentInstance m_componentInstance;
};

OSStatus CVSTEffectDispatch(ComponentParameters* params, CVSTEffect* object);

}  // namespace OSTDIG
