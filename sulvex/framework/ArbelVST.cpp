/*
 * Adapts a VST 2 host to the instance and carries the instance's callbacks back. A value the host
 * sets does not touch its property at once: setParameter queues it as a plain value, and
 * processReplacing moves the queue into an event list and applies it between short slices of
 * audio. In the other direction, parameterChanged reports a property's changes to the host while
 * an edit gesture is open on it. Two flags, m_hostWriting and m_reporting, keep these directions
 * from echoing each other. State loads are bracketed by a mark so that the render can drop the
 * queued values they supersede.
 */
#include "sulvex/framework/ArbelVST.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sulvex/framework/ArbelFactory.h"
#include "sulvex/framework/BeatHelpers.h"
#include "sulvex/framework/DenormalScope.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/PropertyValueTexts.h"
#include "sulvex/framework/RenderThread.h"
#include "sulvex/framework/editor/CTenrosaEditor.h"

namespace Arbel {

namespace {

constexpr VstInt32 kUniqueID = CCONST('Q', 't', 'L', 'x');
constexpr VstInt32 kTimeMask = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;  // 0x2E00
// The sign bit of an index marks a private query, so a plain index >= 0 test tells the two kinds
// apart. Masking it off gives the real index: 0x80000003 asks about parameter 3.
constexpr int kTopBit = static_cast<int>(0x80000000u);

void writeText(char* text, const char* value) {
    if (text) std::snprintf(text, kPropertyTextSize, "%s", value ? value : "");
}

// A host's normalised value: clamped to 0..1, NaN as 0.
float clampNormalized(float value) {
    // Written as a negated comparison because every comparison with NaN is false, so NaN lands
    // here together with the negatives.
    if (!(value >= 0.f)) return 0.f;
    return std::min(value, 1.f);
}

}  // namespace

ArbelVST::ArbelVST(audioMasterCallback audioMaster, int numPrograms, int numParams)
    : AudioEffectX(audioMaster, numPrograms, numParams) {
    m_fallbackTime.sampleRate = 44100.0;
    m_fallbackTime.tempo = 120.0;
    // m_instance is assigned only after the factory returns, so a callback made while the instance
    // is being built still finds it null; CB_beginEdit, for example, then answers false.
    m_instance.reset(createArbelInstance(this, 0));
    const int count = m_instance ? m_instance->getParameterCount_automateable() : 0;
    // Created even without an instance, with a count of 0, because the lines below use it
    // unconditionally.
    m_hostValues = std::make_unique<HostValueSlots>(count);
    // Room is reserved during set-up, for as many events as there are slots, because the list is
    // filled on the render thread.
    m_events.reserve(m_hostValues->getCount());
    for (int i = 0; i < count; ++i)
        if (ParameterProperty* p = m_instance->getParameterProperty_automateable(i)) p->AddListener(this, false);
    if (m_instance) {
        m_instance->setSampleRate(getSampleRate());
        m_instance->setBlockSize(getBlockSize());
    }
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(kUniqueID);
    setInitialDelay(0);
    programsAreChunks(true);
    canProcessReplacing(true);
    canDoubleReplacing(false);
    // The base class was given the count passed to the constructor, which createEffectInstance
    // sets to 0; the real number is known only now that the instance exists.
    cEffect.numParams = m_hostValues->getCount();
    // The instance's editor, when it has one, is the VST editor (the SDK sets the has-editor flag).
    if (CTenrosaEditor* e = m_instance ? m_instance->getEditor() : nullptr) {
        setEditor(e);
        e->setEffect(this);
    }
}

// The SDK's base destructor deletes whatever editor still points to, so it is cleared to avoid a
// second deletion. Listeners are removed while the properties can still be reached, and the
// instance goes last, while this object can still take its callbacks.
ArbelVST::~ArbelVST() {
    // The editor belongs to the instance.
    editor = nullptr;
    if (m_instance) {
        const int count = m_instance->getParameterCount_automateable();
        for (int i = 0; i < count; ++i)
            if (ParameterProperty* p = m_instance->getParameterProperty_automateable(i)) p->ForgetListener(this);
    }
    m_instance.reset();
}

// --- activation and set-up ---

void ArbelVST::suspend() {
    // Suspend and resume both become a reset, which in ArbelOS is suspend followed by resume, so
    // the instance is left resumed after either call.
    if (m_instance) m_instance->reset();
}

void ArbelVST::resume() {
    if (m_instance) m_instance->reset();
}

void ArbelVST::setSampleRate(float sr) {
    AudioEffectX::setSampleRate(sr);
    m_sampleRate = sr;
    if (m_instance) m_instance->setSampleRate(sr);
}

void ArbelVST::setBlockSize(VstInt32 n) {
    AudioEffectX::setBlockSize(n);
    m_blockSize = n;
    if (m_instance) m_instance->setBlockSize(n);
}

// Bypass is carried out by the shell: processReplacing copies input to output instead of calling
// processAudio. The instance is reset on switching off as well as on.
bool ArbelVST::setBypass(bool on) {
    m_bypass = on;
    suspend();
    return true;
}

// --- parameters ---

void ArbelVST::setParameter(VstInt32 index, float value) {
    // With both flags up, the host's write wins here, whereas in parameterChanged the report wins.
    // With only m_reporting up, the call is the host echoing a value it is just being told, and it
    // is dropped on the next line.
    if (m_reporting && m_hostWriting) m_reporting = false;
    if (m_reporting || !m_instance) return;
    m_hostWriting = true;
    ParameterProperty* p = m_instance->getParameterProperty_automateable(index);
    // Slots hold plain values, so the conversion happens before queueing and getParameter converts
    // back. An index without a property is never pushed.
    if (p) m_hostValues->push(index, p->normalizedToValue(clampNormalized(value)), 0);
    m_hostWriting = false;
}

float ArbelVST::getParameter(VstInt32 index) {
    ParameterProperty* p = m_instance ? m_instance->getParameterProperty_automateable(index) : nullptr;
    if (!p) return 0.f;
    // A value the host set and the render has not applied yet is answered as set.
    float queued;
    return m_hostValues->latest(index, queued) ? p->valueToNormalized(queued) : p->getValue_Normalized();
}

void ArbelVST::getParameterName(VstInt32 index, char* text) {
    ParameterProperty* p = m_instance ? m_instance->getParameterProperty_automateable(index) : nullptr;
    writeText(text, p ? p->getParamShortName() : "");
}

void ArbelVST::getParameterLabel(VstInt32 index, char* label) {
    ParameterProperty* p = m_instance ? m_instance->getParameterProperty_automateable(index) : nullptr;
    if (p)
        p->getUnitName(label);
    else
        writeText(label, "");
}

void ArbelVST::getParameterDisplay(VstInt32 index, char* text) {
    if (!text) return;
    ParameterProperty* p = m_instance ? m_instance->getParameterProperty_automateable(index & ~kTopBit) : nullptr;
    if (!p) {
        text[0] = 0;
        return;
    }
    if (index >= 0) {
        renderPropertyText(p, text, true, false, true);
        return;
    }
    // Private query: the text's first four bytes carry a plain value to render.
    float value;
    // Copied out before rendering, since the same buffer is handed on for the text.
    std::memcpy(&value, text, sizeof(value));
    Helpers::renderValuesAsString(text, value, p);
}

bool ArbelVST::canParameterBeAutomated(VstInt32 index) {
    ParameterProperty* p = m_instance ? m_instance->getParameterProperty_automateable(index) : nullptr;
    return p && p->isAutomatable();
}

bool ArbelVST::getParameterProperties(VstInt32 index, VstParameterProperties* props) {
    if (!m_instance || !props) return false;
    // Cleared before the lookup, so an unknown index also leaves an empty record behind.
    std::memset(props, 0, sizeof(*props));
    ParameterProperty* p = m_instance->getParameterProperty_automateable(index & ~kTopBit);
    if (!p) return false;
    if (index >= 0) {
        std::snprintf(props->label, sizeof(props->label), "%s", p->getParamLongName());
        std::snprintf(props->shortLabel, sizeof(props->shortLabel), "%.7s", p->getParamLongName());
        props->displayIndex = static_cast<VstInt16>(index);
        props->category = 0;
        return true;
    }
    // Private query: the range travels in the reserved area.
    const float range[3] = {p->getMin(), p->getMax(), p->getDefaultValue()};
    const VstInt32 one = 1;
    std::memcpy(props->future, range, sizeof(range));
    // The three floats fill bytes 0 to 11 and this integer bytes 12 to 15; on the ordinary path
    // above, those bytes stay zero.
    std::memcpy(props->future + sizeof(range), &one, sizeof(one));
    return true;
}

// --- programs and state ---

VstInt32 ArbelVST::getProgram() { return m_instance ? m_instance->getCurrentProgram() : 0; }

void ArbelVST::setProgram(VstInt32 program) {
    if (m_instance) m_instance->setProgram(program);
}

void ArbelVST::getProgramName(char* name) {
    if (!name) return;
    name[0] = 0;
    if (m_instance) m_instance->getProgramName(name);
}

bool ArbelVST::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    return m_instance && text && m_instance->getProgramNameIndexed(index, text);
}

