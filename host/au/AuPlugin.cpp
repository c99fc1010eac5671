/*
 * Opens one Audio Unit and drives it through the AudioToolbox component calls. A binary path leads
 * to its bundle, the bundle to a registered component, and open() to the instance and its event
 * listener. prepare() must succeed before process(): it sets formats, callbacks and block size,
 * initialises the unit and sizes the buffers that process() reuses. During a render the unit calls
 * back into this object for input, tempo and transport, which is why process() publishes its block
 * in block_ for that time. Parameter edits reported by the unit collect in records_ until
 * takeHostRecords() fetches them. Opening, preparing, rendering and state calls report failure
 * with HostError, while the queries mostly fall back to empty or default values.
 */
#include "host/au/AuPlugin.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <AudioToolbox/AudioToolboxStandIn.h>
#include <CoreAudio/HostTime.h>

#include "host/au/AuUnits.h"
#include "host/lib/CallWatch.h"
#include "platform/Clock.h"

namespace host::au {

namespace {

// Caps what channels() returns, whatever the unit reports, and so bounds the buffers prepare()
// sizes from it.
constexpr UInt32 kMaxChannels = 64;

std::string errorText(OSStatus status) { return "error " + std::to_string(status); }

// BUNDLE/Contents/MacOS/NAME.so → BUNDLE; empty when the path is not inside a bundle.
std::string bundleOf(const std::string& binaryPath) {
    std::string path = binaryPath;
    // Strips three path components without checking their names. A path with fewer than three
    // slashes, such as MacOS/NAME.so, gives the empty result.
    for (int i = 0; i < 3; ++i) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return {};
        path.resize(slash);
    }
    return path;
}

// Releases one Core Foundation reference at the end of the scope, also when an exception leaves
// it. Null is accepted. Copying is deleted because two owners would release the same reference
// twice.
struct CFOwner {
    CFTypeRef ref;
    explicit CFOwner(CFTypeRef r) : ref(r) {}
    ~CFOwner() {
        if (ref) CFRelease(ref);
    }
    CFOwner(const CFOwner&) = delete;
    CFOwner& operator=(const CFOwner&) = delete;
};

// Describes 32-bit float audio with one buffer per channel. For non-interleaved audio the byte
// counts refer to a single channel, so they stay 4 whatever the channel count.
AudioStreamBasicDescription floatFormat(double rate, UInt32 channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags =
        kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mBytesPerFrame = 4;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

// The tempo the plug-in sees: a broken one reads as 120 bpm.
double safeTempo(double tempo) { return std::isfinite(tempo) && tempo > 0 && tempo <= 999 ? tempo : 120.0; }

}  // namespace

bool AuPlugin::offersAudioUnit(const std::string& binaryPath) {
    const std::string bundle = bundleOf(binaryPath);
    if (bundle.empty()) return false;
    UInt32 count = 0;
    // A null list of size 0 asks only for the number of descriptions. The answer rests on count,
    // which starts at 0; the status is not consulted.
    AudioComponentGetBundleDescriptions(bundle.c_str(), nullptr, 0, &count);
    return count > 0;
}

AuPlugin::AuPlugin(const std::string& binaryPath) {
    const CallMark marked("open");
    const std::string bundle = bundleOf(binaryPath);
    std::array<AudioComponentDescription, 16> descs{};
    UInt32 count = 0;
    // fnfErr stands in as the status when the path has no bundle. count then stays 0, so the one
    // throw below covers a bad path as well as an empty bundle.
    OSStatus result = bundle.empty() ? OSStatus(fnfErr)
                                     : AudioComponentGetBundleDescriptions(
                                           bundle.c_str(), descs.data(), descs.size(), &count);
    if (count == 0)
        throw HostError(binaryPath + ": the bundle lists no Audio Unit components (" +
                        errorText(result) + ")");
    // A registration error is not fatal by itself: the lookup below decides, and this status only
    // goes into its message.
    result = AudioComponentRegisterBundle(bundle.c_str(), nullptr);
    // The first unit the bundle lists is the one it is opened as (its views are not units).
    size_t first = 0;
    // With a view at 0 and an effect at 1, first ends at 1. The bound stops at the last stored
    // entry, so a list of nothing but views opens its last one. The min matters because count is
    // compared against an array of 16.
    while (first + 1 < std::min<size_t>(count, descs.size()) &&
           descs[first].componentType == kAudioUnitCarbonViewComponentType)
        ++first;
    AudioComponent component = AudioComponentFindNext(nullptr, &descs[first]);
    if (!component)
        throw HostError(binaryPath + ": its Audio Unit component does not register (" +
                        errorText(result) + ")");
    open(component);
}

AuPlugin::AuPlugin(AudioComponent component) {
    if (!component) throw HostError("no such Audio Unit component");
    open(component);
}

void AuPlugin::open(AudioComponent component) {
    const CallMark marked("open");
    char name[256] = {};
    GetComponentInfo(component, &desc_, name, sizeof(name));
    // Kept as the fallback for info(), for units that do not report a version themselves.
    componentVersion_ = static_cast<UInt32>(GetComponentVersion(component));
    // Component names read "Manufacturer: Name".
    const std::string full = name;
    // "Acme: Tape: Wide" splits at the first separator into vendor "Acme" and name "Tape: Wide".
    // Without a separator the whole text is the name and vendor_ is left alone.
    const size_t colon = full.find(": ");
    if (colon != std::string::npos) {
        vendor_ = full.substr(0, colon);
        name_ = full.substr(colon + 2);
    } else {
        name_ = full;
    }
    const OSStatus result = AudioComponentInstanceNew(component, &unit_);
    if (result != noErr || !unit_)
        throw HostError("the Audio Unit \"" + full + "\" does not open (" + errorText(result) + ")");

    // Created after the instance because the event addresses below contain unit_. A failure here
    // is tolerated: the unit stays usable, but this listener delivers no records.
    if (AUEventListenerCreate(&AuPlugin::onEvent, this, nullptr, nullptr, 0.0f, 0.0f,
                              &listener_) == noErr) {
        for (AudioUnitEventType type : {kAudioUnitEvent_ParameterValueChange,
                                        kAudioUnitEvent_BeginParameterChangeGesture,
                                        kAudioUnitEvent_EndParameterChangeGesture}) {
            AudioUnitEvent event{};
            event.mEventType = type;
            // The wildcard parameter ID lets one registration per event type cover the unit's
            // global parameters, so there is no need to list them first.
            event.mArgument.mParameter = {unit_, kAUParameterListener_AnyParameter,
                                          kAudioUnitScope_Global, 0};
            AUEventListenerAddEventType(listener_, nullptr, &event);
        }
    }
}

AuPlugin::~AuPlugin() {
    const CallMark marked("close");
    // The listener goes before the unit: its registrations name unit_ and its callback receives
    // this object. The unit is then uninitialised, if prepare() left it initialised, before it is
    // disposed of.
    if (listener_) AUListenerDispose(listener_);
    if (unit_) {
        if (initialized_) AudioUnitUninitialize(unit_);
        AudioComponentInstanceDispose(unit_);
    }
}

// Reads the channel count of element 0 in the scope. A scope without elements and a failed query
// both give 0, which callers treat as having no such bus.
UInt32 AuPlugin::channels(AudioUnitScope scope) {
    UInt32 elements = 0;
    UInt32 size = sizeof(elements);
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_ElementCount, scope, 0, &elements, &size) !=
            noErr ||
        elements == 0)
        return 0;
    AudioStreamBasicDescription format{};
    size = sizeof(format);
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, 0, &format, &size) !=
        noErr)
        return 0;
    return std::min(format.mChannelsPerFrame, kMaxChannels);
}

