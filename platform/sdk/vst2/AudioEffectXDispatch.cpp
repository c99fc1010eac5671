// The 2.x dispatcher of AudioEffectX, split by group: information the host asks for, processing
// and state, and the editor's keys and knob mode. Opcodes it does not know go to AudioEffect.
#include <cstdint>

#include "TextStage.h"
#include "audioeffectx.h"

using vst2sdk::TextStage;

// Tries the groups in turn and stops at the first that sets handled, even when its result is 0. An
// opcode claimed by a group here therefore never reaches AudioEffect, so a case added here hides
// one of the same number there.
VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    bool handled = false;
    VstIntPtr result = dispatchInfo(opcode, index, value, ptr, opt, handled);
    if (handled) return result;
    result = dispatchProcessing(opcode, index, value, ptr, opt, handled);
    if (handled) return result;
    result = dispatchEditorX(opcode, index, value, ptr, opt, handled);
    if (handled) return result;
    return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
}

// Answers queries about the plug-in. Results declared as yes or no become 1 or 0, while counts,
// versions and the category pass through as numbers.
VstIntPtr AudioEffectX::dispatchInfo(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                     float opt, bool& handled) {
    handled = true;
    switch (opcode) {
    case effCanBeAutomated:
        return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: {
        if (!ptr) return 0;
        char text[kVstParamTextCapacity];
        // The text is cut to 63 characters in a local copy, so string2parameter can't touch the
        // host's string.
        vst2sdk::copyText(text, static_cast<const char*>(ptr), sizeof(text));
        return string2parameter(index, text) ? 1 : 0;
    }
    case effGetNumProgramCategories:
        return 0;
    case effGetProgramNameIndexed: {
        // value carries the category and index the program, so the category alone needs a range
        // check before it is narrowed.
        if (!ptr || value < INT32_MIN || value > INT32_MAX) return 0;
        TextStage stage(ptr, kVstProgramNameCapacity);
        bool ok = getProgramNameIndexed(static_cast<VstInt32>(value), index, stage.text());
        // Delivered even when ok is false; the host then gets whatever the stage holds, which is
        // its own earlier text if the plug-in wrote nothing.
        stage.deliver(static_cast<char*>(ptr), kVstProgramNameCapacity);
        return ok ? 1 : 0;
    }
    case effGetInputProperties:
        // The null test comes first in the condition, so the plug-in is not called without a
        // record to fill.
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString: {
        if (!ptr) return 0;
        // The same capacity must go to the stage and to deliver, as it bounds both the read from
        // and the write to the host buffer: 32 bytes for the effect name, 64 for vendor and
        // product.
        size_t capacity =
            opcode == effGetEffectName ? kVstEffectNameCapacity : kVstVendorTextCapacity;
        TextStage stage(ptr, capacity);
        bool ok = opcode == effGetEffectName     ? getEffectName(stage.text())
                  : opcode == effGetVendorString ? getVendorString(stage.text())
                                                 : getProductString(stage.text());
        stage.deliver(static_cast<char*>(ptr), capacity);
        return ok ? 1 : 0;
    }
    case effGetVendorVersion:
        return getVendorVersion();
    case effCanDo: {
        if (!ptr) return 0;
        char text[256];
        vst2sdk::copyText(text, static_cast<const char*>(ptr), sizeof(text));
        // Returned as it is, because the answer has three values: folding it to 1 or 0 would turn
        // a -1 (no) into a yes.
        return canDo(text);
    }
    case effGetTailSize:
        return getGetTailSize();
    case effGetParameterProperties:
        return ptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr))
                   ? 1
                   : 0;
    case effGetVstVersion:
        return getVstVersion();
    case effGetMidiProgramName:
    case effGetCurrentMidiProgram:
    case effGetMidiProgramCategory:
    case effHasMidiProgramsChanged:
    case effGetMidiKeyName:
        // No plug-in method is asked about MIDI programs or key names; the host gets 0.
        return 0;
    case effGetNumMidiInputChannels:
        return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
        return getNumMidiOutputChannels();
    default:
        handled = false;
        return 0;
    }
}

