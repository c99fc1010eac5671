/*
 * Presents a VST synth to an Audio Unit host. Sarn owns the plug-in and turns properties,
 * parameters, saved state and stream formats into calls on it, while AUVSTPlugin carries the
 * plug-in's own requests (edit gestures, window size, time) back to the unit. The MIDI entry
 * points put events into a ring, and Render drains it into a VST event list, delivers the list and
 * then has the plug-in fill the output. fillTimeInfo reads the time stamp that Render stores for
 * its own duration, so that pointer is null between renders.
 */
#include "sarn/auwrapper/Sarn.h"

#include "sarn/auwrapper/AUVSTView.h"

#include "sarn/engine/SetString.h"

#include <AudioToolbox/AudioUnitUtilities.h>
#include <CoreAudio/HostTime.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr OSStatus kInvalidParameter = -10851;
constexpr OSStatus kInvalidPropertyValue = -10851;
constexpr OSStatus kNullOut = -10878;
constexpr OSStatus kFormatNotSupported = -10868;
constexpr OSStatus kNoPlugin = -10867;
constexpr OSStatus kNotWritable = -10865;

// One layout: no input channels and two output channels. ChangeStreamFormat holds the host's
// formats to the same numbers.
const AUChannelInfo kChannels[] = {{0, 2}};

// The caller owns the returned string and must release it, or hand that duty on.
CFStringRef cfString(const char* s) { return CFStringCreateWithCString(nullptr, s, kCFStringEncodingISOLatin1); }

// The dictionary retains the key and the number through its CFType callbacks, so both local
// references can be released at once.
void setNumber(CFMutableDictionaryRef d, const char* key, SInt32 v)
{
    CFStringRef k = cfString(key);
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
    CFDictionarySetValue(d, k, n);
    CFRelease(n);
    CFRelease(k);
}

// False when the key is absent, its value is not a number, or the number does not fit an SInt32
// without loss.
bool getNumber(CFDictionaryRef d, const char* key, SInt32& v)
{
    CFStringRef k = cfString(key);
    const void* value = CFDictionaryGetValue(d, k);
    CFRelease(k);
    if (!value || CFGetTypeID(value) != CFNumberGetTypeID())
        return false;
    return CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &v);
}

// The result is borrowed: it lives as long as the dictionary holds it and must not be released.
const void* getValue(CFDictionaryRef d, const char* key)
{
    CFStringRef k = cfString(key);
    const void* value = CFDictionaryGetValue(d, k);
    CFRelease(k);
    return value;
}

// The host application's version up to its first "." (empty when it names none).
std::string mainBundleMajorVersion()
{
    CFBundleRef main = CFBundleGetMainBundle();
    CFTypeRef value = main ? CFBundleGetValueForInfoDictionaryKey(main, kCFBundleVersionKey) : nullptr;
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return {};
    char text[64] = {};
    if (!CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text, kCFStringEncodingUTF8))
        return {};
    std::string version = text;
    // "10.4.1" gives "10". Without a dot, find returns npos and substr keeps the whole text.
    return version.substr(0, version.find('.'));
}

constexpr EventTimerInterval kIdleInterval = 0.04;

} // namespace

// ---- AUVSTPlugin ----

AUVSTPlugin::AUVSTPlugin(audioMasterCallback audioMaster, Sarn* owner) : VstSynth(audioMaster), owner_(owner) {}

// The plug-in takes the value first. The notification at the end then comes back through the
// unit's SetParameter, which sets the same parameter again with the value limited to 0..1.
void AUVSTPlugin::setParameterAutomated(VstInt32 i, float v)
{
    setParameter(i, v);
    if (i == sarnparam::kPitchWheel) {
        // Maps 0..1 to the 14-bit MIDI bend: 0.5 gives 8192, the centre, sent as low byte 0 and
        // high byte 64. 1.0 gives 16384, which the clamp lowers to 16383. A value that is not
        // finite counts as the centre.
        const int b = std::clamp(static_cast<int>(16384.0f * (std::isfinite(v) ? v : 0.5f) + 0.5f), 0, 16383);
        owner_->addMidi(0xE0, static_cast<uint8_t>(b & 127), static_cast<uint8_t>(b >> 7), 0, false);
    }
    // Tells the host's parameter listeners; an id the unit does not publish is refused by the
    // unit's SetParameter, so nobody hears of it.
    AudioUnitParameter p{owner_->instance(), static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0};
    AUParameterSet(nullptr, nullptr, &p, v, 0);
}

