/*
 * Supplies the default behaviour a unit inherits: it builds the elements of each scope, takes the
 * unit in and out of its initialised state, keeps parameter values in the elements and runs a
 * render. DoInitialize sizes the buffers and caches the parameter ranges that ScheduleParameter
 * later clamps against. ScheduleParameter fills mParamList, a Render override may replay it in
 * slices through ProcessForScheduledParams, and DoRender empties it on every way out.
 * mParamPrevious runs parallel to mParamList, so the two are filled and cleared together.
 * Listeners and notifications are called from lists walked without a lock.
 */
#include "platform/sdk/au/AUBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Virtual calls made during construction do not reach a subclass, so the element counts of the
// other four scopes are only stored here; CreateElements uses them once the object is complete.
AUBase::AUBase(AudioComponentInstance inInstance, UInt32 numInputElements,
               UInt32 numOutputElements, UInt32 numGroupElements, UInt32 numPartElements)
    : ComponentBase(inInstance),
      mGlobal(this, kAudioUnitScope_Global),
      mInputs(this, kAudioUnitScope_Input),
      mOutputs(this, kAudioUnitScope_Output),
      mGroups(this, kAudioUnitScope_Group),
      mParts(this, kAudioUnitScope_Part),
      mInitialInputs(numInputElements),
      mInitialOutputs(numOutputElements),
      mInitialGroups(numGroupElements),
      mInitialParts(numPartElements) {
  // The global element exists from the start: subclass constructors set up its parameters.
  mGlobal.SetNumberOfElements(1);
  // This capacity is the limit ScheduleParameter tests before it appends. Both vectors are
  // reserved alike, so that neither has to reallocate while the other still has room.
  mParamList.reserve(1024);
  mParamPrevious.reserve(1024);
  // The unit owns one reference to the name. It is given up in the destructor or when another
  // preset becomes current.
  mCurrentPreset.presetName = CFStringCreateWithCString(nullptr, "Untitled", kCFStringEncodingUTF8);
}

AUBase::~AUBase() {
  // CFRelease must not be given null, and creating the string can fail.
  if (mCurrentPreset.presetName) CFRelease(mCurrentPreset.presetName);
}

// Called after construction, so overrides of CreateElements and CreateElement are in effect.
void AUBase::PostConstructor() { CreateElements(); }

void AUBase::CreateElements() {
  // DoInitialize calls this again. Without the guard, that call would put the initial counts back
  // over any bus count the host chose through SetBusCount.
  if (mElementsCreated) return;
  mInputs.SetNumberOfElements(mInitialInputs);
  mOutputs.SetNumberOfElements(mInitialOutputs);
  mGroups.SetNumberOfElements(mInitialGroups);
  mParts.SetNumberOfElements(mInitialParts);
  mElementsCreated = true;
}

// GetInput and GetOutput cast without a check, so an override must keep to this pairing: something
// derived from AUInputElement for the input scope and from AUOutputElement for the output scope.
AUElement* AUBase::CreateElement(AudioUnitScope scope, AudioUnitElement) {
  switch (scope) {
    case kAudioUnitScope_Input:
      return new AUInputElement(this);
    case kAudioUnitScope_Output:
      return new AUOutputElement(this);
    default:
      return new AUElement(this);
  }
}

// ---- Scopes and elements ----

AUScope& AUBase::GetScope(AudioUnitScope inScope) {
  switch (inScope) {
    case kAudioUnitScope_Global:
      return mGlobal;
    case kAudioUnitScope_Input:
      return mInputs;
    case kAudioUnitScope_Output:
      return mOutputs;
    case kAudioUnitScope_Group:
      return mGroups;
    case kAudioUnitScope_Part:
      return mParts;
    default:
      // The status is thrown, not returned, and the methods here do not catch it, so an unknown
      // scope passes up through GetElement, SetParameter and the others to their caller.
      throw static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
  }
}

// The result can be null; the walk over scheduled events tests it and skips events without an
// element.
AUElement* AUBase::GetElement(AudioUnitScope inScope, AudioUnitElement inElement) {
  return GetScope(inScope).GetElement(inElement);
}