PluginInfo AuPlugin::info() {
    const CallMark marked("description");
    PluginInfo info;
    info.name = name_;
    info.vendor = vendor_;
    const long version = CallComponentVersion(unit_);
    // A zero or negative answer from the unit is not taken as a version; the one read from the
    // component in open() is used instead.
    info.version = version > 0 ? version : componentVersion_;
    info.instrument = desc_.componentType == kAudioUnitType_MusicDevice;
    info.inputs = static_cast<int>(channels(kAudioUnitScope_Input));
    info.outputs = static_cast<int>(channels(kAudioUnitScope_Output));
    Float64 seconds = 0;
    UInt32 size = sizeof(seconds);
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds,
                             &size) == noErr &&
        std::isfinite(seconds) && seconds > 0)
        info.latency = static_cast<int>(std::lround(seconds * sampleRate_.load()));
    // Both variables are reset because the previous query may have written them, and size is an
    // input as well as an output.
    seconds = 0;
    size = sizeof(seconds);
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &seconds,
                             &size) == noErr &&
        std::isfinite(seconds) && seconds > 0)
        info.tail = seconds;
    // Only the size of the list is asked for; room for at least one view description means that
    // there is an editor.
    size = 0;
    info.hasEditor = AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_GetUIComponentList,
                                              kAudioUnitScope_Global, 0, &size, nullptr) == noErr &&
                     size >= sizeof(ComponentDescription);
    return info;
}

