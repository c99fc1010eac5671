/*
 * Turns the rows of the patch tables into live modules. Build gives the engine an empty
 * CPravexPatch, runs the steps in table order, and only then fills the engine's references and
 * node bindings, which read the finished graph. The patch's m_singles and m_arrays are the shared
 * state: Create fills them and the later stages look nodes up there. Two switch helpers recover a
 * module's concrete class from its ModClass. A failed connection does not stop the build but adds
 * a line to the patch's problem list. The CPravexPatch methods pass control calls on to modules of
 * the graph.
 */
#include "pravex/shell/patch/CPatchBuilder.h"

#include <string>
#include <type_traits>

#include "pravex/fx/CModChorus.h"
#include "pravex/fx/CModCompressor.h"
#include "pravex/fx/CModDelay.h"
#include "pravex/fx/CModDistortion.h"
#include "pravex/fx/CModEQ.h"
#include "pravex/fx/CModPhaser.h"
#include "pravex/fx/CModReverb.h"
#include "pravex/fx/EffectPins.h"
#include "pravex/modules/CModADSR.h"
#include "pravex/modules/CModAdd.h"
#include "pravex/modules/CModArp.h"
#include "pravex/modules/CModConst.h"
#include "pravex/modules/CModDynSum.h"
#include "pravex/modules/CModFilter.h"
#include "pravex/modules/CModGateOr.h"
#include "pravex/modules/CModKnob.h"
#include "pravex/modules/CModLFO.h"
#include "pravex/modules/CModLevelMeter.h"
#include "pravex/modules/CModMatrix.h"
#include "pravex/modules/CModMultiply.h"
#include "pravex/modules/CModOr4.h"
#include "pravex/modules/CModOsc.h"
#include "pravex/modules/CModPolyToMono.h"
#include "pravex/modules/CModStereoSink.h"
#include "pravex/modules/CModSum.h"
#include "pravex/modules/CModTempoSync.h"
#include "pravex/modules/CModThru4.h"
#include "pravex/modules/CModVoiceActivity.h"
#include "pravex/modules/CModVoiceManager.h"
#include "pravex/modules/CModVoiceNote.h"

using namespace patch;

