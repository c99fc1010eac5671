/*
 * Presents the synthesizer to the host as an Audio Unit instrument and links the program bank, the
 * event queue, the engine and the editors. A changed value is written to its program's record,
 * then published to the host's globals and the editors, then queued; Render drains the queue and
 * plays the events at their frame offsets. Queued values carry the number of their program
 * selection, which lets a render drop those of a program that is no longer current. InitInstance
 * creates the engine, Reset gives it rate, block size and buffers, and Cleanup takes it down
 * again.
 */
#include "pravex/shell/instrument/CVSTEffect.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <Carbon/Carbon.h>

#include "pravex/shell/programs/ParameterTable.h"

namespace OSTDIG {

namespace {

// One builder is shared by all instances in the process. InitInstance reads it, so setting another
// one affects only engines created afterwards.
std::atomic<IPatchBuilder*> gPatchBuilder{nullptr};

constexpr float kDefaultTempo = 120.f;

// Appends to a path of at most 512 characters; false (path emptied) when it would not fit.
bool AppendPath(char* path, const char* tail)
{
    // The path buffer must have room for kMaxPathChars + 1 bytes; the copy below takes the
    // terminator along.
    const size_t have = std::strlen(path);
    const size_t add = std::strlen(tail);
    if (have + add > size_t(kMaxPathChars)) {
        path[0] = 0;
        return false;
    }
    std::memcpy(path + have, tail, add + 1);
    return true;
}

// The engine as the render slicing sees it: parameter changes of a program that is no longer
// current (selected by the host or the editor before a program change that this render or an
// earlier one played) are dropped, so the engine keeps the current program's values. The
// ModWheel, which no selection sends, is the engine's own and always applies.
struct SelectedValues {
    CSynthEngine& engine;
    const CProgramBank& bank;

    void ProcessEvent(MainEvent* event, int offset)
    {
        // The selection is read anew for each event, so a MIDI program change played earlier in
        // the same render already invalidates the old program's values behind it.
        if (event->type == kMainEventParameter && event->data != uint32_t(kParamModWheel) &&
            event->selection != bank.GetSelection().number)
            return;
        engine.ProcessEvent(event, offset);
    }
    void Process(int start, int frames) { engine.Process(start, frames); }
};

// Non-finite host values as the nearest end of the range; finite ones as the host gave them.
float HostValue(float value)
{
    if (std::isnan(value))
        return 0.f;
    if (std::isinf(value))
        return value > 0.f ? 1.f : 0.f;
    return value;
}

}  // namespace

void CVSTEffect::SetPatchBuilder(IPatchBuilder* builder) { gPatchBuilder.store(builder); }

CVSTEffect::CVSTEffect(AudioComponentInstance inComponentInstance)
    : AUMonotimbralInstrumentBase(inComponentInstance, 0, 1, 0, 0),
      m_componentInstance(inComponentInstance)
{
    // The elements have to exist before Globals() can be used, and the globals need their indexed
    // parameters before SetUpInstance writes values into them.
    CreateElements();
    Globals()->UseIndexedParameters(kNumParams);
    SetUpInstance();
}

CVSTEffect::~CVSTEffect()
{
    // The host may close the unit without uninitialising it first. After an earlier Cleanup this
    // call returns at once.
    Cleanup();
}

// ---- Set-up ----

void CVSTEffect::SetUpInstance()
{
    char bundlePath[kMaxPathChars + 1] = {};
    CFStringRef identifier = CFStringCreateWithCString(nullptr, kBundleIdentifier, kCFStringEncodingASCII);
    // Core Foundation ownership: the bundle comes from a Get function and is not released, while
    // the URL and the path come from Copy functions and are.
    if (CFBundleRef bundle = identifier ? CFBundleGetBundleWithIdentifier(identifier) : nullptr) {
        if (CFURLRef url = CFBundleCopyBundleURL(bundle)) {
            if (CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)) {
                // A path that does not fit or is not plain ASCII leaves the text empty, and the
                // plug-in path then stays empty as well.
                if (!CFStringGetCString(path, bundlePath, sizeof(bundlePath), kCFStringEncodingASCII))
                    bundlePath[0] = 0;
                CFRelease(path);
            }
            CFRelease(url);
        }
    }
    if (identifier)
        CFRelease(identifier);
    char pluginPath[kMaxPathChars + 1] = {};
    if (bundlePath[0]) {
        CopyText(pluginPath, bundlePath, kMaxPathChars);
        AppendPath(pluginPath, "/Contents/MacOS/Pravex1Demo");
    }

