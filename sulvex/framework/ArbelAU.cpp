/*
 * Connects a host's Audio Unit calls to one plug-in instance, covering set-up and teardown,
 * properties, parameters, saved state, and the callbacks the instance makes. The constructor sizes
 * the parameter tables once, and the later range checks rely on that count. Values the host sets
 * go into a slot store and reach the properties only when the render applies them, while edits
 * made by the user travel the other way as Audio Unit events. Two atomic flags shared by
 * SetParameter and parameterChanged mark which of these directions is active.
 */
#include "sulvex/framework/ArbelAU.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sulvex/framework/ArbelFactory.h"
#include "sulvex/framework/Arbel_AUView.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/PropertyValueTexts.h"

namespace Arbel {

namespace {

// Packs four characters into one integer, first character highest: "aufx" becomes 0x61756678. The
// array reference accepts only four-character literals plus their terminator, so a code of another
// length does not compile. The casts through unsigned char keep a byte above 0x7F from spreading
// its sign into the other bytes.
constexpr OSType fourCC(const char (&c)[5]) {
    return (static_cast<OSType>(static_cast<unsigned char>(c[0])) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(c[1])) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(c[2])) << 8) | static_cast<unsigned char>(c[3]);
}

constexpr OSType kType = fourCC("aufx");
constexpr OSType kSubtype = fourCC("QtLx");
constexpr OSType kManufacturer = fourCC("dRvt");
constexpr UInt32 kParameterFlags = 0xF8A00000u;

// Chooses the unit the host displays from the property's display kind. Kinds without a case here,
// such as 6, 7 and 11, get the generic unit, so a new kind works without a change but shows no
// unit of its own.
AudioUnitParameterUnit unitOfKind(int kind) {
    switch (kind) {
    case 0: return kAudioUnitParameterUnit_Milliseconds;
    case 1:
    case 2: return kAudioUnitParameterUnit_Percent;
    case 3:
    case 4: return kAudioUnitParameterUnit_Decibels;
    case 5: return kAudioUnitParameterUnit_Hertz;
    case 8: return kAudioUnitParameterUnit_Boolean;
    case 9: return kAudioUnitParameterUnit_Pan;
    case 10:
    case 12: return kAudioUnitParameterUnit_MIDINoteNumber;
    case 13: return kAudioUnitParameterUnit_Indexed;
    case 14: return kAudioUnitParameterUnit_Ratio;
    default: return kAudioUnitParameterUnit_Generic;
    }
}

// Stores a property value through memcpy, because the host's buffer is untyped and need not be
// aligned for T. T has to be trivially copyable, and its size must equal the size GetPropertyInfo
// announces for that property.
template <class T>
void writeValue(void* data, T value) {
    std::memcpy(data, &value, sizeof(value));
}

// The counterpart for reading. It takes sizeof(T) bytes without a check of its own, so SetProperty
// compares the size the host passed before each call.
template <class T>
T readValue(const void* data) {
    T value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

void setNumber(CFMutableDictionaryRef dict, CFStringRef key, SInt32 value) {
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    CFDictionarySetValue(dict, key, number);
    // The dictionary made in SaveState retains its values, so the reference from CFNumberCreate is
    // given up here; keeping it would leak one number per call.
    CFRelease(number);
}

// The SInt32 under key, when the key holds a number.
bool getNumber(CFDictionaryRef dict, CFStringRef key, SInt32& value) {
    CFTypeRef v = CFDictionaryGetValue(dict, key);
    if (!v || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
    // CFNumberGetValue also returns false when the number does not fit an SInt32 without loss, so
    // a fractional or oversized entry is treated like a missing one.
    return CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberSInt32Type, &value);
}

}  // namespace