namespace {

// Goes to the voice manager's constructor. The per-voice arrays of kInventory hold 32 instances as
// well, so the numbers have to change together.
constexpr int kVoices = 32;
// Must cover Input0 to Input31, the pins MixDownSteps connects on both AddPoly2Mono sums, one per
// filter instance.
constexpr int kPoly2MonoInputs = 32;

// Carries a type as an empty value: a generic lambda receives Tag<T>{} and reads T back through
// decltype(tag)::type, without any module being constructed.
template <class T>
struct Tag {
    using type = T;
};

// Turns a run-time ModClass into a compile-time type. f is instantiated for every class listed, so
// its body has to compile for all of them although one case runs. A class not listed leaves f
// uncalled.
template <class F>
void WithSingleClass(ModClass c, F&& f)
{
    switch (c) {
    case cStereoSink: f(Tag<CModStereoSink>{}); break;
    case cVoiceManager: f(Tag<CModVoiceManager>{}); break;
    case cConst: f(Tag<CModConst>{}); break;
    case cVoiceActivity: f(Tag<CModVoiceActivity>{}); break;
    case cArp: f(Tag<CModArp>{}); break;
    case cGateOr: f(Tag<CModGateOr>{}); break;
    case cDistortion: f(Tag<CModDistortion>{}); break;
    case cPhaser: f(Tag<CModPhaser>{}); break;
    case cChorus: f(Tag<CModChorus>{}); break;
    case cEQ: f(Tag<CModEQ>{}); break;
    case cReverb: f(Tag<CModReverb>{}); break;
    case cDelay: f(Tag<CModDelay>{}); break;
    case cCompressor: f(Tag<CModCompressor>{}); break;
    case cLevelMeter: f(Tag<CModLevelMeter>{}); break;
    default: break;
    }
}

// The same dispatch for classes that live in arrays. BindNodes compiles its lambda for CModMatrix,
// CModThru4 and CModPolyToMono too, although the tables bind those nodes through other kinds.
template <class F>
void WithArrayClass(ModClass c, F&& f)
{
    switch (c) {
    case cKnob: f(Tag<CModKnob>{}); break;
    case cTempoSync: f(Tag<CModTempoSync>{}); break;
    case cVoiceNote: f(Tag<CModVoiceNote>{}); break;
    case cAdd: f(Tag<CModAdd>{}); break;
    case cADSR: f(Tag<CModADSR>{}); break;
    case cOr4: f(Tag<CModOr4>{}); break;
    case cLFO: f(Tag<CModLFO>{}); break;
    case cDynSum: f(Tag<CModDynSum>{}); break;
    case cMultiply: f(Tag<CModMultiply>{}); break;
    case cOsc: f(Tag<CModOsc>{}); break;
    case cFilter: f(Tag<CModFilter>{}); break;
    case cSum: f(Tag<CModSum>{}); break;
    case cThru4: f(Tag<CModThru4>{}); break;
    case cPolyToMono: f(Tag<CModPolyToMono>{}); break;
    case cMatrix: f(Tag<CModMatrix>{}); break;
    default: break;
    }
}

template <class T>
std::unique_ptr<T> MakeSingle()
{
    // With a plain if, both constructor calls would have to compile for each T; here the voice
    // count is passed for the voice manager alone.
    if constexpr (std::is_same_v<T, CModVoiceManager>)
        return std::make_unique<T>(kVoices);
    else
        return std::make_unique<T>();
}

// Makes the text of a problem entry. A row from ADSR1 "Output" to Filter "Gain1" reads: step, the
// number of the op, ADSR1 "Output" -> Filter "Gain1". An instance number follows the name only
// when the row names one instance.
std::string Describe(const Step& step)
{
    auto ref = [](Ref r, const char* pin) {
        std::string s = kInventory[r.node].name;
        if (r.inst >= 0)
            s += " " + std::to_string(r.inst);
        if (pin)
            s += std::string(" \"") + pin + "\"";
        return s;
    };
    return "step " + std::to_string(int(step.op)) + ": " + ref(step.src, step.srcPin) + " -> " +
           ref(step.dst, step.dstPin);
}

// Has the signature stored in refs.vuMeterClear and ignores the flag. The cast holds because that
// reference is taken from nVUMeter, whose inventory class is cLevelMeter.
void ClearMeter(CModule* m, bool) { static_cast<CModLevelMeter*>(m)->ClearState(); }

}  // namespace

// --- CPravexPatch ---

CModule* CPravexPatch::Module(Node node, int inst) const
{
    if (node >= kPatchNodes)
        return nullptr;
    // An array node answers by index, so instance 32 of a 32-voice array is null, and so is a
    // negative one. A single answers to instance 0 alone, and is null until its create step has
    // run.
    if (CPolyModule* a = m_arrays[node])
        return inst >= 0 && inst < a->GetCount() ? a->GetModule(inst) : nullptr;
    return inst == 0 ? m_singles[node] : nullptr;
}

int CPravexPatch::InstanceCount() const
{
    // With the whole inventory created this gives 1846: 1831 instances in arrays and 15 singles.
    int n = 0;
    for (int k = 0; k < kPatchNodes; ++k)
        n += m_arrays[k] ? m_arrays[k]->GetCount() : (m_singles[k] ? 1 : 0);
    return n;
}

void CPravexPatch::SetPolyphony(int offset, int voices)
{
    // Both modules get the same arguments so that they agree on the voice limit. Either is skipped
    // while the graph does not hold it yet.
    if (auto* vm = As<CModVoiceManager>(nVoiceMan))
        vm->SetPolyphony(offset, voices);
    if (auto* av = As<CModVoiceActivity>(nActiveVoices))
        av->SetPolyphony(offset, voices);
}

void CPravexPatch::SetPortaMode(int mode)
{
    if (auto* vm = As<CModVoiceManager>(nVoiceMan))
        vm->SetPortaMode(mode);
}

void CPravexPatch::SetMonoMode(int offset, int mode)
{
    if (auto* vm = As<CModVoiceManager>(nVoiceMan))
        vm->SetMonoMode(offset, mode);
}

void CPravexPatch::SetKnobRange(int knob, float min, float max)
{
    // The array is tested first because Knob dereferences it. Numbers outside the array are
    // ignored: with 246 knobs, 245 is the last one accepted.
    if (m_arrays[nKnob] && knob >= 0 && knob < m_arrays[nKnob]->GetCount())
        Knob(knob)->SetRange(min, max);
}

