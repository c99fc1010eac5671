// The core dispatcher of AudioEffect: program, parameter text, set-up and chunk opcodes, and the
// editor opcodes. Host buffers get at most their capacity (aeffectx.h) including the terminator.
#include <cmath>
#include <cstdint>

#include "TextStage.h"
#include "aeffeditor.h"
#include "audioeffect.h"

using vst2sdk::TextStage;

namespace {

// The finite test must come first: comparisons with NaN are false, so NaN would pass both limits
// unchanged. Infinity also becomes 44100, not 192000.
float clampSampleRate(float rate) {
    if (!std::isfinite(rate)) return 44100.0f;
    if (rate < 8000.0f) return 8000.0f;
    if (rate > 192000.0f) return 192000.0f;
    return rate;
}

// Limits the size while it is still pointer-wide. Narrowing first would turn 4294967360 (2^32 +
// 64) into 64; here it becomes 65536.
VstInt32 clampBlockSize(VstIntPtr size) {
    if (size < 1) return 1;
    if (size > 65536) return 65536;
    return static_cast<VstInt32>(size);
}

}  // namespace

// The handled flag, not the result, decides whether to go on, because 0 is also a valid answer of
// a known opcode.
VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    bool handled = false;
    VstIntPtr result = dispatchCore(opcode, index, value, ptr, opt, handled);
    if (handled) return result;
    result = dispatchEditor(opcode, index, value, ptr, opt, handled);
    if (handled) return result;
    return 0;
}

// Sets handled up front and clears it only in the default case, so an early return for a bad
// argument still ends the search. A new opcode needs nothing more than its case.
VstIntPtr AudioEffect::dispatchCore(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                    float opt, bool& handled) {
    handled = true;
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // Compared at full width before the cast. An out-of-range program is ignored, and with
        // numPrograms at 0 no change gets through.
        if (value >= 0 && value < cEffect.numPrograms) setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName: {
        if (!ptr) return 0;
        char name[kVstProgramNameCapacity];
        // The plug-in gets a local copy of at most 31 characters, so a longer host string is cut
        // before setProgramName sees it.
        vst2sdk::copyText(name, static_cast<const char*>(ptr), sizeof(name));
        setProgramName(name);
        return 0;
    }
    case effGetProgramName: {
        if (!ptr) return 0;
        // The stage begins with the host's own bytes, so a plug-in that writes nothing hands the
        // old text back, cut to 31 characters.
        TextStage stage(ptr, kVstProgramNameCapacity);
        getProgramName(stage.text());
        stage.deliver(static_cast<char*>(ptr), kVstProgramNameCapacity);
        return 0;
    }
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: {
        if (!ptr) return 0;
        // The three texts share one capacity, so a single stage serves them and only the getter
        // differs.
        TextStage stage(ptr, kVstParamTextCapacity);
        if (opcode == effGetParamLabel)
            getParameterLabel(index, stage.text());
        else if (opcode == effGetParamDisplay)
            getParameterDisplay(index, stage.text());
        else
            getParameterName(index, stage.text());
        stage.deliver(static_cast<char*>(ptr), kVstParamTextCapacity);
        return 0;
    }
    case effSetSampleRate:
        setSampleRate(clampSampleRate(opt));
        return 0;
    case effSetBlockSize:
        setBlockSize(clampBlockSize(value));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effGetChunk: {
        if (!ptr) return 0;
        void** data = static_cast<void**>(ptr);
        *data = nullptr;
        // A nonzero index asks for one program, zero for the whole bank. The host receives the
        // address the plug-in stores in data; nothing is copied here.
        VstInt32 size = getChunk(data, index != 0);
        // Size and pointer must agree: if either is missing, the host sees both null and 0.
        if (size <= 0 || !*data) {
            *data = nullptr;
            return 0;
        }
        return size;
    }
    case effSetChunk:
        // The upper bound protects the cast: a size of 4294967312 (2^32 + 16) would otherwise
        // arrive as 16.
        if (!ptr || value <= 0 || value > INT32_MAX) return 0;
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        handled = false;
        return 0;
    }
}

VstIntPtr AudioEffect::dispatchEditor(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt, bool& handled) {
    handled = true;
    switch (opcode) {
    case effEditGetRect: {
        if (!ptr) return 0;
        ERect** rect = static_cast<ERect**>(ptr);
        *rect = nullptr;
        if (!editor) return 0;
        bool ok = editor->getRect(rect);
        // Success needs both the editor's true and a rectangle pointer, since the host reads
        // through that pointer when told 1.
        return ok && *rect ? 1 : 0;
    }
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
#if VST2SDK_EDITOR_IDLE_CALL
        // This build's editor is idled by the plug-in through editorIdleCall, never by the host.
        return 0;
#else
        if (!editor) return 0;
        editor->idle();
        return 1;
#endif
    case effEditDraw:
    case effEditMouse:
    case effEditKey:
    case effEditTop:
    case effEditSleep:
    case effIdentify:
        return 0;
    default:
        handled = false;
        return 0;
    }
}