std::vector<int> AuPlugin::parameterIds() {
    const CallMark marked("parameter list");
    UInt32 size = 0;
    // The first query passes no buffer and learns the size in bytes; the second fetches the IDs.
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                             nullptr, &size) != noErr)
        return {};
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    if (ids.empty()) return {};
    size = static_cast<UInt32>(ids.size() * sizeof(AudioUnitParameterID));
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                             ids.data(), &size) != noErr)
        return {};
    // The second call reports how much it actually wrote, so a list that came back shorter leaves
    // no zero IDs at its end.
    ids.resize(size / sizeof(AudioUnitParameterID));
    return std::vector<int>(ids.begin(), ids.end());
}

std::optional<ParameterInfo> AuPlugin::parameter(int id) {
    const CallMark marked("parameter read");
    // Parameter IDs are unsigned in the API, so -1 would otherwise turn into 4294967295.
    if (id < 0) return std::nullopt;
    const auto pid = static_cast<AudioUnitParameterID>(id);
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof(info);
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, pid,
                             &info, &size) != noErr)
        return std::nullopt;
    ParameterInfo p;
    p.id = id;
    if ((info.flags & kAudioUnitParameterFlag_HasCFNameString) && info.cfNameString)
        p.name = cfText(info.cfNameString);
    // The fallback is a fixed character array; strnlen keeps the read inside it even when no
    // terminator is present.
    if (p.name.empty()) p.name.assign(info.name, strnlen(info.name, sizeof(info.name)));
    p.label = unitName(info.unit, info.unitName);
    // This flag passes ownership of the strings to the caller. They are released only here, after
    // the name and the label have been read from them.
    if (info.flags & kAudioUnitParameterFlag_CFNameRelease) {
        if (info.cfNameString) CFRelease(info.cfNameString);
        if (info.unitName) CFRelease(info.unitName);
    }
    p.min = info.minValue;
    p.max = info.maxValue;
    p.defaultValue = info.defaultValue;
    AudioUnitParameterValue value = 0;
    // The status is ignored: value was set to 0 beforehand and is what a failed read reports.
    AudioUnitGetParameter(unit_, pid, kAudioUnitScope_Global, 0, &value);
    p.value = value;

    // The null value pointer asks for the text of the parameter's current value. The returned
    // string belongs to the caller and is released once converted.
    AudioUnitParameterStringFromValue request{pid, nullptr, nullptr};
    size = sizeof(request);
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterStringFromValue,
                             kAudioUnitScope_Global, 0, &request, &size) == noErr &&
        request.outString) {
        p.text = cfText(request.outString);
        CFRelease(request.outString);
    } else {
        // Units that offer no text get two decimals, so 0.5 reads "0.50".
        char text[32];
        std::snprintf(text, sizeof(text), "%.2f", double(value));
        p.text = text;
    }
    return p;
}

bool AuPlugin::setParameter(int id, double value) {
    const CallMark marked("parameter set");
    if (id < 0) return false;
    return AudioUnitSetParameter(unit_, static_cast<AudioUnitParameterID>(id),
                                 kAudioUnitScope_Global, 0, static_cast<Float32>(value),
                                 0) == noErr;
}