ArbelAU::ArbelAU(AudioComponentInstance instance) : AUEffectBase(instance, false) {
    // The elements have to exist before Globals() and GetElement are used further down.
    CreateElements();
    m_instance.reset(createArbelInstance(this, 0));
    // Without an instance the count is 0, and it never exceeds the number of slots. The slot
    // store, the name table and the ID checks all use this one figure, so it must not change
    // afterwards.
    m_numParameters = std::clamp(m_instance ? m_instance->getParameterCount_automateable() : 0, 0,
                                 HostValueSlots::kMaxSlots);
    m_hostValues = std::make_unique<HostValueSlots>(m_numParameters);
    // Room for one event per parameter is reserved here, ahead of the first render, since the
    // audio thread is the one that fills the list.
    m_events.reserve(m_numParameters);
    // Scheduled parameter events are checked against the global element's parameter IDs.
    Globals()->UseIndexedParameters(static_cast<UInt32>(m_numParameters));
    // The array holds at least one entry even with no parameters, and make_unique starts the
    // entries as null, which the destructor tests for.
    m_parameterNames = std::make_unique<CFStringRef[]>(static_cast<size_t>(std::max(m_numParameters, 1)));
    for (int i = 0; i < m_numParameters; ++i) {
        ParameterProperty* p = m_instance->getParameterProperty_automateable(i);
        if (p) p->AddListener(this, true);
        // A missing property still gets a name, an empty one, so that the index of a name always
        // equals the parameter ID. The shell owns these strings until the destructor releases
        // them.
        m_parameterNames[i] =
            CFStringCreateWithCString(nullptr, p ? p->getParamShortName() : "", kCFStringEncodingISOLatin1);
    }
    m_presetName = CFStringCreateWithCString(nullptr, "untitled", kCFStringEncodingISOLatin1);
    m_hostName = CFStringCreateWithCString(nullptr, "com.ArbelAU", kCFStringEncodingISOLatin1);
    m_hostVersion.majorRev = 1;
    if (m_instance && m_sampleRate.load() != 0.0) {
        m_instance->setSampleRate(static_cast<float>(m_sampleRate.load()));
        m_instance->setBlockSize(m_initialBlockSize);
    }

    AUElement* in = GetElement(kAudioUnitScope_Input, 0);
    AUElement* out = GetElement(kAudioUnitScope_Output, 0);
    if (!in || !out) throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    // Both sides start with the same stereo format at the rate m_sampleRate is initialised to.
    // Render later expects each of the two channels in a buffer of its own.
    const CAStreamBasicDescription format(44100.0, 2, false);
    in->SetStreamFormat(format);
    out->SetStreamFormat(format);
    // Resuming comes last, once rate, block size and stream formats are in place. The destructor
    // and prepareBlockSize call the matching suspend.
    if (m_instance) m_instance->resume();
}

ArbelAU::~ArbelAU() {
    // Views still open on this unit close the instance's editor and let go of both, while the
    // instance lives.
    Arbel_AUView::unitDisposed(GetComponentInstance(), m_instance.get());
    if (m_presetName) CFRelease(m_presetName);
    if (m_instance) {
        // Processing stops before the listeners are detached. Each property must forget this shell
        // while both still exist, or a later change would call into a destroyed object.
        m_instance->suspend();
        for (int i = 0; i < m_numParameters; ++i)
            if (ParameterProperty* p = m_instance->getParameterProperty_automateable(i)) p->ForgetListener(this);
    }
    for (int i = 0; i < m_numParameters; ++i)
        if (m_parameterNames[i]) CFRelease(m_parameterNames[i]);
    if (m_hostName) CFRelease(m_hostName);
    // The instance was given a pointer to this shell and can call back into it. Left to the
    // implicit member destruction it would outlive m_hostValues, which is declared later and so
    // destroyed earlier, and CB_beginStateLoad uses that member.
    m_instance.reset();
}

// --- component basics ---

OSStatus ArbelAU::Reset(AudioUnitScope scope, AudioUnitElement element) {
    if (m_instance) m_instance->reset();
    return AUEffectBase::Reset(scope, element);
}

UInt32 ArbelAU::SupportedNumChannels(const AUChannelInfo** info) {
    // The return value is the number of entries in the table, here one: two channels in, two out.
    // The table is static because the host keeps reading it through the pointer after the call
    // returns.
    static const AUChannelInfo kStereo[1] = {{2, 2}};
    if (info) *info = kStereo;
    return 1;
}