// For callers that use the element at once without a null test, as GetParameter, SetParameter and
// ScheduleParameter do.
AUElement* AUBase::SafeGetElement(AudioUnitScope inScope, AudioUnitElement inElement) {
  return GetScope(inScope).SafeGetElement(inElement);
}

// The cast is unchecked and relies on what CreateElement makes for the input scope.
AUInputElement* AUBase::GetInput(AudioUnitElement inElement) {
  return static_cast<AUInputElement*>(mInputs.GetIOElement(inElement));
}

AUOutputElement* AUBase::GetOutput(AudioUnitElement inElement) {
  return static_cast<AUOutputElement*>(mOutputs.GetIOElement(inElement));
}

// ---- Life cycle ----

OSStatus AUBase::CheckChannelConfiguration() {
  // Only the first element of each side is compared; a side without elements counts as 0 channels.
  // A unit that lists no configurations accepts any.
  const AUChannelInfo* configs = nullptr;
  const UInt32 count = SupportedNumChannels(&configs);
  if (count == 0 || !configs) return noErr;
  const int ins = mInputs.GetNumberOfElements() > 0
                      ? static_cast<int>(GetInput(0)->GetStreamFormat().NumberChannels())
                      : 0;
  const int outs = mOutputs.GetNumberOfElements() > 0
                       ? static_cast<int>(GetOutput(0)->GetStreamFormat().NumberChannels())
                       : 0;
  for (UInt32 i = 0; i < count; ++i) {
    const int ci = configs[i].inChannels;
    const int co = configs[i].outChannels;
    // The pair -1, -1 means any count as long as both sides agree: 2 in and 2 out passes, 1 in and
    // 2 out goes on to the next entry.
    if (ci == -1 && co == -1) {
      if (ins == outs) return noErr;
      continue;
    }
    // Outside that pair a negative count matches anything by itself: {-1, 2} takes any input with
    // 2 outputs, and {-1, -2} takes every combination.
    const bool inOk = ci < 0 || ci == ins;
    const bool outOk = co < 0 || co == outs;
    if (inOk && outOk) return noErr;
  }
  return kAudioUnitErr_FormatNotSupported;
}

void AUBase::ReallocateBuffers() {
  for (UInt32 i = 0; i < mInputs.GetNumberOfElements(); ++i)
    GetInput(i)->AllocateBuffer(mMaxFramesPerSlice);
  for (UInt32 i = 0; i < mOutputs.GetNumberOfElements(); ++i)
    GetOutput(i)->AllocateBuffer(mMaxFramesPerSlice);
}

// The order matters: the channel check reads the elements, Initialize finds the buffers already
// allocated, and the ranges are read after Initialize because it may settle what GetParameterInfo
// answers. IsInitialized stays false until the end, so code run from Initialize still sees an
// uninitialised unit.
OSStatus AUBase::DoInitialize() {
  if (mInitialized) return noErr;
  CreateElements();
  OSStatus result = CheckChannelConfiguration();
  if (result != noErr) return result;
  ReallocateBuffers();
  result = Initialize();
  if (result != noErr) {
    // Cleanup runs here although Initialize did not succeed, so an override has to cope with a
    // partial setup.
    Cleanup();
    return result;
  }
  CacheParameterRanges();
  mInitialized = true;
  return noErr;
}

void AUBase::DoCleanup() {
  // Cleanup is called only for a unit that reached the initialised state; a second DoCleanup in a
  // row does nothing but clear the flag again.
  if (mInitialized) Cleanup();
  mInitialized = false;
}

// ---- Parameters ----

OSStatus AUBase::GetParameterList(AudioUnitScope inScope, AudioUnitParameterID* outParameterList,
                                  UInt32& outNumParameters) {
  // Element 0 speaks for the whole scope. A null list asks for the count alone, so a caller can
  // size its array first; a scope without elements reports 0.
  AUScope& scope = GetScope(inScope);
  AUElement* element = scope.GetElement(0);
  outNumParameters = element ? element->GetNumberOfParameters() : 0;
  if (outParameterList && element) element->GetParameterList(outParameterList);
  return noErr;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
  return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
  return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, AudioUnitParameterValue& outValue) {
  outValue = SafeGetElement(inScope, inElement)->GetParameter(inID);
  return noErr;
}

