#pragma once

#include "audioeffectx.h"
#include "platform/EventRing.h"
#include "sarn/engine/SarnEngine.h"
#include "sarn/engine/SarnPluginLink.h"
#include "sarn/plugin/ImplementerConstants.h"
#include "sarn/plugin/NoteQueue.h"
#include "sarn/plugin/SarnEditorLink.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The VST 2.4 instrument of SarnWyx: the engine, its 384 programs, the parameters the host sees,
// the per-block note queue, the live notes of the editor's keyboard, the learnable controller
// map and the bank chunk.
//
// Threads: the host's main thread calls programs, parameters, chunks and files; the audio thread
// calls processReplacing/process and processEvents. The engine belongs to whichever thread holds
// the engine mutex: program and bank loads take it, the render try-locks it per block (silence
// when it cannot). A parameter set by a thread that does not hold the engine stores its value at
// once and queues its index; the next block applies it.
class VstSynth : public AudioEffectX, public SarnPluginLink {
public:
    static constexpr int kNumPluginPrograms = 384;
    static constexpr int kChunkSize = 40 + 128 * 1840; // 235,560
    // The note queue holds kQueueCapacity entries of the host's MIDI and the editor's keyboard,
    // and beyond them sarn::kArpQueueReserve entries that only the arpeggiator's notes use.
    static constexpr int kQueueCapacity = sarn::NoteQueue::kHostCapacity;
    static constexpr int kQueueTotal = sarn::NoteQueue::kCapacity;
    static constexpr int kLiveCapacity = 128;
    static constexpr int kMaxSubBlock = 8192;
    // Bend ranges in semitones run 0..64, as the editor's bend knobs offer them.
    static constexpr int32_t kMaxBendRange = 64;
    // The VST unique ID 'SRWX', and 'KWTP', the fx ID of the patch and bank files.
    static constexpr int32_t kUniqueId = 0x53525758;
    static constexpr int32_t kFileFxId = 0x4B575450;

    explicit VstSynth(audioMasterCallback audioMaster);
    ~VstSynth() override;

    // ---- host-facing operations (main thread unless noted) ----
    void open() override;
    void suspend() override {}
    void resume() override;
    // Maps the engine's effect lines in before processing starts (see commitEngineBuffers).
    VstInt32 startProcess() override;
    // Maps the engine's large buffers in ahead of the first render, so that it does not touch
    // fresh memory on the audio thread. Not while processing.
    void commitEngineBuffers();
    void setSampleRate(float sr) override;
    void setBlockSize(VstInt32 n) override;
    // Audio thread.
    void processReplacing(float** in, float** out, VstInt32 n) override;
    virtual void process(float** in, float** out, VstInt32 n);
    VstInt32 processEvents(VstEvents* events) override;

