/*
 * Hosts one VST 2 plug-in: opens it, answers the calls it makes back, and turns the Plugin
 * interface into dispatcher opcodes and calls through the AEffect function pointers. A pointer to
 * the object is stored in the effect's resvd1 field, which is how the static callback finds its
 * way back. Rendering needs prepare() first, which sizes the buffers and resumes the plug-in;
 * release() suspends it again. Calls from the plug-in may arrive on several threads, so rate,
 * block size and audio thread id are atomics, and noted calls are kept until takeHostRecords()
 * collects them.
 */
#include "host/vst2/Vst2Plugin.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "host/lib/CallWatch.h"
#include "host/vst2/Vst2Module.h"
#include "platform/sdk/vst2/aeffeditor.h"

namespace host::vst2 {

namespace {

// The plug-in being created: VSTPluginMain calls the host before the record exists.
thread_local Vst2Plugin* tlsCreating = nullptr;

constexpr int kHostVstVersion = 2400;
constexpr const char* kHostVendor = "Example";
constexpr const char* kHostProduct = "plughost";
constexpr int kHostVersion = 1000;
// Upper bound for each direction, checked in open() before prepare() sizes any buffer from the
// plug-in's own counts.
constexpr int kMaxChannels = 64;

// Copies at most capacity - 1 characters and always terminates, so a capacity of 8 keeps 7
// characters. The capacity must be at least 1, since 0 would wrap around in the subtraction.
void copyText(char* destination, const char* source, size_t capacity) {
    size_t n = strnlen(source, capacity - 1);
    std::memcpy(destination, source, n);
    destination[n] = 0;
}

// Matches the whole string, case included; anything not in the list is answered with no.
bool hostCanDo(const char* text) {
    static const char* const yes[] = {"sendVstEvents",    "sendVstMidiEvent", "sendVstTimeInfo",
                                      "receiveVstEvents", "receiveVstMidiEvent", "supplyIdle",
                                      "sizeWindow",       "startStopProcess"};
    for (const char* y : yes)
        if (std::strcmp(text, y) == 0) return true;
    return false;
}

}  // namespace

Vst2Plugin::Vst2Plugin(const std::string& binaryPath) {
    const CallMark marked("open");
    const Vst2Module& module = Vst2Module::load(binaryPath);
    if (!module.entry())
        throw HostError(binaryPath + ": not a VST 2 plug-in (" + module.error() + ")");
    // Set before open() because the plug-in may ask for its directory while it starts. "/a/b/c.so"
    // gives "/a/b/"; a path with no slash gives an empty string, as npos + 1 wraps to 0.
    directory_ = binaryPath.substr(0, binaryPath.find_last_of('/') + 1);
    open(module.entry(), binaryPath);
}

Vst2Plugin::Vst2Plugin(EntryProc entry, const std::string& name) {
    const CallMark marked("open");
    open(entry, name);
}

// Runs the entry, checks the record it returns and only then stores it in effect_. Both
// constructors end here, and a throw from here means the destructor does not run.
void Vst2Plugin::open(EntryProc entry, const std::string& binaryPath) {
    // Thread-local, so plug-ins being opened on different threads at the same time each reach
    // their own object.
    tlsCreating = this;
    AEffect* effect = entry(&Vst2Plugin::hostCallback);
    tlsCreating = nullptr;
    if (!effect) throw HostError(binaryPath + ": the plug-in did not start (VSTPluginMain gave none)");
    // The magic and the dispatcher are checked first, because the refusal below already needs the
    // dispatcher to close the effect.
    if (effect->magic != kEffectMagic || !effect->dispatcher)
        throw HostError(binaryPath + ": not a VST 2 plug-in (bad AEffect record)");
    if (effect->numInputs < 0 || effect->numInputs > kMaxChannels || effect->numOutputs < 0 ||
        effect->numOutputs > kMaxChannels || effect->numParams < 0 || effect->numPrograms < 0) {
        // Closed by hand: effect_ is still null and the destructor will not run after the throw.
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        throw HostError(binaryPath + ": the plug-in reports impossible channel or parameter counts");
    }
    // Must come before effOpen: tlsCreating is already null, so a host call made during effOpen
    // finds this object only through resvd1.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    effect_ = effect;

    dispatch(effOpen);
    // Gives the plug-in a usable rate and block size from the start; prepare() sends the real ones
    // later.
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate_.load()));
    dispatch(effSetBlockSize, 0, blockSize_.load());
    // VST 2 has no default query: the values right after opening are the defaults.
    for (int i = 0; i < effect_->numParams; ++i)
        defaults_.push_back(effect_->getParameter ? effect_->getParameter(effect_, i) : 0.0f);
}