// The buffer offset is ignored here: the value takes effect at once. Offsets are honoured only by
// the walk in ProcessForScheduledParams.
OSStatus AUBase::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, AudioUnitParameterValue inValue,
                              UInt32) {
  SafeGetElement(inScope, inElement)->SetParameter(inID, inValue);
  return noErr;
}

namespace {

// The strings a parameter's description hands to its caller, released as a host does.
void releaseInfoStrings(AudioUnitParameterInfo& info) {
  // Without this flag the strings still belong to the unit, and releasing them would drop a
  // reference the caller never received.
  if (!(info.flags & kAudioUnitParameterFlag_CFNameRelease)) return;
  if (info.cfNameString) CFRelease(info.cfNameString);
  if (info.unitName) CFRelease(info.unitName);
}

}  // namespace

void AUBase::CacheParameterRanges() {
  // While the table is being rebuilt, GetParameterRange must not search it; with the flag down it
  // asks GetParameterInfo instead.
  mRangesCached = false;
  mGlobalRanges.clear();
  AUElement* global = Globals();
  const UInt32 count = global->GetNumberOfParameters();
  std::vector<AudioUnitParameterID> ids(count);
  if (count) global->GetParameterList(ids.data());
  mGlobalRanges.reserve(count);
  for (AudioUnitParameterID id : ids) {
    AudioUnitParameterInfo info{};
    // A parameter left out of the table is reported as having no range, the same answer the
    // uncached path gives.
    if (GetParameterInfo(kAudioUnitScope_Global, id, info) != noErr) continue;
    // Only the numeric limits are used from here on, so the strings can go straight away.
    releaseInfoStrings(info);
    // Clamping needs two finite limits in order; a parameter with infinite, NaN or reversed limits
    // is treated as having no range.
    if (std::isfinite(info.minValue) && std::isfinite(info.maxValue) &&
        info.minValue <= info.maxValue)
      mGlobalRanges.push_back({id, info.minValue, info.maxValue});
  }
  // GetParameterRange does a binary search, which is valid only on ids in ascending order.
  std::sort(mGlobalRanges.begin(), mGlobalRanges.end(),
            [](const ParameterRange& a, const ParameterRange& b) { return a.id < b.id; });
  mRangesCached = true;
}

bool AUBase::GetParameterRange(AudioUnitScope inScope, AudioUnitElement inElement,
                               AudioUnitParameterID inID, AudioUnitParameterValue& outMin,
                               AudioUnitParameterValue& outMax) {
  // Other scopes, other elements and a unit not yet initialised take the slower path below, which
  // asks the subclass on every call.
  if (inScope == kAudioUnitScope_Global && inElement == 0 && mRangesCached) {
    auto it = std::lower_bound(
        mGlobalRanges.begin(), mGlobalRanges.end(), inID,
        [](const ParameterRange& r, AudioUnitParameterID id) { return r.id < id; });
    // The search stops at the first id not below the wanted one, so equality must still be tested:
    // with ids 2, 5 and 9, asking for 4 lands on 5 and returns false.
    if (it == mGlobalRanges.end() || it->id != inID) return false;
    outMin = it->min;
    outMax = it->max;
    return true;
  }
  AudioUnitParameterInfo info{};
  if (GetParameterInfo(inScope, inID, info) != noErr) return false;
  releaseInfoStrings(info);
  if (!(std::isfinite(info.minValue) && std::isfinite(info.maxValue) &&
        info.minValue <= info.maxValue))
    return false;
  outMin = info.minValue;
  outMax = info.maxValue;
  return true;
}