void ArbelAU::GetUIComponentDescs(ComponentDescription* descs) {
    if (!descs) return;
    // Just one description is written, which matches the 1 returned by GetNumCustomUIComponents;
    // the two have to change together.
    descs[0].componentType = fourCC("auvw");
    descs[0].componentSubType = fourCC("QtLy");
    descs[0].componentManufacturer = kManufacturer;
    descs[0].componentFlags = 16;
    descs[0].componentFlagsMask = 0;
}

// --- properties ---

OSStatus ArbelAU::GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                  UInt32& size, Boolean& writable) {
    // The cases guarded by this flag exist only in the global scope. In another scope they break
    // out of the switch and the base class answers. GetProperty and SetProperty follow the same
    // pattern, so a property added to one of them needs the same scope rule in the others.
    const bool global = scope == kAudioUnitScope_Global;
    switch (id) {
    case kAudioUnitProperty_BypassEffect:
    case kAudioUnitProperty_RenderQuality:
    case kAudioUnitProperty_OfflineRender:
        if (!global) break;
        size = sizeof(UInt32);
        writable = true;
        return noErr;
    case kAudioUnitProperty_ParameterStringFromValue:
        if (!global) break;
        size = sizeof(AudioUnitParameterStringFromValue);
        writable = false;
        return noErr;
    // The host identifier can be written but not read: GetProperty refuses it, while SetProperty
    // stores it.
    case kAudioUnitProperty_AUHostIdentifier:
        size = sizeof(AUHostIdentifier);
        writable = true;
        return noErr;
    case kPropertyInstance:
        size = sizeof(void*);
        writable = false;
        return noErr;
    case kPropertyView:
        size = sizeof(void*);
        writable = true;
        return noErr;
    case kPropertyPrivateFlag:
        if (!global) break;
        size = sizeof(UInt32);
        writable = false;
        return noErr;
    default: break;
    }
    return AUEffectBase::GetPropertyInfo(id, scope, element, size, writable);
}

OSStatus ArbelAU::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data) {
    const bool global = scope == kAudioUnitScope_Global;
    switch (id) {
    case kAudioUnitProperty_BypassEffect:
        if (!global) break;
        writeValue<UInt32>(data, m_bypass.load());
        return noErr;
    case kAudioUnitProperty_RenderQuality:
        if (!global) break;
        writeValue<UInt32>(data, m_renderQuality.load());
        return noErr;
    case kAudioUnitProperty_OfflineRender:
        if (!global) break;
        writeValue<UInt32>(data, m_offlineRender.load());
        return noErr;
    case kAudioUnitProperty_ParameterStringFromValue: {
        if (!global) break;
        // The request is both input and output: the host fills in the parameter ID and the value
        // pointer, and the text goes back in outString.
        auto* request = static_cast<AudioUnitParameterStringFromValue*>(data);
        ParameterProperty* p = automatable(request->inParamID);
        if (!p) return kAudioUnitErr_InvalidParameter;
        // A null inValue asks for the text of the current value. A given value is normalised, so
        // it is first converted to the property's own units, which is what the text routine
        // receives in both cases.
        const float value = request->inValue ? p->normalizedToValue(*request->inValue) : p->getValue();
        char text[kPropertyTextSize];
        Helpers::renderValuesAsString(text, value, p);
        // The new string carries a reference that passes to the caller, who has to release it.
        request->outString = CFStringCreateWithCString(nullptr, text, kCFStringEncodingISOLatin1);
        return noErr;
    }
    case kAudioUnitProperty_AUHostIdentifier: return kAudioUnitErr_InvalidProperty;
    // The host side gets a bare pointer. Ownership stays with the shell, so the pointer is good
    // only as long as this unit exists.
    case kPropertyInstance: writeValue<void*>(data, m_instance.get()); return noErr;
    case kPropertyView: writeValue<void*>(data, m_view.load()); return noErr;
    case kPropertyPrivateFlag:
        if (!global) break;
        writeValue<UInt32>(data, 1);
        return noErr;
    default: break;
    }
    return AUEffectBase::GetProperty(id, scope, element, data);
}

