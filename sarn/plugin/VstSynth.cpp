/*
 * Routes parameters, program changes and controller assignments between the VST host, the editor
 * and the sound engine. A thread that is to run engine events takes m_engineMutex and writes its
 * id into m_engineOwner; the owner applies a parameter at once, while other threads leave it in
 * the current program's record with a dirty bit for drainParameterQueue. Engine ids that others
 * display are published as atomic copies. Of the two controller maps, m_MIDIMap is the one edited
 * after construction, and m_CtlMap is rebuilt from it.
 */
#include "sarn/plugin/VstSynth.h"

#include "sarn/engine/SetString.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>


namespace {

// Default controller assignments as (controller, parameter) pairs.
constexpr uint8_t kDefaultControllers[][2] = {
    {1, 113},  {5, 78},   {8, 12},   {14, 34},  {15, 33},  {16, 37},  {17, 35},  {18, 36},
    {19, 43},  {20, 42},  {21, 46},  {22, 44},  {23, 45},  {26, 57},  {27, 58},  {28, 59},
    {29, 60},  {30, 0},   {31, 5},   {33, 2},   {34, 7},   {35, 32},  {36, 19},  {37, 20},
    {38, 22},  {39, 23},  {40, 24},  {41, 25},  {42, 29},  {43, 30},  {46, 26},  {47, 115},
    {50, 71},  {51, 77},  {52, 72},  {53, 76},  {54, 75},  {70, 17},  {71, 15},  {72, 21},
    {73, 18},  {74, 28},  {77, 1},   {78, 6},   {79, 16},  {80, 52},  {81, 51},  {82, 55},
    {83, 53},  {84, 54},  {89, 104}, {90, 109}, {91, 94},  {92, 88},  {93, 83},  {94, 100},
    {102, 3},  {103, 8},  {106, 61}, {107, 11}, {108, 10}, {109, 14}, {110, 13}, {111, 74},
    {112, 160}, {113, 161}, {114, 162}, {115, 163}, {116, 164}, {117, 165}, {118, 166},
    {119, 167},
};

float clamp01(float v)
{
    // The negated comparison also catches NaN, which would pass a plain v < 0 test and then be
    // converted to int.
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

void copyName(char* dst, const char* src, size_t capacity)
{
    // capacity counts the terminator and must be at least 1. At most capacity - 1 bytes are read,
    // so a source field without a terminator is not overrun.
    size_t n = strnlen(src, capacity - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

} // namespace

VstSynth::VstSynth(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPluginPrograms, kNumHostParams)
{
    std::fill(std::begin(m_nMenuProgram), std::end(m_nMenuProgram), int16_t(-1));

    // 255 marks a parameter without a controller, so it must fill the map before the default pairs
    // are laid over it.
    for (auto& c : m_CtlMap)
        c.store(255, std::memory_order_relaxed);
    for (const auto& a : kDefaultControllers)
        m_CtlMap[a[1]].store(a[0], std::memory_order_relaxed);
    // The defaults exist only by parameter, so the inverse is derived first, a stored map then
    // replaces it, and CreateCtlMap finally brings m_CtlMap into line with whichever map won.
    CreateMIDIMap();
    std::array<uint8_t, 128> stored = midiMap();
    if (bReadMIDIMap(stored.data()))
        for (int c = 0; c < 128; ++c)
            m_MIDIMap[c].store(stored[static_cast<size_t>(c)], std::memory_order_relaxed);
    CreateCtlMap();

    curProgram = 0;
    m_pBank = m_engine.GetSoundBank();
    m_engine.m_pPlugin = this;
    m_chunk.resize(kChunkSize);
    m_aux[0].assign(1024, 0.0f);
    m_aux[1].assign(1024, 0.0f);

    // The factory receives this, so the maps, the bank pointer and the buffers are set up before
    // it runs. Without a factory the plug-in works with no editor, and each later use tests
    // m_pEditor.
    if (s_editorFactory)
        m_pEditor = s_editorFactory(this);
    setEditor(m_pEditor ? m_pEditor->vstEditor() : nullptr);

    if (audioMaster) {
        setNumInputs(0);
        setNumOutputs(2);
        canProcessReplacing();
        programsAreChunks();
        isSynth();
        setUniqueID(kUniqueId);
    }
    suspend();
}

VstSynth::~VstSynth()
{
    // The map is written only when it is marked as changed.
    if (m_bMidiMapDirty)
        bWriteMIDIMap(midiMap().data());
    curProgram = 0;
    // The base class must let go of the editor before it is deleted, or it would keep a dangling
    // pointer.
    setEditor(nullptr);
    delete m_pEditor;
    m_pEditor = nullptr;
    m_engine.m_pPlugin = nullptr;
}

// ---- set-up ----

void VstSynth::open()
{
    char vendor[kVstVendorTextCapacity] = {};
    getHostVendorString(vendor);
    // The last byte is forced to zero so that strcmp stops inside the buffer even if the host
    // filled all of it.
    vendor[sizeof vendor - 1] = 0;
    m_bOwnHost = std::strcmp(vendor, "Meridel Audio") == 0;
}

void VstSynth::resume()
{
    AudioEffectX::resume();
    wantEvents();
}

VstInt32 VstSynth::startProcess()
{
    // Done ahead of the base call, so that the buffers are committed before processing is
    // announced as started.
    commitEngineBuffers();
    return AudioEffectX::startProcess();
}

void VstSynth::commitEngineBuffers()
{
    std::lock_guard<std::mutex> lock(m_engineMutex);
    m_engine.CommitBuffers();
}

void VstSynth::setSampleRate(float sr)
{
    // This test comes first because std::clamp returns NaN unchanged; infinities also become 44100
    // instead of a range limit.
    if (!std::isfinite(sr))
        sr = 44100.0f;
    sr = std::clamp(sr, 8000.0f, 192000.0f);
    AudioEffectX::setSampleRate(sr);
    std::lock_guard<std::mutex> lock(m_engineMutex);
    // The previous owner is put back at the end, not simply cleared. In between, this thread
    // counts as the owner, so a parameter set from within these calls goes straight to the engine.
    const std::thread::id previous = m_engineOwner.load();
    m_engineOwner.store(std::this_thread::get_id());
    m_engine.SetSamplingFrequency(sr);
    m_engine.Reset();
    // Parameters are processed after the rate change and the reset, so they act on an engine that
    // already has the new rate; the ids are published last because processing may change them.
    m_engine.ProcessAllParams();
    publishEngineIds();
    m_engineOwner.store(previous);
}

void VstSynth::setBlockSize(VstInt32 n)
{
    n = std::clamp<VstInt32>(n, 1, kMaxSubBlock);
    AudioEffectX::setBlockSize(n);
    // assign may move the buffers, so the mutex keeps other holders of the engine out meanwhile.
    std::lock_guard<std::mutex> lock(m_engineMutex);
    m_aux[0].assign(static_cast<size_t>(n), 0.0f);
    m_aux[1].assign(static_cast<size_t>(n), 0.0f);
}

// A default-constructed id equals that of no running thread, so clearing the owner makes this
// false everywhere.
bool VstSynth::ownsEngine() const { return m_engineOwner.load() == std::this_thread::get_id(); }

// ---- parameters ----

// The record is packed, but its values lie on 4-byte boundaries (a 512-byte text head, 1,840-byte
// records in an allocated array), so they are stored and loaded as aligned atomic floats.
static_assert(offsetof(preset, param) % alignof(float) == 0 && sizeof(preset) % alignof(float) == 0,
              "record values are aligned");

void VstSynth::storeParam(int i, float v)
{
    // The record is chosen by the program current at this moment; i must lie below
    // kNumPatchParams, which callers check.
    storeRecordParam(m_pBank[curProgramValue()], i, v);
}

float VstSynth::loadParam(int i) const
{
    return loadRecordParam(m_pBank[curProgramValue()], i);
}

float VstSynth::getParameter(VstInt32 i)
{
    if (i < 0 || i >= kNumPatchParams)
        return 0.0f;
    return loadParam(i);
}

void VstSynth::setParameter(VstInt32 i, float v)
{
    // The limit is wider than the record check in storeAndProcess: an index at or above
    // kNumPatchParams has no stored value and can only reach the engine as an event.
    if (i < 0 || i > 356)
        return;
    if (!std::isfinite(v))
        v = 0.0f;
    storeAndProcess(i, v);
    if (m_pEditor)
        m_pEditor->setParameter(i, v);
}

void VstSynth::storeAndProcess(VstInt32 i, float v)
{
    // The value goes into the record before the dirty bit is set below, because the drain reads it
    // back from there.
    if (i < kNumPatchParams)
        storeParam(i, v);
    if (ownsEngine()) {
        m_engine.ProcessEvent(i, v);
        return;
    }
    // Another thread holds the engine (or none does): the next block applies the value.
    if (i == sarnparam::kPitchWheel) {
        // The value is written before the flag. The release store pairs with the acquire in
        // drainParameterQueue, so whoever sees the flag also sees the value.
        m_fPendingPitchWheel.store(v, std::memory_order_relaxed);
        m_bPitchWheelPending.store(true, std::memory_order_release);
        return;
    }
    // One bit per parameter: i = 130 sets bit 2 of word 2. Repeated edits before a drain merge
    // into one event carrying the latest value.
    if (i < kNumPatchParams)
        m_dirtyParams[i / 64].fetch_or(uint64_t(1) << (i % 64), std::memory_order_release);
}

void VstSynth::drainParameterQueue()
{
    // The caller must hold the engine, since events are run directly. They go out by ascending
    // index, not in the order of the edits.
    for (int w = 0; w < static_cast<int>(std::size(m_dirtyParams)); ++w) {
        // Reading and clearing in one atomic step loses no edit: a bit set after the exchange
        // waits for the next drain.
        uint64_t bits = m_dirtyParams[w].exchange(0, std::memory_order_acquire);
        while (bits) {
            const int b = __builtin_ctzll(bits);
            bits &= bits - 1;
            const int i = w * 64 + b;
            m_engine.ProcessEvent(i, loadParam(i));
        }
    }
    if (m_bPitchWheelPending.exchange(false, std::memory_order_acquire))
        m_engine.ProcessEvent(sarnparam::kPitchWheel, m_fPendingPitchWheel.load(std::memory_order_relaxed));
}

void VstSynth::setParameterNonAutomated(VstInt32 i, float v)
{
    // The editor's own edits: the editor already shows the value in its own form (a menu shows
    // the row it chose, not the stored id), so it is not told again.
    if (i < 0 || i > 356)
        return;
    if (!std::isfinite(v))
        v = 0.0f;
    storeAndProcess(i, v);
}

void VstSynth::setParameterAutomated(VstInt32 i, float v)
{
    setParameter(i, v);
    // The host gets v as passed in; only the controller message below limits it to 0..1.
    if (i >= 0 && i < kNumHostParams && audioMaster)
        audioMaster(&cEffect, audioMasterAutomate, i, 0, nullptr, v);
    const uint8_t controller = (i >= 0 && i < kNumPatchParams) ? m_CtlMap[i].load(std::memory_order_relaxed) : 255;
    if (controller != 255) {
        // The event and its list are members, so the pointers handed to the host stay valid after
        // this method returns.
        m_ctlEvent = VstMidiEvent{kVstMidiType, 24, 0, 0, 0, 0, {0, 0, 0, 0}, 0, 0, 0, 0};
        m_ctlEvent.midiData[0] = static_cast<char>(0xB0);
        m_ctlEvent.midiData[1] = static_cast<char>(controller);
        // Truncates to the 7-bit MIDI range: 0.5 gives 63.5 and is sent as 63, and only a full 1.0
        // reaches 127.
        m_ctlEvent.midiData[2] = static_cast<char>(static_cast<int>(clamp01(v) * 127.0f));
        m_ctlEvents = VstEvents{1, 0, {reinterpret_cast<VstEvent*>(&m_ctlEvent), nullptr}};
        sendVstEventsToHost(&m_ctlEvents);
    }
}

void VstSynth::getParameterName(VstInt32 i, char* text)
{
    *text = 0;
    if (i >= 0 && i < kNumHostParams)
        copyName(text, g_CtlInf[static_cast<size_t>(i)].name, 32);
}

void VstSynth::getParameterDisplay(VstInt32 i, char* text)
{
    *text = 0;
    if (i >= 0 && i < kNumHostParams)
        SetString(i, text, loadParam(i), &m_engine, kVstParamTextCapacity);
}

// ---- programs ----

void VstSynth::selectProgramLocked(int n)
{
    // The caller must own the engine. Banks hold 128 programs, so n = 130 lies in bank 1.
    m_nBankIndex.store(n / 128);
    curProgram = n;
    m_nCurProgramAtomic.store(n, std::memory_order_relaxed);
    m_engine.m_nCurProgram = n;
    m_engine.PresetSelected(n);
    // Read after PresetSelected, so that the published copies describe the new program.
    m_bArpSyncShown.store(m_engine.m_bArpSync, std::memory_order_relaxed);
    publishEngineIds();
}

void VstSynth::publishEngineIds()
{
    // The counter rises at most once per call, after the relaxed stores and with release order, so
    // a reader that acquires the new count also sees the ids behind it.
    bool changed = false;
    auto publish = [&changed](std::atomic<int32_t>& shown, int32_t v) {
        if (shown.load(std::memory_order_relaxed) != v) {
            shown.store(v, std::memory_order_relaxed);
            changed = true;
        }
    };
    for (int k = 0; k < 24; ++k) {
        publish(m_nModSrcShown[k], m_engine.m_nModSrc[k]);
        publish(m_nModDstShown[k], m_engine.m_nModDst[k]);
    }
    publish(m_nArpModeShown, m_engine.m_nArpMode);
    if (changed)
        m_nEngineIdsChanges.fetch_add(1, std::memory_order_release);
}

void VstSynth::setProgram(VstInt32 n)
{
    if (n < 0 || n >= kNumPluginPrograms)
        return;
    // A thread that already owns the engine must not lock again, because std::mutex is not
    // recursive and would deadlock.
    if (ownsEngine()) {
        selectProgramLocked(n);
    } else {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        m_engineOwner.store(std::this_thread::get_id());
        selectProgramLocked(n);
        // Ownership is given up while the lock is still held; otherwise this store could wipe out
        // the id of the next holder.
        m_engineOwner.store(std::thread::id{});
    }
    if (m_pEditor)
        m_pEditor->setProgram(n, true);
}

void VstSynth::setProgramName(char* name) { renameProgram(curProgramValue(), name); }

void VstSynth::renameProgram(int32_t program, const char* name)
{
    preset& p = m_pBank[program];
    // The whole field is cleared so that a shorter name leaves no remains of the old one in the
    // record. The program index is not checked here.
    std::memset(p.name, 0, sizeof p.name);
    copyName(p.name, name, sizeof p.name);
    if (m_pEditor)
        m_pEditor->UpdateAllPresetNames();
}

void VstSynth::setBendRanges(int32_t up, int32_t down)
{
    // The engine's fields are plain integers, so the atomic built-ins let them be set without the
    // mutex. The two stores are separate: a reader may briefly see the new upward range with the
    // old downward one.
    __atomic_store_n(&m_engine.m_nBendUp, std::clamp<int32_t>(up, 0, kMaxBendRange), __ATOMIC_RELAXED);
    __atomic_store_n(&m_engine.m_nBendDown, std::clamp<int32_t>(down, 0, kMaxBendRange), __ATOMIC_RELAXED);
}

void VstSynth::getProgramName(char* text) { copyName(text, m_pBank[curProgramValue()].name, 32); }

bool VstSynth::getProgramNameIndexed(VstInt32, VstInt32 n, char* text)
{
    if (n < 0 || n >= kNumPluginPrograms)
        return false;
    copyName(text, m_pBank[n].name, 32);
    return true;
}

bool VstSynth::copyProgram(VstInt32 n)
{
    if (n < 0 || n >= kNumPluginPrograms)
        return false;
    std::lock_guard<std::mutex> lock(m_engineMutex);
    // Copying a program onto itself is skipped but still counts as success.
    if (n != curProgramValue())
        m_pBank[n] = m_pBank[curProgramValue()];
    return true;
}

void VstSynth::setEffectSlot(int k, int x)
{
    if (k >= 0 && k < 6)
        m_nEffectSlot[k].store(x);
}

// ---- identity ----

bool VstSynth::getOutputProperties(VstInt32 i, VstPinProperties* props)
{
    if (i < 0 || i > 1 || !props)
        return false;
    // Outputs are numbered from 0 but labelled from 1.
    std::snprintf(props->label, sizeof props->label, "Sarn %1d", static_cast<int>(i) + 1);
    props->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool VstSynth::getEffectName(char* name)
{
    std::strcpy(name, "Sarn");
    return true;
}

bool VstSynth::getProductString(char* text)
{
    std::strcpy(text, "Sarn");
    return true;
}

bool VstSynth::getVendorString(char* text)
{
    std::strcpy(text, "Meridel Audio");
    return true;
}

VstInt32 VstSynth::canDo(char* text)
{
    if (!text)
        return -1;
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0)
        return 1;
    // In VST 2 an answer of -1 is a definite no, whereas 0 would mean "don't know".
    return -1;
}

VstIntPtr VstSynth::vendorSpecific(VstInt32, VstIntPtr, void*, float)
{
    // The mouse-wheel message ('Whee') goes to the editor, which does nothing with it.
    return 0;
}

// ---- controller maps ----

std::array<uint8_t, 128> VstSynth::midiMap() const
{
    std::array<uint8_t, 128> map;
    // Each entry is read atomically but the map as a whole is not, so a change made during the
    // loop may be only partly included.
    for (int c = 0; c < 128; ++c)
        map[static_cast<size_t>(c)] = m_MIDIMap[c].load(std::memory_order_relaxed);
    return map;
}

std::array<uint8_t, kNumPatchParams> VstSynth::ctlMap() const
{
    std::array<uint8_t, kNumPatchParams> map;
    for (int p = 0; p < kNumPatchParams; ++p)
        map[static_cast<size_t>(p)] = m_CtlMap[p].load(std::memory_order_relaxed);
    return map;
}

void VstSynth::CreateMIDIMap()
{
    // Constructor only: nothing else runs yet.
    for (int c = 0; c < 128; ++c) {
        uint8_t param = 255;
        // Controller 127 is never assigned, and p stops at 254 because 255 means none. The lowest
        // parameter wins when several share a controller; the default pair {1, 113} makes entry 1
        // hold 113.
        for (int p = 0; c <= 126 && p <= 254 && p < kNumPatchParams; ++p)
            if (m_CtlMap[p].load(std::memory_order_relaxed) == c) {
                param = static_cast<uint8_t>(p);
                break;
            }
        m_MIDIMap[c].store(param, std::memory_order_relaxed);
    }
    m_nMidiMapChanges.fetch_add(1, std::memory_order_release);
}

void VstSynth::CreateCtlMap()
{
    // Called on the audio thread (learning) and the main thread (forgetting, construction). The
    // map is computed aside from one reading of MIDIMap, then stored entry by entry; when MIDIMap
    // changed meanwhile, the reading may be stale and the rebuild runs again. The stores and the
    // counter are sequentially consistent: a stale rebuild that sees no change stored before the
    // change was counted, so the rebuild that follows the change stores after it and lands last.
    // No allocation, no waiting.
    for (;;) {
        const uint32_t changes = m_nMidiMapChanges.load();
        // Any stored parameter number below 255 (255 is "none") has its place in the map.
        static_assert(kNumPatchParams >= 255, "the map covers every stored parameter number");
        uint8_t map[kNumPatchParams];
        std::memset(map, 255, sizeof map);
        for (int c = 0; c <= 126; ++c) {
            const uint8_t p = m_MIDIMap[c].load(std::memory_order_relaxed);
            // If two controllers name the same parameter, the higher one is kept: entries 20 and
            // 30 both holding 42 leave map[42] at 30.
            if (p != 255)
                map[p] = static_cast<uint8_t>(c);
        }
        for (int p = 0; p < kNumPatchParams; ++p)
            m_CtlMap[p].store(map[p]);
        if (m_nMidiMapChanges.load() == changes)
            return;
    }
}

void VstSynth::learnController(int c, int32_t target)
{
    // c must be within the map. A target of -1 becomes 255, which unassigns the controller. The
    // entry is stored before the change is counted, as the retry check in CreateCtlMap requires.
    m_MIDIMap[c].store(static_cast<uint8_t>(target & 0xFF), std::memory_order_relaxed);
    m_nMidiMapChanges.fetch_add(1);
    CreateCtlMap();
}

void VstSynth::ForgetController(int32_t p)
{
    // Only entries that still name p are cleared: a controller the audio thread learns meanwhile
    // keeps its new parameter.
    for (int c = 0; c <= 126; ++c) {
        // Set afresh for each controller, because a failed exchange overwrites it with the entry
        // it found.
        uint8_t expected = static_cast<uint8_t>(p);
        if (p >= 0 && p < 255 &&
            m_MIDIMap[c].compare_exchange_strong(expected, uint8_t(255), std::memory_order_relaxed))
            m_nMidiMapChanges.fetch_add(1);
    }
    CreateCtlMap();
}

void VstSynth::CopyArp(const preset& source)
{
    // Going through setParameter takes each value to the current program's record, to the engine
    // or its dirty bits, and to the editor. This order reaches the engine only when the calling
    // thread owns it; otherwise the drain applies the values by index.
    setParameter(sarnparam::kArpMode, source.param[sarnparam::kArpMode]);
    for (int i = 319; i >= sarnparam::kArpStep; --i)
        setParameter(i, source.param[i]);
    for (int i : {sarnparam::kArpSteps, sarnparam::kArpSync, 71, 72, 73})
        setParameter(i, source.param[i]);
}