OSStatus AUBase::ScheduleParameter(const AudioUnitParameterEvent* inParameterEvent,
                                   UInt32 inNumEvents) {
  // Checked, all of them, before any takes effect.
  for (UInt32 i = 0; i < inNumEvents; ++i) {
    const AudioUnitParameterEvent& event = inParameterEvent[i];
    AUElement* element = SafeGetElement(event.scope, event.element);
    if (!element->HasParameterID(event.parameter))
      return kAudioUnitErr_InvalidParameter;
    if (event.eventType != kParameterEvent_Immediate && event.eventType != kParameterEvent_Ramped)
      return kAudio_ParamError;
    AudioUnitParameterValue lo, hi;
    // A parameter with a range needs no check of its values, since the second pass brings
    // infinities and NaN inside the limits. Without a range nothing would stop them from reaching
    // the element.
    if (!GetParameterRange(event.scope, event.element, event.parameter, lo, hi)) {
      const bool finite = event.eventType == kParameterEvent_Immediate
                              ? std::isfinite(event.eventValues.immediate.value)
                              : std::isfinite(event.eventValues.ramp.startValue) &&
                                    std::isfinite(event.eventValues.ramp.endValue);
      if (!finite) return kAudio_ParamError;
    }
  }
  for (UInt32 i = 0; i < inNumEvents; ++i) {
    // The host's array is const, so the clamped values go into a copy, and that copy is what gets
    // listed.
    AudioUnitParameterEvent event = inParameterEvent[i];
    AudioUnitParameterValue lo, hi;
    if (GetParameterRange(event.scope, event.element, event.parameter, lo, hi)) {
      // With a range of 0 to 1, 1.7 becomes 1, minus infinity becomes 0 and NaN becomes 0.
      auto clamp = [&](AudioUnitParameterValue v) {
        return std::isnan(v) ? lo : std::min(hi, std::max(lo, v));
      };
      if (event.eventType == kParameterEvent_Immediate) {
        event.eventValues.immediate.value = clamp(event.eventValues.immediate.value);
      } else {
        event.eventValues.ramp.startValue = clamp(event.eventValues.ramp.startValue);
        event.eventValues.ramp.endValue = clamp(event.eventValues.ramp.endValue);
      }
    }
    AUElement* element = SafeGetElement(event.scope, event.element);
    // Must be read before SetParameter below overwrites it. For a parameter at 0.2 given 0.5 and
    // then 0.8, the two events record 0.2 and 0.5.
    const AudioUnitParameterValue previous = element->GetParameter(event.parameter);
    // The list is sized for the usual load and never grows on the audio thread. An event that
    // does not fit takes the place of the newest listed event of its parameter (its offset and
    // value become this one's), so the parameter still ends at the host's last value; with none
    // listed, the value set below stays.
    if (mParamList.size() < mParamList.capacity()) {
      // Pushed as a pair, so that index i means the same event in both vectors.
      mParamList.push_back(event);
      mParamPrevious.push_back(previous);
    } else {
      for (size_t k = mParamList.size(); k-- > 0;) {
        const AudioUnitParameterEvent& listed = mParamList[k];
        if (listed.parameter == event.parameter && listed.scope == event.scope &&
            listed.element == event.element) {
          // mParamPrevious[k] is left alone: it still holds the value from before the replaced
          // event, which is the one to restore ahead of the new one.
          mParamList[k] = event;
          break;
        }
      }
    }
    // The value is also set right away, so GetParameter reports it and a unit that never walks the
    // list still follows the host.
    if (event.eventType == kParameterEvent_Immediate) {
      const OSStatus result =
          SetParameter(event.parameter, event.scope, event.element,
                       event.eventValues.immediate.value, event.eventValues.immediate.bufferOffset);
      if (result != noErr) return result;
    } else {
      // A ramp is set to its end value at once; the intermediate values come only from the walk. A
      // negative start offset is passed on as 0.
      const OSStatus result = SetParameter(
          event.parameter, event.scope, event.element, event.eventValues.ramp.endValue,
          static_cast<UInt32>(std::max<SInt32>(0, event.eventValues.ramp.startBufferOffset)));
      if (result != noErr) return result;
    }
  }
  return noErr;
}