bool AUVSTPlugin::beginEdit(VstInt32 i)
{
    // Begin and end gestures bracket the changes of one drag, so that a host recording automation
    // can tell when the user holds the control.
    AudioUnitEvent e{};
    e.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
    e.mArgument.mParameter = {owner_->instance(), static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0};
    AUEventListenerNotify(nullptr, nullptr, &e);
    return true;
}

bool AUVSTPlugin::endEdit(VstInt32 i)
{
    AudioUnitEvent e{};
    e.mEventType = kAudioUnitEvent_EndParameterChangeGesture;
    e.mArgument.mParameter = {owner_->instance(), static_cast<AudioUnitParameterID>(i), kAudioUnitScope_Global, 0};
    AUEventListenerNotify(nullptr, nullptr, &e);
    return true;
}

bool AUVSTPlugin::sizeWindow(VstInt32 width, VstInt32 height)
{
    // The view is stored as a bare address, so isLive has to confirm it before anything is called
    // through it.
    auto* view = static_cast<AUVSTView*>(owner_->view());
    if (!view || !AUVSTView::isLive(view))
        return false;
    view->setSize(width, height);
    return true;
}

double AUVSTPlugin::updateSampleRate() { return owner_->sampleRate(); }

VstInt32 AUVSTPlugin::updateBlockSize() { return static_cast<VstInt32>(owner_->maxFrames()); }

VstInt32 AUVSTPlugin::canHostDo(char* text)
{
    if (!text)
        return 0;
    // The text must match one of these exactly; anything else is answered with 0.
    for (const char* s : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "supplyIdle", "sizeWindow"})
        if (std::strcmp(text, s) == 0)
            return 1;
    return 0;
}

VstTimeInfo* AUVSTPlugin::getTimeInfo(VstInt32 filter) { return owner_->fillTimeInfo(filter); }

bool AUVSTPlugin::needIdle()
{
    // Only the flag is set here. The constructor reads it after resume to decide on the timer, and
    // fxIdle checks it at each tick.
    owner_->setIdle(true);
    return true;
}

// ---- Sarn ----

VstIntPtr Sarn::VST2AUAudioMasterCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr value, void* ptr,
                                          float)
{
    switch (opcode) {
    case audioMasterGetTime: {
        // The object field is an untyped pointer to the AudioEffect base, so it is cast to that
        // type first and only then down to the derived class. Going straight from void* would skip
        // any pointer adjustment between the two.
        auto* plugin = effect ? static_cast<AUVSTPlugin*>(static_cast<AudioEffect*>(effect->object)) : nullptr;
        return plugin ? reinterpret_cast<VstIntPtr>(plugin->getTimeInfo(static_cast<VstInt32>(value))) : 0;
    }
    case audioMasterGetProductString: {
        if (!ptr)
            return 0;
        const char* process = program_invocation_short_name ? program_invocation_short_name : "";
        std::string name = process;
        std::string upper = name;
        // The search runs on an upper-case copy, so "Logic Pro" in any spelling is reported as
        // plain "Logic"; with bundle version "10.7" the plug-in reads "AUVST Logic 10". The
        // unsigned char cast matters because toupper is undefined for negative values.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find("LOGIC") != std::string::npos)
            name = "Logic";
        const std::string version = mainBundleMajorVersion();
        if (version.empty())
            std::snprintf(static_cast<char*>(ptr), kVstVendorTextCapacity, "AUVST %s", name.c_str());
        else
            std::snprintf(static_cast<char*>(ptr), kVstVendorTextCapacity, "AUVST %s %s", name.c_str(),
                          version.c_str());
        return 1;
    }
    case audioMasterUpdateDisplay:
        return 1;
    default:
        return 0;
    }
}

