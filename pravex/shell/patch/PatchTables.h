// The synthesizer's patch as data: the module inventory, the knob set-up, the build steps in
// call order (creation, connections, fixed values) and the binding of nodes to the engine's
// processing order. CPatchBuilder executes them.
#pragma once

#include <cstdint>
#include <vector>

#include "pravex/shell/EngineNodes.h"

namespace patch {

// Every single module and module array of the graph, in creation order.
enum Node : uint8_t {
    nOutput, nVoiceMan, nConst0, nConst1, nActiveVoices, nKnob, nPortaSync, nPortaNote, nPitch,
    nADSR1, nADSR2, nADSR3, nADSR4, nVoiceOnOff, nLFO, nAddLFOPitch, nAddLFO1Volume,
    nMultLFO1Gain, nAddLFO2Volume, nMultLFO2Gain,
    nOscA1, nAddOscA1Pitch, nAddOscA1Volume, nAddOscA1Phase, nAddOscA1Pan,
    nOscA2, nAddOscA2Pitch, nAddOscA2Volume, nAddOscA2Phase, nAddOscA2Pan,
    nOscB1, nAddOscB1Pitch, nAddOscB1Volume, nAddOscB1Phase, nAddOscB1Pan,
    nOscB2, nAddOscB2Pitch, nAddOscB2Volume, nAddOscB2Phase, nAddOscB2Pan,
    nFilter, nAddMixA, nAddMixB, nKeyTrackHandler, nAddFilterACutoff, nAddFilterBCutoff,
    nAddFilterAReso, nAddFilterBReso, nAddOscAL, nAddOscAR, nAddOscBL, nAddOscBR, nAddPoly2Mono,
    nArp, nLFOSync, nFdbkDelay, nP2MPhaserFreq, nP2MDistAmount, nP2MLFO1Rate, nP2MLFO2Rate,
    nModMatrix, nAddMulti, nDistortion, nPhaser, nChorus, nEQ, nReverb, nEcho, nCompressor,
    nVUMeter, kPatchNodes
};

// The module class of a node.
enum ModClass : uint8_t {
    // single modules only
    cStereoSink, cVoiceManager, cConst, cVoiceActivity, cArp, cGateOr, cDistortion, cPhaser,
    cChorus, cEQ, cReverb, cDelay, cCompressor, cLevelMeter,
    // arrays
    cKnob, cTempoSync, cVoiceNote, cAdd, cADSR, cOr4, cLFO, cDynSum, cMultiply, cOsc, cFilter,
    cSum, cThru4, cPolyToMono, cMatrix,
};
constexpr bool IsArrayClass(ModClass c) { return c >= cKnob; }

struct InventoryRow {
    Node node;
    const char* name;
    ModClass cls;
    int16_t count;  // array size; 0 for a single module
    int16_t id;     // single modules; array instances take their index
};
extern const InventoryRow kInventory[kPatchNodes];

// Knob set-up: knobs first .. first + count - 1.
enum RangeKind : uint8_t { kNoRange, kRange, kIntRange };
struct KnobSetupRow {
    int16_t first;
    int16_t count;
    int8_t mode;  // KnobOutputMode, -1 keeps the default
    RangeKind range;
    float min, max;
    bool smoothOff;
};
const std::vector<KnobSetupRow>& KnobSetup();

// One source or target: a node and an instance (0 for a single module).
constexpr int16_t kAll = -1;
struct Ref {
    Node node;
    int16_t inst;
};

enum Op : uint8_t {
    kCreate,       // dst
    kOne,          // src.inst's pin to dst.inst's pin
    kFanOut,       // src.inst's pin to the pin of every instance of the dst array
    kPerVoice,     // instance i of the src array to instance i of the dst array
    kSumOne,       // src.inst's pin becomes the next input of sum instance dst.inst
    kSumFanOut,    // src.inst's pin becomes the next input of every instance of the sum array
    kSumPerVoice,  // instance i of the src array becomes the next input of sum instance i
    kQueue,        // int value on dst's pin: one instance, or every one (kAll)
    kSetMode,      // SetMode(value) of dst.inst (tempo sync, LFO, gate OR)
    kSetConst,     // CModConst::SetValue(value)
    kKnobSetup,    // the knob set-up table on dst
    kBindNotes,    // the voice manager (src) drives the voice-note array (dst)
    kLinkThrough,  // CModThru4::LinkThrough on every instance of dst, in order
    kResetSlots,   // the engine's modulation-slot bookkeeping zeroed
};

struct Step {
    Op op;
    Ref src;
    const char* srcPin;
    Ref dst;
    const char* dstPin;
    int16_t input;  // sums: the input number the connection must create; kQueue/kSetMode: value
    float value;    // kSetConst
};

// The whole build after the prologue, in call order.
const std::vector<Step>& BuildSteps();

// How a node is run in the engine's order.
enum BindKind : uint8_t {
    kBindArray,         // CPolyModuleT::Process
    kBindSingle,        // a single module, by its processing state
    kBindEventsOnly,    // events applied without rendering
    kBindRunOnly,       // active instances as single modules, run state only
    kBindCaptureReplay, // the feedback delay, first and last
    kBindInstance0,     // instance 0 of an array as a single module
};
struct BindRow {
    EngineNode engineNode;
    Node node;
    BindKind kind;
};
const std::vector<BindRow>& Bindings();

}  // namespace patch