    BuildUserFolder();
    char userFolder[kMaxPathChars + 1];
    CopyText(userFolder, m_userFolder, kMaxPathChars);
    SetCustomProperty(kPropPluginPath, pluginPath, sizeof(pluginPath));
    SetCustomProperty(kPropUserFolder, userFolder, sizeof(userFolder));

    m_installer = std::make_unique<CFactoryBankInstaller>(this, m_userFolder, m_pluginPath);
    bool loaded = false;
    // Without a user folder there is no factory bank to look for. The load happens before the
    // engine exists, so AfterLoad returns early and sends no program to the queue.
    if (m_userFolder[0]) {
        char bankPath[kMaxPathChars + 1];
        CopyText(bankPath, m_userFolder, kMaxPathChars);
        if (AppendPath(bankPath, kFactoryBankFile))
            loaded = LoadFxFile(bankPath, false, true) == 1;
    }
    // If the factory bank is absent or refused, every program is initialised instead, so the bank
    // holds usable values either way.
    if (!loaded)
        for (int k = 0; k < kNumPrograms; ++k)
            m_bank.InitProgram(k);
    m_bank.CopyBankToReference();
    m_bank.SetCurrent(0);
    // The globals must match program 0 from the start: Reset copies them into the current program
    // and would otherwise overwrite the values just loaded.
    for (int i = 0; i < kNumParams; ++i)
        Globals()->SetParameter(AudioUnitParameterID(i), getParameter(i));
}

void CVSTEffect::BuildUserFolder()
{
    // The folder stays empty unless every step succeeds, and SetUpInstance takes an empty folder
    // as having no factory bank.
    m_userFolder[0] = 0;
    FSRef ref;
    if (FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &ref) != noErr)
        return;
    char path[kMaxPathChars + 1] = {};
    if (FSRefMakePath(&ref, reinterpret_cast<UInt8*>(path), sizeof(path)) != noErr)
        return;
    if (!AppendPath(path, "/OstrumDigital"))
        return;
    // If the folder already exists, mkdir merely fails and the path is used as it is.
    mkdir(path, 0755);
    if (!AppendPath(path, "/Pravex1/"))
        return;
    mkdir(path, 0755);
    CopyText(m_userFolder, path, kMaxPathChars);
}

void CVSTEffect::InitInstance()
{
    m_voicesUsed = 0;
    m_voicesMax = 0;
    m_editorPage = 0;
    m_meterLeft = 0.f;
    m_meterRight = 0.f;
    m_midiLearnMode = 0.f;
    m_arpPageValue = 0.f;
    // The last touched parameter survives a Cleanup followed by a new Initialize; the other editor
    // values above start afresh each time.
    if (!m_everInitialised)
        m_lastParameter = 0;
    m_engine = std::make_unique<CSynthEngine>(this);
    m_engine->SetPatchBuilder(gPatchBuilder.load());
    // The new engine has no output buffers yet. Reset fetches them once it has passed on rate and
    // block size.
    m_engineLeft = m_engineRight = nullptr;
    m_queue.InitEventQueue();
    m_queue.SetOpen(true);
    // The flag goes up last, after the engine and the open queue are in place, because other
    // methods take it as leave to use both.
    m_initialised.store(true, std::memory_order_release);
    m_everInitialised = true;
}

// ---- Life cycle ----

OSStatus CVSTEffect::Initialize()
{
    // An engine that is still there is kept and only reset, so initialising twice does not rebuild
    // it.
    if (!IsEngineInitialised())
        InitInstance();
    Reset(kAudioUnitScope_Global, 0);
    return AUMonotimbralInstrumentBase::Initialize();
}

void CVSTEffect::Cleanup()
{
    if (!IsEngineInitialised())
        return;
    // The queue is closed and muted before the engine is destroyed, because Render uses the engine
    // between BeginRender and EndRender. The two buffer pointers came from the engine and are
    // dropped along with it.
    m_queue.SetOpen(false);
    m_queue.Mute();
    m_queue.ClearEvents();
    m_engine.reset();
    m_engineLeft = m_engineRight = nullptr;
    m_initialised.store(false, std::memory_order_release);
}

