// The VST 2.4 extension of AudioEffect: events, parameter and pin properties, names, bypass,
// vendor-specific calls and the host queries of the 2.x interface.
#pragma once

#include "aeffeditor.h"
#include "audioeffect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt) override;

    // ---- Called by the host (main thread unless noted) ----
    // Called on the audio thread, before processReplacing of the block the events belong to.
    virtual VstInt32 processEvents(VstEvents* events) { return 0; }
    virtual bool canParameterBeAutomated(VstInt32 index) { return true; }
    virtual bool string2parameter(VstInt32 index, char* text) { return false; }
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
        return false;
    }
    virtual bool getParameterProperties(VstInt32 index, VstParameterProperties* p) { return false; }
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties) { return false; }
    virtual VstPlugCategory getPlugCategory();
    virtual bool setBypass(bool onOff) { return false; }
    virtual bool getEffectName(char* name) { return false; }
    virtual bool getVendorString(char* text) { return false; }
    virtual bool getProductString(char* text) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 lArg, VstIntPtr lArg2, void* ptrArg, float floatArg) {
        return 0;
    }
    // 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canDo(char* text) { return 0; }
    virtual VstInt32 getVstVersion() { return 2400; }
    // Tail in samples: 0 for the default, 1 for none.
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }
    virtual bool setProcessPrecision(VstInt32 precision) { return false; }
    virtual VstInt32 getNumMidiInputChannels() { return 0; }
    virtual VstInt32 getNumMidiOutputChannels() { return 0; }
    virtual bool setPanLaw(VstInt32 type, float value) { return false; }
    virtual VstInt32 setTotalSampleToProcess(VstInt32 value) { return value; }

    // ---- Set-up helpers ----
    virtual void isSynth(bool state = true);
    virtual void noTail(bool state = true);

    // ---- Calls to the host ----
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    virtual bool sendVstEventsToHost(VstEvents* events);
    virtual bool ioChanged();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual double updateSampleRate();
    virtual VstInt32 updateBlockSize();
    virtual VstInt32 getInputLatency();
    virtual VstInt32 getOutputLatency();
    virtual VstInt32 getCurrentProcessLevel();
    virtual VstInt32 getAutomationState();
    // The host's texts, cut to kVstVendorTextCapacity (text must hold that many bytes).
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual VstInt32 getHostVendorVersion();
    virtual VstIntPtr hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg,
                                         float floatArg);
    // 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canHostDo(char* text);
    virtual VstInt32 getHostLanguage();
    virtual void wantEvents(VstInt32 filter = 1);
    virtual bool needIdle();

private:
    VstIntPtr dispatchInfo(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt,
                           bool& handled);
    VstIntPtr dispatchProcessing(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt, bool& handled);
    VstIntPtr dispatchEditorX(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt, bool& handled);
};

// Supplied by the plug-in: creates its effect object, which the host's effClose deletes.
AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