std::vector<AUPreset> AuPlugin::presets() {
    const CallMark marked("program list");
    CFArrayRef array = nullptr;
    UInt32 size = sizeof(array);
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                             &array, &size) != noErr ||
        !array)
        return {};
    // The returned array is the caller's to release. The preset structs are copied into the vector
    // before the owner lets it go.
    CFOwner owner(array);
    std::vector<AUPreset> result;
    const CFIndex n = CFArrayGetCount(array);
    for (CFIndex i = 0; i < n; ++i) {
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(array, i));
        if (preset) result.push_back(*preset);
    }
    return result;
}

int AuPlugin::programCount() { return static_cast<int>(presets().size()); }

int AuPlugin::currentProgram() {
    const CallMark marked("program read");
    AUPreset preset{};
    UInt32 size = sizeof(preset);
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                             &preset, &size) != noErr)
        return -1;
    // Only the number is needed for the match below, so the name that came with the preset is
    // released at once.
    if (preset.presetName) CFRelease(preset.presetName);
    const std::vector<AUPreset> all = presets();
    // Program indices are positions in the factory list, not preset numbers: with presets numbered
    // 10, 20 and 30, a present preset of 20 gives index 1. A preset outside the list gives -1.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].presetNumber == preset.presetNumber) return static_cast<int>(i);
    return -1;
}

bool AuPlugin::setProgram(int index) {
    const CallMark marked("program change");
    const std::vector<AUPreset> all = presets();
    if (all.empty() && midiPrograms() > 0) {
        // An instrument without factory presets gets the program as a host's sequencer sends
        // it: bank select and program change, at the start of the next block.
        if (index < 0 || index >= kMidiPrograms) return false;
        // Only the latest choice is kept: a second call before the next block replaces the first.
        // The true result means that the change is queued, not that the unit has taken it.
        pendingProgram_.store(index, std::memory_order_release);
        return true;
    }
    if (index < 0 || static_cast<size_t>(index) >= all.size()) return false;
    AUPreset preset = all[static_cast<size_t>(index)];
    return AudioUnitSetProperty(unit_, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                &preset, sizeof(preset)) == noErr;
}

// Non-zero only for an instrument without factory presets, the case in which setProgram() queues
// MIDI instead of setting a preset.
int AuPlugin::midiPrograms() {
    return desc_.componentType == kAudioUnitType_MusicDevice && presets().empty() ? kMidiPrograms : 0;
}

std::string AuPlugin::programName(int index) {
    const std::vector<AUPreset> all = presets();
    if (index < 0 || static_cast<size_t>(index) >= all.size()) return {};
    return cfText(all[static_cast<size_t>(index)].presetName);
}

// Asks the unit for its class info, a property list, and serialises it as XML bytes that
// loadState() can read back. Both Core Foundation objects are released on return, after the bytes
// have been copied into the vector.
std::vector<uint8_t> AuPlugin::saveState() {
    const CallMark marked("state save");
    CFPropertyListRef plist = nullptr;
    UInt32 size = sizeof(plist);
    const OSStatus result = AudioUnitGetProperty(unit_, kAudioUnitProperty_ClassInfo,
                                                 kAudioUnitScope_Global, 0, &plist, &size);
    if (result != noErr || !plist)
        throw HostError("the plug-in gave no class-info state (" + errorText(result) + ")");
    CFOwner owner(plist);
    CFDataRef xml =
        CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!xml) throw HostError("the plug-in's state is not a property list");
    CFOwner xmlOwner(xml);
    const UInt8* bytes = CFDataGetBytePtr(xml);
    return std::vector<uint8_t>(bytes, bytes + CFDataGetLength(xml));
}

void AuPlugin::loadState(const std::vector<uint8_t>& bytes) {
    const CallMark marked("state load");
    if (bytes.empty()) throw HostError("the state is empty");
    CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
    CFOwner dataOwner(data);
    CFPropertyListRef plist =
        CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    if (!plist) throw HostError("the state is not an XML property list");
    CFOwner owner(plist);
    // The property's value is the reference itself, so its address and the size of a pointer are
    // passed, not the serialised bytes.
    const OSStatus result = AudioUnitSetProperty(unit_, kAudioUnitProperty_ClassInfo,
                                                 kAudioUnitScope_Global, 0, &plist, sizeof(plist));
    if (result != noErr) throw HostError("the plug-in refused the state (" + errorText(result) + ")");
}