// Suspends before closing, since release() still dispatches to the effect and effClose ends its
// life.
Vst2Plugin::~Vst2Plugin() {
    const CallMark marked("close");
    if (!effect_) return;
    release();
    dispatch(effClose);
}

VstIntPtr Vst2Plugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                               float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// Static because the plug-in calls it as a plain function pointer. It finds the object through
// resvd1, or through tlsCreating while the entry is still running, and hands the call to answer().
VstIntPtr Vst2Plugin::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                   VstIntPtr value, void* ptr, float opt) {
    // Answered before looking for an object, so the version is available even when no object can
    // be found.
    if (opcode == audioMasterVersion) return kHostVstVersion;
    Vst2Plugin* self = effect && effect->resvd1 ? reinterpret_cast<Vst2Plugin*>(effect->resvd1)
                                                : tlsCreating;
    // A call that belongs to no known object gets 0, the same answer as an unknown opcode.
    return self ? self->answer(opcode, index, value, ptr, opt) : 0;
}

// Runs on whichever thread the plug-in calls from. Notifications are only noted through record()
// for later collection; queries are answered at once from the atomics, constants and the transport
// slot. Unlisted opcodes return 0.
VstIntPtr Vst2Plugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                             float opt) {
    switch (opcode) {
    case audioMasterAutomate:
        // The parameter index and its new value travel in the record; the host's copy of nothing
        // else changes here.
        record(HostRecord::Automate, index, opt);
        return 1;
    case audioMasterCurrentId:
        return 0;
    case audioMasterIdle:
        record(HostRecord::Idle, 0, 0.0);
        return 1;
    case audioMasterPinConnected:
        return 0;
    case audioMasterWantMidi:
        return 1;
    case audioMasterGetTime:
        return reinterpret_cast<VstIntPtr>(timeInfo());
    case audioMasterProcessEvents: {
        const VstEvents* events = static_cast<const VstEvents*>(ptr);
        // Only the number of events is kept, not their contents; a null list counts as 0.
        record(HostRecord::Events, events ? events->numEvents : 0, 0.0);
        return 1;
    }
    case audioMasterIOChanged:
        record(HostRecord::IoChanged, 0, 0.0);
        return 1;
    case audioMasterSizeWindow:
        // The width is kept in the record's index and the height in its value. The window is not
        // resized here; the 1 only says the request was taken.
        record(HostRecord::SizeWindow, index, static_cast<double>(value));
        return 1;
    case audioMasterGetSampleRate:
        return static_cast<VstIntPtr>(sampleRate_.load());
    case audioMasterGetBlockSize:
        return blockSize_.load();
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
        return 0;
    case audioMasterGetCurrentProcessLevel:
        // Compares with the thread that last entered process(), so the answer is realtime for that
        // thread and user level for all others.
        return std::this_thread::get_id() == audioThread_.load() ? kVstProcessLevelRealtime
                                                                  : kVstProcessLevelUser;
    case audioMasterGetAutomationState:
        return kVstAutomationOff;
    case audioMasterGetVendorString:
        if (!ptr) return 0;
        copyText(static_cast<char*>(ptr), kHostVendor, kVstVendorTextCapacity);
        return 1;
    case audioMasterGetProductString:
        if (!ptr) return 0;
        copyText(static_cast<char*>(ptr), kHostProduct, kVstVendorTextCapacity);
        return 1;
    case audioMasterGetVendorVersion:
        return kHostVersion;
    case audioMasterCanDo: {
        if (!ptr) return 0;
        char text[256];
        // A bounded local copy, so that at most 255 characters of the plug-in's text are compared.
        copyText(text, static_cast<const char*>(ptr), sizeof(text));
        return hostCanDo(text) ? 1 : 0;
    }
    case audioMasterGetLanguage:
        return 1;  // English
    case audioMasterGetDirectory:
        // Points into directory_, which does not change after construction, so the pointer holds
        // for the life of this object.
        return reinterpret_cast<VstIntPtr>(directory_.c_str());
    case audioMasterUpdateDisplay:
        record(HostRecord::UpdateDisplay, 0, 0.0);
        return 1;
    case audioMasterBeginEdit:
        record(HostRecord::BeginEdit, index, 0.0);
        return 1;
    case audioMasterEndEdit:
        record(HostRecord::EndEdit, index, 0.0);
        return 1;
    default:
        return 0;
    }
}