// --- CPatchBuilder ---

CPatchBuilder& CPatchBuilder::Shared()
{
    static CPatchBuilder builder;
    return builder;
}

CPravexPatch* CPatchBuilder::PatchOf(const CSynthEngine& engine)
{
    // Gives null when the engine has no patch, or has one of another type.
    return dynamic_cast<CPravexPatch*>(engine.GetPatch());
}

void CPatchBuilder::Build(CSynthEngine& engine)
{
    auto owned = std::make_unique<CPravexPatch>();
    // Taken before the move below, which hands over ownership but leaves the object where it is,
    // so the reference stays good while the engine keeps the patch.
    CPravexPatch& patch = *owned;
    engine.AdoptPatch(std::move(owned));
    for (const Step& step : BuildSteps())
        Execute(engine, patch, step);
    // Has to follow the steps: it calls FindPin directly on modules they create.
    SetReferences(engine, patch);
    BindNodes(engine, patch);
}

// The engine takes ownership of what is made here and the patch keeps plain pointers by node.
// Arrays use the row's count, singles its id; the unused column is 0 in the table.
void CPatchBuilder::Create(CSynthEngine& engine, CPravexPatch& patch, const InventoryRow& row)
{
    if (IsArrayClass(row.cls)) {
        WithArrayClass(row.cls, [&](auto tag) {
            using T = typename decltype(tag)::type;
            auto* array = engine.AddArray(std::make_unique<CPolyModuleT<T>>(row.count));
            array->Initialize(&engine, row.name);
            // CModSum alone gets the second argument, its number of inputs.
            if constexpr (std::is_same_v<T, CModSum>)
                array->CreateModules(row.count, kPoly2MonoInputs);
            else
                array->CreateModules(row.count);
            patch.m_arrays[row.node] = array;
        });
    } else {
        WithSingleClass(row.cls, [&](auto tag) {
            using T = typename decltype(tag)::type;
            T* module = engine.AddModule(MakeSingle<T>());
            module->Initialize(&engine, row.id, row.name);
            patch.m_singles[row.node] = module;
        });
    }
}

void CPatchBuilder::SetUpKnobs(CPravexPatch& patch)
{
    // Rows are applied in table order, each to count knobs from first: first 218 with count 7
    // reaches 218 to 224. A negative mode, kNoRange or a false smoothOff leaves that property of
    // the knob as it was.
    for (const KnobSetupRow& row : KnobSetup()) {
        for (int k = row.first; k < row.first + row.count; ++k) {
            CModKnob* knob = patch.Knob(k);
            if (row.mode >= 0)
                knob->SetOutputMode(KnobOutputMode(row.mode));
            if (row.range == kRange)
                knob->SetRange(row.min, row.max);
            else if (row.range == kIntRange)
                knob->SetIntRange(int(row.min), int(row.max));
            if (row.smoothOff)
                knob->SetSmooth(false);
        }
    }
}