void AuPlugin::prepare(double sampleRate, int maxBlockSize) {
    const CallMark marked("resume");
    // Formats and the maximum block size are set while the unit is uninitialised. Clearing the
    // flag first also means that a throw further down leaves process() refusing to run.
    if (initialized_) {
        AudioUnitUninitialize(unit_);
        initialized_ = false;
    }
    // Set before the callbacks are installed, because beatAndTempo() and musicalTime() compute
    // with this rate as soon as the unit calls them.
    sampleRate_ = sampleRate;
    maxBlock_ = maxBlockSize;

    HostCallbackInfo callbacks{};
    callbacks.hostUserData = this;
    callbacks.beatAndTempoProc = &AuPlugin::beatAndTempo;
    callbacks.musicalTimeLocationProc = &AuPlugin::musicalTime;
    callbacks.transportStateProc = &AuPlugin::transportState;
    // The status is ignored, so a unit that does not take host callbacks can still be prepared.
    AudioUnitSetProperty(unit_, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0,
                         &callbacks, sizeof(callbacks));

    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        // Keeps the unit's own channel count and changes only the rate and sample layout. A
        // missing bus is skipped, which lets instruments without input through.
        const UInt32 n = channels(scope);
        if (n == 0) continue;
        const AudioStreamBasicDescription format = floatFormat(sampleRate, n);
        const OSStatus result = AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, scope,
                                                     0, &format, sizeof(format));
        if (result != noErr) {
            char text[64];
            std::snprintf(text, sizeof(text), "%g Hz", sampleRate);
            throw HostError(std::string("the plug-in refuses the stream format at ") + text + " (" +
                            errorText(result) + ")");
        }
    }
    const UInt32 frames = static_cast<UInt32>(maxBlockSize);
    OSStatus result = AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice,
                                           kAudioUnitScope_Global, 0, &frames, sizeof(frames));
    if (result != noErr)
        throw HostError("the plug-in refuses blocks of " + std::to_string(maxBlockSize) +
                        " frames (" + errorText(result) + ")");
    // Only a unit with an input bus gets the callback through which it pulls audio during the
    // render.
    if (channels(kAudioUnitScope_Input) > 0) {
        AURenderCallbackStruct input{&AuPlugin::inputProc, this};
        AudioUnitSetProperty(unit_, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                             &input, sizeof(input));
    }
    result = AudioUnitInitialize(unit_);
    if (result != noErr)
        throw HostError("the plug-in does not initialise (" + errorText(result) + ")");
    initialized_ = true;

    // Keeps at least one output channel, so the buffer list has an entry even when the unit
    // reports none.
    const UInt32 outs = std::max<UInt32>(1, channels(kAudioUnitScope_Output));
    // One full block per channel, laid end to end: 2 channels of 512 frames take 1024 floats.
    // process() sends channels there that the host gives no buffer for.
    scratch_.assign(static_cast<size_t>(outs) * frames, 0.0f);
    // Storage for an AudioBufferList of variable length. The extra slot covers its header: with
    // two outputs on a 64-bit platform the list needs 8 + 2 x 16 = 40 bytes, and three slots give
    // 48.
    outputList_.assign(outs + 1, AudioBuffer{});
    samplePosition_ = 0;
}

void AuPlugin::release() {
    const CallMark marked("suspend");
    if (initialized_) AudioUnitUninitialize(unit_);
    initialized_ = false;
}

void AuPlugin::setTransport(const TransportState& transport) { transport_.store(transport); }

TransportState AuPlugin::transport() { return transport_.load(); }