// Picks the path by thread: the last thread to enter process() pushes into the ring and never
// takes the mutex, while other threads append under the lock.
void Vst2Plugin::record(HostRecord::Kind kind, int index, double value) {
    const HostRecord r{kind, index, value};
    if (std::this_thread::get_id() == audioThread_.load()) {
        audioRecords_.push(r);
        return;
    }
    std::lock_guard<std::mutex> lock(recordsMutex_);
    records_.push_back(r);
}

// Empties the ring into records_ and hands everything over, leaving records_ empty. The lock also
// keeps two callers from popping the ring at once. Calls from other threads come before those
// drained from the ring, so the result is not in strict time order.
std::vector<HostRecord> Vst2Plugin::takeHostRecords() {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    for (HostRecord r; audioRecords_.pop(r);) records_.push_back(r);
    std::vector<HostRecord> out;
    out.swap(records_);
    return out;
}

// Filled for each request, per thread, so the pointer stays valid while the caller reads it.
VstTimeInfo* Vst2Plugin::timeInfo() {
    // One record per thread, shared by all instances on it: the next request on the same thread
    // overwrites it.
    thread_local VstTimeInfo info;
    const TransportState t = transport_.load();
    std::memset(&info, 0, sizeof(info));
    const double rate = sampleRate_.load();
    info.samplePos = static_cast<double>(t.samplePosition);
    info.sampleRate = rate;
    info.nanoSeconds = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
    info.tempo = t.tempo;
    // Samples to seconds to quarter notes: sample 88200 at 44100 Hz is 2 s, which at 120 beats per
    // minute is 4 quarters.
    info.ppqPos = info.samplePos / rate * t.tempo / 60.0;
    // Bar length in quarters: 6/8 gives 4 * 6 / 8 = 3. Position 4 then lies in the bar that starts
    // at floor(4 / 3) * 3 = 3.
    const double quartersPerBar = 4.0 * t.timeSigNumerator / t.timeSigDenominator;
    info.barStartPos = std::floor(info.ppqPos / quartersPerBar) * quartersPerBar;
    info.timeSigNumerator = t.timeSigNumerator;
    info.timeSigDenominator = t.timeSigDenominator;
    info.flags = kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid |
                 kVstTimeSigValid;
    if (t.playing) info.flags |= kVstTransportPlaying;
    if (t.changed) info.flags |= kVstTransportChanged;
    return &info;
}

void Vst2Plugin::setTransport(const TransportState& transport) { transport_.store(transport); }