OSStatus ArbelAU::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              const void* data, UInt32 size) {
    const bool global = scope == kAudioUnitScope_Global;
    switch (id) {
    case kAudioUnitProperty_BypassEffect: {
        if (!global) break;
        // Checked before readValue, which would otherwise read past the end of a shorter buffer.
        if (size < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        const UInt32 value = readValue<UInt32>(data);
        // The value is kept as the host wrote it, so GetProperty returns the same number. Any
        // nonzero value counts as bypass, both for the instance and for the render, which reads
        // m_bypass itself and copies the input through.
        m_bypass = value;
        if (m_instance) m_instance->setBypass(value != 0);
        return noErr;
    }
    case kAudioUnitProperty_RenderQuality:
    case kAudioUnitProperty_OfflineRender:
        // Both settings are only stored for GetProperty to return; neither is passed on to the
        // instance here.
        if (!global) break;
        if (size < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        (id == kAudioUnitProperty_RenderQuality ? m_renderQuality : m_offlineRender) = readValue<UInt32>(data);
        return noErr;
    case kAudioUnitProperty_AUHostIdentifier: {
        if (size < sizeof(AUHostIdentifier)) return kAudioUnitErr_InvalidPropertyValue;
        const AUHostIdentifier host = readValue<AUHostIdentifier>(data);
        // The new name is retained before the old one is released. If the host passes the string
        // already held, the opposite order could free it before it is retained. A null name is
        // allowed and leaves the shell without one.
        if (host.hostName) CFRetain(host.hostName);
        if (m_hostName) CFRelease(m_hostName);
        m_hostName = host.hostName;
        m_hostVersion = host.hostVersion;
        return noErr;
    }
    case kAudioUnitProperty_GetUIComponentList: return kAudioUnitErr_PropertyNotWritable;
    case kPropertyView:
        if (size < sizeof(void*)) return kAudioUnitErr_InvalidPropertyValue;
        // Only the pointer is stored. No reference is taken, so the view's lifetime remains the
        // business of whoever set it.
        m_view = readValue<void*>(data);
        return noErr;
    case kPropertyInstance:
    case kPropertyPrivateFlag:
    case kAudioUnitProperty_ParameterStringFromValue: return kAudioUnitErr_PropertyNotWritable;
    default: break;
    }
    return AUEffectBase::SetProperty(id, scope, element, data, size);
}

// --- parameters ---

ParameterProperty* ArbelAU::automatable(AudioUnitParameterID id) const {
    // IDs run from 0 to m_numParameters - 1. The ID is unsigned, so this single comparison covers
    // the whole range and makes the cast to int below lossless. A null result means no instance,
    // an ID out of range, or an instance with no property at that index.
    if (!m_instance || id >= static_cast<AudioUnitParameterID>(m_numParameters)) return nullptr;
    return m_instance->getParameterProperty_automateable(static_cast<int>(id));
}

OSStatus ArbelAU::GetParameterList(AudioUnitScope scope, AudioUnitParameterID* list, UInt32& count) {
    if (scope != kAudioUnitScope_Global) return AUEffectBase::GetParameterList(scope, list, count);
    // The count is filled in even when list is null, so a host can ask for the size first and call
    // again with an array. With three parameters the list reads 0, 1, 2.
    count = static_cast<UInt32>(m_numParameters);
    if (list)
        for (UInt32 i = 0; i < count; ++i) list[i] = i;
    return noErr;
}

OSStatus ArbelAU::GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info) {
    if (scope != kAudioUnitScope_Global) return AUEffectBase::GetParameterInfo(scope, id, info);
    ParameterProperty* p = automatable(id);
    if (!p) return kAudioUnitErr_InvalidPropertyValue;
    // The fixed-size field gets a cut but always terminated copy of the name; the full name goes
    // out in cfNameString.
    std::snprintf(info.name, sizeof(info.name), "%s", p->getParamShortName());
    // This is the shell's own string, handed over without an extra reference; it is released in
    // the destructor. Indexing by id is in range because automatable has returned a property.
    info.cfNameString = m_parameterNames[id];
    info.unit = unitOfKind(p->getDisplayKind());
    // The host sees each parameter as 0..1 whatever its unit, and the default is given on the same
    // scale. The unit is therefore display information and does not describe this range.
    info.minValue = 0.f;
    info.maxValue = 1.f;
    info.defaultValue = p->getDefaultValue_normalized();
    info.flags = kParameterFlags;
    return noErr;
}

OSStatus ArbelAU::GetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                               AudioUnitParameterValue& value) {
    if (scope != kAudioUnitScope_Global || element != 0) return AUEffectBase::GetParameter(id, scope, element, value);
    if (id >= static_cast<AudioUnitParameterID>(m_numParameters)) return kAudioUnitErr_InvalidPropertyValue;
    ParameterProperty* p = automatable(id);
    if (!p) return AUEffectBase::GetParameter(id, scope, element, value);
    // A value the host set and the render has not applied yet is answered as set.
    float queued;
    // The slots hold values in the property's own units, as SetParameter stored them, so a waiting
    // value is converted back before it is returned. Without one, the property answers directly.
    value = m_hostValues->latest(static_cast<int>(id), queued) ? p->valueToNormalized(queued) : p->getValue_Normalized();
    return noErr;
}