Sarn::Sarn(AudioComponentInstance inInstance) : MusicDeviceBase(inInstance, 0, 1, 1)
{
    // The elements must exist before Globals() is used below to set up the parameters.
    CreateElements();
    // The event storage is allocated once here, so Render can fill it without allocating on the
    // audio thread.
    renderEvents_ = std::make_unique<VstMidiEvent[]>(kEventCapacity);
    list_ = std::make_unique<EventList>();
    plugin_ = std::make_unique<AUVSTPlugin>(&Sarn::VST2AUAudioMasterCallback, this);
    effect_ = plugin_->getAeffect();
    Globals()->UseIndexedParameters(static_cast<UInt32>(effect_->numParams));
    names_.resize(static_cast<size_t>(effect_->numParams));
    for (int i = 0; i < effect_->numParams; ++i) {
        char text[kVstParamTextCapacity] = {};
        plugin_->getParameterName(i, text);
        // Each name is kept as an owned string until the destructor releases it; GetParameterInfo
        // hands out these same references.
        names_[static_cast<size_t>(i)] = cfString(text);
    }
    plugin_->open();
    if (sampleRate_ != 0.0) {
        plugin_->setSampleRate(static_cast<float>(sampleRate_));
        plugin_->setBlockSize(1024);
    }
    // A negative input count is treated as none, since the cast to size_t would otherwise ask for
    // an enormous vector.
    inputConnected_.assign(static_cast<size_t>(std::max(effect_->numInputs, 0)), 0);
    recomputeLatency();
    plugin_->resume();
    // Checked after open and resume, so that a needIdle call made during either of them still gets
    // its timer.
    if (idle_)
        InstallEventLoopTimer(GetMainEventLoop(), 0.0, kIdleInterval, &Sarn::Idle, this, &idleTimer_);
}

void Sarn::Idle(EventLoopTimerRef, void* user)
{
    if (user)
        static_cast<Sarn*>(user)->fxIdle();
}

void Sarn::fxIdle()
{
    if (plugin_ && idle_)
        if (AEffEditor* editor = plugin_->getEditor())
            editor->idle();
}

Sarn::~Sarn()
{
    // Views still open on this unit let go of it (and close the editor) while the plug-in lives.
    AUVSTView::unitDisposed(mComponentInstance, plugin_.get());
    // The MIDI map lives in the plug-in, so it has to be written out before the reset below
    // destroys it.
    if (plugin_)
        VstSynth::bWriteMIDIMap(plugin_->midiMap().data());
    // The timer holds this object's address and would call into freed memory if it outlived it.
    if (idleTimer_) {
        RemoveEventLoopTimer(idleTimer_);
        idleTimer_ = nullptr;
    }
    if (plugin_)
        plugin_->suspend();
    for (CFStringRef s : names_)
        if (s)
            CFRelease(s);
    plugin_.reset();
}

void Sarn::recomputeLatency()
{
    // Falls back to 44100 while no rate is set, which avoids a division by zero. Both results are
    // in seconds: a delay of 441 samples at 44100 Hz gives 0.01. Must run again whenever the rate
    // changes.
    const double sr = sampleRate_ > 0.0 ? sampleRate_ : 44100.0;
    latency_ = effect_->initialDelay / sr;
    tail_ = plugin_->getGetTailSize() / sr;
}

OSStatus Sarn::Initialize()
{
    if (plugin_)
        plugin_->commitEngineBuffers();
    return noErr;
}

OSStatus Sarn::Reset(AudioUnitScope inScope, AudioUnitElement inElement)
{
    // Suspend followed by resume is how a VST plug-in is restarted; the base class then resets its
    // own part.
    plugin_->suspend();
    plugin_->resume();
    return MusicDeviceBase::Reset(inScope, inElement);
}

// ---- properties ----

