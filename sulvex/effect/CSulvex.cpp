/*
 * Builds the effect instance, saves and restores its state, and supplies the editor with meter and
 * cutoff values. The constructor creates the parameters first, since the editor and the default
 * values depend on them, and registers the instance as listener on each. State travels through
 * m_presetStore as named chunks: getDataChunk fills the store and setDataChunk reads it back
 * between beginSetProgram and endSetProgram. The meter and cutoff getters read atomics, so they
 * take no lock.
 */
#include "sulvex/effect/CSulvex.h"

#include <algorithm>
#include <cstring>

#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/effect/dsp/CpuFeatures.h"
#if SULVEX_WITH_EDITOR
#include "sulvex/editor/CSulvexEditor.h"
#endif

namespace Sulvex {

using Arbel::ParameterProperty;

namespace {
constexpr const char* kPresetID = "Jdt-Sulvex-Preset";
constexpr const char* kParameterChunkName = "Jdt Sulvex";
// Saving and loading look chunks up by these names, so renaming one would cut off states that were
// saved before.
constexpr const char* kParametersChunk = "Parameters";
constexpr const char* kGlobalLimiterChunk = "GLOBAL.LIMITER.ON";
constexpr const char* kPresetNameChunk = "PRESETNAME";
// "MANP" read as a little-endian 32-bit number.
constexpr int kNamePropertyTag = 'M' | ('A' << 8) | ('N' << 16) | ('P' << 24);
constexpr int kGlobalLimiterTag = 1000;
constexpr int kLimiterDelaySamples = 88;
}  // namespace

CSulvex::CSulvex(Arbel::ArbelCallback* callback) : ArbelOS(callback) {
    m_constructing = true;
    DSP::canProcessSSE3();
    m_presetStore.setPresetID(kPresetID);
    m_presetStore.setCompression(true);

    m_nameProperty.setID("PRESETNAME");
    m_nameProperty.setTag(kNamePropertyTag);
    m_nameProperty.setUserData(m_presetName, sizeof(m_presetName));
    m_nameProperty.setDisplayKind(ParameterProperty::kDisplayText);

    setModifierFlag(true);
    prepareFilters();

    m_inSetProgram = true;
    createProperties();
    m_properties->endSetProgram();
    m_inSetProgram = false;

#if SULVEX_WITH_EDITOR
    // The editor lives as long as the instance; the shells open and close it.
    m_sulvexEditor = new CSulvexEditor(this);
    setEditor(m_sulvexEditor);
#endif

    setBlockSize(512);
    m_lfo.setSampleRate(44100.0);
    m_lfo.setShape(0);
    m_lfo.setFrequency(1.0);
    m_lfo.syncMode(0);
    reset();

    setPresetName("Init");
    // Runs while m_constructing is still set, so the reactions to these values act at once instead
    // of being queued for a slice. A property that could not be created is skipped.
    for (int i = 0; i < kNumParameters; ++i) {
        ParameterProperty* p = m_properties->getProperty(i);
        if (p) p->setValue(p->getDefaultValue());
    }

    // The limiter's look-ahead line is not in the audio path, so the audio leaves without delay.
    m_outputLatency = 0;
    if (m_callback) m_callback->CB_setOutputLatency(0);

    m_globalLimiter.setID("GLOBAL.LIMITER");
    m_globalLimiter.setTag(kGlobalLimiterTag);
    m_globalLimiter.setParamLongName("Global");
    m_globalLimiter.setDisplayKind(ParameterProperty::kDisplaySwitch);
    m_globalLimiter.setValue(1.f);
    m_globalLimiter.setRenderFunction(renderLimiterGlobalOff);
    m_globalLimiter.AddListener(this, true);
    add(&m_globalLimiter);

    // 88 samples are about 2 ms at 44.1 kHz.
    m_limiterDelay.setLeftBuffer(kLimiterDelaySamples);
    m_limiterDelay.setRightBuffer(kLimiterDelaySamples);

    for (Arbel::ButtwerworthStereo* pair : {&m_lowPass2, &m_highPass2}) {
        pair->setType(Arbel::Buttwerworth::kAllPass);
        pair->setCrossoverFrequency(22050.0);
    }
    m_constructing = false;
}

CSulvex::~CSulvex() {
    // The editor goes before the properties its views listen to.
#if SULVEX_WITH_EDITOR
    delete m_sulvexEditor;
#endif
    m_sulvexEditor = nullptr;
    clearEditor();
    m_globalLimiter.ForgetListener(this);
    // Released by hand while the whole object still exists. Left to member destruction, the
    // manager would outlive the members declared after it, because those are destroyed first.
    m_properties.reset();
}

void CSulvex::createProperties() {
    m_properties = std::make_unique<Arbel::CPropertyManager>();
    m_properties->setChunkName(kParameterChunkName);
    m_properties->setMinVersion(0);
    m_properties->setUseCompression(false);
    for (int i = 0; i < kNumParameters; ++i) {
        // This is a copy, so clearing automatable for the indices from kNumAutomatable on leaves
        // the ps_plain table itself unchanged.
        Arbel::ParameterPropertySetup rec = ps_plain[i];
        if (i >= kNumAutomatable) rec.automatable = 0;
        ParameterProperty* p = m_properties->CreateProperty(&rec);
        if (!p) continue;
        if (ParameterProperty::RenderFunction f = renderFunctionFor(i)) p->setRenderFunction(f);
        p->AddListener(this, true);
        add(p);
    }
    // The rate's text depends on the sync setting, so its render function gets the sync property
    // as user data. This has to follow the loop, when both properties exist.
    if (ParameterProperty* rate = m_properties->getProperty(kLfoRate)) {
        rate->setRenderFunctionEx(renderLFOSpeed);
        rate->setUserData(m_properties->getProperty(kLfoSync));
    }
}

ParameterProperty* CSulvex::getParameterProperty(int index) {
    // m_properties is null before createProperties and once the destructor has released it; the
    // queries here then answer null or 0.
    return m_properties ? m_properties->getProperty(index) : nullptr;
}
ParameterProperty* CSulvex::getParameterProperty_automateable(int index) {
    return m_properties ? m_properties->getProperty_automateable(index) : nullptr;
}
ParameterProperty* CSulvex::getParameterProperty(const char* id) {
    return m_properties ? m_properties->getProperty(id) : nullptr;
}
int CSulvex::getParameterCount() { return m_properties ? m_properties->getPropertyCount() : 0; }
int CSulvex::getParameterCount_automateable() {
    return m_properties ? m_properties->getAutomateAblePropertyCount() : 0;
}

// --- state ---

long CSulvex::getDataChunk(char** data) {
    if (!data || !m_properties) return 0;
    // Clearing first keeps chunks from an earlier save or load out of this state.
    m_presetStore.clear();
    m_presetStore.setPresetName(m_presetName);
    char* parameters = nullptr;
    const long size = m_properties->getChunk(&parameters);
    if (size > 0 && parameters) m_presetStore.addChunk(kParametersChunk, parameters, size);
    if (m_saveMode == 1) {
        // Written from the property the editor switches, so that "Gbl.OFF" survives a save.
        const bool on = m_globalLimiter.getValue() >= 0.5f;
        // The sizes include the terminating zero: 4 + 1 for TRUE and 5 + 1 for FALSE. The loader
        // compares just the first four characters, so it also accepts TRUE without a terminator.
        m_presetStore.addChunk(kGlobalLimiterChunk, on ? "TRUE" : "FALSE", on ? 5 : 6);
    }
    return m_presetStore.getPreset(data);
}

bool CSulvex::setDataChunk(char* data, long size) {
    // Null data, fewer than 10 bytes or a block the store does not accept return false before any
    // parameter has been changed.
    if (!data || size < 10 || !m_properties) return false;
    m_presetStore.clear();
    if (m_presetStore.setPreset(data, size) != Arbel::CPresetStore::kAccepted) return false;

    beginSetProgram();
    setPresetName("Init");
    // Defaults go in first, so a parameter that the chunk does not set ends at its default rather
    // than keeping the value of the previous state.
    for (int i = 0; i < kNumParameters; ++i) {
        ParameterProperty* p = m_properties->getProperty(i);
        if (p) p->setValue(p->getDefaultValue());
    }
    char* chunk = nullptr;
    long chunkSize = m_presetStore.getChunk(kParametersChunk, &chunk);
    if (chunkSize > 0 && chunk) m_properties->setChunk(chunk, static_cast<unsigned long>(chunkSize), -1);

    // The buffer starts zeroed and at most 255 bytes are copied, so the name stays terminated even
    // when the chunk carries no zero: a 300-byte chunk is cut to 255.
    char name[kPresetNameSize] = {};
    chunkSize = m_presetStore.getChunk(kPresetNameChunk, &chunk);
    if (chunkSize > 0 && chunk)
        std::memcpy(name, chunk, static_cast<size_t>(std::min<long>(chunkSize, kPresetNameSize - 1)));
    else
        std::strncpy(name, m_presetStore.getPresetName(), kPresetNameSize - 1);
    setPresetName(name);

    // A state without this chunk leaves the global limiter switch as it was.
    chunkSize = m_presetStore.getChunk(kGlobalLimiterChunk, &chunk);
    if (chunkSize > 0 && chunk)
        m_globalLimiter.setValue(chunkSize >= 4 && std::memcmp(chunk, "TRUE", 4) == 0 ? 1.f : 0.f);

    endSetProgram();
    // Comes after the new values are in place, so the chain restarts with them. The editor is not
    // reset.
    resetChain(false);
    return true;
}

void CSulvex::beginSetProgram() {
    m_inSetProgram = true;
    if (m_properties) m_properties->beginSetProgram();
}

void CSulvex::endSetProgram() {
    // Mirrors beginSetProgram: the flag goes up before the manager starts and comes down after it
    // ends, so notifications sent from inside either manager call still find it set.
    if (m_properties) m_properties->endSetProgram();
    m_inSetProgram = false;
}

void CSulvex::setPresetName(const char* name) {
    if (!name) return;
    const size_t n = strnlen(name, kPresetNameSize - 1);
    std::memcpy(m_presetName, name, n);
    m_presetName[n] = 0;
    m_nameProperty.notifyListeners();
}

// --- values for the editor ---

void CSulvex::getInputVU(float& left, float& right) {
    // Reading and clearing are one atomic step, so a peak stored at the same moment is not lost
    // between them. Each call uses the peaks up, so two independent readers would take them from
    // each other.
    left = m_inputPeak[0].exchange(0.f, std::memory_order_relaxed);
    right = m_inputPeak[1].exchange(0.f, std::memory_order_relaxed);
}

void CSulvex::getOutputVU(float& left, float& right) {
    left = m_outputPeak[0].exchange(0.f, std::memory_order_relaxed);
    right = m_outputPeak[1].exchange(0.f, std::memory_order_relaxed);
}

void CSulvex::getFFTData(float*** channels, long& frames) {
    // The pointers are fetched again on each call and refer to the bus; no samples are copied
    // here. A null channels argument still yields the frame count.
    m_fftChannels[0] = m_bus1.getLeft();
    m_fftChannels[1] = m_bus1.getRight();
    if (channels) *channels = m_fftChannels;
    frames = m_lastSliceFrames.load(std::memory_order_relaxed);
}

void CSulvex::getEnvelopeFreq(float& lowpass, float& highpass) {
    lowpass = m_lastLowTarget.load(std::memory_order_relaxed);
    highpass = m_lastHighTarget.load(std::memory_order_relaxed);
}

void CSulvex::getLFOFreq(float& lowpass, float& highpass) {
    // These are the current cutoff targets; nothing is read from m_lfo.
    lowpass = m_lowCutTarget.load(std::memory_order_relaxed);
    highpass = m_highCutTarget.load(std::memory_order_relaxed);
}

void CSulvex::getEnvelopeValues(float& a, float& b) {
    a = m_envelope[0];
    b = m_envelope[1];
}

float CSulvex::getLimiterGainReduction() { return m_limiter.state(1); }

}  // namespace Sulvex

// The object is made with new and handed straight to the caller, who has to delete it.
Arbel::ArbelOS* createArbelInstance(Arbel::ArbelCallback* callback, long) { return new Sulvex::CSulvex(callback); }