// Asks for a string by opcode and returns at most capacity - 1 characters. The buffer starts
// zeroed, so a plug-in that writes nothing yields an empty string.
std::string Vst2Plugin::text(VstInt32 opcode, VstInt32 index, size_t capacity) {
    // Room beyond the agreed capacity, in case a plug-in writes past it.
    std::vector<char> buffer(capacity * 4, 0);
    dispatch(opcode, index, 0, buffer.data());
    buffer.back() = 0;
    return std::string(buffer.data(), strnlen(buffer.data(), capacity - 1));
}

PluginInfo Vst2Plugin::info() {
    const CallMark marked("description");
    PluginInfo info;
    info.name = text(effGetEffectName, 0, kVstEffectNameCapacity);
    // Some plug-ins leave the effect name empty, so the product string stands in.
    if (info.name.empty()) info.name = text(effGetProductString, 0, kVstVendorTextCapacity);
    info.vendor = text(effGetVendorString, 0, kVstVendorTextCapacity);
    info.version = dispatch(effGetVendorVersion);
    // A vendor version of 0 is taken as no answer, and the version field of the record is used
    // instead.
    if (info.version == 0) info.version = effect_->version;
    info.instrument = (effect_->flags & effFlagsIsSynth) != 0 ||
                      dispatch(effGetPlugCategory) == kPlugCategSynth;
    info.inputs = effect_->numInputs;
    info.outputs = effect_->numOutputs;
    info.latency = effect_->initialDelay;
    const VstIntPtr tail = dispatch(effGetTailSize);
    // The plug-in reports samples and the host wants seconds: 22050 at 44100 Hz becomes 0.5.
    // Results of 0 and 1 both become no tail.
    info.tail = tail > 1 ? static_cast<double>(tail) / sampleRate_.load() : 0.0;
    info.hasEditor = (effect_->flags & effFlagsHasEditor) != 0;
    return info;
}

// Ids are simply the indices 0 to numParams - 1, the range parameter() and setParameter() accept.
std::vector<int> Vst2Plugin::parameterIds() {
    std::vector<int> ids;
    for (int i = 0; i < effect_->numParams; ++i) ids.push_back(i);
    return ids;
}

// Gathers one parameter through separate queries, so the value and its text are not read at one
// instant. The range is always 0..1, and the default is the value open() captured.
std::optional<ParameterInfo> Vst2Plugin::parameter(int id) {
    const CallMark marked("parameter read");
    if (id < 0 || id >= effect_->numParams) return std::nullopt;
    ParameterInfo p;
    p.id = id;
    p.name = text(effGetParamName, id, kVstParamTextCapacity);
    p.label = text(effGetParamLabel, id, kVstParamTextCapacity);
    p.min = 0.0;
    p.max = 1.0;
    p.defaultValue = defaults_[static_cast<size_t>(id)];
    p.value = effect_->getParameter ? effect_->getParameter(effect_, id) : 0.0f;
    p.text = text(effGetParamDisplay, id, kVstParamTextCapacity);
    return p;
}

bool Vst2Plugin::setParameter(int id, double value) {
    const CallMark marked("parameter set");
    if (id < 0 || id >= effect_->numParams || !effect_->setParameter) return false;
    // Written as a negation so that NaN, which fails every comparison, also becomes 0. So -0.5 and
    // NaN give 0, and 1.5 gives 1.
    if (!(value >= 0.0)) value = 0.0;
    if (value > 1.0) value = 1.0;
    effect_->setParameter(effect_, id, static_cast<float>(value));
    return true;
}

int Vst2Plugin::programCount() { return effect_->numPrograms; }

int Vst2Plugin::currentProgram() {
    const CallMark marked("program read");
    return static_cast<int>(dispatch(effGetProgram));
}

bool Vst2Plugin::setProgram(int index) {
    const CallMark marked("program change");
    if (index < 0 || index >= effect_->numPrograms) return false;
    // The begin and end calls bracket the change, so they must stay paired around effSetProgram.
    dispatch(effBeginSetProgram);
    dispatch(effSetProgram, 0, index);
    dispatch(effEndSetProgram);
    return true;
}