bool AuPlugin::sendMidi(const MidiEvent& event) {
    const CallMark marked("MIDI");
    if (desc_.componentType != kAudioUnitType_MusicDevice) return false;
    // Takes channel messages only, status 0x80 to 0xEF; data bytes without a status and system
    // messages are refused. Data bytes missing from a short message go out as 0.
    if (event.size < 1 || event.bytes[0] < 0x80 || event.bytes[0] >= 0xF0) return false;
    return MusicDeviceMIDIEvent(unit_, event.bytes[0], event.size > 1 ? event.bytes[1] : 0,
                                event.size > 2 ? event.bytes[2] : 0,
                                static_cast<UInt32>(std::max(0, event.frame))) == noErr;
}

bool AuPlugin::reset() {
    const CallMark marked("reset");
    return initialized_ && AudioUnitReset(unit_, kAudioUnitScope_Global, 0) == noErr;
}

void AuPlugin::process(const ProcessBlock& block) {
    const CallMark marked("render");
    if (!initialized_) throw HostError("process before prepare");
    if (block.frames <= 0) return;
    if (block.frames > maxBlock_.load()) throw HostError("block longer than the prepared maximum");
    const auto frames = static_cast<UInt32>(block.frames);

    // MIDI as music-device events at their frames, a program chosen since the last block first.
    if (desc_.componentType == kAudioUnitType_MusicDevice) {
        // The exchange takes the request and clears it in one step, so a program is sent once and
        // a choice made meanwhile from another thread is not lost. -1 means that none is waiting.
        const int program = pendingProgram_.exchange(-1, std::memory_order_acq_rel);
        if (program >= 0) {
            // Controller 0 selects the bank and must precede the program change that it applies
            // to. Index 5 gives bank 0, program 5; an index of 128 would give bank 1, program 0.
            // Both go out on the first MIDI channel at frame 0.
            MusicDeviceMIDIEvent(unit_, 0xB0, 0, static_cast<UInt32>(program / 128), 0);
            MusicDeviceMIDIEvent(unit_, 0xC0, static_cast<UInt32>(program % 128), 0, 0);
        }
        for (size_t i = 0; i < block.midiCount; ++i) {
            const MidiEvent& e = block.midi[i];
            // The same filter as in sendMidi(), except that an unsuitable event is skipped and the
            // rest of the block still plays.
            if (e.size < 1 || e.bytes[0] < 0x80 || e.bytes[0] >= 0xF0) continue;
            MusicDeviceMIDIEvent(unit_, e.bytes[0], e.size > 1 ? e.bytes[1] : 0,
                                 e.size > 2 ? e.bytes[2] : 0,
                                 static_cast<UInt32>(std::max(0, e.frame)));
        }
    }
    // Parameter changes as scheduled events with their buffer offsets, in batches.
    std::array<AudioUnitParameterEvent, 64> events{};
    // Number of filled entries in the fixed array, which spares the render an allocation. 150
    // valid changes go out as 64, 64 and 22.
    size_t pending = 0;
    for (size_t i = 0; i < block.changeCount; ++i) {
        const ParameterChange& c = block.changes[i];
        if (c.id < 0) continue;
        AudioUnitParameterEvent& e = events[pending++];
        e = AudioUnitParameterEvent{};
        e.scope = kAudioUnitScope_Global;
        e.parameter = static_cast<AudioUnitParameterID>(c.id);
        // A ramp keeps its signed start offset, so it may have begun before this block. An
        // immediate change has an unsigned offset, and a negative frame is raised to 0.
        if (c.rampFrames > 0) {
            e.eventType = kParameterEvent_Ramped;
            e.eventValues.ramp.startBufferOffset = static_cast<SInt32>(c.frame);
            e.eventValues.ramp.durationInFrames = static_cast<UInt32>(c.rampFrames);
            e.eventValues.ramp.startValue = static_cast<Float32>(c.rampFrom);
            e.eventValues.ramp.endValue = static_cast<Float32>(c.value);
        } else {
            e.eventType = kParameterEvent_Immediate;
            e.eventValues.immediate.bufferOffset = static_cast<UInt32>(std::max(0, c.frame));
            e.eventValues.immediate.value = static_cast<Float32>(c.value);
        }
        if (pending == events.size() || i + 1 == block.changeCount) {
            AudioUnitScheduleParameters(unit_, events.data(), static_cast<UInt32>(pending));
            pending = 0;
        }
    }
    // Needed when the last change has a negative ID: the continue above then skips the flush at
    // the end of the loop, and earlier valid changes would be lost.
    if (pending) AudioUnitScheduleParameters(unit_, events.data(), static_cast<UInt32>(pending));

    // prepare() allocated one slot more than there are outputs, so this gives the channel count
    // back.
    const UInt32 outs = static_cast<UInt32>(outputList_.size() - 1);
    auto& list = *reinterpret_cast<AudioBufferList*>(outputList_.data());
    list.mNumberBuffers = outs;
    for (UInt32 c = 0; c < outs; ++c) {
        // The scratch offset steps by the prepared maximum, not by this block's length, to match
        // the layout from prepare(): with a maximum of 512, channel 1 starts at 512 even for a
        // block of 64 frames.
        float* data = static_cast<int>(c) < block.numOutputs && block.outputs[c]
                          ? block.outputs[c]
                          : scratch_.data() + static_cast<size_t>(c) * maxBlock_.load();
        list.mBuffers[c] = {1, frames * static_cast<UInt32>(sizeof(float)), data};
    }
    // Lets inputProc() reach the host's input while the unit renders. It is cleared right after
    // the call, before a failure can throw, so no pointer to a finished block remains.
    block_ = &block;
    AudioTimeStamp ts{};
    ts.mSampleTime = samplePosition_;
    ts.mHostTime = AudioGetCurrentHostTime();
    ts.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    RenderTimes* const times = renderTimes_;
    // Reset for each block, so that the first input pull of this render takes the time stamp.
    pulled_ = false;
    if (times) times->entered.store(renderClockNs());
    const OSStatus result = AudioUnitRender(unit_, &flags, &ts, 0, frames, &list);
    if (times) times->returned.store(renderClockNs());
    block_ = nullptr;
    // Advances before the status is checked, so the time line has no repeated stretch after a
    // failed block.
    samplePosition_ += frames;
    if (result != noErr) throw HostError("the plug-in failed to render (" + errorText(result) + ")");
    // A unit may point the list at its own buffers: copy what it rendered into the host's.
    for (UInt32 c = 0; c < outs && static_cast<int>(c) < block.numOutputs; ++c) {
        if (block.outputs[c] && list.mBuffers[c].mData != block.outputs[c])
            std::memcpy(block.outputs[c], list.mBuffers[c].mData, frames * sizeof(float));
    }
}

