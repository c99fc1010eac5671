// The synthesizer engine: owns the module graph, renders it in engine blocks of at most 128
// frames and runs its nodes in one fixed order every slice (EngineNodes.h).
//
// The graph is made by an IPatchBuilder whenever Resume sees a new sample rate or block size.
// The builder creates modules and arrays through AddModule/AddArray (the engine owns them),
// binds them to their nodes with the Bind* functions, which fix how each node runs, fills
// Refs() with the modules the lifecycle operations and the parameter routing reach, and hands
// the engine the graph's IPatchControls (AdoptPatch).
//
// The engine also owns the note log with the sustain pedal and the MIDI-learn table, whose file
// "MidiLearn.dat" it keeps in the plug-in's user folder.
//
// Construction, destruction, Resume and Reset: host thread, with the render muted. Process,
// ProcessEvent, SetModuleParameter, SetTempo, NotifyHost, SendToVoiceManager: render thread.
// SendHeldNotes: the thread that registers an editor.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "pravex/shell/CMidiLearn.h"
#include "pravex/shell/CModule.h"
#include "pravex/shell/CNoteLog.h"
#include "pravex/shell/CPolyModule.h"
#include "pravex/shell/EngineNodes.h"
#include "pravex/shell/IEngineHost.h"
#include "pravex/shell/MainEvent.h"

class CSynthEngine {
public:
    static constexpr int kMaxBlockSize = 128;
    static constexpr int kParameterCount = 243;
    static constexpr int kKnobCount = 246;
    static constexpr int kPressureKnob = 244;
    static constexpr int kTempoKnob = 245;
    static constexpr uint32_t kMidiLearnMagic = 0x70727631;  // 'prv1'
    static constexpr uint32_t kMidiLearnVersion = 1;
    static constexpr const char* kMidiLearnFile = "MidiLearn.dat";
    // The oscillators' octave, note and fine knobs carry signed pitch offsets (at most 0.3),
    // while a knob takes inputs of 0..1 only: those knobs map -0.5..0.5, and the routing sends
    // the offset plus this bias.
    static constexpr float kPitchOffsetBias = 0.5f;

    // A module class's ClearState as the lifecycle calls it (silence is ignored by the classes
    // whose ClearState takes no argument).
    using ClearHook = void (*)(CModule* module, bool silence);

    enum EffectToClear { kClearReverb, kClearEcho, kClearChorus, kClearPhaser, kClearEQ,
                         kClearCount };
    enum ArrayToReset { kResetADSR1, kResetADSR2, kResetADSR3, kResetADSR4, kResetOscA1,
                        kResetOscA2, kResetOscB1, kResetOscB2, kResetFilter, kResetCount };

    // The modules the lifecycle operations reach; null entries are skipped.
    struct PatchRefs {
        CPolyModule* knobs = nullptr;       // "Knob": knob 245 takes the tempo
        CPolyModule* portaNote = nullptr;   // the voice-note "Porta" array
        CPolyModule* fdbkDelay = nullptr;   // "m_pFdbkDelay"
        CPolyModule* resetArrays[kResetCount] = {};
        CModule* voiceMan = nullptr;
        CModule* activeVoices = nullptr;
        CModule* arp = nullptr;
        CModule* output = nullptr;          // "Output": its pins 0 and 1 are the output buffers
        CModule* vuMeter = nullptr;
        ClearHook vuMeterClear = nullptr;
        CModule* effects[kClearCount] = {};
        ClearHook effectClear[kClearCount] = {};
        // Parameter routing: LFO 1 and LFO 2 (instances 0 and 1 of "LFO"), and the pin indices
        // of the switched and solo pins.
        CModule* lfo[2] = {};
        int adsrOnOffPin = -1;
        int lfoOnOffPin = -1;
        int arpStepOnOffPin = -1;
        int filterSoloPin = -1;
        IPatchControls* controls = nullptr;
    };

    explicit CSynthEngine(IEngineHost* plugin = nullptr);
    ~CSynthEngine();

    CSynthEngine(const CSynthEngine&) = delete;
    CSynthEngine& operator=(const CSynthEngine&) = delete;