// Tries the indexed query first, which leaves the current program alone. If the plug-in does not
// answer it, only the current program's name can be had; other indices give an empty string rather
// than switching programs to look.
std::string Vst2Plugin::programName(int index) {
    const CallMark marked("program name");
    if (index < 0 || index >= effect_->numPrograms) return {};
    std::vector<char> buffer(kVstProgramNameCapacity * 4, 0);
    if (dispatch(effGetProgramNameIndexed, index, -1, buffer.data())) {
        buffer.back() = 0;
        return std::string(buffer.data(), strnlen(buffer.data(), kVstProgramNameCapacity - 1));
    }
    return index == currentProgram() ? text(effGetProgramName, 0, kVstProgramNameCapacity)
                                     : std::string();
}

std::vector<uint8_t> Vst2Plugin::saveState() {
    const CallMark marked("state save");
    std::vector<uint8_t> bytes;
    if (usesChunks()) {
        void* data = nullptr;
        // Index 0 asks for the whole bank, and loadState() sends the same index back, so the two
        // must agree.
        const VstIntPtr size = dispatch(effGetChunk, 0, 0, &data);
        if (size <= 0 || !data) throw HostError("the plug-in gave no state chunk");
        const uint8_t* begin = static_cast<const uint8_t*>(data);
        // Copied at once, because the chunk's memory belongs to the plug-in.
        bytes.assign(begin, begin + size);
        return bytes;
    }
    // Without chunks, the state is the parameter values as little-endian 32-bit floats.
    for (int i = 0; i < effect_->numParams; ++i) {
        float v = effect_->getParameter ? effect_->getParameter(effect_, i) : 0.0f;
        uint32_t u;
        std::memcpy(&u, &v, 4);
        // Lowest byte first whatever the machine's byte order: 1.0 is 0x3F800000 and is stored as
        // 00 00 80 3F.
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(u >> (8 * b)));
    }
    return bytes;
}

void Vst2Plugin::loadState(const std::vector<uint8_t>& bytes) {
    const CallMark marked("state load");
    if (bytes.empty()) throw HostError("the state is empty");
    if (usesChunks()) {
        if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw HostError("the state is too large");
        // effSetChunk takes a writable pointer, so the plug-in gets a copy and the caller's bytes
        // stay as they are.
        std::vector<uint8_t> copy(bytes);
        if (dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()) == 0)
            throw HostError("the plug-in refused the state");
        return;
    }
    const size_t count = static_cast<size_t>(effect_->numParams);
    // Exactly four bytes per parameter: a plug-in with 3 parameters accepts 12 bytes and nothing
    // else.
    if (bytes.size() != count * 4)
        throw HostError("the state holds " + std::to_string(bytes.size() / 4) +
                        " parameter values, the plug-in has " + std::to_string(count));
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = 0;
        for (int b = 0; b < 4; ++b) u |= uint32_t(bytes[i * 4 + size_t(b)]) << (8 * b);
        std::memcpy(&values[i], &u, 4);
        // The negated test refuses NaN as well as values out of range.
        if (!(values[i] >= 0.0f && values[i] <= 1.0f))
            throw HostError("the state holds a value outside 0..1");
    }
    // Applied only after every value has been decoded and checked, so a refused state changes no
    // parameter.
    for (size_t i = 0; i < count; ++i) setParameter(static_cast<int>(i), values[i]);
}

void Vst2Plugin::prepare(double sampleRate, int maxBlockSize) {
    const CallMark marked("resume");
    // The rate, the block size and the buffers change only while the plug-in is suspended; on the
    // first call this does nothing.
    release();
    sampleRate_ = sampleRate;
    blockSize_ = maxBlockSize;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(effSetBlockSize, 0, maxBlockSize);
    inputs_.assign(static_cast<size_t>(effect_->numInputs), nullptr);
    outputs_.assign(static_cast<size_t>(effect_->numOutputs), nullptr);
    silence_.assign(static_cast<size_t>(maxBlockSize), 0.0f);
    // One stretch of maxBlockSize samples per output: 2 outputs at 512 frames take 1024 floats,
    // and output 1 starts at 512.
    scratch_.assign(static_cast<size_t>(maxBlockSize) * static_cast<size_t>(effect_->numOutputs),
                    0.0f);
    midi_.assign(256, VstMidiEvent{});
    events_.assign(sizeof(VstEvents) + midi_.size() * sizeof(VstEvent*), 0);
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    // Set last, as process() renders only when this is true and the buffers must be ready by then.
    active_ = true;
}