OSStatus ArbelAU::SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                               AudioUnitParameterValue value, UInt32 bufferOffset) {
    if (scope != kAudioUnitScope_Global || element != 0)
        return AUEffectBase::SetParameter(id, scope, element, value, bufferOffset);
    if (id >= static_cast<AudioUnitParameterID>(m_numParameters)) return kAudioUnitErr_InvalidPropertyValue;
    ParameterProperty* p = automatable(id);
    if (!p) return AUEffectBase::SetParameter(id, scope, element, value, bufferOffset);
    if (m_hostSetting && m_notifying) m_notifying = false;
    // While this flag is up, parameterChanged sends no event unless it also finds m_notifying up.
    // It must be lowered before returning, or the user's edits that follow would be taken for the
    // host's.
    m_hostSetting = true;
    // normalizedToValue clamps to 0..1 and takes NaN as 0.
    m_hostValues->push(static_cast<int>(id), p->normalizedToValue(value), bufferOffset);
    m_hostSetting = false;
    return noErr;
}

// --- state ---

OSStatus ArbelAU::SaveState(CFPropertyListRef* data) {
    // On success the caller receives a dictionary it owns and has to release. On failure the
    // output is null, provided the pointer itself was given.
    if (!data) return kAudioUnitErr_InvalidParameter;
    *data = nullptr;
    if (!m_instance) return -1;
    const SInt32 program = m_instance->getCurrentProgram();
    char* chunk = nullptr;
    const long size = m_instance->getDataChunk(&chunk);
    CFDataRef bytes = nullptr;
    if (size > 0 && chunk) {
        // CFDataCreate copies the chunk, so the saved state does not depend on the instance's
        // buffer. It is done before the dictionary exists, so the early return has nothing to
        // release.
        bytes = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(chunk), size);
        if (!bytes) return -1;
    }
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    setNumber(dict, CFSTR("version"), 0);
    // The four-character codes are unsigned but stored as SInt32. RestoreState casts its constants
    // the same way before comparing, so the bit patterns match.
    setNumber(dict, CFSTR("type"), static_cast<SInt32>(kType));
    setNumber(dict, CFSTR("subtype"), static_cast<SInt32>(kSubtype));
    setNumber(dict, CFSTR("manufacturer"), static_cast<SInt32>(kManufacturer));
    CFDictionarySetValue(dict, CFSTR("name"), m_presetName);
    // An empty chunk leaves the "data" key out, which RestoreState accepts as a state with nothing
    // to load.
    if (bytes) {
        CFDictionarySetValue(dict, CFSTR("data"), bytes);
        CFRelease(bytes);
    }
    setNumber(dict, CFSTR("program"), program);
    *data = dict;
    return noErr;
}