void CPatchBuilder::Execute(CSynthEngine& engine, CPravexPatch& patch, const Step& step)
{
    // Records the problem and lets the build go on with the next step.
    auto fail = [&](const char* what) { patch.m_problems.push_back(Describe(step) + ": " + what); };
    auto sumCount = [&](CModule* m) { return static_cast<CModDynSum*>(m)->GetInputCount(); };
    CModule* src = nullptr;
    CModule* dst = nullptr;
    CPolyModule* srcArray = patch.m_arrays[step.src.node];
    CPolyModule* dstArray = patch.m_arrays[step.dst.node];
    // Set only when the row names one instance; rows for a whole array leave these null and use
    // the array pointers instead.
    if (step.src.inst >= 0)
        src = patch.Module(step.src.node, step.src.inst);
    if (step.dst.inst >= 0)
        dst = patch.Module(step.dst.node, step.dst.inst);

    switch (step.op) {
    case kCreate:
        Create(engine, patch, kInventory[step.dst.node]);
        break;
    case kOne:
        if (!src || !dst || !src->Connect(step.srcPin, dst, step.dstPin))
            fail("not connected");
        break;
    case kFanOut:
        if (!src || !dstArray || !dstArray->ConnectFromModule(src, step.srcPin, step.dstPin))
            fail("not connected");
        break;
    case kPerVoice:
        if (!srcArray || !dstArray || !srcArray->Connect(step.srcPin, dstArray, step.dstPin))
            fail("not connected");
        break;
    // The sum makes its input as it is connected, so its count afterwards must equal the number in
    // the row. The second source of a sum has to carry 2; with another number the connection stays
    // but a problem is recorded.
    case kSumOne:
        if (!src || !dst || !static_cast<CModDynSum*>(dst)->AddInput(src, step.srcPin))
            fail("not connected");
        else if (sumCount(dst) != step.input)
            fail("sum input numbered differently");
        break;
    case kSumFanOut:
    case kSumPerVoice: {
        auto* sums = static_cast<CPolyModuleT<CModDynSum>*>(dstArray);
        const bool ok = sums && (step.op == kSumFanOut
                                     ? src && sums->AddInput(src, step.srcPin)
                                     : srcArray && sums->AddInputPerVoice(srcArray, step.srcPin));
        // The call adds the same input to all sums of the array, so the count of instance 0 speaks
        // for the rest.
        if (!ok)
            fail("not connected");
        else if (sumCount(sums->GetModule(0)) != step.input)
            fail("sum input numbered differently");
        break;
    }
    case kQueue: {
        // One named instance gives the range first to first + 1. A whole array gives 0 to its
        // count, 32 for the OnOff event of ADSR1, and a single gives 0 to 1.
        const int first = step.dst.inst >= 0 ? step.dst.inst : 0;
        const int last = step.dst.inst >= 0 ? step.dst.inst + 1
                                             : (dstArray ? dstArray->GetCount() : 1);
        for (int i = first; i < last; ++i) {
            CModule* m = patch.Module(step.dst.node, i);
            const int pin = m ? m->FindPin(step.dstPin) : -1;
            // Ends the step after one entry, so that a misspelt pin is not reported once per
            // voice.
            if (pin < 0) {
                fail("no such pin");
                return;
            }
            m->QueueEvent(0, StateStatic, step.input, 0.f, pin);
        }
        break;
    }
    case kSetMode:
        // SetMode belongs to the concrete classes, so the class is read from the inventory. Mode
        // rows must name an existing instance, since dst is used directly.
        switch (kInventory[step.dst.node].cls) {
        case cTempoSync: static_cast<CModTempoSync*>(dst)->SetMode(step.input); break;
        case cLFO: static_cast<CModLFO*>(dst)->SetMode(step.input); break;
        case cGateOr: static_cast<CModGateOr*>(dst)->SetMode(step.input); break;
        default: fail("no mode"); break;
        }
        break;
    case kSetConst:
        static_cast<CModConst*>(dst)->SetValue(step.value);
        break;
    case kKnobSetup:
        SetUpKnobs(patch);
        break;
    // Needs the voice manager and the note array both created by earlier steps.
    case kBindNotes:
        static_cast<CModVoiceManager*>(patch.m_singles[step.src.node])
            ->BindNoteModules(static_cast<CPolyModuleT<CModVoiceNote>*>(dstArray));
        break;
    // The table places this after the inputs of these modules are connected and before their
    // outputs serve as sources.
    case kLinkThrough:
        for (int i = 0; i < dstArray->GetCount(); ++i)
            static_cast<CModThru4*>(dstArray->GetModule(i))->LinkThrough();
        break;
    case kResetSlots:
        for (int k = 0; k < 8; ++k)
            engine.GetSectionState()[k] = 0;
        for (int k = 0; k < 5; ++k)
            engine.GetSwitchState()[k] = 0;
        break;
    }
}