// The host receives the instance's own pointer, not a copy, and the shell does not free it. When
// there is no chunk the result is 0 and *data is left alone.
VstInt32 ArbelVST::getChunk(void** data, bool isPreset) {
    if (!m_instance || !data) return 0;
    char* bytes = nullptr;
    const long size = isPreset ? m_instance->getDataChunk(&bytes) : m_instance->getBankDataChunk(&bytes);
    if (size <= 0 || !bytes) return 0;
    *data = bytes;
    return static_cast<VstInt32>(size);
}

VstInt32 ArbelVST::setChunk(void* data, VstInt32 size, bool isPreset) {
    if (!m_instance || !data || size <= 0) return 0;
    // While this is set, parameterChanged stays silent, so the properties changed by the load are
    // not sent to the host as automation one by one.
    m_hostWriting = true;
    char* bytes = static_cast<char*>(data);
    // The loaded state supersedes the host values that arrived before it.
    const uint64_t mark = m_hostValues->beginLoad();
    const bool accepted = isPreset ? m_instance->setDataChunk(bytes, size) : m_instance->setBankDataChunk(bytes, size);
    // Ends the load on refusal too, passing the outcome on; every beginLoad needs its endLoad,
    // because the render holds values back while a load runs.
    m_hostValues->endLoad(accepted, mark);
    m_hostWriting = false;
    // None of the loaded values was reported singly, so the host is asked to refresh its whole
    // view.
    updateDisplay();
    return accepted ? size : 0;
}