    void setProgram(VstInt32 n) override;
    VstInt32 getProgram() override { return curProgramValue(); }
    void setProgramName(char* name) override;
    void getProgramName(char* text) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 n, char* text) override;
    virtual bool copyProgram(VstInt32 n);

    void getParameterName(VstInt32 i, char* text) override;
    void getParameterLabel(VstInt32 i, char* text) override { *text = 0; }
    void getParameterDisplay(VstInt32 i, char* text) override;
    float getParameter(VstInt32 i) override;
    void setParameter(VstInt32 i, float v) override;
    void setParameterAutomated(VstInt32 i, float v) override;
    virtual void setParameterNonAutomated(VstInt32 i, float v);

    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override;

    bool getOutputProperties(VstInt32 i, VstPinProperties* props) override;
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;
    VstInt32 getVendorVersion() override { return 1; }
    VstInt32 canDo(char* text) override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- SarnPluginLink (the engine's side) ----
    bool isOwnHost() override { return m_bOwnHost; }
    void setEffectSlot(int k, int x) override;
    // Audio thread, from the arpeggiator.
    void AddNote(int status, int note, int offset, int velocity) override;

    // ---- the editor's side ----
    // Main thread: a key of the on-screen keyboard; applied at the start of the next block.
    void AddLiveNote(int status, int note, int ignored, int velocity);
    void arpProcess(bool on, int note, int velocity);
    // The controller maps are shared: the audio thread learns (writes a MIDIMap entry and
    // rebuilds CtlMap) while the main thread forgets and reads them. Each entry is an atomic
    // byte; a rebuild starts over when the MIDIMap changed while it ran, so the last rebuild to
    // finish leaves CtlMap matching MIDIMap. Neither thread waits for the other.
    void CreateMIDIMap();
    void CreateCtlMap();
    void setMidiLearnTarget(int32_t p) { m_nLearnTarget.store(p); }
    void setMidiMapDirty(bool d) { m_bMidiMapDirty = d; }
    bool midiMapDirty() const { return m_bMidiMapDirty; }
    int32_t midiLearnTarget() const { return m_nLearnTarget.load(); }
    // Frees every controller assigned to parameter p, then rebuilds the parameter-to-controller map.
    void ForgetController(int32_t p);
    // Main thread: the next block stops all notes (releasing them) and puts the arpeggiator's
    // shown step back to 0.
    void requestAllNotesOff() { m_bAllNotesOffPending.store(true, std::memory_order_release); }
    // Copies the arpeggiator parameters of an arpeggiator preset into the current patch.
    void CopyArp(const preset& source);
    // The preset menu's filters and its entry -> program map (-1 = none).
    int32_t categoryFilter() const { return m_nCategoryFilter; }
    void setCategoryFilter(int32_t c) { m_nCategoryFilter = c; }
    void setBankIndex(int32_t b) { m_nBankIndex.store(b < 0 ? 0 : (b > 2 ? 2 : b)); }
    int16_t* menuProgramMap() { return m_nMenuProgram; }
    // Effect slot i (0..5) of the editor's effect view shows effect type t.
    int32_t effectSlotNumber(int i) const { return i >= 0 && i < 6 ? m_nEffectSlot[i].load() : -1; }
    void setEffectSlotNumber(int i, int32_t t)
    {
        if (i >= 0 && i < 6)
            m_nEffectSlot[i].store(t);
    }
    // Files: mode 0 load bank, 1 save bank, 2 load patch, 3 save patch.
    void LoadSave(const std::string& path, int mode);
    bool openFileDialog(bool isBank, std::string& path);
    bool saveFileDialog(bool isBank, std::string& path);
    static void ExtractFileName(const char* path, char* name, size_t capacity);
    static std::string midiMapPath();
    static bool bReadMIDIMap(uint8_t* map);
    static bool bWriteMIDIMap(const uint8_t* map);

    // ---- the editor ----
    // The factory every later instance makes its editor with (null: no editor). The bundle
    // sets it before the host creates an instance.
    static void setEditorFactory(SarnEditorFactory factory) { s_editorFactory = factory; }
    SarnEditorLink* editorLink() const { return m_pEditor; }
    // Bend ranges in semitones (0..64); the editor's bend knobs hold range / 64.
    int32_t bendUpRange() const { return __atomic_load_n(&m_engine.m_nBendUp, __ATOMIC_RELAXED); }
    int32_t bendDownRange() const { return __atomic_load_n(&m_engine.m_nBendDown, __ATOMIC_RELAXED); }
    void setBendRanges(int32_t up, int32_t down);
    const preset& record(int n) const { return m_pBank[n]; }
    preset& record(int n) { return m_pBank[n]; }
    // The engine's arpeggiator state as the last block left it (published for the editor).
    bool arpOnShown() const { return m_bArpOnShown.load(std::memory_order_relaxed); }
    bool arpSyncShown() const { return m_bArpSyncShown.load(std::memory_order_relaxed); }
    bool keyDownShown() const { return m_bKeyDownShown.load(std::memory_order_relaxed); }
    int32_t arpStepShown() const { return m_nArpStepShownPub.load(std::memory_order_relaxed); }
    // The ids the engine made of slot k's source and destination and of the arpeggiator mode
    // (none for an id it does not know), as the last block or program selection left them, and a
    // count that moves whenever one of them changes.
    int32_t modSourceShown(int k) const { return k >= 0 && k < 24 ? m_nModSrcShown[k].load(std::memory_order_relaxed) : 0; }
    int32_t modDestShown(int k) const { return k >= 0 && k < 24 ? m_nModDstShown[k].load(std::memory_order_relaxed) : 0; }
    int32_t arpModeShown() const { return m_nArpModeShown.load(std::memory_order_relaxed); }
    uint32_t engineIdsChanges() const { return m_nEngineIdsChanges.load(std::memory_order_acquire); }

    // ---- inspection (tests, the wrapper) ----
    SarnEngine& engine() { return m_engine; }
    // Copies of the controller maps as they are now (any thread).
    std::array<uint8_t, 128> midiMap() const;
    std::array<uint8_t, kNumPatchParams> ctlMap() const;
    int32_t bankIndex() const { return m_nBankIndex.load(); }
    double tempo() const { return m_dTempo; }
    int32_t droppedEvents() const { return m_nDropped.load(); }

protected:
    // Renders one host block of n frames into out[0], out[1].
    void ProcessFrame(float** out, VstInt32 n, int replacing);
    int32_t curProgramValue() const { return m_nCurProgramAtomic.load(std::memory_order_relaxed); }

private:
    void processSubBlock(float** out, int n, int replacing);
    void drainLiveNotes();
    // Hands the releases of blocks that met a load holding the engine to the MIDI handling.
    void flushHeldBackReleases();
    // Hands each note of `notes` to release(note) with the queue's releases held: each note-off
    // it makes goes out as a pending release without a frame, after everything queued before it.
    template <class Release>
    void releaseEach(const sarn::NoteSet& notes, Release&& release);
    void drainParameterQueue();
    void handleMidi(uint8_t status, uint8_t d1, uint8_t d2, int32_t t, int& lowest);
    // Audio thread: controller c now drives parameter `target`.
    void learnController(int c, int32_t target);
    // Appends a queue entry while the queue holds fewer than `room` entries (kQueueCapacity for
    // the host's MIDI and the keyboard, kQueueTotal for the arpeggiator); beyond it a release
    // becomes a pending release and any other note is dropped and counted.
    void pushNote(int32_t offset, int32_t mask, uint8_t status, uint8_t note, uint8_t velocity,
                  int room = kQueueCapacity, sarn::NoteQueue::Source source = sarn::NoteQueue::kHost);
    // The note queue's player for one sub-block: renders slices and plays the engine's notes.
    class BlockPlayer;
    void renderStretch(float** out, float** aux, int& p, int to, int replacing);
    void storeParam(int i, float v);
    // Stores v (record parameters) and hands it to the engine, now or at the next block.
    void storeAndProcess(VstInt32 i, float v);
    float loadParam(int i) const;
    bool ownsEngine() const;
    void selectProgramLocked(int n);
    // Main thread: program 0..383 takes the name (the editor shows it).
    void renameProgram(int32_t program, const char* name);
    // Builds the bank chunk of program's bank, selecting program, in the chunk buffer; the
    // engine mutex is held.
    uint8_t* fillChunk(int32_t program);
    // Validates a bank chunk and applies it; false leaves everything as it was.
    bool applyChunk(const uint8_t* data, int64_t size, bool isPreset);
    bool applyPatchChunk(const uint8_t* data, int64_t size, int32_t words[10]);
    void applyOldestLayout(const uint8_t* data, int32_t count, int32_t program, int32_t version);
    // Publishes the engine's matrix ids and arpeggiator mode for the editor (whoever holds the
    // engine).
    void publishEngineIds();
    // The open editor shows the program a load selected and refreshes its matrix menus.
    void showLoadedProgram();

    SarnEngine m_engine;
    bool m_bOwnHost = false;
    bool m_bInProcess = false;
    bool m_bLoadingFromFile = false;
    bool m_bKeyHeld[128] = {};
    double m_dTempo = 120.0;
    preset* m_pBank = nullptr;
    std::atomic<int32_t> m_nBankIndex{0};
    std::atomic<int32_t> m_nCurProgramAtomic{0};
    int32_t m_nCategoryFilter = 0;
    int16_t m_nMenuProgram[128];
    std::atomic<int32_t> m_nEffectSlot[6] = {{0}, {1}, {2}, {3}, {4}, {5}};

    // The note queue with its pending releases (audio thread only), and the releases of blocks
    // that met a load holding the engine.
    sarn::NoteQueue m_queue;
    sarn::NoteSet m_heldBackRelease;
    // The arpeggiator's restart frame in the next host block of a note-on that lay beyond the
    // last one (-1: none).
    int32_t m_nArpStartCarried = -1;

    // Live ring: written by the editor's keyboard, read by the audio thread. A release that finds
    // it full keeps the place it would have taken.
    struct LiveNote {
        uint8_t status, note, velocity;
    };
    platform::EventRing<LiveNote> m_live{platform::RingCells<kLiveCapacity>{}};

    // Parameters stored by a thread that did not hold the engine, one bit per index (any
    // thread sets, the render clears); the next block applies them in index order.
    std::atomic<uint64_t> m_dirtyParams[(kNumPatchParams + 63) / 64] = {};
    std::atomic<int32_t> m_nDropped{0};
    // The editor's pitch wheel (346 is no record parameter): the latest value, applied by the
    // next block.
    std::atomic<float> m_fPendingPitchWheel{0.5f};
    std::atomic<bool> m_bPitchWheelPending{false};
    std::atomic<bool> m_bAllNotesOffPending{false};

    // Controller maps.
    std::atomic<uint8_t> m_CtlMap[kNumPatchParams];
    std::atomic<uint8_t> m_MIDIMap[128];
    // Counts the changes of m_MIDIMap; a CtlMap rebuild that sees it move starts over.
    std::atomic<uint32_t> m_nMidiMapChanges{0};
    std::atomic<int32_t> m_nLearnTarget{-1};
    bool m_bMidiMapDirty = false;

    // The one-event list of controller messages sent to the host (per instance).
    VstMidiEvent m_ctlEvent{};
    VstEvents m_ctlEvents{};

    static inline SarnEditorFactory s_editorFactory = nullptr;
    SarnEditorLink* m_pEditor = nullptr;
    std::atomic<bool> m_bArpOnShown{false}, m_bArpSyncShown{false}, m_bKeyDownShown{false};
    std::atomic<int32_t> m_nArpStepShownPub{0};
    std::atomic<int32_t> m_nModSrcShown[24] = {}, m_nModDstShown[24] = {};
    std::atomic<int32_t> m_nArpModeShown{0};
    std::atomic<uint32_t> m_nEngineIdsChanges{0};

    std::vector<float> m_aux[2];
    std::vector<uint8_t> m_chunk;
    std::mutex m_engineMutex;

    // The thread that holds m_engineMutex for this instance (none when nobody does).
    std::atomic<std::thread::id> m_engineOwner{};

    friend class VstSynthTestAccess;
};