OSStatus Sarn::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                               UInt32& outDataSize, Boolean& outWritable)
{
    // The sizes given here must match what GetProperty writes for the same IDs, because the host
    // allocates its buffer from them. Other scopes and IDs go to the base class.
    if (inScope == kAudioUnitScope_Global) {
        switch (inID) {
        case kAudioUnitProperty_BypassEffect: outDataSize = 4; outWritable = true; return noErr;
        case kAudioUnitProperty_RenderQuality: outDataSize = 4; outWritable = true; return noErr;
        case kAudioUnitProperty_ParameterStringFromValue:
            outDataSize = sizeof(AudioUnitParameterStringFromValue);
            outWritable = false;
            return noErr;
        case kPrivateOne: outDataSize = 4; outWritable = false; return noErr;
        case kPrivateEditor:
        case kPrivatePlugin: outDataSize = sizeof(void*); outWritable = false; return noErr;
        case kPrivateView: outDataSize = sizeof(void*); outWritable = true; return noErr;
        default: break;
        }
    }
    return MusicDeviceBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus Sarn::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                           void* outData)
{
    if (inScope == kAudioUnitScope_Global) {
        switch (inID) {
        case kAudioUnitProperty_BypassEffect: std::memcpy(outData, &bypass_, 4); return noErr;
        case kAudioUnitProperty_RenderQuality: std::memcpy(outData, &renderQuality_, 4); return noErr;
        case kAudioUnitProperty_ParameterStringFromValue: {
            auto* s = static_cast<AudioUnitParameterStringFromValue*>(outData);
            // Parameter IDs are unsigned, so this single comparison also catches IDs that would be
            // negative as a VST index.
            if (s->inParamID >= static_cast<AudioUnitParameterID>(effect_->numParams))
                return kNullOut;
            // A null inValue asks for the text of the current value; otherwise the text describes
            // the given value without setting it.
            const float v = s->inValue ? *s->inValue : plugin_->getParameter(static_cast<VstInt32>(s->inParamID));
            char text[64] = {};
            SetString(static_cast<int>(s->inParamID), text, v, &plugin_->engine(), sizeof text);
            // The new string passes to the caller, who has to release it.
            s->outString = cfString(text);
            return noErr;
        }
        case kPrivateOne: {
            const UInt32 one = 1;
            std::memcpy(outData, &one, 4);
            return noErr;
        }
        case kPrivateEditor: {
            void* e = plugin_->getEditor();
            std::memcpy(outData, &e, sizeof e);
            return noErr;
        }
        case kPrivatePlugin: {
            // Hands out the bare pointer without ownership. The view keeps it, which is why the
            // destructor calls unitDisposed before the plug-in goes.
            void* p = plugin_.get();
            std::memcpy(outData, &p, sizeof p);
            return noErr;
        }
        case kPrivateView: std::memcpy(outData, &view_, sizeof view_); return noErr;
        default: break;
        }
    }
    return MusicDeviceBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus Sarn::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                           const void* inData, UInt32 inDataSize)
{
    if (inScope == kAudioUnitScope_Global) {
        switch (inID) {
        // Sample rate and maximum frames go through the SDK to ChangeStreamFormat and
        // SetMaxFramesPerSlice.
        case kAudioUnitProperty_GetUIComponentList: return kNotWritable;
        case kAudioUnitProperty_BypassEffect:
            // The size is checked before the copy, so a short buffer is neither read past its end
            // nor changes the stored value.
            if (inDataSize < 4)
                return kInvalidPropertyValue;
            std::memcpy(&bypass_, inData, 4);
            // The plug-in gets a plain on or off: any value other than 0 switches bypass on.
            plugin_->setBypass(bypass_ != 0);
            return noErr;
        case kAudioUnitProperty_RenderQuality:
            if (inDataSize < 4)
                return kInvalidPropertyValue;
            std::memcpy(&renderQuality_, inData, 4);
            return noErr;
        case kPrivateView: {
            // Only a view that exists now, or null to unregister.
            if (inDataSize < sizeof(void*))
                return kInvalidPropertyValue;
            void* v;
            std::memcpy(&v, inData, sizeof v);
            // isLive only compares addresses, so a view that has been destroyed is refused without
            // being touched.
            if (v != nullptr && !AUVSTView::isLive(v))
                return kInvalidPropertyValue;
            view_ = v;
            return noErr;
        }
        default: break;
        }
    }
    return MusicDeviceBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

// ---- parameters ----

OSStatus Sarn::GetParameterList(AudioUnitScope inScope, AudioUnitParameterID* outParameterList, UInt32& outNumParameters)
{
    if (inScope != kAudioUnitScope_Global)
        return MusicDeviceBase::GetParameterList(inScope, outParameterList, outNumParameters);
    outNumParameters = static_cast<UInt32>(effect_->numParams);
    // A null list asks for the count alone. The IDs are the VST parameter indices themselves, so
    // no mapping is needed elsewhere.
    if (outParameterList)
        for (UInt32 i = 0; i < outNumParameters; ++i)
            outParameterList[i] = i;
    return noErr;
}

OSStatus Sarn::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID id, AudioUnitParameterInfo& info)
{
    if (inScope != kAudioUnitScope_Global)
        return MusicDeviceBase::GetParameterInfo(inScope, id, info);
    if (id >= static_cast<AudioUnitParameterID>(effect_->numParams))
        return kInvalidParameter;
    char text[kVstParamTextCapacity] = {};
    plugin_->getParameterName(static_cast<VstInt32>(id), text);
    // Ends the text at the last byte of info.name, so a longer name is cut but still terminated.
    // The full name goes out as the CFString below.
    text[sizeof info.name - 1] = 0;
    std::memcpy(info.name, text, sizeof info.name);
    // The string stays owned by this object, and the flags do not ask the host to release it.
    info.cfNameString = names_[id];
    // VST parameters run from 0 to 1 without a unit. Readable values come from the
    // ParameterStringFromValue property, which the ValuesHaveStrings flag announces.
    info.unit = kAudioUnitParameterUnit_Generic;
    info.minValue = 0.0f;
    info.maxValue = 1.0f;
    info.defaultValue = 0.0f;
    info.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                 kAudioUnitParameterFlag_IsHighResolution | kAudioUnitParameterFlag_ValuesHaveStrings |
                 kAudioUnitParameterFlag_HasCFNameString;
    return noErr;
}