OSStatus ArbelAU::RestoreState(CFPropertyListRef data) {
    if (!data) return kAudioUnitErr_InvalidParameter;
    if (CFGetTypeID(data) != CFDictionaryGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
    auto dict = static_cast<CFDictionaryRef>(data);
    SInt32 version = 0, subtype = 0, manufacturer = 0;
    // SaveState writes version 0; 4097 is accepted as well. The checks on version, subtype and
    // manufacturer all come before anything is changed, so a state that fails one leaves the unit
    // as it was.
    if (!getNumber(dict, CFSTR("version"), version) || (version != 0 && version != 4097))
        return kAudioUnitErr_InvalidPropertyValue;
    if (!getNumber(dict, CFSTR("subtype"), subtype) || subtype != static_cast<SInt32>(kSubtype))
        return kAudioUnitErr_InvalidPropertyValue;
    if (!getNumber(dict, CFSTR("manufacturer"), manufacturer) || manufacturer != static_cast<SInt32>(kManufacturer))
        return kAudioUnitErr_InvalidPropertyValue;

    // The dictionary belongs to the caller, so its name is retained for use after this call. A
    // missing name, or one that is not a string, becomes "untitled". Either way the shell holds
    // one reference of its own before it lets go of the old name.
    CFTypeRef name = CFDictionaryGetValue(dict, CFSTR("name"));
    CFStringRef newName = name && CFGetTypeID(name) == CFStringGetTypeID()
                              ? static_cast<CFStringRef>(CFRetain(name))
                              : CFStringCreateWithCString(nullptr, "untitled", kCFStringEncodingISOLatin1);
    if (m_presetName) CFRelease(m_presetName);
    m_presetName = newName;
    m_presetNumber = -1;
    // The host may have cached the preset, so it is told under both property IDs, after the new
    // name and number are in place.
    PropertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
    PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);

    CFTypeRef bytes = CFDictionaryGetValue(dict, CFSTR("data"));
    if (bytes) {
        // An absent entry is fine, but one of the wrong type is an error. Empty data passes and
        // simply skips the load.
        if (CFGetTypeID(bytes) != CFDataGetTypeID()) return -1;
        auto chunk = static_cast<CFDataRef>(bytes);
        const CFIndex length = CFDataGetLength(chunk);
        if (length > 0 && m_instance) {
            // The instance reads a copy: the dictionary's bytes stay as the host gave them.
            std::vector<char> copy(CFDataGetBytePtr(chunk), CFDataGetBytePtr(chunk) + length);
            // The loaded state supersedes the host values that arrived before it.
            const uint64_t mark = m_hostValues->beginLoad();
            const bool accepted = m_instance->setDataChunk(copy.data(), static_cast<long>(copy.size()));
            // Called for a refused chunk too, before the return. A load left open would keep the
            // render from applying the waiting host values.
            m_hostValues->endLoad(accepted, mark);
            if (!accepted) return kAudioUnitErr_InvalidPropertyValue;
        }
    }
    SInt32 program = 0;
    // Unlike the name and the data, the program number is required.
    if (!getNumber(dict, CFSTR("program"), program)) return kAudioUnitErr_InvalidPropertyValue;
    if (m_instance) m_instance->setProgram(program);
    return noErr;
}

// --- callbacks ---

bool ArbelAU::CB_getHostVendorString(char* text) {
    if (text) std::snprintf(text, kPropertyTextSize, "%s", "ARBEL_AUWRAPPER");
    return true;
}

bool ArbelAU::CB_getHostProductString(char* text) {
    if (!text) return true;
    // Emptied first, so the return for a missing host name leaves a valid empty string.
    text[0] = 0;
    if (!m_hostName) return true;
    // A longer name is cut to what the buffer holds; one that Latin-1 cannot spell gives no text.
    const CFIndex wanted =
        std::min<CFIndex>(CFStringGetLength(m_hostName), static_cast<CFIndex>(kHostProductTextSize - 1));
    CFIndex used = 0;
    // Latin-1 needs one byte per character, so the limited range fits with room for the
    // terminator. With 0 as the loss byte, the conversion stops at the first character it cannot
    // represent and reports fewer characters than wanted. For "com.ArbelAU", if the buffer can
    // hold it, 11 characters convert and the terminator goes to text[11].
    const CFIndex converted = CFStringGetBytes(m_hostName, CFRangeMake(0, wanted), kCFStringEncodingISOLatin1, 0,
                                               false, reinterpret_cast<UInt8*>(text),
                                               static_cast<CFIndex>(kHostProductTextSize - 1), &used);
    text[converted == wanted ? used : 0] = 0;
    return true;
}