namespace {

// A ramp may have begun in an earlier buffer, with a negative offset; for slicing, it counts as
// begun at frame 0.
UInt32 eventStart(const AudioUnitParameterEvent& e) {
  if (e.eventType == kParameterEvent_Immediate) return e.eventValues.immediate.bufferOffset;
  return static_cast<UInt32>(std::max<SInt32>(0, e.eventValues.ramp.startBufferOffset));
}

UInt32 eventEnd(const AudioUnitParameterEvent& e) {
  if (e.eventType == kParameterEvent_Immediate) return e.eventValues.immediate.bufferOffset;
  // Added in 64 bits and held at the 32-bit maximum, because a very long duration would otherwise
  // wrap round to an early frame.
  const UInt64 end = UInt64(eventStart(e)) + e.eventValues.ramp.durationInFrames;
  return end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(end);
}

// The value event e gives its parameter at frame.
AudioUnitParameterValue valueAt(const AudioUnitParameterEvent& e, UInt32 frame) {
  if (e.eventType == kParameterEvent_Immediate) return e.eventValues.immediate.value;
  // The start stays signed and unclamped, so a ramp under way continues from the right point: from
  // 0 to 1 over 200 frames starting at -100, frame 0 gives 0.5.
  const SInt64 start = e.eventValues.ramp.startBufferOffset;
  const UInt32 duration = e.eventValues.ramp.durationInFrames;
  // A zero duration acts as a jump to the end value, which also keeps the division below from
  // dividing by zero.
  if (duration == 0 || SInt64(frame) >= start + duration) return e.eventValues.ramp.endValue;
  const double t = (double(frame) - double(start)) / double(duration);
  // A frame ahead of the ramp gets the start value instead of one extrapolated backwards.
  const double clamped = t < 0 ? 0 : t;
  return static_cast<AudioUnitParameterValue>(
      e.eventValues.ramp.startValue +
      (e.eventValues.ramp.endValue - e.eventValues.ramp.startValue) * clamped);
}

}  // namespace

bool AUBase::ProcessForScheduledParams(ParameterEventList& inParamList, UInt32 inFramesToProcess,
                                       void* inUserData) {
  // The saved values match mParamList by index, so they mean nothing for a list the caller
  // brought, and nothing is restored for it.
  const bool ownList = &inParamList == &mParamList;
  // The slices before an event keep the value the parameter had before it was scheduled.
  for (size_t i = inParamList.size(); i-- > 0;) {
    // Going backwards lets the oldest saved value win: with 0.2 and 0.5 saved for two events on
    // one parameter, 0.5 is written first, then 0.2, and the first slice runs at 0.2.
    const AudioUnitParameterEvent& e = inParamList[i];
    if (AUElement* element = GetElement(e.scope, e.element)) {
      // An event at frame 0 needs no restoring, since its own value applies from the first slice.
      if (ownList && i < mParamPrevious.size() && eventStart(e) > 0)
        SetScheduledParameterValue(*element, e, mParamPrevious[i], 0);
    }
  }
  // For 512 frames with an immediate event at 100 and a ramp of 64 frames from 200, the slices are
  // 0-100, 100-200, 200-232, 232-264 and 264-512.
  UInt32 frame = 0;
  while (frame < inFramesToProcess) {
    // Apply every event that has begun by this frame, in the order the host sent them.
    UInt32 sliceEnd = inFramesToProcess;
    bool ramping = false;
    for (const AudioUnitParameterEvent& e : inParamList) {
      const UInt32 start = eventStart(e);
      const UInt32 end = eventEnd(e);
      // Events already over are applied again at each slice, so when several events for one
      // parameter have begun, the last in the list decides its value, whatever their offsets.
      if (start <= frame) {
        if (AUElement* element = GetElement(e.scope, e.element))
          SetScheduledParameterValue(*element, e, valueAt(e, frame), frame);
        // An immediate event ends where it starts, so only an unfinished ramp gets here.
        if (end > frame) ramping = true;
      } else {
        // An event still to come ends the slice at its own start. That start lies beyond frame, so
        // each slice has at least one frame and the loop moves forward.
        sliceEnd = std::min(sliceEnd, start);
      }
    }
    // A ramp advances in short slices so its value follows the line.
    constexpr UInt32 kRampSlice = 32;
    // The value is taken at the start of a slice and handed over once, so a ramp becomes steps of
    // at most 32 frames.
    if (ramping) sliceEnd = std::min(sliceEnd, frame + kRampSlice);
    const OSStatus result =
        ProcessScheduledSlice(inUserData, frame, sliceEnd - frame, inFramesToProcess);
    // Stopping here skips the final pass, so the parameters keep the values of the slice that
    // failed.
    if (result != noErr) return false;
    frame = sliceEnd;
  }
  // Events at or beyond the end of the buffer take effect for the next one.
  for (const AudioUnitParameterEvent& e : inParamList) {
    // Ramps that run past the buffer also finish at their end value here, matching what
    // ScheduleParameter set; otherwise the parameter would be left midway or at its restored old
    // value.
    if (AUElement* element = GetElement(e.scope, e.element))
      SetScheduledParameterValue(*element, e, valueAt(e, eventEnd(e)), eventEnd(e));
  }
  return true;
}

OSStatus AUBase::ProcessScheduledSlice(void*, UInt32, UInt32, UInt32) { return noErr; }

void AUBase::SetScheduledParameterValue(AUElement& inElement,
                                        const AudioUnitParameterEvent& inEvent,
                                        AudioUnitParameterValue inValue, UInt32) {
  inElement.SetParameter(inEvent.parameter, inValue);
}

// ---- Presets ----

OSStatus AUBase::GetPresets(CFArrayRef*) const { return kAudioUnitErr_InvalidProperty; }

OSStatus AUBase::NewFactoryPresetSet(const AUPreset&) { return kAudioUnitErr_InvalidProperty; }

bool AUBase::SetAFactoryPresetAsCurrent(const AUPreset& inPreset) {
  if (!inPreset.presetName) return false;
  // Retained before the old name is released, because both may be the same string, as when the
  // current preset is set again.
  CFRetain(inPreset.presetName);
  if (mCurrentPreset.presetName) CFRelease(mCurrentPreset.presetName);
  mCurrentPreset = inPreset;
  return true;
}

// ---- Formats and buses ----

bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !IsInitialized(); }

bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement,
                         const CAStreamBasicDescription& inNewFormat) {
  // A NaN sample rate fails both comparisons and is refused. Interleaved and separate channels are
  // both accepted; DoRender sizes its buffers for either.
  return inNewFormat.IsPCM() && inNewFormat.IsFloat() && inNewFormat.mBitsPerChannel == 32 &&
         inNewFormat.mFramesPerPacket == 1 && inNewFormat.mChannelsPerFrame >= 1 &&
         inNewFormat.mChannelsPerFrame <= 64 && inNewFormat.mSampleRate >= kMinSampleRate &&
         inNewFormat.mSampleRate <= kMaxSampleRate;
}

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                    const CAStreamBasicDescription&,
                                    const CAStreamBasicDescription& inNewFormat) {
  // Tested here as well, so the limits hold even if an override of ValidFormat is looser. The
  // negated form also refuses NaN.
  if (!(inNewFormat.mSampleRate >= kMinSampleRate && inNewFormat.mSampleRate <= kMaxSampleRate))
    return kAudioUnitErr_FormatNotSupported;
  AUIOElement* element = GetScope(inScope).GetIOElement(inElement);
  const OSStatus result = element->SetStreamFormat(inNewFormat);
  // Before initialisation no buffer is needed yet; DoInitialize allocates for whatever format is
  // set by then.
  if (result == noErr && IsInitialized()) element->AllocateBuffer(mMaxFramesPerSlice);
  return result;
}

const CAStreamBasicDescription& AUBase::GetStreamFormat(AudioUnitScope inScope,
                                                        AudioUnitElement inElement) {
  return GetScope(inScope).GetIOElement(inElement)->GetStreamFormat();
}

UInt32 AUBase::SupportedNumChannels(const AUChannelInfo** outInfo) {
  if (outInfo) *outInfo = nullptr;
  return 0;
}

OSStatus AUBase::SetBusCount(AudioUnitScope inScope, UInt32 inCount) {
  // Buffers are allocated per element at initialisation, so the number of elements must not change
  // until the unit is cleaned up.
  if (IsInitialized()) return kAudioUnitErr_Initialized;
  if (inScope != kAudioUnitScope_Input && inScope != kAudioUnitScope_Output)
    return kAudioUnitErr_InvalidScope;
  GetScope(inScope).SetNumberOfElements(inCount);
  return noErr;
}

OSStatus AUBase::SetConnection(const AudioUnitConnection& inConnection) {
  AUInputElement* input = GetInput(inConnection.destInputNumber);
  input->SetConnection(inConnection);
  // Listeners are told after the input has its new source, so one that reads it back sees the
  // change.
  PropertyChanged(kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input,
                  inConnection.destInputNumber);
  return noErr;
}

OSStatus AUBase::SetInputCallback(UInt32 inPropertyID, AudioUnitElement inElement,
                                  AURenderCallback inProc, void* inRefCon) {
  GetInput(inElement)->SetInputCallback(inProc, inRefCon);
  // The caller's property ID is passed through, so only listeners registered for that ID are
  // called.
  PropertyChanged(inPropertyID, kAudioUnitScope_Input, inElement);
  return noErr;
}

void AUBase::SetMaxFramesPerSlice(UInt32 nFrames) {
  // Stored first because ReallocateBuffers reads it. On an uninitialised unit the new size waits
  // for DoInitialize.
  mMaxFramesPerSlice = nFrames;
  if (IsInitialized()) ReallocateBuffers();
  PropertyChanged(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0);
}

// ---- Render ----

OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& ioActionFlags,
                          const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                          UInt32 inNumberFrames, AudioBufferList& ioData) {
  // A destructor does the clearing so that it happens on every return, the early errors included;
  // events meant for this render never carry over. Clearing a vector keeps its capacity, which
  // ScheduleParameter depends on.
  struct ClearEvents {
    AUBase* unit;
    ~ClearEvents() {
      unit->mParamList.clear();
      unit->mParamPrevious.clear();
    }
  } clearEvents{this};

  if (!IsInitialized()) return kAudioUnitErr_Uninitialized;
  AUOutputElement* output = GetOutput(inBusNumber);
  if (inNumberFrames > mMaxFramesPerSlice) return kAudioUnitErr_TooManyFramesToProcess;
  const UInt32 buffers = output->GetBufferList().mNumberBuffers;
  // More buffers than the output has are allowed; the extra ones are neither checked nor resized
  // below.
  if (ioData.mNumberBuffers < buffers) return kAudio_ParamError;

  // The caller gives either buffers of its own or null pointers that receive the unit's.
  const bool callerBuffers = ioData.mBuffers[0].mData != nullptr;
  if (callerBuffers) {
    if (!output->SetBufferList(ioData)) return kAudio_ParamError;
    // 512 frames take 2048 bytes per buffer with one interleaved channel and 4096 with two.
    const UInt32 bytes = inNumberFrames * output->GetStreamFormat().NumberInterleavedChannels() *
                         static_cast<UInt32>(sizeof(Float32));
    for (UInt32 i = 0; i < buffers; ++i) {
      // Checked before Render, which would otherwise write past the end of a short buffer.
      if (ioData.mBuffers[i].mDataByteSize < bytes) return kAudio_ParamError;
    }
  } else {
    output->PrepareBuffer(inNumberFrames);
  }

  // Calls refused above send no notification. When the caller passed null pointers, they are still
  // null during this one; they are filled in after Render.
  CallRenderNotifications(ioActionFlags, kAudioUnitRenderAction_PreRender, inTimeStamp,
                          inBusNumber, inNumberFrames, ioData);
  const OSStatus result = Render(ioActionFlags, inTimeStamp, inNumberFrames);
  // A failed render returns without the post-render notification, so a callback cannot count on
  // the two coming in pairs.
  if (result != noErr) return result;
  if (!callerBuffers) output->CopyBufferListTo(ioData);
  for (UInt32 i = 0; i < buffers; ++i) {
    // Set to the size actually rendered before the post-render callbacks look at it, since the
    // caller's buffers may be larger.
    ioData.mBuffers[i].mDataByteSize = inNumberFrames *
                                       output->GetStreamFormat().NumberInterleavedChannels() *
                                       static_cast<UInt32>(sizeof(Float32));
  }
  CallRenderNotifications(ioActionFlags, kAudioUnitRenderAction_PostRender, inTimeStamp,
                          inBusNumber, inNumberFrames, ioData);
  return noErr;
}

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32) {
  return noErr;
}

