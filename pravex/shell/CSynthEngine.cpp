#include "pravex/shell/CSynthEngine.h"

#include <algorithm>
#include <cmath>

CSynthEngine::CSynthEngine(IEngineHost* plugin) : m_plugin(plugin)
{
    m_noteLog.Reset();
}

CSynthEngine::~CSynthEngine()
{
    DestroyPatch();
}

void CSynthEngine::Resume(float sampleRate, int blockSize)
{
    blockSize = std::clamp(blockSize, 1, kMaxBlockSize);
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
    m_sharedBuffer.reset(new float[size_t(std::max(m_blockSize, 1))]);
    std::fill_n(m_sharedBuffer.get(), std::max(m_blockSize, 1), 0.f);
    m_built = true;
    m_tempo = 0.f;
    m_sustain = false;
    m_noteLog.Reset();
    std::fill(std::begin(m_sectionState), std::end(m_sectionState), 0);
    std::fill(std::begin(m_switchState), std::end(m_switchState), 0);
    if (m_builder)
        m_builder->Build(*this);
    SeparateUnconnectedOutputs();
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
    for (Node& node : m_nodes)
        node = Node{};
    m_refs = PatchRefs{};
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
    for (int i = 0; i < m_noteLog.GetCount(); ++i) {
        int32_t note = m_noteLog.GetEntry(i).note;
        if (m_refs.arp)
            m_refs.arp->OnMidiEvent(0, 0x80u + uint32_t(note & 0x7F) * 256u);
        if (m_plugin) {
            bool on = false;
            m_plugin->SendToEditors(5, &note, &on);
        }
    }
    m_noteLog.Reset();
    ClearEffects(true);
    for (CPolyModule* array : m_refs.resetArrays)
        if (array)
            array->Resume();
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
    frames = std::clamp(frames, 0, m_blockSize - start);
    for (const Node& node : m_nodes)
        if (node.run)
            node.run(node.target, start, frames);
}

void CSynthEngine::BindEventsOnly(EngineNode node, CModule* module)
{
    Bind(node, module, [](void* t, int, int) {
        auto* m = static_cast<CModule*>(t);
        if (m->HasQueuedEvents())
            m->ApplyQueuedEvents();
    });
}

void CSynthEngine::GetOutputBuffers(float** left, float** right)
{
    CModule* out = m_refs.output;
    const bool ok = m_built && out && out->GetPinCount() >= 2;
    *left = ok ? out->GetPin(0)->GetBuffer() : nullptr;
    *right = ok ? out->GetPin(1)->GetBuffer() : nullptr;
}

void CSynthEngine::SetTempo(int offset, float bpm)
{
    if (!std::isfinite(bpm) || bpm <= 0.f)
        bpm = 120.f;
    bpm = std::clamp(bpm, 1.f, 999.f);
    if (bpm == m_tempo)
        return;
    m_tempo = bpm;
    constexpr int kTempoKnob = 245;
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