// The result is in seconds: 480 samples at 48000 Hz give 0.01. Without an instance it is 0.
Float64 ArbelAU::GetLatency() { return m_instance ? m_instance->getOutputLatency() / m_sampleRate.load() : 0.0; }

bool ArbelAU::CB_setOutputLatency(int) {
    // The argument is not used. The notice makes the host ask again, and GetLatency then reads the
    // instance, so the instance must already hold its new latency when it calls this.
    PropertyChanged(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0);
    return CB_ioChanged();
}

void ArbelAU::sendParameterEvent(AudioUnitEventType type, AudioUnitParameterID id) {
    AudioUnitEvent event{};
    event.mEventType = type;
    event.mArgument.mParameter.mAudioUnit = GetComponentInstance();
    event.mArgument.mParameter.mParameterID = id;
    event.mArgument.mParameter.mScope = kAudioUnitScope_Global;
    event.mArgument.mParameter.mElement = 0;
    // With neither a sending listener nor an object named, the event is not withheld from any
    // listener as its own sender.
    AUEventListenerNotify(nullptr, nullptr, &event);
}

bool ArbelAU::CB_beginEdit(int index) {
    ParameterProperty* p = m_instance ? m_instance->getParameterProperty(index) : nullptr;
    const int a = p ? m_instance->getAutomationIndex(p) : -1;
    if (!p || a < 0) return false;
    // The mark is set even when the property turns out not to be automatable. parameterChanged
    // sends values only while it is set, so an edit has to call CB_beginEdit before its first
    // change and CB_endEdit after its last.
    p->setBeingEdited(true);
    if (!p->isAutomatable()) return false;
    if (index < 0) return true;
    sendParameterEvent(kAudioUnitEvent_BeginParameterChangeGesture, static_cast<AudioUnitParameterID>(index));
    return true;
}

bool ArbelAU::CB_endEdit(int index) {
    ParameterProperty* p = m_instance ? m_instance->getParameterProperty(index) : nullptr;
    const int a = p ? m_instance->getAutomationIndex(p) : -1;
    if (!p || a < 0) return false;
    // Lowering the mark ends the sending of value events for this property; later changes made in
    // code stay silent towards the host.
    p->setBeingEdited(false);
    if (!p->isAutomatable()) return false;
    if (index < 0) return true;
    sendParameterEvent(kAudioUnitEvent_EndParameterChangeGesture, static_cast<AudioUnitParameterID>(index));
    return true;
}

void ArbelAU::parameterChanged(ParameterProperty* p) {
    if (!p || !m_instance) return;
    // If both flags are up, the host flag gives way and the change goes on to the checks below.
    if (m_hostSetting && m_notifying) m_hostSetting = false;
    // Only a user's edit of an automatable property is reported. Changes the host made itself, or
    // that come from loading a state without an open edit, would only echo back.
    if (m_hostSetting || !p->isAutomatable() || !p->isBeingEdited()) return;
    // The flag spans exactly the delivery of the event, so a SetParameter call made from inside a
    // listener can tell that a notification is under way.
    m_notifying = true;
    sendParameterEvent(kAudioUnitEvent_ParameterValueChange,
                       static_cast<AudioUnitParameterID>(m_instance->getAutomationIndex(p)));
    m_notifying = false;
}

}  // namespace Arbel

// C linkage keeps the names unmangled, so they can be looked up by name, and the default
// visibility exports them even when the build hides other symbols. Both entry points dispatch to
// the same class.
extern "C" __attribute__((visibility("default"))) OSStatus ArbelAUEntry(ComponentParameters* params,
                                                                       Arbel::ArbelAU* obj);
extern "C" __attribute__((visibility("default"))) OSStatus Arbel2AUEntry(ComponentParameters* params,
                                                                        Arbel::ArbelAU* obj);
extern "C" OSStatus ArbelAUEntry(ComponentParameters* params, Arbel::ArbelAU* obj) {
    return ComponentEntryPoint<Arbel::ArbelAU>::Dispatch(params, obj);
}
extern "C" OSStatus Arbel2AUEntry(ComponentParameters* params, Arbel::ArbelAU* obj) {
    return ComponentEntryPoint<Arbel::ArbelAU>::Dispatch(params, obj);
}