void AUBase::CallRenderNotifications(AudioUnitRenderActionFlags ioActionFlags,
                                     AudioUnitRenderActionFlags phase,
                                     const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                                     UInt32 inNumberFrames, AudioBufferList& ioData) {
  mRenderNotifications.walk([&](const auto& n) {
    // Each callback gets its own copy, so flags it changes reach neither the next callback nor the
    // renderer.
    AudioUnitRenderActionFlags flags = ioActionFlags | phase;
    n.proc(n.data, &flags, &inTimeStamp, inBusNumber, inNumberFrames, &ioData);
  });
}

OSStatus AUBase::AddRenderNotification(AURenderCallback inProc, void* inRefCon) {
  if (!inProc) return kAudio_ParamError;
  std::lock_guard<std::mutex> lock(mRenderNotifyMutex);
  // One already there is kept in its place.
  if (!mRenderNotifications.add({inProc, inRefCon, 0}, true)) return kAudio_MemFullError;
  return noErr;
}

OSStatus AUBase::RemoveRenderNotification(AURenderCallback inProc, void* inRefCon) {
  // Both procedure and user data must match. Removing something never added still returns noErr.
  mRenderNotifications.remove(
      [&](const auto& n) { return n.proc == inProc && n.data == inRefCon; });
  return noErr;
}

// ---- Property listeners ----

OSStatus AUBase::AddPropertyListener(AudioUnitPropertyID inID,
                                     AudioUnitPropertyListenerProc inProc, void* inUserData) {
  if (!inProc) return kAudio_ParamError;
  std::lock_guard<std::mutex> lock(mListenerMutex);
  if (!mPropertyListeners.add({inProc, inUserData, inID}, false)) return kAudio_MemFullError;
  return noErr;
}

OSStatus AUBase::RemovePropertyListener(AudioUnitPropertyID inID,
                                        AudioUnitPropertyListenerProc inProc, void* inUserData,
                                        bool matchUserData) {
  mPropertyListeners.remove([&](const auto& l) {
    // Without matchUserData, the procedure and property ID are enough, whatever user data was
    // registered.
    return l.proc == inProc && l.id == inID && (!matchUserData || l.data == inUserData);
  });
  return noErr;
}

void AUBase::PropertyChanged(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement) {
  mPropertyListeners.walk([&](const auto& l) {
    // One list holds the listeners of all properties, hence the test on the ID.
    if (l.id == inID) l.proc(l.data, mComponentInstance, inID, inScope, inElement);
  });
}

// ---- Host callbacks ----

OSStatus AUBase::CallHostBeatAndTempo(Float64* outCurrentBeat, Float64* outCurrentTempo) {
  // The host may supply only some of its callbacks, so each is tested separately; without one, the
  // outputs are left untouched.
  if (!mHostCallbackInfo.beatAndTempoProc) return kAudioUnitErr_CannotDoInCurrentContext;
  return mHostCallbackInfo.beatAndTempoProc(mHostCallbackInfo.hostUserData, outCurrentBeat,
                                            outCurrentTempo);
}

OSStatus AUBase::CallHostMusicalTimeLocation(UInt32* outDeltaSampleOffsetToNextBeat,
                                             Float32* outTimeSig_Numerator,
                                             UInt32* outTimeSig_Denominator,
                                             Float64* outCurrentMeasureDownBeat) {
  if (!mHostCallbackInfo.musicalTimeLocationProc) return kAudioUnitErr_CannotDoInCurrentContext;
  return mHostCallbackInfo.musicalTimeLocationProc(
      mHostCallbackInfo.hostUserData, outDeltaSampleOffsetToNextBeat, outTimeSig_Numerator,
      outTimeSig_Denominator, outCurrentMeasureDownBeat);
}

OSStatus AUBase::CallHostTransportState(Boolean* outIsPlaying, Boolean* outTransportStateChanged,
                                        Float64* outCurrentSampleInTimeLine,
                                        Boolean* outIsCycling, Float64* outCycleStartBeat,
                                        Float64* outCycleEndBeat) {
  if (!mHostCallbackInfo.transportStateProc) return kAudioUnitErr_CannotDoInCurrentContext;
  return mHostCallbackInfo.transportStateProc(mHostCallbackInfo.hostUserData, outIsPlaying,
                                              outTransportStateChanged,
                                              outCurrentSampleInTimeLine, outIsCycling,
                                              outCycleStartBeat, outCycleEndBeat);
}