// Fills the buffers that the unit hands over with the current block's input. Channels the host
// does not supply become silence, as does everything when no render is under way.
OSStatus AuPlugin::inputProc(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*,
                             UInt32, UInt32 frames, AudioBufferList* data) {
    auto* self = static_cast<AuPlugin*>(refCon);
    // The unit asks for its input from inside its render: a later sign that it has begun than
    // the call into it.
    if (self->renderTimes_ && !self->pulled_) self->renderTimes_->inside.store(renderClockNs());
    self->pulled_ = true;
    const ProcessBlock* block = self->block_;
    for (UInt32 b = 0; b < data->mNumberBuffers; ++b) {
        auto* out = static_cast<float*>(data->mBuffers[b].mData);
        // There must be a buffer to copy into; none is allocated here, so a null pointer is
        // answered with an error.
        if (!out) return kAudio_ParamError;
        const float* in = block && static_cast<int>(b) < block->numInputs && block->inputs
                              ? block->inputs[b]
                              : nullptr;
        if (in) {
            std::memcpy(out, in, frames * sizeof(float));
        } else {
            std::memset(out, 0, frames * sizeof(float));
        }
    }
    return noErr;
}

OSStatus AuPlugin::beatAndTempo(void* user, Float64* beat, Float64* tempo) {
    auto* self = static_cast<AuPlugin*>(user);
    const TransportState t = self->transport();
    const double bpm = safeTempo(t.tempo);
    // Position in quarter notes: sample 88200 at 44100 Hz is 2 s, and 2 x 120 / 60 gives beat 4.
    // As in the other callbacks, a null output pointer means that the unit does not want the
    // value.
    if (beat) *beat = double(t.samplePosition) / self->sampleRate_.load() * bpm / 60.0;
    if (tempo) *tempo = bpm;
    return noErr;
}