// --- events and capabilities ---

VstInt32 ArbelVST::processEvents(VstEvents* events) {
    if (!events || !m_instance) return 1;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        VstEvent* e = events->events[i];
        if (!e || e->type != kVstMidiType) continue;
        ArbelMidiEvent midi;
        // Works on a copy, possible because both records share one layout, so the masking below
        // leaves the host's event unchanged. The mask keeps data bytes within 0 to 127: 0xC0
        // becomes 0x40.
        std::memcpy(static_cast<void*>(&midi), e, std::min(sizeof(midi), sizeof(VstMidiEvent)));
        midi.midiData[1] = static_cast<char>(midi.midiData[1] & 0x7F);
        midi.midiData[2] = static_cast<char>(midi.midiData[2] & 0x7F);
        m_instance->processMidiEvent(&midi);
    }
    return 1;
}

// In VST 2 an answer of 0 means "don't know" rather than a refusal, which would be -1.
VstInt32 ArbelVST::canDo(char* text) {
    if (!text) return 0;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0) return 0;
    if (std::strcmp(text, "receiveVstTimeInfo") == 0) return 1;
    if (std::strcmp(text, "bypass") == 0) return 1;
    return 0;
}

bool ArbelVST::getInputProperties(VstInt32 index, VstPinProperties* props) {
    if (index > 0 || !props) return false;
    props->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool ArbelVST::getEffectName(char* name) {
    writeText(name, "Jdt Sulvex");
    return true;
}

bool ArbelVST::getVendorString(char* text) {
    writeText(text, "Dervant");
    return true;
}

bool ArbelVST::getProductString(char* text) {
    writeText(text, "Ravolta");
    return true;
}

AEffEditor* ArbelVST::getEditor() { return m_instance ? m_instance->getEditor() : nullptr; }

#if VST2SDK_EDITOR_IDLE_CALL
void ArbelVST::editorIdleCall() {
    if (CTenrosaEditor* e = m_instance ? m_instance->getEditor() : nullptr) e->idle();
}
#endif

// Returns 1 for a request that was taken and 0 otherwise, including a wheel move when there is no
// editor.
VstIntPtr ArbelVST::vendorSpecific(VstInt32 index, VstIntPtr value, void*, float opt) {
    if (value == CCONST('W', 'h', 'e', 'e') && (index == CCONST('s', 't', 'C', 'A') || index == CCONST('s', 't', 'C', 'a'))) {
        // The host's mouse wheel goes to the editor.
        CTenrosaEditor* e = m_instance ? m_instance->getEditor() : nullptr;
        if (!e) return 0;
        e->onWheel(opt);
        return 1;
    }
    if (index == CCONST('d', 'R', 'v', 't') && value == CCONST('k', 'R', 'S', 'T')) {
        if (m_instance) m_instance->reset();
        return 1;
    }
    return 0;
}

// --- callback ---

bool ArbelVST::CB_setNumStereoInputs(int pairs) {
    // VST counts single channels, so one pair becomes 2. The new count is stored before the host
    // is told to look again.
    setNumInputs(2 * pairs);
    return CB_ioChanged();
}

bool ArbelVST::CB_setNumStereoOutputs(int pairs) {
    setNumOutputs(2 * pairs);
    return CB_ioChanged();
}

bool ArbelVST::CB_setOutputLatency(int samples) {
    setInitialDelay(samples);
    return CB_ioChanged();
}

// Translates the full-list index into the host's automation index. The being-edited flag is set
// before the host gesture opens, and also for a property that is not automatable, which gets no
// gesture and answers false.
bool ArbelVST::CB_beginEdit(int index) {
    ParameterProperty* p = m_instance ? m_instance->getParameterProperty(index) : nullptr;
    const int a = p ? m_instance->getAutomationIndex(p) : -1;
    if (!p || a < 0) return false;
    p->setBeingEdited(true);
    return p->isAutomatable() ? beginEdit(a) : false;
}

bool ArbelVST::CB_endEdit(int index) {
    ParameterProperty* p = m_instance ? m_instance->getParameterProperty(index) : nullptr;
    const int a = p ? m_instance->getAutomationIndex(p) : -1;
    if (!p || a < 0) return false;
    // Without this, parameterChanged would go on reporting the property after the gesture had
    // ended.
    p->setBeingEdited(false);
    return p->isAutomatable() ? endEdit(a) : false;
}

void ArbelVST::parameterChanged(ParameterProperty* p) {
    if (!p || !m_instance) return;
    if (m_hostWriting && m_reporting) m_hostWriting = false;
    if (m_hostWriting || !p->isAutomatable() || !p->isBeingEdited()) return;
    const int a = m_instance->getAutomationIndex(p);
    // Raised around the host call because a host may answer by calling setParameter with the same
    // value, which is then ignored.
    m_reporting = true;
    if (audioMaster) audioMaster(&cEffect, audioMasterAutomate, a, 0, nullptr, p->getValue_Normalized());
    m_reporting = false;
}

// --- render ---

int ArbelVST::sliceFrames(double sampleRate, int frames) {
    // About 2 ms: at 44100 Hz, 88.2 is cut to 88 frames. The minimum of 1 keeps the render loop
    // advancing at very low rates.
    int slice = std::max(1, static_cast<int>(0.002 * sampleRate));
    // A block shorter than two slices is rendered whole. At 88 frames a slice, 150 frames stay one
    // piece, while 512 become five slices of 88 and one of 72.
    if (frames < 2 * slice) slice = frames;
    return slice;
}

void ArbelVST::fillTime(AudioBusInformation& bus, const VstTimeInfo& t) {
    // The beat helpers answer an unusable tempo (0 or below, not finite) with "no beat": the
    // automation then applies at once.
    const double tempo = t.tempo;
    bus.time.samplePosition = t.samplePos;
    bus.time.musicalPosition = t.ppqPos;
    bus.time.barStartPosition = t.barStartPos;
    bus.time.tempo = static_cast<float>(tempo);
    bus.time.samplesToNextBeat = Helpers::getSamplesToNextBeat(tempo, t.ppqPos, m_sampleRate.load());
    bus.time.transportChanged = (t.flags & kVstTransportChanged) != 0;
    bus.time.playing = (t.flags & kVstTransportPlaying) != 0;
    bus.time.cycleActive = (t.flags & kVstTransportCycleActive) != 0;
    bus.time.recording = (t.flags & kVstTransportRecording) != 0;
    bus.time.automationWriting = (t.flags & kVstAutomationWriting) != 0;
    bus.time.automationReading = (t.flags & kVstAutomationReading) != 0;
}

void ArbelVST::prepeareSyncParameterSet(AudioBusInformation* bus) {
    // Gives all pending events one offset, the next half beat, or 0 when that lies past the block
    // or the transport is stopped. In a 512-frame block, 300 is kept and 700 becomes 0. Events
    // left over from an earlier block get a new offset as well.
    if (m_events.getNumEvents() == 0) return;
    int n = Helpers::getSamplesToNexBeat(bus->time.samplePosition, bus->time.tempo, m_sampleRate.load(),
                                         Helpers::kHalfBeat);
    if (n > bus->frames || !bus->time.playing || n < 0) n = 0;
    for (int i = 0; i < m_events.getNumEvents(); ++i) m_events.getEvent(i)->sampleOffset = n;
}

void ArbelVST::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    RenderThreadScope renderScope;
    DenormalScope denormals;
    if (!outputs || !outputs[0] || !outputs[1]) return;
    if (!m_instance || !inputs || !inputs[0] || !inputs[1]) {
        // The frames test also keeps a negative count from turning into a huge size in the cast.
        for (int c = 0; c < 2 && frames > 0; ++c) std::memset(outputs[c], 0, static_cast<size_t>(frames) * sizeof(float));
        return;
    }
    // A block longer than any before: the instance grows its buffers (without waiting on a
    // set-up call of the main thread).
    if (frames > m_blockSize.load()) {
        // Remembered so that growing happens once: after a block of 1024 frames, blocks up to that
        // length skip this.
        m_blockSize = frames;
        m_instance->setBlockSize(frames);
    }
    m_hostValues->drainInto(m_events, m_instance.get());

    // The host may return null; the fallback record then supplies 120 BPM.
    const VstTimeInfo* host = getTimeInfo(kTimeMask);
    const VstTimeInfo& t = host ? *host : m_fallbackTime;
    AudioBusInformation bus(inputs, 1, outputs, 1, frames);
    fillTime(bus, t);
    prepeareSyncParameterSet(&bus);

    const int slice = sliceFrames(m_sampleRate.load(), frames);
    int remaining = frames;
    while (remaining > 0) {
        const int n = std::min(remaining, slice);
        // Narrows the bus to one slice. The offsets had to be worked out earlier, while bus.frames
        // still held the whole block.
        bus.frames = n;
        // Values a state load superseded are dropped; while a load runs, the values wait for a
        // later slice.
        uint64_t superseded = 0;
        // Only a successful beginApply is paired with endApply. The pair encloses just the
        // applying, not processAudio, because a state load may wait for it to finish. Values are
        // applied under bypass too, so the properties stay current.
        if (m_hostValues->beginApply(superseded)) {
            m_events.applyDueEvents(n, superseded);
            m_hostValues->endApply();
        }
        if (!m_bypass) {
            m_instance->processAudio(bus);
        } else {
            for (int c = 0; c < 2; ++c) {
                float* in = c == 0 ? bus.inputs[0].getLeft() : bus.inputs[0].getRight();
                float* out = c == 0 ? bus.outputs[0].getLeft() : bus.outputs[0].getRight();
                // Nothing to do when the host renders in place; memmove also copes with buffers
                // that partly overlap.
                if (in && out && in != out) std::memmove(out, in, static_cast<size_t>(n) * sizeof(float));
            }
        }
        // Moves the pointers and the clock on, so the next slice starts where this one ended: with
        // 100 samples to the next beat, a slice of 88 leaves 12.
        bus.advanceInput(n);
        bus.advanceOutput(n);
        bus.time.samplePosition += n;
        bus.time.samplesToNextBeat -= n;
        remaining -= n;
    }
    // Applied events go first, so that forgetApplied sees only those still waiting.
    m_events.removeAppliedEvents();
    m_hostValues->forgetApplied(m_events, m_instance.get());
}

}  // namespace Arbel

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) { return new Arbel::ArbelVST(audioMaster, 1, 0); }
