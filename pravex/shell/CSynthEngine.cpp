/*
 * Builds, renders and tears down the module graph and sets up the controller table. Resume decides
 * whether the graph must be rebuilt, BuildPatch lets the builder fill the nodes and m_refs, and
 * Process then runs the bound nodes in index order for each slice. Nodes and m_refs hold plain
 * pointers into the modules and arrays the engine owns, so they are valid only while m_built is
 * set. DestroyPatch therefore clears them before it frees the owners.
 */
#include "pravex/shell/CSynthEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kPropUserFolder = 64009;
constexpr uint32_t kPathPropertySize = CMidiLearn::kPathCapacity + 1;

// The engine's default controller assignments: {control change, parameter index}.
constexpr int16_t kDefaultControllers[][2] = {
    {1, 79},    {5, 141},   {7, 68},    {8, 69},    {9, 70},    {10, 91},   {11, 87},
    {12, 81},   {13, 89},   {14, 86},   {15, 103},  {16, 99},   {17, 93},   {18, 101},
    {19, 98},   {20, 115},  {21, 111},  {22, 105},  {23, 113},  {24, 110},  {25, 127},
    {26, 123},  {27, 117},  {28, 125},  {29, 122},  {65, 14},   {66, 16},   {67, 43},
    {68, 49},   {69, 45},   {70, 51},   {71, 56},   {72, 42},   {73, 48},   {74, 54},
    {75, 55},   {76, 0},    {77, 1},    {78, 3},    {79, 2},    {80, 4},    {81, 5},
    {82, 7},    {83, 6},    {84, 61},   {85, 59},   {86, 60},   {87, 66},   {88, 64},
    {89, 65},   {91, 143},  {92, 25},   {93, 35},   {94, 36},   {95, 130},  {96, 129},
    {97, 135},  {102, 144}, {103, 142}, {104, 145}, {105, 146}, {106, 32},  {107, 33},
    {108, 28},  {109, 27},  {110, 30},  {111, 31},  {112, 26},  {113, 34},  {114, 134},
    {115, 136}, {116, 133}, {117, 132}, {118, 131}, {119, 38},  {124, 24},  {125, 21},
    {127, 23},
};
static_assert(sizeof(kDefaultControllers) / sizeof(kDefaultControllers[0]) == 78,
              "78 default assignments");

}  // namespace

CSynthEngine::CSynthEngine(IEngineHost* plugin) : m_plugin(plugin)
{
    m_noteLog.Reset();

    // The table's file sits in the user folder; without a folder, or with a path the table
    // cannot keep, it has no file and works from the defaults.
    char folder[kPathPropertySize] = {};
    if (m_plugin && !m_plugin->GetCustomProperty(kPropUserFolder, folder, sizeof folder))
        folder[0] = '\0';
    // Ends the string even if the host filled the whole array.
    folder[sizeof folder - 1] = '\0';
    char path[CMidiLearn::kPathCapacity + 2] = {};
    if (folder[0] != '\0') {
        const int n = std::snprintf(path, sizeof path, "%s%s", folder, kMidiLearnFile);
        // snprintf returns the length it needed, so a path cut short by the array is caught here
        // as well as one just over the capacity.
        if (n < 0 || n > CMidiLearn::kPathCapacity)
            path[0] = '\0';
    }
    m_midiLearn = std::make_unique<CMidiLearn>(kParameterCount, kMidiLearnMagic,
                                               kMidiLearnVersion, path);
    // The table lists the controller first, but SetDefault takes the parameter first: {1, 79}
    // assigns controller 1 to parameter 79.
    for (const auto& entry : kDefaultControllers)
        m_midiLearn->SetDefault(entry[1], entry[0], CMidiLearn::kTypeCC);
    // The defaults have to be registered by now, because Reset returns to them when no file could
    // be loaded.
    if (!m_midiLearn->Load())
        m_midiLearn->Reset();
}

CSynthEngine::~CSynthEngine()
{
    DestroyPatch();
    m_midiLearn.reset();
}

void CSynthEngine::Resume(float sampleRate, int blockSize)
{
    blockSize = std::clamp(blockSize, 1, kMaxBlockSize);
    // The size compared is the clamped one, so a host going from 512 to 1024 frames stays at 128
    // and causes no rebuild.
    if (sampleRate != m_sampleRate || blockSize != m_blockSize || !m_built) {
        m_sampleRate = sampleRate;
        m_blockSize = blockSize;
        DestroyPatch();
        BuildPatch();
    }
    if (m_refs.knobs)
        m_refs.knobs->Resume();
    if (m_refs.voiceMan)
        m_refs.voiceMan->Resume();
    if (m_refs.portaNote)
        m_refs.portaNote->Resume();
    if (m_refs.activeVoices)
        m_refs.activeVoices->Resume();
    if (m_refs.fdbkDelay)
        m_refs.fdbkDelay->Resume();
}

void CSynthEngine::BuildPatch()
{
    // Allocated before the builder runs, because CPolyModule::Initialize copies this pointer into
    // each array.
    m_sharedBuffer.reset(new float[size_t(std::max(m_blockSize, 1))]);
    std::fill_n(m_sharedBuffer.get(), std::max(m_blockSize, 1), 0.f);
    // SetTempo never stores less than 1, so 0 makes the first tempo after a build count as a
    // change and reach the new knob.
    m_tempo = 0.f;
    m_sustain = false;
    m_sustainOrphans[0] = m_sustainOrphans[1] = 0;
    m_noteLog.Reset();
    PublishNoteLog();
    std::fill(std::begin(m_sectionState), std::end(m_sectionState), 0);
    std::fill(std::begin(m_switchState), std::end(m_switchState), 0);
    try {
        if (m_builder)
            m_builder->Build(*this);
        // Has to follow the build, since only then is it known which outputs have no link.
        SeparateUnconnectedOutputs();
    } catch (...) {
        // A build that failed (out of memory) releases what it made and leaves no graph.
        m_built = true;
        DestroyPatch();
        throw;
    }
    m_built = true;
}