    // --- lifecycle ---
    void SetPatchBuilder(IPatchBuilder* builder) { m_builder = builder; }
    // The same, with the engine owning the builder.
    void AdoptPatchBuilder(std::unique_ptr<IPatchBuilder> builder)
    {
        m_ownedBuilder = std::move(builder);
        m_builder = m_ownedBuilder.get();
    }
    // Rebuilds when the rate or the block size (clamped to 1..128) changed; always resumes the
    // knobs, the voice manager, the note modules, the voice activity and the feedback array.
    void Resume(float sampleRate, int blockSize);
    // Releases the logged notes, clears effects and voices, renders one silent block and drops
    // the meters. Nothing without a graph.
    void Reset();
    void DestroyPatch();
    void ClearEffects(bool silence);
    void BuildPatch();

    // --- render thread ---
    // Renders [start, start + frames) of the current engine block.
    void Process(int start, int frames);
    void GetOutputBuffers(float** left, float** right);
    // Tempo in beats per minute; <= 0 or not finite means 120, then clamped to 1..999.
    void SetTempo(int offset, float bpm);
    void NotifyHost(int code, void* p1, void* p2);
    void SendToVoiceManager(int offset, uint32_t midiWord);
    // Applies one queued event at a frame offset of the current engine block.
    void ProcessEvent(MainEvent* event, int offset);
    // Routes a parameter value (0..1) to its knob module or handler at a frame offset.
    void SetModuleParameter(int offset, int index, float value);
    // Switches the modulation sources that the modulation sections need on, the others off.
    void UpdateModSources(int offset);
    void NoteOn(int offset, int note, int velocity);
    void NoteOff(int offset, int note);
    // Note-offs for every logged note, then the log is emptied.
    void AllNotesOff(int offset);
    // Message 5 (note, on) to the editors for every note in the note log, in log order.
    void SendHeldNotes();
    // The MIDI-learn table's learn mode and its reset to the default assignments.
    void SetLearnMode(bool on);
    void ResetMidiLearn();
    void ClearBuffer(float* buffer);
    CMidiLearn* GetMidiLearn() const { return m_midiLearn.get(); }

    // --- graph building ---
    template <class M>
    M* AddModule(std::unique_ptr<M> module)
    {
        M* raw = module.get();
        m_ownedModules.push_back(std::move(module));
        return raw;
    }
    template <class A>
    A* AddArray(std::unique_ptr<A> array)
    {
        A* raw = array.get();
        m_ownedArrays.push_back(std::move(array));
        return raw;
    }
    PatchRefs& Refs() { return m_refs; }
    // The graph's routing operations, owned until the graph is destroyed.
    void AdoptPatch(std::unique_ptr<IPatchControls> patch)
    {
        m_patch = std::move(patch);
        m_refs.controls = m_patch.get();
    }
    IPatchControls* GetPatch() const { return m_patch.get(); }

    // An array node: the array's Process(start, frames).
    template <class A>
    void BindArray(EngineNode node, A* array)
    {
        Bind(node, array, [](void* t, int s, int f) { static_cast<A*>(t)->Process(s, f); });
    }
    // A single module: position = start; its ProcessEvents when events are queued, else the
    // render of its processing state.
    template <class T>
    void BindSingle(EngineNode node, T* module)
    {
        Bind(node, module, [](void* t, int s, int f) { RunSingle(static_cast<T*>(t), s, f); });
    }
    // A module that acts through events alone: when events are queued they are applied at their
    // offsets without rendering, then the module deactivates.
    void BindEventsOnly(EngineNode node, CModule* module);
    // An array whose active instances the engine runs itself as single modules, rendering only
    // the run state (3) through T::ProcessRun.
    template <class A>
    void BindRunOnlyArray(EngineNode node, A* array)
    {
        Bind(node, array, [](void* t, int s, int f) { RunRunOnly(static_cast<A*>(t), s, f); });
    }
    // The capture/replay array, visited at both ends of the order. Its module class provides
    //   bool GetReplayPhase() const;  void SetReplayPhase(bool);
    //   void CaptureEvents();   (queued records into its replay store, list emptied)
    //   bool HasReplayEvents() const;
    //   void ProcessEvents(int start, int frames);   (replays the store and deactivates)
    template <class A>
    void BindCaptureReplay(A* array)
    {
        auto run = [](void* t, int s, int f) {
            A* a = static_cast<A*>(t);
            RunCaptureReplay(a, s, f, a->getBlockSize());
        };
        Bind(kNodeFdbkDelayIn, array, run);
        Bind(kNodeFdbkDelayOut, array, run);
    }
    bool IsNodeBound(EngineNode node) const { return m_nodes[node].run != nullptr; }

    // Gives every unconnected audio output of the graph its own buffer (called after the build).
    void SeparateUnconnectedOutputs();