void CPatchBuilder::SetReferences(CSynthEngine& engine, CPravexPatch& patch)
{
    CSynthEngine::PatchRefs& refs = engine.Refs();
    refs.knobs = patch.Array(nKnob);
    refs.portaNote = patch.Array(nPortaNote);
    refs.fdbkDelay = patch.Array(nFdbkDelay);
    // In a longer array the missing entries would silently be node value 0; a shorter one would
    // not compile.
    const Node resets[CSynthEngine::kResetCount] = {nADSR1, nADSR2, nADSR3, nADSR4, nOscA1,
                                                    nOscA2, nOscB1, nOscB2, nFilter};
    for (int k = 0; k < CSynthEngine::kResetCount; ++k)
        refs.resetArrays[k] = patch.Array(resets[k]);
    refs.voiceMan = patch.Module(nVoiceMan);
    refs.activeVoices = patch.Module(nActiveVoices);
    refs.arp = patch.Module(nArp);
    refs.output = patch.Module(nOutput);
    refs.vuMeter = patch.Module(nVUMeter);
    refs.vuMeterClear = ClearMeter;

    // Module and clear function share an index and have to be changed as a pair, because each
    // function is instantiated for the class of its module.
    refs.effects[CSynthEngine::kClearReverb] = patch.Module(nReverb);
    refs.effectClear[CSynthEngine::kClearReverb] = fxpins::ClearWithSilence<CModReverb>;
    refs.effects[CSynthEngine::kClearEcho] = patch.Module(nEcho);
    refs.effectClear[CSynthEngine::kClearEcho] = fxpins::ClearWithSilence<CModDelay>;
    refs.effects[CSynthEngine::kClearChorus] = patch.Module(nChorus);
    refs.effectClear[CSynthEngine::kClearChorus] = fxpins::ClearWithSilence<CModChorus>;
    refs.effects[CSynthEngine::kClearPhaser] = patch.Module(nPhaser);
    refs.effectClear[CSynthEngine::kClearPhaser] = fxpins::ClearFilters<CModPhaser>;
    refs.effects[CSynthEngine::kClearEQ] = patch.Module(nEQ);
    refs.effectClear[CSynthEngine::kClearEQ] = fxpins::ClearFilters<CModEQ>;

    // Instance 2 is left out: it belongs to the phaser, whose centre frequency it sweeps.
    refs.lfo[0] = patch.Module(nLFO, 0);
    refs.lfo[1] = patch.Module(nLFO, 1);
    // Pins are resolved by name once per build, on one instance, and kept as numbers.
    refs.adsrOnOffPin = patch.Module(nADSR3, 0)->FindPin("OnOff");
    refs.lfoOnOffPin = patch.Module(nLFO, 0)->FindPin("OnOff");
    refs.arpStepOnOffPin = patch.Module(nArp)->FindPin("StepOnOff");
    refs.filterSoloPin = patch.Module(nFilter, 0)->FindPin("SoloMode");
}

void CPatchBuilder::BindNodes(CSynthEngine& engine, CPravexPatch& patch)
{
    for (const BindRow& row : Bindings()) {
        const ModClass cls = kInventory[row.node].cls;
        switch (row.kind) {
        case kBindArray:
            // The tag restores the element type, so that the engine receives a typed array instead
            // of the base pointer the patch stores.
            WithArrayClass(cls, [&](auto tag) {
                using T = typename decltype(tag)::type;
                engine.BindArray(row.engineNode, patch.ArrayOf<T>(row.node));
            });
            break;
        case kBindSingle:
            WithSingleClass(cls, [&](auto tag) {
                using T = typename decltype(tag)::type;
                engine.BindSingle(row.engineNode, patch.As<T>(row.node));
            });
            break;
        case kBindEventsOnly:
            engine.BindEventsOnly(row.engineNode, patch.Module(row.node));
            break;
        case kBindRunOnly:
            engine.BindRunOnlyArray(row.engineNode, patch.ArrayOf<CModMatrix>(row.node));
            break;
        // The row's engineNode is not used for this kind.
        case kBindCaptureReplay:
            engine.BindCaptureReplay(patch.ArrayOf<CModThru4>(row.node));
            break;
        // Of a poly-to-mono array only instance 0 has its output connected, so it is bound like a
        // single module.
        case kBindInstance0:
            engine.BindSingle(row.engineNode,
                              patch.ArrayOf<CModPolyToMono>(row.node)->GetInstance(0));
            break;
        }
    }
}

std::unique_ptr<CSynthEngine> CreatePravexEngine(IEngineHost* plugin)
{
    auto engine = std::make_unique<CSynthEngine>(plugin);
    // Only registers the builder; no module exists until the engine calls Build. The shared
    // builder is a static object and so outlives the engine's use of it.
    engine->SetPatchBuilder(&CPatchBuilder::Shared());
    return engine;
}