OSStatus Sarn::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                            AudioUnitParameterValue& outValue)
{
    if (inScope != kAudioUnitScope_Global)
        return MusicDeviceBase::GetParameter(inID, inScope, inElement, outValue);
    if (inID >= static_cast<AudioUnitParameterID>(effect_->numParams))
        return kInvalidParameter;
    outValue = plugin_->getParameter(static_cast<VstInt32>(inID));
    return noErr;
}

OSStatus Sarn::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope, AudioUnitElement inElement,
                            AudioUnitParameterValue inValue, UInt32 inBufferOffsetInFrames)
{
    if (inScope != kAudioUnitScope_Global)
        return MusicDeviceBase::SetParameter(inID, inScope, inElement, inValue, inBufferOffsetInFrames);
    if (inID >= static_cast<AudioUnitParameterID>(effect_->numParams))
        return kInvalidParameter;
    // 1.5 becomes 1 and -0.2 becomes 0. The finite test is needed because clamp passes NaN through
    // unchanged; such values become 0. The buffer offset is not used here: the value applies at
    // once.
    const float v = std::isfinite(inValue) ? std::clamp(inValue, 0.0f, 1.0f) : 0.0f;
    plugin_->setParameter(static_cast<VstInt32>(inID), v);
    return noErr;
}

// ---- state ----

OSStatus Sarn::SaveState(CFPropertyListRef* outData)
{
    if (!outData)
        return kNullOut;
    void* chunk = nullptr;
    // False asks for the whole bank rather than the current program. The buffer belongs to the
    // plug-in.
    const VstInt32 size = plugin_->getChunk(&chunk, false);
    CFDataRef data = nullptr;
    if (size > 0 && chunk) {
        // CFDataCreate copies the bytes, so the state no longer depends on the plug-in's buffer.
        data = CFDataCreate(nullptr, static_cast<const UInt8*>(chunk), size);
        if (!data) {
            *outData = nullptr;
            return -1;
        }
    }
    // On success the caller receives this dictionary and with it the duty to release it.
    CFMutableDictionaryRef d =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // RestoreState refuses a state whose version, subtype or manufacturer differs from what it
    // expects, so these keys must stay in step with its checks.
    setNumber(d, "version", 0);
    setNumber(d, "type", static_cast<SInt32>(FourCharCodeOf("aumu")));
    setNumber(d, "subtype", static_cast<SInt32>(FourCharCodeOf("SRWX")));
    setNumber(d, "manufacturer", static_cast<SInt32>(FourCharCodeOf("Mrdl")));
    CFStringRef nameKey = cfString("name");
    const AUPreset& present = GetCurrentPreset();
    if (present.presetName) {
        CFDictionarySetValue(d, nameKey, present.presetName);
    } else {
        CFStringRef untitled = cfString("Untitled");
        CFDictionarySetValue(d, nameKey, untitled);
        CFRelease(untitled);
    }
    CFRelease(nameKey);
    // Without a chunk the key is left out altogether; RestoreState then changes only the preset
    // name.
    if (data) {
        CFStringRef k = cfString("data");
        CFDictionarySetValue(d, k, data);
        CFRelease(k);
        CFRelease(data);
    }
    *outData = d;
    return noErr;
}