    // --- state ---
    int getBlockSize() const { return m_blockSize; }
    // The frames [SliceStart, SliceEnd) of the engine block that the running Process renders;
    // the whole block outside a Process.
    int SliceStart() const { return m_sliceStart; }
    int SliceEnd() const { return m_sliceEnd < 0 ? m_blockSize : m_sliceEnd; }
    float getSampleRate() const { return m_sampleRate; }
    float* GetSharedBuffer() const { return m_sharedBuffer.get(); }
    bool IsBuilt() const { return m_built; }
    float GetTempo() const { return m_tempo; }
    CNoteLog& GetNoteLog() { return m_noteLog; }
    bool GetSustain() const { return m_sustain; }
    void SetSustain(bool down) { m_sustain = down; }
    int32_t* GetSectionState() { return m_sectionState; }
    int32_t* GetSwitchState() { return m_switchState; }
    IEngineHost* GetPlugin() const { return m_plugin; }

    template <class T>
    static void RunSingle(T* m, int start, int frames)
    {
        m->SetPosition(start);
        if (m->HasQueuedEvents()) {
            m->ProcessEvents(start, frames);
        } else {
            m->SetFrames(frames);
            m->RenderState(start, frames);
        }
    }

private:
    using RunFn = void (*)(void* target, int start, int frames);
    struct Node {
        RunFn run = nullptr;
        void* target = nullptr;
    };

    void Bind(EngineNode node, void* target, RunFn run)
    {
        m_nodes[node].run = run;
        m_nodes[node].target = target;
    }

    template <class A>
    static void RunRunOnly(A* array, int start, int frames)
    {
        array->Snapshot();
        for (int k = 0; k < array->GetActiveCount(); ++k) {
            auto* m = array->GetActive(k);
            m->SetPosition(start);
            if (m->HasQueuedEvents()) {
                m->ProcessEvents(start, frames);
            } else {
                m->SetFrames(frames);
                if (m->GetProcessState() == kStateRun)
                    m->ProcessRun(start, frames);
            }
        }
    }

    template <class A>
    static void RunCaptureReplay(A* array, int start, int frames, int blockSize)
    {
        array->Snapshot();
        for (int k = 0; k < array->GetActiveCount(); ++k) {
            auto* m = array->GetActive(k);
            if (!m->GetReplayPhase()) {
                if (start + frames == blockSize)
                    m->CaptureEvents();
            } else if (m->HasReplayEvents()) {
                m->SetPosition(start);
                m->ProcessEvents(start, frames);
            }
            m->SetReplayPhase(!m->GetReplayPhase());
        }
    }

    // Stored values of the current program, clamped to 0..1 (NaN reads 0).
    float Stored(int index) const;
    void QueueKnob(int offset, int knob, float value);
    void QueueOnArray(CPolyModule* array, int offset, int pin, int value);
    void UpdateSection(int section, int offset);
    void RouteSolo(int offset, int index);
    void SendKey(int note, int velocity, bool on);
    void ReleaseSustained(int offset);
    // Copies the note log for SendHeldNotes, which runs on another thread.
    void PublishNoteLog();

    std::unique_ptr<CMidiLearn> m_midiLearn;
    // owned graph
    std::vector<std::unique_ptr<CModule>> m_ownedModules;
    std::vector<std::unique_ptr<CPolyModule>> m_ownedArrays;
    Node m_nodes[kNodeCount];
    PatchRefs m_refs;

    CNoteLog m_noteLog;
    std::unique_ptr<float[]> m_sharedBuffer;
    int32_t m_blockSize = 0;
    int32_t m_sliceStart = 0;
    int32_t m_sliceEnd = -1;  // negative: the whole block
    bool m_sustain = false;
    float m_sampleRate = 0.f;
    bool m_built = false;
    float m_tempo = 0.f;
    int32_t m_sectionState[8] = {};
    int32_t m_switchState[5] = {};
    IEngineHost* m_plugin;
    IPatchBuilder* m_builder = nullptr;
    std::unique_ptr<IPatchBuilder> m_ownedBuilder;
    std::unique_ptr<IPatchControls> m_patch;
    // Note-offs that found no log entry while the pedal was down (a note the full log dropped):
    // sent when the pedal goes up.
    uint64_t m_sustainOrphans[2] = {};
    std::atomic<uint32_t> m_heldNotes[CNoteLog::kCapacity] = {};
    std::atomic<int32_t> m_heldNoteCount{0};
};