// Undoes prepare() in reverse order, processing first and then the mains. It may be called
// repeatedly, since it returns at once when not active.
void Vst2Plugin::release() {
    const CallMark marked("suspend");
    if (!active_) return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    active_ = false;
}

void Vst2Plugin::process(const ProcessBlock& block) {
    const CallMark marked("render");
    // Stored before anything reaches the plug-in, so host calls it makes from here on take the
    // lock-free path in record().
    audioThread_ = std::this_thread::get_id();
    const int frames = block.frames;
    // The silence and scratch buffers hold blockSize_ frames, so a longer block is refused. On
    // this return the output buffers are left untouched.
    if (frames <= 0 || !active_ || frames > blockSize_.load()) return;

    // Applied before the events and the audio, so the new values hold for the whole block.
    for (size_t i = 0; i < block.changeCount; ++i)
        setParameter(block.changes[i].id, block.changes[i].value);

    if (block.midiCount > 0) {
        if (block.midiCount > midi_.size()) {
            // More events than this block's buffers hold: grow (the host allocates, not the plug-in).
            midi_.resize(block.midiCount);
            events_.assign(sizeof(VstEvents) + midi_.size() * sizeof(VstEvent*), 0);
        }
        VstEvents* events = reinterpret_cast<VstEvents*>(events_.data());
        events->numEvents = static_cast<VstInt32>(block.midiCount);
        events->reserved = 0;
        VstEvent** slots = events->events;
        // Slots point into midi_, so any resize has to happen before this loop. Both vectors are
        // members, which keeps the events alive through the render call below.
        for (size_t i = 0; i < block.midiCount; ++i) {
            VstMidiEvent& e = midi_[i];
            e = VstMidiEvent{};
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.deltaFrames = block.midi[i].frame;
            e.flags = kVstMidiEventIsRealtime;
            // A message shorter than 3 bytes leaves the rest zero, and only the first 3 bytes of a
            // longer one are sent.
            for (int b = 0; b < 3 && b < block.midi[i].size; ++b)
                e.midiData[b] = static_cast<char>(block.midi[i].bytes[b]);
            slots[i] = reinterpret_cast<VstEvent*>(&e);
        }
        dispatch(effProcessEvents, 0, 0, events);
    }

    // The plug-in gets a valid pointer for each channel it declared. Inputs that the block lacks
    // share one silent buffer.
    for (size_t c = 0; c < inputs_.size(); ++c)
        inputs_[c] = c < static_cast<size_t>(block.numInputs) && block.inputs[c]
                         ? const_cast<float*>(block.inputs[c])
                         : silence_.data();
    // Missing outputs each get their own stretch of scratch_, so the plug-in can write them and
    // the result is dropped.
    for (size_t c = 0; c < outputs_.size(); ++c)
        outputs_[c] = c < static_cast<size_t>(block.numOutputs) && block.outputs[c]
                          ? block.outputs[c]
                          : scratch_.data() + c * static_cast<size_t>(blockSize_.load());
    if (effect_->processReplacing) {
        RenderTimes* const times = renderTimes_;
        // The two stamps bracket only the plug-in's render call, not the parameter and MIDI work
        // above.
        if (times) times->entered.store(renderClockNs());
        effect_->processReplacing(effect_, inputs_.data(), outputs_.data(), frames);
        if (times) times->returned.store(renderClockNs());
    }
}

}  // namespace host::vst2