OSStatus Sarn::RestoreState(CFPropertyListRef inData)
{
    if (!inData)
        return kNullOut;
    if (CFGetTypeID(inData) != CFDictionaryGetTypeID())
        return kInvalidPropertyValue;
    auto d = static_cast<CFDictionaryRef>(inData);
    // The identity checks come before anything is changed, so a state made for another unit has no
    // effect.
    SInt32 version = 0, subtype = 0, maker = 0;
    if (!getNumber(d, "version", version) || (version != 0 && version != 4097))
        return kInvalidPropertyValue;
    if (!getNumber(d, "subtype", subtype) || subtype != static_cast<SInt32>(FourCharCodeOf("SRWX")))
        return kInvalidPropertyValue;
    if (!getNumber(d, "manufacturer", maker) || maker != static_cast<SInt32>(FourCharCodeOf("Mrdl")))
        return kInvalidPropertyValue;

    char name[99] = {};
    const void* nameValue = getValue(d, "name");
    CFStringRef presetName = nullptr;
    if (nameValue && CFGetTypeID(nameValue) == CFStringGetTypeID()) {
        presetName = static_cast<CFStringRef>(nameValue);
        CFStringGetCString(presetName, name, sizeof name, kCFStringEncodingISOLatin1);
    }
    // An emptied name skips setProgramName at the end, so a program is not renamed to the
    // placeholder.
    if (std::strcmp(name, "Untitled") == 0)
        name[0] = 0;

    // The present preset takes the state's name before the program does, and only
    // once the chunk is known to load: a refused state changes nothing.
    const void* dataValue = getValue(d, "data");
    // A missing chunk is accepted, but one of the wrong type is refused.
    if (dataValue && CFGetTypeID(dataValue) != CFDataGetTypeID())
        return -1;
    const CFIndex length = dataValue ? CFDataGetLength(static_cast<CFDataRef>(dataValue)) : 0;
    if (length > 0) {
        auto data = static_cast<CFDataRef>(dataValue);
        // setChunk gets its own copy, because the bytes inside a CFData must not be written to.
        std::vector<uint8_t> bytes(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + length);
        // The length is tested first, so the narrowing cast is reached only when the value fits. A
        // result of 0 means that the plug-in refused the chunk.
        if (length > INT32_MAX || plugin_->setChunk(bytes.data(), static_cast<VstInt32>(length), false) == 0)
            return kInvalidPropertyValue;
    }
    CFStringRef shown = presetName ? presetName : cfString("Untitled");
    // The number -1 marks a user preset, as opposed to the factory presets, which count from 0.
    AUPreset preset{-1, shown};
    SetAFactoryPresetAsCurrent(preset);
    // Only the string created here is released; a name taken from the state belongs to the
    // dictionary.
    if (!presetName)
        CFRelease(shown);
    // Hosts may listen for either the older or the newer preset property, so both are announced.
    PropertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
    PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
    // Comes after the chunk, so that the name goes to the program current in the loaded bank. With
    // no chunk loaded the plug-in's program keeps its name.
    if (length > 0 && name[0])
        plugin_->setProgramName(name);
    return noErr;
}

void Sarn::GetUIComponentDescs(ComponentDescription* inDescArray)
{
    // Without an editor the array is left untouched. The codes must match those under which the
    // view component is registered, or the host cannot find it.
    if (!inDescArray || !plugin_->getEditor())
        return;
    inDescArray[0].componentType = FourCharCodeOf("auvw");
    inDescArray[0].componentSubType = FourCharCodeOf("SRWX");
    inDescArray[0].componentManufacturer = FourCharCodeOf("Mrdl");
    inDescArray[0].componentFlags = 16;
    inDescArray[0].componentFlagsMask = 0;
}

// ---- formats ----

UInt32 Sarn::SupportedNumChannels(const AUChannelInfo** outInfo)
{
    if (outInfo)
        *outInfo = kChannels;
    // The number of entries in kChannels; a null outInfo asks for this count alone.
    return 1;
}

OSStatus Sarn::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                  const CAStreamBasicDescription& inPrevFormat, const CAStreamBasicDescription& inNewFormat)
{
    if (inScope == kAudioUnitScope_Output && inNewFormat.mChannelsPerFrame != 2)
        return kFormatNotSupported;
    if (inScope == kAudioUnitScope_Input && inNewFormat.mChannelsPerFrame != 0)
        return kFormatNotSupported;
    const double sr = inNewFormat.mSampleRate;
    // The finite test is separate because NaN compares false against both limits and would pass
    // them.
    if (!std::isfinite(sr) || sr < kMinSampleRate || sr > kMaxSampleRate)
        return kFormatNotSupported;
    // The second comparison covers a base format that already shows the new rate while the plug-in
    // has not been told it. Latency and tail are in seconds, so they are worked out again.
    if (sr != inPrevFormat.mSampleRate || sr != sampleRate_) {
        sampleRate_ = sr;
        plugin_->setSampleRate(static_cast<float>(sr));
        recomputeLatency();
    }
    return MusicDeviceBase::ChangeStreamFormat(inScope, inElement, inPrevFormat, inNewFormat);
}