// Covers events, state changes and processing set-up. Values wider than 32 bits are refused where
// they would be narrowed, not clamped as the block size is in AudioEffect.
VstIntPtr AudioEffectX::dispatchProcessing(VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                           void* ptr, float opt, bool& handled) {
    handled = true;
    switch (opcode) {
    case effProcessEvents: {
        VstEvents* events = static_cast<VstEvents*>(ptr);
        // A count of 0 is still passed on, so processEvents must cope with an empty list.
        if (!events || events->numEvents < 0) return 0;
        return processEvents(events);
    }
    case effCopyProgram:
    case effConnectInput:
    case effConnectOutput:
    case effGetCurrentPosition:
    case effGetDestinationBuffer:
    case effOfflineNotify:
    case effOfflinePrepare:
    case effOfflineRun:
    case effProcessVarIo:
    case effSetSpeakerArrangement:
    case effSetBlockSizeAndSampleRate:
    case effGetErrorText:
    case effIdle:
    case effGetIcon:
    case effSetViewPosition:
    case effKeysRequired:
    case effGetSpeakerArrangement:
    case effShellGetNextPlugin:
    case effBeginLoadBank:
    case effBeginLoadProgram:
        // These opcodes are claimed with a plain 0, which keeps them from the later groups and
        // from AudioEffect. To support one, take its label out of this list and give it its own
        // case.
        return 0;
    case effSetBypass:
        // Compared with 0 rather than cast, so a nonzero value of whatever width turns bypass on.
        return setBypass(value != 0) ? 1 : 0;
    case effVendorSpecific:
        // All four arguments go through unchecked and the result comes back unchanged, since their
        // meaning is the plug-in's own; an override has to validate ptr itself.
        return vendorSpecific(index, value, ptr, opt);
    case effBeginSetProgram:
        return beginSetProgram() ? 1 : 0;
    case effEndSetProgram:
        return endSetProgram() ? 1 : 0;
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    case effSetTotalSampleToProcess:
        // A sample total can't be negative, so the lower limit is 0 here, while the pan law below
        // accepts the full signed 32-bit range.
        if (value < 0 || value > INT32_MAX) return 0;
        return setTotalSampleToProcess(static_cast<VstInt32>(value));
    case effSetPanLaw:
        if (value < INT32_MIN || value > INT32_MAX) return 0;
        return setPanLaw(static_cast<VstInt32>(value), opt) ? 1 : 0;
    case effSetProcessPrecision:
        // Only the two known precisions, 0 and 1, get through, which also makes the cast below
        // lossless.
        if (value != kVstProcessPrecision32 && value != kVstProcessPrecision64) return 0;
        return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    default:
        handled = false;
        return 0;
    }
}

VstIntPtr AudioEffectX::dispatchEditorX(VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                        void* ptr, float opt, bool& handled) {
    handled = true;
    switch (opcode) {
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!editor) return 0;
        // Rebuilds the key from three separate arguments. Return with Shift and Control held comes
        // as value 4 and opt 9.0, giving virt 4 (VKEY_RETURN) and modifier 9 (1 + 8).
        VstKeyCode key{};
        key.character = index;
        key.virt = static_cast<unsigned char>(value);
        key.modifier = static_cast<unsigned char>(opt);
        // Key down and key up differ only in this call; the 1 or 0 returned tells the host whether
        // the editor used the key.
        bool used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
        return used ? 1 : 0;
    }
    case effSetEditKnobMode:
        // Without an editor, or with a mode that doesn't fit 32 bits, the host gets the same 0 as
        // for a mode the editor refuses.
        if (!editor || value < INT32_MIN || value > INT32_MAX) return 0;
        return editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    default:
        handled = false;
        return 0;
    }
}
