/*
 * Connects the C record that a VST 2 host holds to the C++ plug-in object. The constructor fills
 * the AEffect with plain functions, and these find the object again through the record's object
 * pointer, bound the indices, values and frame counts the host passes, and call the matching
 * virtual method. Calls the other way go through callHost, which hands the host the same record.
 * The flag setters change bits inside that record, so they need no call to the host.
 */
#include "audioeffect.h"

#include <cmath>
#include <cstring>

#include "aeffeditor.h"

namespace vst2sdk {

// strnlen stops at capacity - 1, so a long source is not read past the part that fits and the
// terminator has room. With capacity 8, a 10-character source gives 7 characters and the zero. A
// null destination or zero capacity writes nothing.
void copyText(char* destination, const char* source, size_t capacity) {
    if (!destination || capacity == 0) return;
    size_t n = source ? strnlen(source, capacity - 1) : 0;
    std::memcpy(destination, source, n);
    destination[n] = 0;
}

}  // namespace vst2sdk

namespace {

AudioEffect* effectOf(AEffect* e) {
    return e ? static_cast<AudioEffect*>(e->object) : nullptr;
}

VstIntPtr dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt) {
    AudioEffect* effect = effectOf(e);
    if (!effect) return 0;
    // The object handles effClose while it is still whole and is deleted afterwards. The record is
    // a member of that object, so e is invalid from here on. The answer is 1 whatever the
    // dispatcher returned.
    if (opcode == effClose) {
        effect->dispatcher(opcode, index, value, ptr, opt);
        delete effect;
        return 1;
    }
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

// Host values: indices outside the parameter list are ignored, values are kept to 0..1 (NaN 0).
void setParameterClass(AEffect* e, VstInt32 index, float value) {
    AudioEffect* effect = effectOf(e);
    if (!effect || index < 0 || index >= e->numParams) return;
    // Comparisons with NaN are false, so the negated test catches it; a plain value < 0 would let
    // it through.
    if (!(value >= 0.0f)) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    effect->setParameter(index, value);
}

float getParameterClass(AEffect* e, VstInt32 index) {
    AudioEffect* effect = effectOf(e);
    if (!effect || index < 0 || index >= e->numParams) return 0.0f;
    return effect->getParameter(index);
}

void processReplacingClass(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
    if (AudioEffect* effect = effectOf(e)) effect->processReplacing(inputs, outputs, frames < 0 ? 0 : frames);
}

void processDoubleReplacingClass(AEffect* e, double** inputs, double** outputs, VstInt32 frames) {
    if (AudioEffect* effect = effectOf(e))
        effect->processDoubleReplacing(inputs, outputs, frames < 0 ? 0 : frames);
}

void setFlag(AEffect& e, VstInt32 flag, bool state) {
    if (state)
        e.flags |= flag;
    else
        e.flags &= ~flag;
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : sampleRate(44100.0f),
      editor(nullptr),
      audioMaster(audioMaster),
      numPrograms(numPrograms),
      numParams(numParams),
      curProgram(0),
      blockSize(1024) {
    // Fields not assigned below, such as initialDelay, start at zero.
    std::memset(&cEffect, 0, sizeof(cEffect));
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    // The deprecated accumulating entry renders as processReplacing does.
    cEffect.process = processReplacingClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    // One input and two outputs are only defaults; a plug-in replaces them with setNumInputs and
    // setNumOutputs.
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    // effectOf casts this pointer back to AudioEffect*, the same type stored here, so the round
    // trip holds for derived classes too.
    cEffect.object = this;
    cEffect.uniqueID = CCONST('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingClass;
    cEffect.processDoubleReplacing = processDoubleReplacingClass;
}

AudioEffect::~AudioEffect() = default;

// Calls the virtual setParameter directly, so the index check and clamping of setParameterClass do
// not apply here; the caller must pass values in range.
void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setProgram(VstInt32 program) {
    if (program >= 0 && program < numPrograms) curProgram = program;
}

void AudioEffect::canProcessReplacing(bool state) { setFlag(cEffect, effFlagsCanReplacing, state); }
void AudioEffect::canDoubleReplacing(bool state) {
    setFlag(cEffect, effFlagsCanDoubleReplacing, state);
}
void AudioEffect::programsAreChunks(bool state) { setFlag(cEffect, effFlagsProgramChunks, state); }

void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(cEffect, effFlagsHasEditor, newEditor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// No host and a host answering 0 both count as version 1, so callers do not see 0.
VstInt32 AudioEffect::getMasterVersion() {
    if (!audioMaster) return 1;
    VstInt32 version = static_cast<VstInt32>(callHost(audioMasterVersion));
    return version ? version : 1;
}

VstInt32 AudioEffect::getCurrentUniqueId() {
    return static_cast<VstInt32>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

// The host answers 0 for a connected pin.
bool AudioEffect::isInputConnected(VstInt32 input) {
    // Value 0 asks about an input, 1 about an output. Without a host callHost gives 0, so the pin
    // counts as connected.
    return callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffect::isOutputConnected(VstInt32 output) {
    return callHost(audioMasterPinConnected, output, 1) == 0;
}

bool AudioEffect::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }
bool AudioEffect::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }
bool AudioEffect::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }
