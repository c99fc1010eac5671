// The editor link of CVSTEffect: custom properties 64001-64040 and the parameter text property.
#include <cmath>
#include <cstring>

#include "pravex/shell/instrument/CVSTEffect.h"
#include "pravex/shell/programs/ParameterTable.h"

namespace OSTDIG {

namespace {

// The size a custom property's layout takes.
UInt32 CustomPropertySize(uint32_t id)
{
    // Ids without a case, unknown ones included, count as 4 bytes, the size of an int32 or a
    // float. GetProperty passes this size on as that of the caller's buffer, so a case must cover
    // all that GetCustomProperty writes for its id.
    switch (id) {
    case kPropProgramName:
    case kPropParamName:
    case kPropParamDisplay:
    case kPropParamLabel: return kIndexedTextPropertySize;
    case kPropUserFolder:
    case kPropPluginPath:
    case kPropLoadBank:
    case kPropLoadBank2:
    case kPropLoadPreset:
    case kPropSavePreset:
    case kPropSaveBank: return kPathPropertySize;
    case kPropSetProgramName: return kMaxNameLength + 1;
    case kPropPluginObject:
    case kPropAddEditor:
    case kPropRemoveEditor: return sizeof(void*);
    case kPropPlayNote: return kNotePropertySize;
    default: return 4;
    }
}

// Copies bytes because the caller's pointer need not be aligned for T, which must be trivially
// copyable.
template <class T>
T Read(const void* data)
{
    T v;
    std::memcpy(&v, data, sizeof(T));
    return v;
}

template <class T>
void Write(void* data, T v)
{
    std::memcpy(data, &v, sizeof(T));
}

// A text carried inline: its terminating zero must lie within the data.
bool TerminatedWithin(const void* data, uint32_t size, size_t maxChars)
{
    // The search stops at size, so an unterminated text is refused without reading past it, and so
    // is a size of 0. With maxChars 32, a zero at offset 32 still passes and one at offset 33 does
    // not.
    const void* zero = std::memchr(data, 0, size);
    return zero && size_t(static_cast<const char*>(zero) - static_cast<const char*>(data)) <= maxChars;
}

}  // namespace

// For the indexed texts the data goes both ways: the caller puts an index in the first four bytes
// and gets the text after it. An index out of range is no error but gives an empty text. On false
// nothing has been written.
bool CVSTEffect::GetCustomProperty(uint32_t id, void* data, uint32_t size)
{
    if (!data || size < CustomPropertySize(id))
        return false;
    char* text = static_cast<char*>(data);
    switch (id) {
    case kPropProgram: Write<int32_t>(data, getProgram()); return true;
    case kPropProgramName: {
        const int32_t index = Read<int32_t>(data);
        if (index >= 0 && index < kNumPrograms)
            CopyText(text + 4, m_bank.Program(index).szName, kMaxNameLength);
        else
            text[4] = 0;
        return true;
    }
    case kPropLastParameter: Write<int32_t>(data, m_lastParameter); return true;
    case kPropUserFolder: CopyText(text, m_userFolder, kMaxPathChars); return true;
    case kPropPluginPath: CopyText(text, m_pluginPath, kMaxPathChars); return true;
    case kPropVoicesUsed: Write<int32_t>(data, m_voicesUsed); return true;
    case kPropVoicesMax: Write<int32_t>(data, m_voicesMax); return true;
    case kPropEditorPage: Write<int32_t>(data, m_editorPage); return true;
    case kPropMeterLeft: Write<float>(data, m_meterLeft); return true;
    case kPropMeterRight: Write<float>(data, m_meterRight); return true;
    case kPropMidiLearn: Write<float>(data, m_midiLearnMode); return true;
    case kPropEditorArpState: Write<float>(data, m_arpPageValue); return true;
    case kPropParamName:
    case kPropParamDisplay:
    case kPropParamLabel: {
        const int32_t index = Read<int32_t>(data);
        char out[kParamNameChars + 1] = {};
        if (index >= 0 && index < kNumParams) {
            if (id == kPropParamName)
                getParameterName(index, out);
            else if (id == kPropParamDisplay)
                getParameterDisplay(index, out);
            else
                getParameterLabel(index, out);
        }
        CopyText(text + 4, out, kParamNameChars);
        return true;
    }
    // The data receives the pointer itself, which means something only inside this process and
    // while the instrument lives. It must be read back as a CVSTEffect*, since a pointer to a base
    // class may differ in value.
    case kPropPluginObject: Write<CVSTEffect*>(data, this); return true;
    case kPropVendorVersion: Write<int32_t>(data, getVendorVersion()); return true;
    default: return false;
    }
}

bool CVSTEffect::SetCustomProperty(uint32_t id, const void* data, uint32_t size)
{
    return SetCustomPropertyStatus(id, data, size) == noErr;
}

OSStatus CVSTEffect::SetCustomPropertyStatus(uint32_t id, const void* data, uint32_t size)
{
    // This holds for the commands without a payload too: copy, paste and the like need a non-null
    // pointer though they do not read it.
    if (!data)
        return kAudioUnitErr_InvalidPropertyValue;
    const bool scalar = size >= 4;
    switch (id) {
    case kPropProgram: {
        if (!scalar)
            return kAudioUnitErr_InvalidPropertyValue;
        int32_t v = Read<int32_t>(data);
        // Stepping past either end wraps round: -1 selects the last program and kNumPrograms
        // selects 0. It is no modulo, so -5 also gives the last program.
        if (v < 0)
            v = kNumPrograms - 1;
        else if (v >= kNumPrograms)
            v = 0;
        setProgram(v);
        updateDisplay();
        return noErr;
    }
    case kPropSetProgramName:
        // A name that does not fit the program's 32 characters is refused, not cut.
        if (!TerminatedWithin(data, size, kMaxNameLength))
            return kAudioUnitErr_InvalidPropertyValue;
        setProgramName(static_cast<const char*>(data));
        updateDisplay();
        return noErr;
    case kPropLastParameter:
        if (!scalar)
            return kAudioUnitErr_InvalidPropertyValue;
        m_lastParameter = Read<int32_t>(data);
        return noErr;
    case kPropUserFolder:
    case kPropPluginPath:
        // Only the set-up chooses these folders.
        if (m_everInitialised || !TerminatedWithin(data, size, kMaxPathChars))
            return kAudioUnitErr_InvalidPropertyValue;
        CopyText(id == kPropUserFolder ? m_userFolder : m_pluginPath, static_cast<const char*>(data),
                 kMaxPathChars);
        return noErr;
    case kPropVoicesUsed:
    case kPropVoicesMax:
    case kPropEditorPage:
        if (!scalar)
            return kAudioUnitErr_InvalidPropertyValue;
        if (id == kPropVoicesUsed) {
            m_voicesUsed = Read<int32_t>(data);
        } else if (id == kPropVoicesMax) {
            m_voicesMax = Read<int32_t>(data);
        } else {
            // Stored before it is sent, so a handler that asks for the property gets the new page.
            // The two voice counts are only stored here, not passed on.
            int32_t page = Read<int32_t>(data);
            m_editorPage = page;
            SendToEditors(kMsgEditorPage, &page, nullptr);
        }
        return noErr;
    case kPropMeterLeft:
    case kPropMeterRight:
    case kPropMidiLearn:
    case kPropEditorArpState:
    case kPropResetMidiLearn: {
        if (!scalar)
            return kAudioUnitErr_InvalidPropertyValue;
        float v = Read<float>(data);
        if (id == kPropMeterLeft) {
            m_meterLeft = v;
        } else if (id == kPropMeterRight) {
            m_meterRight = v;
        } else if (id == kPropMidiLearn) {
            m_midiLearnMode = v;
            // Handlers get a writable pointer, so they are given a separate copy: whatever they do
            // to it, the test of v for the engine below is unaffected.
            float stored = v;
            SendToEditors(kMsgMidiLearn, &stored, nullptr);
            if (m_engine)
                m_engine->SetLearnMode(v > 0.5f);
        } else if (id == kPropEditorArpState) {
            m_arpPageValue = v;
            SendToEditors(kMsgEditorArpState, &v, nullptr);
        } else {
            // A trigger, not a state: the value is not kept, and only one above 0.5 resets the
            // engine. The message goes out either way, also without an engine.
            if (v > 0.5f && m_engine)
                m_engine->ResetMidiLearn();
            SendToEditors(kMsgMidiLearnReset, &v, nullptr);
        }
        return noErr;
    }
    case kPropAddEditor: {
        // Here data is the editor's address itself, looked up and not read through, so size plays
        // no part. An address without a live receiver is refused, and so is one that finds the
        // list full.
        CPluginMessageReceiver* editor = CPluginMessageReceiver::Find(data);
        if (!editor || !m_editors.Add(data, editor))
            return kAudioUnitErr_InvalidPropertyValue;
        // This follows the add so that the new editor is on the list when its starting state goes
        // out. The messages are not addressed to it alone, so editors registered earlier get them
        // again.
        if (m_engine)
            m_engine->SendHeldNotes();
        int32_t used = m_voicesUsed, max = m_voicesMax;
        float left = m_meterLeft, right = m_meterRight;
        SendToEditors(kMsgVoiceCount, &used, &max);
        SendToEditors(kMsgMeterLeft, &left, nullptr);
        SendToEditors(kMsgMeterRight, &right, nullptr);
        return noErr;
    }
    // Matched by address alone, without Find, so an address whose receiver is no longer alive can
    // still be taken off the list.
    case kPropRemoveEditor: m_editors.Remove(data); return noErr;
    case kPropPlayNote:
        if (size < kNotePropertySize)
            return kAudioUnitErr_InvalidPropertyValue;
        // Bytes 0 to 3 hold the time, bytes 4 to 7 the MIDI word with the status in its lowest
        // byte: note 60 at velocity 100 on the first channel is 0x00643C90.
        AddEvent(Read<int32_t>(data), kMainEventMidi,
                 Read<uint32_t>(static_cast<const char*>(data) + 4), 0.f);
        return noErr;
    case kPropCopyPreset: CopyPreset(); return noErr;
    case kPropPastePreset: PastePreset(); return noErr;
    case kPropInsertPreset: InsertPreset(); return noErr;
    case kPropDeletePreset: DeletePreset(); return noErr;
    case kPropInitPreset: InitPreset(); return noErr;
    case kPropRandomizePreset: RandomizePreset(); return noErr;
    case kPropResetPreset: ResetPreset(); return noErr;
    case kPropLoadBank:
    case kPropLoadBank2:
    case kPropLoadPreset:
    case kPropSavePreset:
    case kPropSaveBank: {
        if (!TerminatedWithin(data, size, kMaxPathChars))
            return kAudioUnitErr_InvalidPropertyValue;
        const char* path = static_cast<const char*>(data);
        // Both bank ids load the same way. In the load and the save alike, true as the second
        // argument means a single preset and false a whole bank.
        if (id == kPropLoadBank || id == kPropLoadBank2)
            LoadFxFile(path, false, true);
        else if (id == kPropLoadPreset)
            LoadFxFile(path, true, true);
        else
            SaveFxFile(path, id == kPropSavePreset);
        return noErr;
    }
    default: return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus CVSTEffect::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize,
                                     Boolean& outWritable)
{
    // Private ids are answered by number alone, whatever the scope and element, and do not reach
    // the base class.
    if (inID > 64000) {
        outDataSize = CustomPropertySize(inID);
        outWritable = true;
        return noErr;
    }
    if (inID == kAudioUnitProperty_ParameterStringFromValue) {
        outDataSize = sizeof(AudioUnitParameterStringFromValue);
        outWritable = false;
        return noErr;
    }
    return AUMonotimbralInstrumentBase::GetPropertyInfo(inID, inScope, inElement, outDataSize,
                                                        outWritable);
}

OSStatus CVSTEffect::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, void* outData)
{
    if (inID > 64000) {
        // No size arrives with this call, so the buffer is taken to be as large as GetPropertyInfo
        // reported. Both must go on using CustomPropertySize.
        GetCustomProperty(inID, outData, CustomPropertySize(inID));
        return noErr;
    }
    if (inID == kAudioUnitProperty_ParameterStringFromValue) {
        auto* request = static_cast<AudioUnitParameterStringFromValue*>(outData);
        if (request->inParamID >= AudioUnitParameterID(kNumParams))
            return kAudioUnitErr_InvalidParameter;
        // The text of the given value, shown with the rest of the current program.
        float values[kNumParams];
        // The display function takes the whole set of values, so it gets a copy: a trial value
        // must not reach the bank.
        for (int i = 0; i < kNumParams; ++i)
            values[i] = m_bank.GetValue(i);
        // A null inValue asks for the text of the current value, which is already in the array.
        if (request->inValue)
            values[request->inParamID] = *request->inValue;
        char text[kParamTextChars + 1];
        GetParameterDisplay(int(request->inParamID), values, GetHostTempo(), text);
        // The caller owns the created string and has to release it. Mac Roman has a character for
        // every byte, so no text is rejected for its bytes, as could happen with UTF-8.
        request->outString = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
        return noErr;
    }
    return AUMonotimbralInstrumentBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus CVSTEffect::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, const void* inData, UInt32 inDataSize)
{
    if (inID > 64000)
        return SetCustomPropertyStatus(inID, inData, inDataSize);
    return AUMonotimbralInstrumentBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

}  // namespace OSTDIG