void Sarn::SetMaxFramesPerSlice(UInt32 nFrames)
{
    MusicDeviceBase::SetMaxFramesPerSlice(nFrames);
    // 0 becomes 1 and 20000 becomes 8192. The plug-in is suspended around the change, since VST
    // block sizes are set only while processing is off.
    maxFrames_ = std::clamp<UInt32>(nFrames, 1, 8192);
    plugin_->suspend();
    plugin_->setBlockSize(static_cast<VstInt32>(maxFrames_));
    plugin_->resume();
}

OSStatus Sarn::SetConnection(const AudioUnitConnection& inConnection)
{
    // A null source means that the input is being disconnected. An input beyond the list is not
    // recorded, but the base class still sees the connection.
    if (inConnection.destInputNumber < inputConnected_.size())
        inputConnected_[inConnection.destInputNumber] = inConnection.sourceAudioUnit != nullptr;
    return MusicDeviceBase::SetConnection(inConnection);
}

// ---- MIDI and render ----

void Sarn::addMidi(uint8_t s, uint8_t d1, uint8_t d2, UInt32 offset, bool)
{
    // MIDI data bytes have seven bits, so 200 becomes 72 and the top bit cannot be mistaken for a
    // status byte.
    d1 &= 0x7F;
    d2 &= 0x7F;
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = 24;
    // Limited while still unsigned, so that a huge offset does not turn negative in the signed
    // field.
    e.deltaFrames = static_cast<VstInt32>(std::min<UInt32>(offset, kLatestFrame));
    e.noteOffVelocity = 64;
    e.midiData[0] = static_cast<char>(s);
    e.midiData[1] = static_cast<char>(d1);
    e.midiData[2] = static_cast<char>(d2);
    // A note-on with velocity 0 is a release by the MIDI standard. Releases are told apart because
    // a lost one would leave its note sounding, whereas another event can be dropped.
    const uint8_t st = s & 0xF0;
    // Full: a release is kept at the place it would have taken, with its frame; any other event
    // is dropped and counted.
    if (st == 0x80 || (st == 0x90 && d2 == 0))
        ring_.pushRelease(e, d1, static_cast<uint32_t>(e.deltaFrames));
    else if (ring_.push(e) == EventRing::Push::Full)
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

OSStatus Sarn::HandleNoteOn(UInt8 inChannel, UInt8 inNoteNumber, UInt8 inVelocity, UInt32 inStartFrame)
{
    if (!plugin_)
        return kNoPlugin;
    (void)inChannel;
    // The channel is not passed on: the note goes out on the first one. Velocity 0 is sorted out
    // as a release by addMidi.
    addMidi(0x90, inNoteNumber, inVelocity, inStartFrame, true);
    return noErr;
}

OSStatus Sarn::HandleMidiEvent(UInt8 inStatus, UInt8 inChannel, UInt8 inData1, UInt8 inData2, UInt32 inStartFrame)
{
    if (!plugin_)
        return kNoPlugin;
    // Joins the kind of message with the channel: 0xB0 and channel 3 give 0xB3.
    addMidi(static_cast<uint8_t>((inStatus & 0xF0) | (inChannel & 0x0F)), inData1, inData2, inStartFrame, false);
    return noErr;
}

VstTimeInfo* Sarn::fillTimeInfo(VstInt32 filter)
{
    // The caller gets a pointer to this member, so each call overwrites the previous answer.
    // Clearing it first means that a flag is set only for fields filled in this call.
    VstTimeInfo& t = timeInfo_;
    t = VstTimeInfo{};
    t.sampleRate = sampleRate_;
    // Outside a render there is no time stamp, and the sample position stays 0.
    if (renderStamp_) {
        t.samplePos = renderStamp_->mSampleTime;
        if (renderStamp_->mFlags & kAudioTimeStampHostTimeValid) {
            t.nanoSeconds = static_cast<double>(AudioConvertHostTimeToNanos(renderStamp_->mHostTime));
            t.flags |= kVstNanosValid;
        }
    }
    // Beat and tempo come from one host call, so both are filled and flagged together. If the host
    // gives no answer, neither flag is set.
    if (filter & kVstTempoValid) {
        Float64 beat = 0.0, tempo = 0.0;
        if (CallHostBeatAndTempo(&beat, &tempo) == noErr) {
            t.ppqPos = beat;
            t.tempo = tempo;
            t.flags |= kVstTempoValid | kVstPpqPosValid;
        }
    }
    if (filter & (kVstBarsValid | kVstTimeSigValid)) {
        UInt32 toNext = 0, denominator = 4;
        Float32 numerator = 4.0f;
        Float64 bar = 0.0;
        if (CallHostMusicalTimeLocation(&toNext, &numerator, &denominator, &bar) == noErr) {
            t.barStartPos = bar;
            // The host reports the numerator as a float, and the VST field is whole, so a fraction
            // is cut off.
            t.timeSigNumerator = static_cast<VstInt32>(numerator);
            t.timeSigDenominator = static_cast<VstInt32>(denominator);
            t.flags |= kVstBarsValid | kVstTimeSigValid;
        }
    }
    Boolean playing = false, changed = false, cycling = false;
    Float64 sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
    // The transport is queried whatever the filter says; the cycle limits are filled only while
    // the host is cycling.
    if (CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd) == noErr) {
        if (playing)
            t.flags |= kVstTransportPlaying;
        if (changed)
            t.flags |= kVstTransportChanged;
        if (cycling) {
            t.flags |= kVstTransportCycleActive;
            t.cycleStartPos = cycleStart;
            t.cycleEndPos = cycleEnd;
        }
    }
    return &t;
}

