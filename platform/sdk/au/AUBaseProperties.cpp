// AUBase: the selector dispatch and the generic property answers.
#include "platform/sdk/au/AUBase.h"

#include <cstring>

namespace {

// Inclusive upper bound checked when a host sets the maximum frames per slice: 65536 is accepted,
// 65537 is refused.
constexpr UInt32 kMaxFramesPerSliceLimit = 65536;

// noErr is zero, so callers can assign the result inside an if and return it at once when the
// scope is wrong. The casts give both arms of the conditional the same type.
OSStatus requireGlobal(AudioUnitScope scope) {
  return scope == kAudioUnitScope_Global ? OSStatus(noErr) : OSStatus(kAudioUnitErr_InvalidScope);
}

bool isIOScope(AudioUnitScope scope) {
  return scope == kAudioUnitScope_Input || scope == kAudioUnitScope_Output;
}

// Copies bytes instead of dereferencing a cast pointer, so the host's data needs no particular
// alignment. It reads sizeof(T) bytes unconditionally, which relies on the size check
// DispatchSetProperty makes before GenericSetProperty runs. T must be trivially copyable.
template <typename T>
T readValue(const void* data) {
  T value;
  std::memcpy(&value, data, sizeof(T));
  return value;
}

// The byte count comes from the deduced type of the value, not from the property. Each value
// passed in must therefore have the size GenericPropertyInfo reports for that property, since that
// is the size the caller's buffer was checked against.
template <typename T>
void writeValue(void* data, const T& value) {
  std::memcpy(data, &value, sizeof(T));
}

}  // namespace

// ---- Subclass hooks: nothing by default ----

OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&,
                                 Boolean&) {
  // This code is the signal for "not mine": the dispatchers fall back to the generic answers only
  // when they see it. An override must return it for properties it doesn't handle, because any
  // other result, even a different error, is final.
  return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*) {
  return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*,
                             UInt32) {
  // Lets DispatchSetProperty go on to its own checks of writability and size, and then to
  // GenericSetProperty.
  return kAudioUnitErr_InvalidProperty;
}

// Reached when a host sets a property with null data. There is no generic fallback behind this
// hook, so by default such a call ends in an invalid value error.
OSStatus AUBase::RemovePropertyValue(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
  return kAudioUnitErr_InvalidPropertyValue;
}

// ---- Generic answers ----

OSStatus AUBase::GenericPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize,
                                     Boolean& outWritable) {
  // Answers size and writability, and also acts as the gate for reads and writes: both dispatchers
  // call it first and stop on an error. Scope rules checked here are not repeated in
  // GenericGetProperty or GenericSetProperty.
  OSStatus result = noErr;
  // Read-only is the default, so only the cases that can be writable touch this flag again.
  outWritable = false;
  switch (inID) {
    case kAudioUnitProperty_ClassInfo:
      if ((result = requireGlobal(inScope))) return result;
      outDataSize = sizeof(CFPropertyListRef);
      outWritable = true;
      return noErr;
    case kAudioUnitProperty_MakeConnection:
      if (inScope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
      // The returned input is not used; the size and the writable flag don't depend on it.
      // GenericGetProperty repeats this lookup to read the connection.
      GetInput(inElement);
      outDataSize = sizeof(AudioUnitConnection);
      outWritable = true;
      return noErr;
    case kAudioUnitProperty_SampleRate:
    case kAudioUnitProperty_StreamFormat:
      if (!isIOScope(inScope)) return kAudioUnitErr_InvalidScope;
      GetScope(inScope).GetIOElement(inElement);
      // The two properties share scope and writability rules because the sample rate is one field
      // of the format. Only the size differs: 8 bytes for the rate against the whole description.
      outDataSize = inID == kAudioUnitProperty_SampleRate ? sizeof(Float64)
                                                           : sizeof(AudioStreamBasicDescription);
      outWritable = StreamFormatWritable(inScope, inElement);
      return noErr;
    case kAudioUnitProperty_ParameterList: {
      GetScope(inScope);
      UInt32 count = 0;
      // A null list asks for the count alone. Three parameters give 3 * 4 = 12 bytes, and
      // GenericGetProperty later calls the same method with a real buffer to fill.
      if ((result = GetParameterList(inScope, nullptr, count))) return result;
      outDataSize = count * sizeof(AudioUnitParameterID);
      return noErr;
    }
    case kAudioUnitProperty_ParameterInfo:
      GetScope(inScope);
      outDataSize = sizeof(AudioUnitParameterInfo);
      return noErr;
    case kAudioUnitProperty_ElementCount:
      GetScope(inScope);
      outDataSize = sizeof(UInt32);
      // Whether the number of elements can change is decided per scope by BusCountWritable, so the
      // same property can be writable on one scope and read-only on another.
      outWritable = BusCountWritable(inScope);
      return noErr;
    case kAudioUnitProperty_Latency:
      if ((result = requireGlobal(inScope))) return result;
      outDataSize = sizeof(Float64);
      return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
      if ((result = requireGlobal(inScope))) return result;
      const UInt32 count = SupportedNumChannels(nullptr);
      // With no channel configurations to report, the property counts as unsupported instead of
      // being offered with a size of zero.
      if (count == 0) return kAudioUnitErr_InvalidProperty;
      outDataSize = count * sizeof(AUChannelInfo);
      return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
      if ((result = requireGlobal(inScope))) return result;
      outDataSize = sizeof(UInt32);
      // Writable only while uninitialised. DispatchSetProperty turns a refusal in the initialised
      // state into its own error code.
      outWritable = !IsInitialized();
      return noErr;
    case kAudioUnitProperty_ParameterValueStrings:
      GetScope(inScope);
      // The null output makes this a probe: a failure becomes the answer for the property, so a
      // parameter without value strings is rejected before any buffer is considered.
      if ((result = GetParameterValueStrings(inScope, inElement, nullptr))) return result;
      outDataSize = sizeof(CFArrayRef);
      return noErr;
    case kAudioUnitProperty_GetUIComponentList: {
      if ((result = requireGlobal(inScope))) return result;
      const int count = GetNumCustomUIComponents();
      // The count is signed, so this test must come before the cast below; a negative count
      // converted to UInt32 would become a huge size.
      if (count <= 0) return kAudioUnitErr_InvalidProperty;
      outDataSize = static_cast<UInt32>(count) * sizeof(ComponentDescription);
      return noErr;
    }
    case kAudioUnitProperty_TailTime:
      if ((result = requireGlobal(inScope))) return result;
      // A unit without tail support reports the property as unknown, not as a tail of zero
      // seconds.
      if (!SupportsTail()) return kAudioUnitErr_InvalidProperty;
      outDataSize = sizeof(Float64);
      return noErr;
    case kAudioUnitProperty_SetRenderCallback:
      if (inScope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
      GetInput(inElement);
      outDataSize = sizeof(AURenderCallbackStruct);
      outWritable = true;
      return noErr;
    case kAudioUnitProperty_FactoryPresets:
      if ((result = requireGlobal(inScope))) return result;
      // Probes with a null output, as for the value strings, so the preset list is advertised only
      // if GetPresets succeeds.
      if ((result = GetPresets(nullptr))) return result;
      outDataSize = sizeof(CFArrayRef);
      return noErr;
    case kAudioUnitProperty_HostCallbacks:
      if ((result = requireGlobal(inScope))) return result;
      // This is the full structure size, as reported to hosts. Setting the property also accepts a
      // shorter structure, so this size is not the minimum for a write.
      outDataSize = sizeof(HostCallbackInfo);
      outWritable = true;
      return noErr;
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset:
      if ((result = requireGlobal(inScope))) return result;
      outDataSize = sizeof(AUPreset);
      outWritable = true;
      return noErr;
    case kAudioUnitProperty_InPlaceProcessing:
      if ((result = requireGlobal(inScope))) return result;
      outDataSize = sizeof(UInt32);
      outWritable = true;
      return noErr;
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AUBase::GenericGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                    AudioUnitElement inElement, void* outData) {
  // Runs after GenericPropertyInfo has accepted the property and the buffer has been found large
  // enough, so no case here checks the scope or the size again. A property added here needs a
  // matching case there, or it can't be reached.
  switch (inID) {
    case kAudioUnitProperty_ClassInfo:
      return SaveState(static_cast<CFPropertyListRef*>(outData));
    case kAudioUnitProperty_MakeConnection:
      writeValue(outData, GetInput(inElement)->GetConnection());
      return noErr;
    case kAudioUnitProperty_SampleRate:
      writeValue(outData, GetStreamFormat(inScope, inElement).mSampleRate);
      return noErr;
    case kAudioUnitProperty_StreamFormat: {
      // Held as the plain structure so that writeValue deduces that type and copies exactly the
      // number of bytes GenericPropertyInfo announced.
      const AudioStreamBasicDescription format = GetStreamFormat(inScope, inElement);
      writeValue(outData, format);
      return noErr;
    }
    case kAudioUnitProperty_ParameterList: {
      // The count is an output that is dropped here; the caller learns the length from the data
      // size instead.
      UInt32 count = 0;
      return GetParameterList(inScope, static_cast<AudioUnitParameterID*>(outData), count);
    }
    case kAudioUnitProperty_ParameterInfo: {
      // Starts zeroed, so fields the unit leaves alone reach the host as zero. It is copied out
      // only on success, leaving the host's buffer untouched on failure.
      AudioUnitParameterInfo info{};
      // For this property the element argument carries the parameter ID, not a bus number. The
      // value strings below use it the same way.
      const OSStatus result = GetParameterInfo(inScope, inElement, info);
      if (result != noErr) return result;
      writeValue(outData, info);
      return noErr;
    }
    case kAudioUnitProperty_ElementCount:
      writeValue(outData, GetScope(inScope).GetNumberOfElements());
      return noErr;
    case kAudioUnitProperty_Latency:
      writeValue(outData, GetLatency());
      return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
      const AUChannelInfo* infos = nullptr;
      // Second call to the same method: the buffer was checked against the count from the first,
      // in GenericPropertyInfo. An override must give the same count with and without the output
      // pointer, or the copy would not match the checked size.
      const UInt32 count = SupportedNumChannels(&infos);
      if (count && infos) std::memcpy(outData, infos, count * sizeof(AUChannelInfo));
      return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
      writeValue(outData, mMaxFramesPerSlice);
      return noErr;
    case kAudioUnitProperty_ParameterValueStrings:
      return GetParameterValueStrings(inScope, inElement, static_cast<CFArrayRef*>(outData));
    case kAudioUnitProperty_GetUIComponentList:
      GetUIComponentDescs(static_cast<ComponentDescription*>(outData));
      return noErr;
    case kAudioUnitProperty_TailTime:
      writeValue(outData, GetTailTime());
      return noErr;
    case kAudioUnitProperty_SetRenderCallback:
      writeValue(outData, GetInput(inElement)->GetInputCallback());
      return noErr;
    case kAudioUnitProperty_FactoryPresets:
      return GetPresets(static_cast<CFArrayRef*>(outData));
    case kAudioUnitProperty_HostCallbacks:
      writeValue(outData, mHostCallbackInfo);
      return noErr;
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: {
      // The present preset's name belongs to the caller; the current preset's is lent.
      if (inID == kAudioUnitProperty_PresentPreset && mCurrentPreset.presetName)
        CFRetain(mCurrentPreset.presetName);
      // A shallow copy: the caller's structure holds the same string object as mCurrentPreset,
      // which is why the retain above matters.
      writeValue(outData, mCurrentPreset);
      return noErr;
    }
    case kAudioUnitProperty_InPlaceProcessing:
      // The flag is widened to a UInt32 because the property is declared as four bytes, while a
      // bool would copy fewer.
      writeValue(outData, static_cast<UInt32>(mProcessesInPlace ? 1 : 0));
      return noErr;
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

// Common path for setting a whole format or just a sample rate. The order is compare, validate,
// apply, then notify, so listeners hear only about changes that took effect.
OSStatus AUBase::SetStreamFormatProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                         const CAStreamBasicDescription& format) {
  // Taken by value, since ChangeStreamFormat needs both the old and the new format.
  const CAStreamBasicDescription previous = GetStreamFormat(inScope, inElement);
  // Setting the format already in use succeeds without validation and without notifying listeners.
  if (previous == format) return noErr;
  if (!ValidFormat(inScope, inElement, format)) return kAudioUnitErr_FormatNotSupported;
  const OSStatus result = ChangeStreamFormat(inScope, inElement, previous, format);
  if (result != noErr) return result;
  // Both properties are announced whichever one the host set, because they are two views of the
  // same format. A change of channel count alone also announces the sample rate.
  PropertyChanged(kAudioUnitProperty_StreamFormat, inScope, inElement);
  PropertyChanged(kAudioUnitProperty_SampleRate, inScope, inElement);
  return noErr;
}

OSStatus AUBase::GenericSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                    AudioUnitElement inElement, const void* inData,
                                    UInt32 inDataSize) {
  // Expects non-null data of an accepted size and a writable property, all established by
  // DispatchSetProperty. The cases check only what depends on the value itself.
  switch (inID) {
    case kAudioUnitProperty_ClassInfo: {
      const auto plist = readValue<CFPropertyListRef>(inData);
      // The data pointer is known to be non-null here, but the property list reference stored in
      // it can still be null.
      if (!plist) return kAudioUnitErr_InvalidPropertyValue;
      return RestoreState(plist);
    }
    case kAudioUnitProperty_MakeConnection: {
      auto connection = readValue<AudioUnitConnection>(inData);
      // The destination is given twice, in the structure and as the element, and the two must
      // agree. A connection naming input 1 sent to element 0 is refused.
      if (connection.destInputNumber != inElement) return kAudioUnitErr_InvalidPropertyValue;
      return SetConnection(connection);
    }
    case kAudioUnitProperty_SampleRate: {
      // Reads the current format and replaces one field, so going from 44100 to 48000 keeps the
      // channel count and sample layout. ValidFormat then judges the combined format.
      CAStreamBasicDescription format = GetStreamFormat(inScope, inElement);
      format.mSampleRate = readValue<Float64>(inData);
      return SetStreamFormatProperty(inScope, inElement, format);
    }
    case kAudioUnitProperty_StreamFormat:
      return SetStreamFormatProperty(inScope, inElement,
                                     readValue<AudioStreamBasicDescription>(inData));
    case kAudioUnitProperty_ElementCount:
      return SetBusCount(inScope, readValue<UInt32>(inData));
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      const auto frames = readValue<UInt32>(inData);
      if (frames == 0 || frames > kMaxFramesPerSliceLimit) return kAudioUnitErr_InvalidPropertyValue;
      // An unchanged value succeeds without calling SetMaxFramesPerSlice.
      if (frames != mMaxFramesPerSlice) SetMaxFramesPerSlice(frames);
      return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback: {
      const auto callback = readValue<AURenderCallbackStruct>(inData);
      return SetInputCallback(kAudioUnitProperty_SetRenderCallback, inElement,
                              callback.inputProc, callback.inputProcRefCon);
    }
    case kAudioUnitProperty_HostCallbacks: {
      // Hosts built before the second transport procedure send the shorter structure.
      HostCallbackInfo info{};
      // Copies the smaller of the two sizes. With the short structure the missing procedure stays
      // null from the zeroed local, and a longer one is cut off at the known fields. Building a
      // local first also clears entries left from an earlier, fuller set.
      std::memcpy(&info, inData, inDataSize < sizeof(info) ? inDataSize : sizeof(info));
      mHostCallbackInfo = info;
      PropertyChanged(inID, inScope, inElement);
      return noErr;
    }
    case kAudioUnitProperty_CurrentPreset:
    case kAudioUnitProperty_PresentPreset: {
      const auto preset = readValue<AUPreset>(inData);
      OSStatus result;
      // The sign selects the kind of preset: zero and above are factory presets, negative numbers
      // are user presets known by name. Number 3 goes to NewFactoryPresetSet, while -1 needs a
      // string as its name.
      if (preset.presetNumber >= 0) {
        result = NewFactoryPresetSet(preset);
      } else if (preset.presetName && CFGetTypeID(preset.presetName) == CFStringGetTypeID()) {
        // Despite its name, this call receives the user preset here, with its negative number.
        SetAFactoryPresetAsCurrent(preset);
        result = noErr;
      } else {
        result = kAudioUnitErr_InvalidPropertyValue;
      }
      // Both IDs read from mCurrentPreset, so a change through either one is announced for both. A
      // rejected preset announces nothing.
      if (result == noErr) {
        PropertyChanged(kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0);
        PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
      }
      return result;
    }
    case kAudioUnitProperty_InPlaceProcessing:
      // Any non-zero value turns it on, and reading it back gives 1: a host that sets 5 gets 1.
      mProcessesInPlace = readValue<UInt32>(inData) != 0;
      PropertyChanged(inID, inScope, inElement);
      return noErr;
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

// ---- Dispatch of the property selectors ----

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, UInt32& outDataSize,
                                         Boolean& outWritable) {
  // Cleared before the hook runs, so an override that succeeds without setting an output still
  // yields a defined value.
  outDataSize = 0;
  outWritable = false;
  // The subclass is asked first, which lets it override a generic property as well as add new
  // ones.
  const OSStatus result = GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
  if (result != kAudioUnitErr_InvalidProperty) return result;
  return GenericPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, void* outData,
                                     UInt32& ioDataSize) {
  UInt32 size = 0;
  Boolean writable = false;
  OSStatus result = GetPropertyInfo(inID, inScope, inElement, size, writable);
  // Whoever described the property must also supply the value. A subclass that answers
  // GetPropertyInfo has to handle GetProperty too, because an invalid property error from the
  // latter no longer falls back to the generic answer.
  const bool subclassAnswers = result != kAudioUnitErr_InvalidProperty;
  if (!subclassAnswers) result = GenericPropertyInfo(inID, inScope, inElement, size, writable);
  if (result != noErr) return result;
  // Null data turns the call into a size query, which succeeds whatever size was passed in.
  if (!outData) {
    ioDataSize = size;
    return noErr;
  }
  // Too small a buffer is refused before anything is written.
  if (ioDataSize < size) return kAudioUnitErr_InvalidPropertyValue;
  result = subclassAnswers ? GetProperty(inID, inScope, inElement, outData)
                           : GenericGetProperty(inID, inScope, inElement, outData);
  // Reports the bytes used, not the capacity: a 64-byte buffer for the sample rate comes back with
  // 8. On failure the caller's size stays as it was.
  if (result == noErr) ioDataSize = size;
  return result;
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, const void* inData,
                                     UInt32 inDataSize) {
  // Null data means removing the value, and is handled before anything could read through the
  // pointer.
  if (!inData) return RemovePropertyValue(inID, inScope, inElement);
  // Called before any check of size or writability, so an override must test inDataSize itself
  // before reading the data.
  OSStatus result = SetProperty(inID, inScope, inElement, inData, inDataSize);
  if (result != kAudioUnitErr_InvalidProperty) return result;

  UInt32 size = 0;
  Boolean writable = false;
  // SetProperty's refusal is ambiguous: the property may be unknown to the subclass, or known but
  // not settable. Asking for its info tells the two apart, and keeps a property the subclass owns
  // from reaching the generic setter.
  result = GetPropertyInfo(inID, inScope, inElement, size, writable);
  if (result != kAudioUnitErr_InvalidProperty) {
    // The subclass knows the property but did not take the value.
    if (result != noErr) return result;
    return writable ? kAudioUnitErr_InvalidProperty : kAudioUnitErr_PropertyNotWritable;
  }
  result = GenericPropertyInfo(inID, inScope, inElement, size, writable);
  if (result != noErr) return result;
  if (!writable) {
    // Gives the host a more useful error: for these properties, uninitialising first may make the
    // write possible. Other read-only properties, such as latency, report plainly that they can't
    // be written.
    const bool lockedByInitialisation = IsInitialized() &&
                                        (inID == kAudioUnitProperty_StreamFormat ||
                                         inID == kAudioUnitProperty_SampleRate ||
                                         inID == kAudioUnitProperty_MaximumFramesPerSlice);
    return lockedByInitialisation ? kAudioUnitErr_Initialized : kAudioUnitErr_PropertyNotWritable;
  }
  // Host callbacks need only the fields before transportStateProc2, and longer data is accepted
  // too. Everything else must match exactly: a sample rate sent as a 4-byte float is refused
  // because 8 bytes are expected.
  const bool sizeOk = inID == kAudioUnitProperty_HostCallbacks
                          ? inDataSize >= offsetof(HostCallbackInfo, transportStateProc2)
                          : inDataSize == size;
  if (!sizeOk) return kAudioUnitErr_InvalidPropertyValue;
  return GenericSetProperty(inID, inScope, inElement, inData, inDataSize);
}

// ---- Selector dispatch ----

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* This) {
  const int n = ComponentParameterCount(params);
  // Each case below checks the parameter count before reading any parameter, so a call with too
  // few arguments returns paramErr instead of reading past the block.
  auto need = [n](int count) { return n >= count; };
  switch (params->what) {
    case kAudioUnitInitializeSelect:
      return This->DoInitialize();
    case kAudioUnitUninitializeSelect:
      This->DoCleanup();
      return noErr;
    case kAudioUnitGetPropertyInfoSelect: {
      if (!need(5)) return paramErr;
      // Results go into locals first, so the host's variables change only on success. Either
      // output pointer may be null when the host doesn't want that answer.
      UInt32 size = 0;
      Boolean writable = false;
      const OSStatus result = This->DispatchGetPropertyInfo(
          ComponentParameterAt<AudioUnitPropertyID>(params, 0),
          ComponentParameterAt<AudioUnitScope>(params, 1),
          ComponentParameterAt<AudioUnitElement>(params, 2), size, writable);
      if (result != noErr) return result;
      if (auto* outSize = ComponentParameterAt<UInt32*>(params, 3)) *outSize = size;
      if (auto* outWritable = ComponentParameterAt<Boolean*>(params, 4)) *outWritable = writable;
      return noErr;
    }
    case kAudioUnitGetPropertySelect: {
      if (!need(5)) return paramErr;
      auto* ioSize = ComponentParameterAt<UInt32*>(params, 4);
      // The size is passed on by reference and therefore must exist. The data pointer may be null,
      // which DispatchGetProperty treats as a size query.
      if (!ioSize) return paramErr;
      return This->DispatchGetProperty(ComponentParameterAt<AudioUnitPropertyID>(params, 0),
                                       ComponentParameterAt<AudioUnitScope>(params, 1),
                                       ComponentParameterAt<AudioUnitElement>(params, 2),
                                       ComponentParameterAt<void*>(params, 3), *ioSize);
    }
    case kAudioUnitSetPropertySelect:
      if (!need(5)) return paramErr;
      return This->DispatchSetProperty(ComponentParameterAt<AudioUnitPropertyID>(params, 0),
                                       ComponentParameterAt<AudioUnitScope>(params, 1),
                                       ComponentParameterAt<AudioUnitElement>(params, 2),
                                       ComponentParameterAt<const void*>(params, 3),
                                       ComponentParameterAt<UInt32>(params, 4));
    case kAudioUnitGetParameterSelect: {
      if (!need(4)) return paramErr;
      auto* outValue = ComponentParameterAt<AudioUnitParameterValue*>(params, 3);
      if (!outValue) return paramErr;
      AudioUnitParameterValue value = 0;
      const OSStatus result = This->GetParameter(
          ComponentParameterAt<AudioUnitParameterID>(params, 0),
          ComponentParameterAt<AudioUnitScope>(params, 1),
          ComponentParameterAt<AudioUnitElement>(params, 2), value);
      // The host's variable is written only when the parameter was found, so a failed call leaves
      // its old content.
      if (result == noErr) *outValue = value;
      return result;
    }
    case kAudioUnitSetParameterSelect:
      if (!need(5)) return paramErr;
      return This->SetParameter(ComponentParameterAt<AudioUnitParameterID>(params, 0),
                                ComponentParameterAt<AudioUnitScope>(params, 1),
                                ComponentParameterAt<AudioUnitElement>(params, 2),
                                ComponentParameterAt<AudioUnitParameterValue>(params, 3),
                                ComponentParameterAt<UInt32>(params, 4));
    case kAudioUnitResetSelect:
      if (!need(2)) return paramErr;
      return This->Reset(ComponentParameterAt<AudioUnitScope>(params, 0),
                         ComponentParameterAt<AudioUnitElement>(params, 1));
    case kAudioUnitAddPropertyListenerSelect:
      if (!need(3)) return paramErr;
      return This->AddPropertyListener(
          ComponentParameterAt<AudioUnitPropertyID>(params, 0),
          ComponentParameterAt<AudioUnitPropertyListenerProc>(params, 1),
          ComponentParameterAt<void*>(params, 2));
    case kAudioUnitRemovePropertyListenerSelect:
      if (!need(2)) return paramErr;
      // This older selector carries no user data, so null is passed with false. The variant below
      // passes the host's pointer with true, which keeps a null user data pointer distinct from
      // none given.
      return This->RemovePropertyListener(
          ComponentParameterAt<AudioUnitPropertyID>(params, 0),
          ComponentParameterAt<AudioUnitPropertyListenerProc>(params, 1), nullptr, false);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
      if (!need(3)) return paramErr;
      return This->RemovePropertyListener(
          ComponentParameterAt<AudioUnitPropertyID>(params, 0),
          ComponentParameterAt<AudioUnitPropertyListenerProc>(params, 1),
          ComponentParameterAt<void*>(params, 2), true);
    case kAudioUnitRenderSelect: {
      if (!need(5)) return paramErr;
      auto* flags = ComponentParameterAt<AudioUnitRenderActionFlags*>(params, 0);
      auto* timeStamp = ComponentParameterAt<const AudioTimeStamp*>(params, 1);
      auto* ioData = ComponentParameterAt<AudioBufferList*>(params, 4);
      // All three are dereferenced in the call below, so they must be tested first. The bus number
      // and frame count are passed on unchecked.
      if (!flags || !timeStamp || !ioData) return paramErr;
      return This->DoRender(*flags, *timeStamp, ComponentParameterAt<UInt32>(params, 2),
                            ComponentParameterAt<UInt32>(params, 3), *ioData);
    }
    case kAudioUnitAddRenderNotifySelect:
      if (!need(2)) return paramErr;
      return This->AddRenderNotification(ComponentParameterAt<AURenderCallback>(params, 0),
                                         ComponentParameterAt<void*>(params, 1));
    case kAudioUnitRemoveRenderNotifySelect:
      if (!need(2)) return paramErr;
      return This->RemoveRenderNotification(ComponentParameterAt<AURenderCallback>(params, 0),
                                            ComponentParameterAt<void*>(params, 1));
    case kAudioUnitScheduleParametersSelect: {
      if (!need(2)) return paramErr;
      auto* events = ComponentParameterAt<const AudioUnitParameterEvent*>(params, 0);
      const auto count = ComponentParameterAt<UInt32>(params, 1);
      // An empty schedule may come with a null list; only a positive count needs events to read.
      if (count > 0 && !events) return paramErr;
      return This->ScheduleParameter(events, count);
    }
    case kComponentCanDoSelect: {
      if (!need(1)) return paramErr;
      // Answers whether a selector is supported. This list mirrors the outer switch and must be
      // kept in step with it: a selector handled above but left out here would be referred to the
      // base class, and hosts that ask first might never call it.
      switch (ComponentParameterAt<SInt16>(params, 0)) {
        case kAudioUnitInitializeSelect:
        case kAudioUnitUninitializeSelect:
        case kAudioUnitGetPropertyInfoSelect:
        case kAudioUnitGetPropertySelect:
        case kAudioUnitSetPropertySelect:
        case kAudioUnitGetParameterSelect:
        case kAudioUnitSetParameterSelect:
        case kAudioUnitResetSelect:
        case kAudioUnitAddPropertyListenerSelect:
        case kAudioUnitRemovePropertyListenerSelect:
        case kAudioUnitRenderSelect:
        case kAudioUnitAddRenderNotifySelect:
        case kAudioUnitRemoveRenderNotifySelect:
        case kAudioUnitScheduleParametersSelect:
        case kAudioUnitRemovePropertyListenerWithUserDataSelect:
          return 1;
        default:
          return ComponentBase::ComponentEntryDispatch(params, This);
      }
    }
    default:
      // Selectors not handled above go to the base component, including its general component
      // calls.
      return ComponentBase::ComponentEntryDispatch(params, This);
  }
}
