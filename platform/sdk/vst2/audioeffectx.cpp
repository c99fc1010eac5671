/*
 * Implements the host queries and set-up flags of AudioEffectX as thin wrappers over callHost. A
 * query sends one opcode and converts the pointer-sized answer to the type its caller wants;
 * without a host the answer is 0, which reads as false, zero or null. The sample rate and block
 * size queries also store a usable answer in the fields inherited from AudioEffect.
 */
#include "audioeffectx.h"

#include <cstring>

#include "TextStage.h"

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms,
                           VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

AudioEffectX::~AudioEffectX() = default;

// Derived from the flag that isSynth sets; a plug-in of another category has to override this.
VstPlugCategory AudioEffectX::getPlugCategory() {
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

void AudioEffectX::isSynth(bool state) {
    if (state)
        cEffect.flags |= effFlagsIsSynth;
    else
        cEffect.flags &= ~effFlagsIsSynth;
}

void AudioEffectX::noTail(bool state) {
    if (state)
        cEffect.flags |= effFlagsNoSoundInStop;
    else
        cEffect.flags &= ~effFlagsNoSoundInStop;
}

// The answer carries an address, so callers must check for null before reading the time info.
VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

// Only an answer of exactly 1 counts as success, not just a non-zero one.
bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

double AudioEffectX::updateSampleRate() {
    VstIntPtr rate = callHost(audioMasterGetSampleRate);
    // The rate arrives as an integer, and zero or a negative answer leaves the stored rate as it
    // was.
    if (rate > 0) sampleRate = static_cast<float>(rate);
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize() {
    VstIntPtr size = callHost(audioMasterGetBlockSize);
    // The upper bound keeps the narrowing cast from changing the number.
    if (size > 0 && size <= INT32_MAX) blockSize = static_cast<VstInt32>(size);
    return blockSize;
}

VstInt32 AudioEffectX::getInputLatency() {
    return static_cast<VstInt32>(callHost(audioMasterGetInputLatency));
}
VstInt32 AudioEffectX::getOutputLatency() {
    return static_cast<VstInt32>(callHost(audioMasterGetOutputLatency));
}
VstInt32 AudioEffectX::getCurrentProcessLevel() {
    return static_cast<VstInt32>(callHost(audioMasterGetCurrentProcessLevel));
}
VstInt32 AudioEffectX::getAutomationState() {
    return static_cast<VstInt32>(callHost(audioMasterGetAutomationState));
}

bool AudioEffectX::getHostVendorString(char* text) {
    if (!text) return false;
    // The host writes into the stage instead of the caller's buffer, and deliver then gets the
    // capacity to respect. It runs even when the host answered 0.
    vst2sdk::TextStage stage(nullptr, 0);
    bool ok = callHost(audioMasterGetVendorString, 0, 0, stage.text()) != 0;
    stage.deliver(text, kVstVendorTextCapacity);
    return ok;
}

bool AudioEffectX::getHostProductString(char* text) {
    if (!text) return false;
    vst2sdk::TextStage stage(nullptr, 0);
    bool ok = callHost(audioMasterGetProductString, 0, 0, stage.text()) != 0;
    stage.deliver(text, kVstHostProductCapacity);
    return ok;
}

VstInt32 AudioEffectX::getHostVendorVersion() {
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

VstIntPtr AudioEffectX::hostVendorSpecific(VstInt32 lArg1, VstIntPtr lArg2, void* ptrArg,
                                           float floatArg) {
    return callHost(audioMasterVendorSpecific, lArg1, lArg2, ptrArg, floatArg);
}

VstInt32 AudioEffectX::canHostDo(char* text) {
    // A null text is answered with 0, don't know, without asking the host.
    return text ? static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, text)) : 0;
}

VstInt32 AudioEffectX::getHostLanguage() {
    return static_cast<VstInt32>(callHost(audioMasterGetLanguage));
}

void AudioEffectX::wantEvents(VstInt32 filter) { callHost(audioMasterWantMidi, 0, filter); }

bool AudioEffectX::needIdle() { return callHost(audioMasterNeedIdle) != 0; }