OSStatus Sarn::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames)
{
    // Borrowed from the caller for this call only. It is set before processEvents and the audio
    // call, so that a getTimeInfo made from either sees this block.
    renderStamp_ = &inTimeStamp;
    // Only what the ring held when the render began is taken (a sender that never stops cannot
    // hold it); the releases that found the ring full come between the events at their places,
    // at their own frames (one that stands for several, at the frame of the latest of them). One
    // that an earlier render passed (kept while that render took the events around its place) is
    // late: its frame belongs to that render, so it goes first, at frame 0, and ends no note
    // struck after it.
    const uint64_t start = ring_.position();
    VstInt32 count = 0;
    // Copies an event into the preallocated array and points the list at the copy. There is no
    // bounds check, so both arrays must hold at least kRingSize plus kMaxReleases entries.
    auto add = [&](const VstMidiEvent& e) {
        renderEvents_[count] = e;
        list_->events[count] = reinterpret_cast<VstEvent*>(&renderEvents_[count]);
        ++count;
    };
    eventsTaken_ = ring_.drain(
        static_cast<int>(kRingSize), EventRing::kMaxReleases, [&](const VstMidiEvent& e, uint64_t) { add(e); },
        [&](int key, uint32_t frame, uint64_t place) {
            VstMidiEvent e{};
            e.type = kVstMidiType;
            e.byteSize = 24;
            // With a start position of 40, a release whose place is 40 goes to frame 0, while one
            // at 41 keeps its own frame.
            e.deltaFrames = place <= start ? 0 : static_cast<VstInt32>(frame);
            e.noteOffVelocity = 64;
            e.midiData[0] = static_cast<char>(0x80);
            e.midiData[1] = static_cast<char>(key);
            add(e);
        });
    // Events go in before the audio call, because the plug-in applies them within the block it
    // computes next. An empty list is not sent.
    if (count > 0) {
        list_->numEvents = count;
        list_->reserved = 0;
        plugin_->processEvents(reinterpret_cast<VstEvents*>(list_.get()));
    }

    AUOutputElement* out = GetOutput(0);
    AudioBufferList& buffers = out->GetBufferList();
    float* outs[2] = {nullptr, nullptr};
    // With a single buffer, min(1, 0) picks index 0 and both pointers name the same channel. With
    // none, both stay null and the plug-in is not asked for audio.
    for (UInt32 c = 0; c < 2; ++c)
        outs[c] = buffers.mNumberBuffers > 0 ? out->GetChannelData(std::min(c, buffers.mNumberBuffers - 1)) : nullptr;
    if (outs[0] && outs[1]) {
        if (effect_->numOutputs < 3 && (effect_->flags & effFlagsCanReplacing)) {
            plugin_->processReplacing(nullptr, outs, static_cast<VstInt32>(inNumberFrames));
        } else {
            // The process call adds to what the buffers hold, so they are cleared first;
            // processReplacing overwrites them and needs no clearing.
            std::memset(outs[0], 0, inNumberFrames * sizeof(float));
            std::memset(outs[1], 0, inNumberFrames * sizeof(float));
            plugin_->process(nullptr, outs, static_cast<VstInt32>(inNumberFrames));
        }
    }
    list_->numEvents = 0;
    // The time stamp belongs to the caller and may be gone after the return, so the pointer must
    // not be left set.
    renderStamp_ = nullptr;
    return noErr;
}

OSStatus SarnDispatch(ComponentParameters* params, Sarn* object)
{
    return ComponentEntryPoint<Sarn>::Dispatch(params, object);
}