OSStatus AuPlugin::musicalTime(void* user, UInt32* deltaToNextBeat, Float32* numerator,
                               UInt32* denominator, Float64* measureDownBeat) {
    auto* self = static_cast<AuPlugin*>(user);
    const TransportState t = self->transport();
    // At 44100 Hz and 120 bpm a beat lasts 22050 samples. A tempo of 0 cannot reach the division,
    // because safeTempo() has replaced it.
    const double samplesPerBeat = self->sampleRate_.load() * 60.0 / safeTempo(t.tempo);
    const double beat = double(t.samplePosition) / samplesPerBeat;
    const int num = t.timeSigNumerator > 0 ? t.timeSigNumerator : 4;
    const int den = t.timeSigDenominator > 0 ? t.timeSigDenominator : 4;
    // Bar length in quarter notes, the unit that beat uses: 4/4 gives 4 and 6/8 gives 6 x 4 / 8 =
    // 3.
    const double beatsPerBar = num * 4.0 / den;
    // At beat 2.25 with 22050 samples per beat, 0.75 x 22050 rounds to 16538 samples. Exactly on a
    // beat the distance is 0, not a whole beat.
    if (deltaToNextBeat)
        *deltaToNextBeat = static_cast<UInt32>(std::lround((std::ceil(beat) - beat) * samplesPerBeat));
    if (numerator) *numerator = static_cast<Float32>(num);
    if (denominator) *denominator = static_cast<UInt32>(den);
    // Start of the current bar: beat 7.5 in bars of 3 gives floor(2.5) x 3 = 6.
    if (measureDownBeat) *measureDownBeat = std::floor(beat / beatsPerBar) * beatsPerBar;
    return noErr;
}

OSStatus AuPlugin::transportState(void* user, Boolean* playing, Boolean* changed, Float64* sample,
                                  Boolean* cycling, Float64* cycleStart, Float64* cycleEnd) {
    auto* self = static_cast<AuPlugin*>(user);
    const TransportState t = self->transport();
    if (playing) *playing = t.playing;
    if (changed) *changed = t.changed;
    if (sample) *sample = double(t.samplePosition);
    // The host reports no loop, so the cycle bounds are 0.
    if (cycling) *cycling = false;
    if (cycleStart) *cycleStart = 0;
    if (cycleEnd) *cycleEnd = 0;
    return noErr;
}

// Turns a listener event into a HostRecord; other event types are dropped.
void AuPlugin::onEvent(void* refCon, void*, const AudioUnitEvent* event, UInt64,
                       AudioUnitParameterValue value) {
    auto* self = static_cast<AuPlugin*>(refCon);
    HostRecord record;
    switch (event->mEventType) {
    case kAudioUnitEvent_ParameterValueChange: record.kind = HostRecord::Automate; break;
    case kAudioUnitEvent_BeginParameterChangeGesture: record.kind = HostRecord::BeginEdit; break;
    case kAudioUnitEvent_EndParameterChangeGesture: record.kind = HostRecord::EndEdit; break;
    default: return;
    }
    // This is the parameter's ID, the same number that parameter() and setParameter() take, not
    // its position in the list.
    record.index = static_cast<int>(event->mArgument.mParameter.mParameterID);
    record.value = value;
    std::lock_guard<std::mutex> lock(self->recordsMutex_);
    self->records_.push_back(record);
}

std::vector<HostRecord> AuPlugin::takeHostRecords() {
    // Delivers waiting events first so that they are part of this batch. It has to happen before
    // the lock is taken: onEvent() locks the same mutex and would block on it if it were called
    // from here.
    AUListenerDeliverPending(platform::clockSeconds());
    std::lock_guard<std::mutex> lock(recordsMutex_);
    std::vector<HostRecord> taken;
    // The swap leaves records_ empty, so a record is handed out once, and the lock is held only
    // briefly.
    taken.swap(records_);
    return taken;
}

}  // namespace host::au