OSStatus CVSTEffect::Reset(AudioUnitScope inScope, AudioUnitElement)
{
    if (inScope != kAudioUnitScope_Global || !IsEngineInitialised())
        return noErr;
    // The queue stays muted while the engine and its buffers change; Unmute comes last, once all
    // values are queued.
    m_queue.Mute();
    m_engine->Reset();
    const UInt32 maxFrames = GetMaxFramesPerSlice();
    const Float64 rate = GetOutput(0)->GetStreamFormat().mSampleRate;
    // Without a frame count or a positive rate the queue remains muted until a later Reset finds
    // both. The negated comparison also catches a NaN rate.
    if (maxFrames < 1 || !(rate > 0.0))
        return noErr;
    // The comparison is made in UInt32 before the conversion, so a huge frame count becomes
    // kMaxBlockSize and not a negative int.
    const int blockSize = maxFrames < UInt32(CEventQueue::kMaxBlockSize) ? int(maxFrames)
                                                                        : CEventQueue::kMaxBlockSize;
    m_queue.SetBlockSize(blockSize);
    m_queue.ClearEvents();
    m_engine->Resume(float(rate), blockSize);
    m_engine->GetOutputBuffers(&m_engineLeft, &m_engineRight);
    // Every value goes to the program and the editors now and to the engine at frame 0 of the
    // next render, ahead of what arrives after the reset, without taking the room MIDI needs.
    const CProgramBank::Selection selection = m_bank.GetSelection();
    // The selection is taken once for the whole loop, so all values land in one program's record
    // even if another program is selected meanwhile. The result is ignored because
    // QueueAllParameters does the queueing.
    for (int i = 0; i < kNumParams; ++i)
        StoreParameterTo(selection, i, Globals()->GetParameter(AudioUnitParameterID(i)));
    m_queue.QueueAllParameters();
    m_queue.Unmute();
    return noErr;
}

// ---- Parameters ----

OSStatus CVSTEffect::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue& outValue)
{
    if (inID >= AudioUnitParameterID(kNumParams))
        return kAudioUnitErr_InvalidParameter;
    // With an engine the bank is the authority for global values. Before that, the base class
    // answers from its own store.
    if (IsEngineInitialised() && inScope == kAudioUnitScope_Global) {
        outValue = getParameter(int(inID));
        return noErr;
    }
    return AUMonotimbralInstrumentBase::GetParameter(inID, inScope, inElement, outValue);
}

OSStatus CVSTEffect::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                  UInt32 inBufferOffsetInFrames)
{
    if (inID >= AudioUnitParameterID(kNumParams))
        return kAudioUnitErr_InvalidParameter;
    // NaN and infinity are replaced here for both receivers. A finite value outside 0..1 is
    // clipped on the way to the bank by StoreParameterTo.
    const float value = HostValue(inValue);
    if (IsEngineInitialised() && inScope == kAudioUnitScope_Global)
        setParameter(int(inID), value);
    return AUMonotimbralInstrumentBase::SetParameter(inID, inScope, inElement, value,
                                                     inBufferOffsetInFrames);
}

OSStatus CVSTEffect::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      AudioUnitParameterInfo& outParameterInfo)
{
    if (inScope != kAudioUnitScope_Global || inParameterID >= AudioUnitParameterID(kNumParams))
        return kAudioUnitErr_InvalidParameter;
    const int index = int(inParameterID);
    // CFNameRelease hands the created name string over to the host, which has to release it. It is
    // therefore made anew on each call.
    outParameterInfo.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                             kAudioUnitParameterFlag_IsHighResolution |
                             kAudioUnitParameterFlag_ValuesHaveStrings |
                             kAudioUnitParameterFlag_HasCFNameString |
                             kAudioUnitParameterFlag_CFNameRelease;
    char name[kParamNameChars + 1];
    getParameterName(index, name);
    outParameterInfo.cfNameString = CFStringCreateWithCString(nullptr, name, kCFStringEncodingASCII);
    CopyText(outParameterInfo.name, name, sizeof(outParameterInfo.name) - 1);
    char label[kParamTextChars + 1];
    getParameterLabel(index, label);
    // A parameter with a label reports a custom unit with that text; one without is generic. The
    // range is 0..1 in both cases, and readable values come from the display functions.
    if (label[0]) {
        outParameterInfo.unit = kAudioUnitParameterUnit_CustomUnit;
        outParameterInfo.unitName = CFStringCreateWithCString(nullptr, label, kCFStringEncodingASCII);
    } else {
        outParameterInfo.unit = kAudioUnitParameterUnit_Generic;
        outParameterInfo.unitName = nullptr;
    }
    outParameterInfo.clumpID = 0;
    outParameterInfo.minValue = 0.f;
    outParameterInfo.maxValue = 1.f;
    outParameterInfo.defaultValue = 0.f;
    return noErr;
}

void CVSTEffect::setParameter(int index, float value) { WriteParameter(m_bank.GetSelection(), index, value); }

void CVSTEffect::WriteParameter(const CProgramBank::Selection& selection, int index, float value)
{
    // StoreParameterTo clips its own copy, so the value is clipped again for the queue. Nothing is
    // queued if the value's program is no longer current.
    if (StoreParameterTo(selection, index, value))
        m_queue.AddEvent(0, kMainEventParameter, uint32_t(index), Clip01(value), selection.number);
}

void CVSTEffect::StoreParameter(int index, float value) { StoreParameterTo(m_bank.GetSelection(), index, value); }

bool CVSTEffect::StoreParameterTo(const CProgramBank::Selection& selection, int index, float value)
{
    // The result is false here and also below when another program has become current, but in that
    // second case the record has already been written.
    if (index < 0 || index >= kNumParams)
        return false;
    value = Clip01(value);
    m_bank.SetValue(selection.index, index, value);
    // The record first, then what the caller queues: a selection that sends the record's value
    // and then reads it again (SendSelected) takes its turn here after this write, and sees it,
    // or before, and then its queueing comes before this one's.
    m_valueTurns.fetch_add(1, std::memory_order_acq_rel);
    // Once another program is current, the value stays with its own program's record: the
    // newer selection shows and plays its own values.
    if (!m_bank.IsSelected(selection))
        return false;
    Publish(index, value);
    return true;
}

void CVSTEffect::Publish(int index, float value)
{
    Globals()->SetParameter(AudioUnitParameterID(index), value);
    // The editors get pointers to locals, which are valid only during the call.
    int32_t i = index;
    float v = value;
    SendToEditors(kMsgParameter, &i, &v);
}

template <class Send>
bool CVSTEffect::SendSelected(const CProgramBank::Selection& selection, int index, Send send)
{
    // Bounds the loop at nine sends, the first and eight resends, so a control moved without pause
    // cannot hold the caller here.
    constexpr int kMaxResends = 8;
    // The value is sent and the record read again. If it held 0.2 and an editor writes 0.7
    // meanwhile, the second read differs and 0.7 is sent too; the next read matches and the loop
    // ends.
    float value = m_bank.GetClippedValue(selection.index, index);
    for (int sends = 0; sends <= kMaxResends; ++sends) {
        if (!m_bank.IsSelected(selection))
            return false;
        Publish(index, value);
        send(value);
        // Both sides do a read-modify-write on this counter, which puts them in one order: either
        // the read below sees the other thread's record, or that thread queues its value after
        // this one.
        m_valueTurns.fetch_add(1, std::memory_order_acq_rel);
        const float now = m_bank.GetClippedValue(selection.index, index);
        // Comparing the bytes lets a NaN equal itself, so it would not cause resends.
        if (std::memcmp(&now, &value, sizeof now) == 0)
            break;
        value = now;
    }
    return true;
}

float CVSTEffect::getParameter(int index) { return m_bank.GetValue(index); }

void CVSTEffect::getParameterName(int index, char* text) { GetParameterName(index, text); }

void CVSTEffect::getParameterLabel(int index, char* text)
{
    // The whole value set is passed, not one value, because a label can depend on the settings of
    // other parameters.
    GetParameterLabel(index, m_bank.CurrentValues(), text);
}

void CVSTEffect::getParameterDisplay(int index, char* text)
{
    GetParameterDisplay(index, m_bank.CurrentValues(), GetHostTempo(), text);
}

void CVSTEffect::int2string(int32_t value, char* text, int maxLen) { OSTDIG::int2string(value, text, maxLen); }

void CVSTEffect::float2string(float value, char* text, int maxLen)
{
    OSTDIG::float2string(value, text, maxLen);
}

bool CVSTEffect::getEffectName(char* text)
{
    CopyText(text, "Pravex1Demo", 32);
    return true;
}

bool CVSTEffect::getVendorString(char* text)
{
    CopyText(text, "OstrumDigital", 64);
    return true;
}

bool CVSTEffect::getProductString(char* text)
{
    CopyText(text, "OstrumDigital Pravex1", 64);
    return true;
}

int32_t CVSTEffect::getVendorVersion() { return m_bank.Bank().header.version; }

bool CVSTEffect::updateDisplay()
{
    for (int i = 0; i < kNumParams; ++i) {
        AudioUnitParameter parameter{m_componentInstance, AudioUnitParameterID(i),
                                     kAudioUnitScope_Global, 0};
        // Null listener and object address every listener registered for the parameter, so hosts
        // and views read all values again.
        AUParameterListenerNotify(nullptr, nullptr, &parameter);
    }
    return true;
}

// ---- Programs ----

// A selection reads only its own program's record and stores none of its values back, so a
// value that randomise, the host or the editor writes meanwhile stays in the record and its own
// queued change reaches the engine. Host and editor selections queue their values behind a MIDI
// program change already on its way, which a render applies at once, so the values carry their
// selection: a render plays only those of the newest one, and the engine ends on the program the
// bank calls current, whichever thread selected last. Selecting the current program again is no
// new selection: what is under way on it goes on.
void CVSTEffect::setProgram(int index)
{
    if (index < 0 || index >= kNumPrograms)
        return;
    const CProgramBank::Selection selection = m_bank.Select(index);
    if (IsEngineInitialised()) {
        // The effects belong to the render thread, so a selection made elsewhere leaves only a
        // request, which the next Render with frames takes up.
        m_clearEffectsRequest.store(true, std::memory_order_release);
        int32_t current = index;
        SendToEditors(kMsgProgram, &current, nullptr);
    }
    // The new program starts with the bend centred, whatever was saved in it. This comes before
    // the loop so that the centre is what gets sent.
    m_bank.SetValue(index, kParamPitchBend, 0.5f);
    for (int i = 0; i < kNumParams; ++i) {
        if (i == kParamModWheel)
            continue;
        // The loop ends as soon as another selection takes over, since that one sends a full set
        // of its own.
        if (!SendSelected(selection, i, [&](float value) {
                m_queue.AddEvent(0, kMainEventParameter, uint32_t(i), value, selection.number);
            }))
            break;
    }
}

void CVSTEffect::SetProgramFromMidi(int offset, int index)
{
    if (index < 0 || index >= kNumPrograms)
        return;
    const CProgramBank::Selection selection = m_bank.Select(index);
    if (IsEngineInitialised() && m_engine) {
        // This runs on the render thread, so the effects are cleared directly and the values below
        // go straight to the engine at the event's offset. Queued values would wait for a later
        // render.
        m_engine->ClearEffects(false);
        int32_t current = index;
        SendToEditors(kMsgProgram, &current, nullptr);
    }
    m_bank.SetValue(index, kParamPitchBend, 0.5f);
    for (int i = 0; i < kNumParams; ++i) {
        if (i == kParamModWheel)
            continue;
        // A selection of another program made meanwhile on the main thread queues all its
        // values for the next render: this one's would only be overwritten.
        if (!SendSelected(selection, i, [&](float value) {
                if (m_engine)
                    m_engine->SetModuleParameter(offset, i, value);
            }))
            break;
    }
    updateDisplay();
}

void CVSTEffect::getProgramName(char* text)
{
    // The caller's buffer needs 25 bytes, 24 characters and the terminator.
    CopyText(text, m_bank.Current().szName, 24);
    text[24] = 0;
}

bool CVSTEffect::getProgramNameIndexed(int, int index, char* text)
{
    // An index past the end leaves the text untouched, while a negative one empties it.
    if (index >= kNumPrograms)
        return false;
    if (index < 0) {
        text[0] = 0;
        return false;
    }
    CopyText(text, m_bank.Program(index).szName, 24);
    text[24] = 0;
    return true;
}

void CVSTEffect::setProgramName(const char* text)
{
    // The program is read once, so that the name and the index sent belong together.
    NameProgram(m_bank.GetCurrent(), text);
}

void CVSTEffect::NameProgram(int index, const char* text)
{
    if (index < 0 || index >= kNumPrograms)
        return;
    int32_t current = index;
    CVstProgram& program = m_bank.Program(current);
    // The name passes through a local copy, so a text that points into this same record is read
    // completely before the record is written.
    char name[kMaxNameLength + 1];
    CopyText(name, text ? text : "", kMaxNameLength);
    std::memcpy(program.szName, name, std::strlen(name) + 1);
    program.szName[kMaxNameLength] = 0;
    SendToEditors(kMsgProgramName, program.szName, &current);
}

// ---- Chunks and files ----

int32_t CVSTEffect::getChunk(void** data, bool isPreset) { return m_bank.GetChunk(data, isPreset); }

int32_t CVSTEffect::setChunk(const void* data, int32_t size, bool isPreset)
{
    const char* error = nullptr;
    // A refused chunk is reported to the editors and ends here: neither the selection nor the
    // program list is touched.
    if (!m_bank.LoadPresetData(data, size, isPreset, &error)) {
        ReportError(error);
        return 0;
    }
    AfterLoad(true, false);
    return 1;
}

void CVSTEffect::AfterLoad(bool bankMode, bool fileLoad)
{
    if (!IsEngineInitialised())
        return;
    // A bank read from a file starts at its first program. A chunk from the host keeps the current
    // index, and a single program stays where it was loaded.
    if (fileLoad && bankMode)
        m_bank.SetCurrent(0);
    int32_t current = m_bank.GetCurrent();
    // Editors get the new list before the selection, so the names are up to date when setProgram
    // sends the program and its values.
    SendToEditors(kMsgProgramList, &current, nullptr);
    setProgram(current);
    updateDisplay();
}

int CVSTEffect::SaveFxFile(const char* path, bool asProgram)
{
    const char* error = nullptr;
    if (!m_bank.SaveFxFile(path, asProgram, &error)) {
        ReportError(error);
        return 0;
    }
    return 1;
}

int CVSTEffect::LoadFxFile(const char* path, bool asProgram, bool bigEndianHeader)
{
    const char* error = nullptr;
    bool programMode = false;
    if (!m_bank.LoadFxFile(path, asProgram, bigEndianHeader, &programMode, &error)) {
        ReportError(error);
        return 0;
    }
    // The loader reports through programMode whether it read a single program, and that decides
    // here, not the asProgram argument.
    AfterLoad(!programMode, true);
    return 1;
}

void CVSTEffect::ReportError(const char* text)
{
    // Messages carry void pointers, hence the cast; receivers must not write to the text. A null
    // text is sent as an empty one.
    SendToEditors(kMsgError, const_cast<char*>(text ? text : ""), nullptr);
}

// ---- State ----

OSStatus CVSTEffect::SaveState(CFPropertyListRef* outData)
{
    // The base class creates the dictionary, to which the bank chunk is then added. The cast below
    // relies on that dictionary being mutable.
    const OSStatus result = AUMonotimbralInstrumentBase::SaveState(outData);
    if (result != noErr)
        return result;
    void* chunk = nullptr;
    const int32_t size = getChunk(&chunk, false);
    // CFDataCreate copies the bytes, so the saved state does not depend on the bank's own memory.
    CFDataRef data = CFDataCreate(nullptr, static_cast<const UInt8*>(chunk), size);
    if (!data)
        return 1;
    CFStringRef key = CFStringCreateWithCString(nullptr, kChunkStateKey, kCFStringEncodingASCII);
    CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void*>(*outData)), key, data);
    // The dictionary retains key and data, so the local references are given up here.
    CFRelease(key);
    CFRelease(data);
    return noErr;
}

OSStatus CVSTEffect::RestoreState(CFPropertyListRef inData)
{
    // The dictionary and the chunk are both checked before anything changes, so a state without a
    // chunk leaves the unit untouched.
    if (!inData || CFGetTypeID(inData) != CFDictionaryGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    CFStringRef key = CFStringCreateWithCString(nullptr, kChunkStateKey, kCFStringEncodingASCII);
    const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(inData), key);
    CFRelease(key);
    if (!value || CFGetTypeID(value) != CFDataGetTypeID())
        return kAudioUnitErr_InvalidPropertyValue;
    CFDataRef data = static_cast<CFDataRef>(value);
    // The data is borrowed from the host's dictionary and is still needed after the base class has
    // run, so it is retained, and released on both ways out.
    CFRetain(data);

    // A refused chunk must leave the unit as it was: keep the values the kit would overwrite.
    float before[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
        before[i] = Globals()->GetParameter(AudioUnitParameterID(i));
    AUPreset preset = GetCurrentPreset();
    // Restoring replaces the current preset, which may free its name. The extra reference keeps
    // the old name alive in case it has to be put back.
    if (preset.presetName)
        CFRetain(preset.presetName);
    const OSStatus kit = AUMonotimbralInstrumentBase::RestoreState(inData);
    if (kit != noErr) {
        if (preset.presetName)
            CFRelease(preset.presetName);
        CFRelease(data);
        return kit;
    }
    const CFIndex length = CFDataGetLength(data);
    const int32_t size = length > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(length);
    // With an engine, AfterLoad publishes the loaded program over the globals the base class
    // restored. Without one, those globals stay and the first Reset copies them into the current
    // program.
    const int32_t loaded = setChunk(CFDataGetBytePtr(data), size, false);
    CFRelease(data);
    if (!loaded) {
        // The base class has already replaced the globals and the preset by now, so both are set
        // back by hand.
        for (int i = 0; i < kNumParams; ++i)
            Globals()->SetParameter(AudioUnitParameterID(i), before[i]);
        SetAFactoryPresetAsCurrent(preset);
    }
    if (preset.presetName)
        CFRelease(preset.presetName);
    return loaded ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidPropertyValue);
}

// ---- MIDI ----

OSStatus CVSTEffect::HandleNoteOn(UInt8, UInt8 inNoteNumber, UInt8 inVelocity, UInt32 inStartFrame)
{
    // The three bytes are packed as ProcessEvent unpacks them, without the channel. Velocity 0 is
    // passed on unchanged and treated there as a note-off.
    AddEvent(int32_t(inStartFrame), kMainEventMidi,
             0x90u + uint32_t(inNoteNumber) * 256u + uint32_t(inVelocity) * 65536u, 0.f);
    return noErr;
}

OSStatus CVSTEffect::HandleNoteOff(UInt8, UInt8 inNoteNumber, UInt8 inVelocity, UInt32 inStartFrame)
{
    // The release velocity travels along, but the engine's note-off branch does not use it.
    AddEvent(int32_t(inStartFrame), kMainEventMidi,
             0x80u + uint32_t(inNoteNumber) * 256u + uint32_t(inVelocity) * 65536u, 0.f);
    return noErr;
}

OSStatus CVSTEffect::HandleNonNoteEvent(UInt8 status, UInt8, UInt8 data1, UInt8 data2,
                                        UInt32 inStartFrame)
{
    // Controllers, pitch bend, pressure and program changes go through the same queue as notes, so
    // they keep their place in time among them.
    AddEvent(int32_t(inStartFrame), kMainEventMidi,
             uint32_t(status) + uint32_t(data1) * 256u + uint32_t(data2) * 65536u, 0.f);
    return noErr;
}

// ---- Render ----

float CVSTEffect::QueryHostTempo()
{
    Float64 tempo = 0.0;
    // A host that does not supply a tempo gets 120.
    if (CallHostBeatAndTempo(nullptr, &tempo) != noErr)
        return kDefaultTempo;
    return float(tempo);
}

float CVSTEffect::GetHostTempo()
{
    const float tempo = QueryHostTempo();
    // For the parameter texts, zero, negative and non-finite tempos fall back to the default too,
    // since some displays are worked out from the tempo.
    return std::isfinite(tempo) && tempo > 0.f ? tempo : kDefaultTempo;
}

