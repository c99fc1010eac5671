// The VST 2.4 binary interface between a host and a plug-in: the AEffect record, the entry-point
// and callback signatures, and the opcode numbers. Layouts are those a 64-bit Linux VST 2 host
// expects (pointers 8 bytes, VstIntPtr = intptr_t); the static_asserts below pin them down.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int16_t VstInt16;
typedef int32_t VstInt32;
typedef int64_t VstInt64;
typedef intptr_t VstIntPtr;

struct AEffect;

// Called by the plug-in to talk to the host (any thread; see the host opcodes below).
typedef VstIntPtr (*audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                         VstIntPtr value, void* ptr, float opt);
typedef VstIntPtr (*AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                           VstIntPtr value, void* ptr, float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                   VstInt32 sampleFrames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                         VstInt32 sampleFrames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float parameter);
typedef float (*AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

// Builds a four-character constant whose bytes, most significant first, spell a b c d.
constexpr VstInt32 CCONST(char a, char b, char c, char d) {
    return static_cast<VstInt32>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                 (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                 static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

constexpr VstInt32 kEffectMagic = CCONST('V', 's', 't', 'P');

struct AEffect {
    VstInt32 magic;                   // kEffectMagic
    AEffectDispatcherProc dispatcher; // host to plug-in requests (opcodes below)
    AEffectProcessProc process;       // deprecated accumulating process
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                   // VstAEffectFlags
    VstIntPtr resvd1;                 // reserved for the host
    VstIntPtr resvd2;
    VstInt32 initialDelay;            // latency in samples
    VstInt32 realQualities;           // deprecated
    VstInt32 offQualities;            // deprecated
    float ioRatio;                    // deprecated
    void* object;                     // the AudioEffect behind this record
    void* user;                       // free for the plug-in
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

static_assert(offsetof(AEffect, magic) == 0, "AEffect layout");
static_assert(offsetof(AEffect, dispatcher) == 8, "AEffect layout");
static_assert(offsetof(AEffect, process) == 16, "AEffect layout");
static_assert(offsetof(AEffect, setParameter) == 24, "AEffect layout");
static_assert(offsetof(AEffect, getParameter) == 32, "AEffect layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout");
static_assert(offsetof(AEffect, flags) == 56, "AEffect layout");
static_assert(offsetof(AEffect, resvd1) == 64, "AEffect layout");
static_assert(offsetof(AEffect, initialDelay) == 80, "AEffect layout");
static_assert(offsetof(AEffect, ioRatio) == 92, "AEffect layout");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
static_assert(offsetof(AEffect, processDoubleReplacing) == 128, "AEffect layout");
static_assert(offsetof(AEffect, future) == 136, "AEffect layout");
static_assert(sizeof(AEffect) == 192, "AEffect layout");

enum VstAEffectFlags {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host to plug-in opcodes (AEffect::dispatcher), in numeric order.
enum AEffectOpcodes {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,            // value: program
    effGetProgram = 3,
    effSetProgramName = 4,        // ptr: text
    effGetProgramName = 5,        // ptr: text buffer
    effGetParamLabel = 6,         // index, ptr: text buffer
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,                 // deprecated
    effSetSampleRate = 10,        // opt: rate in Hz
    effSetBlockSize = 11,         // value: maximum block size
    effMainsChanged = 12,         // value: 0 suspend, 1 resume
    effEditGetRect = 13,          // ptr: ERect**
    effEditOpen = 14,             // ptr: system window
    effEditClose = 15,
    effEditDraw = 16,             // deprecated
    effEditMouse = 17,            // deprecated
    effEditKey = 18,              // deprecated
    effEditIdle = 19,
    effEditTop = 20,              // deprecated
    effEditSleep = 21,            // deprecated
    effIdentify = 22,             // deprecated
    effGetChunk = 23,             // index: 0 bank, 1 program; ptr: void**; returns the size
    effSetChunk = 24,             // index as above; value: size; ptr: data
    effNumOpcodes = 25
};

// Plug-in to host opcodes (audioMasterCallback), in numeric order.
enum AudioMasterOpcodes {
    audioMasterAutomate = 0,      // index: parameter, opt: value
    audioMasterVersion = 1,       // returns the host's VST version (2400)
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4   // deprecated: index pin, value 0 input / 1 output; 0 = connected
};

typedef VstIntPtr (*VstPluginMainProc)(audioMasterCallback);