void CSynthEngine::SeparateUnconnectedOutputs()
{
    for (auto& module : m_ownedModules)
        module->SeparateUnconnectedOutputs();
    for (auto& array : m_ownedArrays)
        for (int i = 0; i < array->GetCount(); ++i)
            if (CModule* m = array->GetModule(i))
                m->SeparateUnconnectedOutputs();
}

void CSynthEngine::DestroyPatch()
{
    if (!m_built)
        return;
    // Unbinding every node first leaves Process and IsNodeBound no pointer to a freed module.
    for (Node& node : m_nodes)
        node = Node{};
    m_refs = PatchRefs{};
    m_patch.reset();
    m_ownedArrays.clear();
    m_ownedModules.clear();
    m_sharedBuffer.reset();
    m_built = false;
}

void CSynthEngine::ClearEffects(bool silence)
{
    if (!m_built)
        return;
    for (int i = 0; i < kClearCount; ++i)
        if (m_refs.effects[i] && m_refs.effectClear[i])
            m_refs.effectClear[i](m_refs.effects[i], silence);
    float* left = nullptr;
    float* right = nullptr;
    GetOutputBuffers(&left, &right);
    if (left)
        ClearBuffer(left);
    if (right)
        ClearBuffer(right);
}

void CSynthEngine::Reset()
{
    if (!m_built)
        return;
    // The loop only reads the log, which is emptied afterwards, so the indices stay valid and each
    // logged note gets its release.
    for (int i = 0; i < m_noteLog.GetCount(); ++i) {
        const CNoteLog::Entry& e = m_noteLog.GetEntry(i);
        // Packs a note-off with the status in the low byte and the note in the next: note 60 gives
        // 0x3C80, with velocity 0.
        if (m_refs.arp)
            m_refs.arp->OnMidiEvent(0, 0x80u + uint32_t(e.note & 0x7F) * 256u);
        SendKey(e.note, e.velocity, false);
    }
    m_noteLog.Reset();
    m_sustainOrphans[0] = m_sustainOrphans[1] = 0;
    PublishNoteLog();
    ClearEffects(true);
    for (CPolyModule* array : m_refs.resetArrays)
        if (array)
            array->Resume();
    // Runs the whole block from offset 0; the meters are cleared after it so that this render
    // leaves no reading on them.
    Process(0, m_blockSize);
    if (m_refs.vuMeter && m_refs.vuMeterClear)
        m_refs.vuMeterClear(m_refs.vuMeter, true);
}

void CSynthEngine::Process(int start, int frames)
{
    if (!m_built)
        return;
    // Slices never cross the engine block; a call that would is cut at its end.
    start = std::clamp(start, 0, m_blockSize);
    // With a block of 128, start 100 and 64 frames leave 28 frames to render.
    frames = std::clamp(frames, 0, m_blockSize - start);
    m_sliceStart = start;
    m_sliceEnd = start + frames;
    for (const Node& node : m_nodes)
        if (node.run)
            node.run(node.target, start, frames);
    // A negative end makes SliceEnd report the whole block again for callers outside a render.
    m_sliceStart = 0;
    m_sliceEnd = -1;
}

void CSynthEngine::BindEventsOnly(EngineNode node, CModule* module)
{
    // The lambda captures nothing, so it converts to the plain function pointer a node stores; the
    // module arrives through the target argument.
    Bind(node, module, [](void* t, int, int) {
        auto* m = static_cast<CModule*>(t);
        if (m->HasQueuedEvents())
            m->ApplyQueuedEvents();
    });
}

void CSynthEngine::GetOutputBuffers(float** left, float** right)
{
    CModule* out = m_refs.output;
    // Both pointers are set or both are null, so callers never get a single channel from a missing
    // or one-pin output.
    const bool ok = m_built && out && out->GetPinCount() >= 2;
    *left = ok ? out->GetPin(0)->GetBuffer() : nullptr;
    *right = ok ? out->GetPin(1)->GetBuffer() : nullptr;
}

void CSynthEngine::SetTempo(int offset, float bpm)
{
    // NaN has to be caught before the clamp, whose comparisons would let it through.
    if (!std::isfinite(bpm) || bpm <= 0.f)
        bpm = 120.f;
    bpm = std::clamp(bpm, 1.f, 999.f);
    if (bpm == m_tempo)
        return;
    // Stored even without a tempo knob, so GetTempo still answers the current tempo.
    m_tempo = bpm;
    if (m_refs.knobs && m_refs.knobs->GetCount() > kTempoKnob)
        m_refs.knobs->GetModule(kTempoKnob)->QueueEvent(offset, StateStatic, 0, bpm, 0);
}

void CSynthEngine::NotifyHost(int code, void* p1, void* p2)
{
    if (m_plugin)
        m_plugin->OnEngineNotify(code, p1, p2);
}

void CSynthEngine::SendToVoiceManager(int offset, uint32_t midiWord)
{
    if (m_refs.voiceMan)
        m_refs.voiceMan->OnMidiEvent(offset, midiWord);
}

void CSynthEngine::ClearBuffer(float* buffer)
{
    if (buffer && m_blockSize > 0)
        std::fill_n(buffer, m_blockSize, 0.f);
}