OSStatus CVSTEffect::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32 inNumberFrames)
{
    AudioBufferList& list = GetOutput(0)->GetBufferList();
    // Left and right must come in separate buffers, and nothing is written if either is absent.
    if (list.mNumberBuffers < 2 || !list.mBuffers[0].mData || !list.mBuffers[1].mData)
        return -1;
    auto* left = static_cast<float*>(list.mBuffers[0].mData);
    auto* right = static_cast<float*>(list.mBuffers[1].mData);
    const int frames = int(inNumberFrames);
    // A refused BeginRender means silence for this block, and EndRender is then not called. The
    // host's buffers must still be filled, as they may hold old data.
    if (!m_queue.BeginRender()) {
        std::fill_n(left, frames, 0.f);
        std::fill_n(right, frames, 0.f);
    } else {
        if (m_engine) {
            m_engine->SetTempo(m_queue.GetBlockPosition(), QueryHostTempo());
            if (frames > 0) {
                // The exchange takes the request and clears it in one step, so several selections
                // before this render cause one clearing. It comes before the events, so the new
                // program starts without the old one's tails.
                if (m_clearEffectsRequest.exchange(false, std::memory_order_acq_rel))
                    m_engine->ClearEffects(false);
                // Index and number come from one read of the selection, so the record handed to
                // Drain belongs to the number beside it.
                const CProgramBank::Selection selection = m_bank.GetSelection();
                m_queue.Drain(m_bank.Program(selection.index).fParams, selection.number);
                // The wrapper stands in for the engine while the block is sliced, and so filters
                // each event just before it is played.
                SelectedValues engine{*m_engine, m_bank};
                m_queue.RenderSlices(engine, m_engineLeft, m_engineRight, left, right, frames);
            }
        } else {
            std::fill_n(left, frames, 0.f);
            std::fill_n(right, frames, 0.f);
        }
        m_queue.EndRender();
    }
    // The sample count advances for silent blocks too, which keeps it in step with the host's
    // time.
    mAbsoluteSampleFrame += inNumberFrames;
    return noErr;
}

bool CVSTEffect::ValidFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                             const CAStreamBasicDescription& inNewFormat)
{
    if (inScope == kAudioUnitScope_Global)
        return AUBase::ValidFormat(inScope, inElement, inNewFormat);
    return AUInstrumentBase::ValidFormat(inScope, inElement, inNewFormat);
}

void CVSTEffect::GetUIComponentDescs(ComponentDescription* inDescArray)
{
    // Only the first entry is filled, so the array needs room for one description. Its three codes
    // have to match the registered view component, or the host cannot find it.
    if (!inDescArray)
        return;
    inDescArray[0].componentType = FourCharCodeOf("auvw");
    inDescArray[0].componentSubType = FourCharCodeOf("prv1");
    inDescArray[0].componentManufacturer = FourCharCodeOf("OSTR");
    inDescArray[0].componentFlags = 0;
    inDescArray[0].componentFlagsMask = 0;
}

void CVSTEffect::SendToEditors(int code, void* p1, void* p2) { m_editors.Send(code, p1, p2); }

void CVSTEffect::OnEngineNotify(int code, void* p1, void* p2)
{
    // Values are stored before the message goes on, so an editor that reads the property while
    // handling it gets the new value. A null pointer leaves the stored value as it was.
    switch (code) {
    case kMsgVoiceCount:
        if (p1)
            m_voicesUsed = *static_cast<int32_t*>(p1);
        if (p2)
            m_voicesMax = *static_cast<int32_t*>(p2);
        break;
    case kMsgMeterLeft:
        if (p1)
            m_meterLeft = *static_cast<float*>(p1);
        break;
    case kMsgMeterRight:
        if (p1)
            m_meterRight = *static_cast<float*>(p1);
        break;
    case kMsgMidiLearn:
        if (p1)
            m_midiLearnMode = *static_cast<float*>(p1);
        break;
    default: break;
    }
    SendToEditors(code, p1, p2);
}

OSStatus CVSTEffectDispatch(ComponentParameters* params, CVSTEffect* object)
{
    return ComponentEntryPoint<CVSTEffect>::Dispatch(params, object);
}

}  // namespace OSTDIG
