#include "ulk/plugin/UlkBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/ThreadSlots.h"
#include "platform/WaitPause.h"
#include "ulk/plugin/ImplementerConstants.h"
#include "ulk/plugin/ParameterTable.h"

namespace ulk {

namespace {

// The threads inside Render: a "PANIC" set there (a learned controller, a scheduled event)
// releases the voices at once; from elsewhere the next render does it. Kept in fixed tables
// rather than thread-local storage, which the loaded bundle would allocate on the audio thread.
platform::ThreadDepths<32>& renderingThreads() {
  static platform::ThreadDepths<32> threads;
  return threads;
}

// The threads recording scheduled events: their values then go to the kit's scope only, and the
// render applies them to the engine at their frames.
platform::ThreadDepths<32>& schedulingThreads() {
  static platform::ThreadDepths<32> threads;
  return threads;
}

bool inRender() { return renderingThreads().depth() > 0; }
bool schedulingEvents() { return schedulingThreads().depth() > 0; }

constexpr Float64 kFallbackTempo = 120.0;

// A render puts the host's value back at most this often while host sets keep coming.
constexpr int kMaxRetakes = 8;

// When in a render a scheduled event writes the value it gives for the slice at `frame`, as
// 2 x frame: an immediate event at its offset, a ramp at the slice, or at its end once it has
// ended. A learned controller's write at frame f is 2 x f + 1: after the slice values of f.
int64_t scheduledStamp(const AudioUnitParameterEvent& e, int64_t frame) {
  if (e.eventType == kParameterEvent_Immediate) return 2 * int64_t{e.eventValues.immediate.bufferOffset};
  const int64_t start = std::max<int64_t>(0, e.eventValues.ramp.startBufferOffset);
  const int64_t end = start + e.eventValues.ramp.durationInFrames;
  return 2 * std::min(std::max(frame, start), end);
}

const AUChannelInfo kChannelConfigs[] = {{1, 1}, {2, 2}, {0, 0}};

CFStringRef mappingKey() {
  static CFStringRef key = CFStringCreateWithCString(nullptr, kMidiMappingKey, kCFStringEncodingUTF8);
  return key;
}

}  // namespace

UlkBase::UlkBase(AudioComponentInstance inComponentInstance)
    : MusicDeviceBase(inComponentInstance, 2, 2, 0, 0),
      componentInstance_(inComponentInstance),
      midi_(platform::RingCells<kEventQueueCapacity>{}),
      learnSink_(*this) {
  CreateElements();
  engine_ = std::make_unique<SynthEngine>(
      static_cast<float>(static_cast<unsigned int>(GetSampleRate())));
  Globals()->UseIndexedParameters(kNumParams);
  const auto& bank = factoryPresets();
  for (int i = 0; i < kNumParams; ++i) SetUlkParameter(i, bank[0].values[i]);
  for (int i = 0; i < kNumFactoryPresets; ++i) {
    presets_[i].presetNumber = i;
    presets_[i].presetName = CFStringCreateWithCString(nullptr, bank[i].name, kCFStringEncodingUTF8);
  }
  lastTouchedParameter_.store(0, std::memory_order_relaxed);
}

UlkBase::~UlkBase() {
  for (AUPreset& preset : presets_) {
    if (preset.presetName) CFRelease(preset.presetName);
  }
}

// ---- Parameters ----

OSStatus UlkBase::SetUlkParameter(UInt32 index, float value) {
  if (index >= static_cast<UInt32>(kNumParams)) return storeInScope(index, value);
  lastTouchedParameter_.store(static_cast<uint8_t>(index), std::memory_order_relaxed);
  if (inRender()) {
    // A learned controller, or a scheduled value at its slice.
    if (!applyingScheduled_) learnedStamp_[index] = 2 * int64_t{midiFrame_} + 1;
    return renderSet(index, value);
  }
  // The value first, then the count: a render that sees the count reads this value.
  hostValues_[index].store(value, std::memory_order_relaxed);
  hostSetsBegun_[index].fetch_add(1, std::memory_order_seq_cst);
  applyToEngine(index, value);
  const OSStatus result = storeInScope(index, value);
  hostSetsDone_[index].fetch_add(1, std::memory_order_seq_cst);
  return result;
}

OSStatus UlkBase::storeInScope(UInt32 index, float value) {
  return AUBase::SetParameter(index, kAudioUnitScope_Global, 0, value, 0);
}

bool UlkBase::hostSetSinceRenderBegan(int index) const {
  return ((restoringSeen_ >> index) & 1) != 0 ||
         hostSetsBegun_[index].load(std::memory_order_seq_cst) != renderSetsSeen_[index];
}

OSStatus UlkBase::renderSet(UInt32 index, float value) {
  const int i = static_cast<int>(index);
  RenderWrite writing(renderWrites_);
  if (hostSetSinceRenderBegan(i)) return noErr;
  applyToEngine(index, value);
  const OSStatus result = storeInScope(index, value);
  keepHostSets(i, renderSetsSeen_[i]);
  return result;
}

// The count is read with a read-modify-write that adds nothing: it reads the newest count, and
// either it comes after a host set's count (whose value is then taken again) or that host set
// comes after it and sees this write, which its own then follows.
void UlkBase::keepHostSets(int index, uint32_t seen) {
  uint32_t begun = hostSetsBegun_[index].fetch_add(0, std::memory_order_seq_cst);
  for (int tries = 0; begun != seen && tries < kMaxRetakes; ++tries) {
    seen = begun;
    const float value = hostValues_[index].load(std::memory_order_relaxed);
    applyToEngine(static_cast<UInt32>(index), value);
    storeInScope(static_cast<UInt32>(index), value);
    begun = hostSetsBegun_[index].fetch_add(0, std::memory_order_seq_cst);
  }
}

void UlkBase::applyToEngine(UInt32 index, float value) {
  if (index == kParamPanic) {
    if (inRender()) {
      engine_->reset();
    } else {
      panicPending_.store(true, std::memory_order_release);
    }
  } else if (index == kParamNumberOfVoices) {
    engine_->params().set(static_cast<int>(index), value / 5.0f);
  } else {
    engine_->params().set(static_cast<int>(index), value);
  }
}

OSStatus UlkBase::SetParameter(AudioUnitParameterID inID, AudioUnitScope, AudioUnitElement,
                               AudioUnitParameterValue inValue, UInt32) {
  if (inID >= static_cast<AudioUnitParameterID>(kNumParams)) return noErr;
  const float value = clampParameter(static_cast<int>(inID), inValue);
  if (schedulingEvents()) return AUBase::SetParameter(inID, kAudioUnitScope_Global, 0, value, 0);
  SetUlkParameter(inID, value);
  return noErr;
}

OSStatus UlkBase::ScheduleParameter(const AudioUnitParameterEvent* inParameterEvent,
                                    UInt32 inNumEvents) {
  const size_t kept = mParamList.size();
  OSStatus result;
  {
    platform::ThreadDepths<32>::Scope scheduling(schedulingThreads());
    result = MusicDeviceBase::ScheduleParameter(inParameterEvent, inNumEvents);
  }
  // Events the kit had no room to keep take effect now, as the kit intends.
  const size_t listed = mParamList.size() - kept;
  for (UInt32 i = static_cast<UInt32>(listed); i < inNumEvents && result == noErr; ++i) {
    const AudioUnitParameterEvent& e = inParameterEvent[i];
    if (e.scope != kAudioUnitScope_Global || e.parameter >= static_cast<UInt32>(kNumParams)) continue;
    SetUlkParameter(e.parameter, clampParameter(static_cast<int>(e.parameter),
                                                Globals()->GetParameter(e.parameter)));
  }
  return result;
}

OSStatus UlkBase::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                   AudioUnitParameterInfo& outParameterInfo) {
  outParameterInfo.flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
  if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidParameter;
  if (inParameterID >= static_cast<AudioUnitParameterID>(kNumParams)) return noErr;
  fillParameterInfo(static_cast<int>(inParameterID), outParameterInfo);
  return noErr;
}

// ---- Life cycle, properties and formats ----

OSStatus UlkBase::Initialize() {
  PropertyChanged(kUlkEngineProperty, kAudioUnitScope_Global, 0);
  return MusicDeviceBase::Initialize();
}

OSStatus UlkBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, UInt32& outDataSize,
                                  Boolean& outWritable) {
  if (inID == kUlkEngineProperty && inScope == kAudioUnitScope_Global) {
    outDataSize = sizeof(void*);
    outWritable = false;
    return noErr;
  }
  return MusicDeviceBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus UlkBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, void* outData) {
  if (inID == kUlkEngineProperty && inScope == kAudioUnitScope_Global) {
    SynthEngine* address = engine_.get();
    std::memcpy(outData, &address, sizeof(address));
    return noErr;
  }
  return MusicDeviceBase::GetProperty(inID, inScope, inElement, outData);
}

bool UlkBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement) { return !IsInitialized(); }

UInt32 UlkBase::SupportedNumChannels(const AUChannelInfo** outInfo) {
  if (outInfo) *outInfo = kChannelConfigs;
  return sizeof(kChannelConfigs) / sizeof(kChannelConfigs[0]);
}

OSStatus UlkBase::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                     const CAStreamBasicDescription& inPrevFormat,
                                     const CAStreamBasicDescription& inNewFormat) {
  const OSStatus result =
      MusicDeviceBase::ChangeStreamFormat(inScope, inElement, inPrevFormat, inNewFormat);
  if (result != noErr) return result;
  if (inPrevFormat.mSampleRate != inNewFormat.mSampleRate) {
    engine_->setSampleRate(static_cast<float>(inNewFormat.mSampleRate));
    PropertyChanged(kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0);
  }
  return noErr;
}

Float64 UlkBase::GetSampleRate() { return GetOutput(0)->GetStreamFormat().mSampleRate; }

void UlkBase::GetUIComponentDescs(ComponentDescription* inDescArray) {
  if (!inDescArray) return;
  inDescArray[0].componentType = FourCharCodeOf("auvw");
  inDescArray[0].componentSubType = FourCharCodeOf("QX71");
  inDescArray[0].componentManufacturer = FourCharCodeOf("Qorv");
  inDescArray[0].componentFlags = 0;
  inDescArray[0].componentFlagsMask = 0;
}

// ---- Presets and state ----

OSStatus UlkBase::GetPresets(CFArrayRef* outData) const {
  if (!outData) return noErr;
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, kNumFactoryPresets, nullptr);
  for (const AUPreset& preset : presets_) CFArrayAppendValue(array, &preset);
  *outData = array;
  return noErr;
}

OSStatus UlkBase::NewFactoryPresetSet(const AUPreset& inNewFactoryPreset) {
  const SInt32 number = inNewFactoryPreset.presetNumber;
  if (number < 0 || number >= kNumFactoryPresets) return kAudioUnitErr_InvalidPropertyValue;
  const UlkPreset& record = factoryPresets()[number];
  for (int i = 0; i < kNumParams; ++i) SetUlkParameter(i, record.values[i]);
  AUPreset current;
  current.presetNumber = number;
  current.presetName = CFStringCreateWithCString(nullptr, record.name, kCFStringEncodingUTF8);
  SetAFactoryPresetAsCurrent(current);
  CFRelease(current.presetName);
  return noErr;
}

OSStatus UlkBase::SaveState(CFPropertyListRef* outData) {
  const OSStatus result = MusicDeviceBase::SaveState(outData);
  if (result != noErr) return result;
  // A restored map the render has not taken yet is the one in force for the host.
  const PendingRestore::Map* pending = restore_.pendingMap();
  const auto bytes = pending ? *pending : midi_.controllerMap().bytes();
  CFDataRef data = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
  if (!data) return memFullErr;
  CFDictionarySetValue(
      static_cast<CFMutableDictionaryRef>(const_cast<void*>(static_cast<const void*>(*outData))),
      mappingKey(), data);
  CFRelease(data);
  return noErr;
}

OSStatus UlkBase::RestoreState(CFPropertyListRef inData) {
  // A controller map of any other type than data is refused before anything changes.
  CFDataRef map = nullptr;
  if (inData && CFGetTypeID(inData) == CFDictionaryGetTypeID()) {
    const void* value = CFDictionaryGetValue(static_cast<CFDictionaryRef>(inData), mappingKey());
    if (value) {
      if (CFGetTypeID(value) != CFDataGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
      map = static_cast<CFDataRef>(value);
    }
  }
  // The restored values are the state's own, never read back from the kit's scope, which a
  // render's scheduled walk may be writing.
  ClassInfoValues parsed;
  OSStatus result = ParseClassInfo(inData, parsed);
  if (result == noErr) result = MusicDeviceBase::RestoreState(inData);
  if (result != noErr) return result;
  RestoreRecord& record = restore_.draft();
  record.present.fill(false);
  for (const auto& [id, value] : parsed) {
    if (id >= static_cast<AudioUnitParameterID>(kNumParams)) continue;
    record.values[id] = clampParameter(static_cast<int>(id), value);
    record.present[id] = true;
  }
  // The host reads them from now on, as values it set: a render under way writes none of its
  // own over them. The engine and the map take them at the next render's start. A render that
  // begins while the restore runs, when it finds the counts raised, finds the restore's
  // parameters marked as well and keeps out of them too, whether or not it takes the record.
  uint64_t restoring = 0;
  for (int i = 0; i < kNumParams; ++i) {
    if (record.present[i]) restoring |= uint64_t{1} << i;
  }
  restoring_.store(restoring, std::memory_order_seq_cst);
  for (int i = 0; i < kNumParams; ++i) {
    if (!record.present[i]) continue;
    hostValues_[i].store(record.values[i], std::memory_order_relaxed);
    record.hostSets[i] = hostSetsBegun_[i].fetch_add(1, std::memory_order_seq_cst) + 1;
    storeInScope(static_cast<UInt32>(i), record.values[i]);
    hostSetsDone_[i].fetch_add(1, std::memory_order_seq_cst);
  }
  record.hasMap = map != nullptr;
  if (map) {
    const CFIndex length = CFDataGetLength(map);
    const size_t copied = length > 0 ? std::min(static_cast<size_t>(length), record.map.size()) : 0;
    std::fill(record.map.begin(), record.map.end(), 0);
    if (copied) std::memcpy(record.map.data(), CFDataGetBytePtr(map), copied);
  }
  // Applied in index order, the restore touches "Midi learn" last.
  lastTouchedParameter_.store(static_cast<uint8_t>(kNumParams - 1), std::memory_order_relaxed);
  restore_.publish();
  // A render's write that looked before the counts were raised puts the restored value back
  // itself (keepHostSets); the restore returns once no such write is between its look and
  // that, so the host reads the restored values from its return on. A write takes no time.
  platform::WaitPause pause;
  while (renderWrites_.load(std::memory_order_seq_cst) != 0) pause();
  RestoreFinishing();
  // The mark stays up until the restore returns: a render that begins before then, and takes
  // the record, plays none of the values scheduled before the restore over the restored ones.
  // A render that finds the mark gone finds the record published and the restore done.
  restoring_.store(0, std::memory_order_seq_cst);
  return noErr;
}

void UlkBase::applyRestore(const RestoreRecord& record) {
  // Each restored value goes in first; a host set counted since the restore then puts the
  // host's value back. A parameter the state does not hold keeps its value, but the restore
  // releases the voices all the same.
  bool setSince = false;
  for (int i = 0; i < kNumParams; ++i) {
    if (!record.present[i]) {
      if (i == kParamPanic) engine_->reset();
      continue;
    }
    applyToEngine(static_cast<UInt32>(i), record.values[i]);
    storeInScope(static_cast<UInt32>(i), record.values[i]);
    setSince = setSince || hostSetsBegun_[i].load(std::memory_order_seq_cst) != record.hostSets[i];
    keepHostSets(i, record.hostSets[i]);
  }
  if (!setSince) lastTouchedParameter_.store(static_cast<uint8_t>(kNumParams - 1), std::memory_order_relaxed);
  if (record.hasMap) midi_.controllerMap().assign(record.map.data(), record.map.size());
}

// ---- MIDI ----

OSStatus UlkBase::StartNote(MusicDeviceInstrumentID, MusicDeviceGroupID,
                            NoteInstanceID* outNoteInstanceID, UInt32 inOffsetSampleFrame,
                            const MusicDeviceNoteParams& inParams) {
  const float pitch = std::isfinite(inParams.mPitch) ? inParams.mPitch : 0.0f;
  const float velocity = std::isfinite(inParams.mVelocity) ? inParams.mVelocity : 0.0f;
  const int note = static_cast<int>(std::fmin(std::fabs(pitch), 255.0f)) & 0xFF;
  const int vel = static_cast<int>(std::fmin(std::fmax(velocity, 0.0f), 255.0f)) & 0xFF;
  midi_.startNote(note, vel, inOffsetSampleFrame);
  if (outNoteInstanceID) *outNoteInstanceID = static_cast<NoteInstanceID>(note & 0x7F);
  return noErr;
}

OSStatus UlkBase::StopNote(MusicDeviceGroupID, NoteInstanceID inNoteInstanceID,
                           UInt32 inOffsetSampleFrame) {
  midi_.stopNote(static_cast<int>(inNoteInstanceID & 0xFF), inOffsetSampleFrame);
  return noErr;
}

OSStatus UlkBase::HandleControlChange(UInt8 inChannel, UInt8 inController, UInt8 inValue,
                                      UInt32 inStartFrame) {
  midi_.controlChange(inChannel, inController, inValue, inStartFrame);
  return noErr;
}

OSStatus UlkBase::HandleResetAllControllers(UInt8) {
  midi_.resetAllControllers();
  return noErr;
}

OSStatus UlkBase::HandlePitchWheel(UInt8 inChannel, UInt8 inPitch1, UInt8 inPitch2,
                                   UInt32 inStartFrame) {
  midi_.pitchWheel(inChannel, inPitch1, inPitch2, inStartFrame);
  return noErr;
}

void UlkBase::LearnSink::setParameterFromController(int index, float value) {
  // The host's parameter-set call: it reaches SetParameter and tells the listeners (the view).
  AudioUnitParameter parameter;
  parameter.mAudioUnit = base_.componentInstance_;
  parameter.mParameterID = static_cast<AudioUnitParameterID>(index);
  parameter.mScope = kAudioUnitScope_Global;
  parameter.mElement = 0;
  AUParameterSet(nullptr, nullptr, &parameter, value, 0);
}

void UlkBase::ProcessMidiEventPerSample() { midi_.processFrame(*engine_, learnSink_); }

// ---- Render ----

OSStatus UlkBase::Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp&,
                         UInt32 inNumberFrames) {
  platform::ThreadDepths<32>::Scope rendering(renderingThreads());
  // The counts, then a restore's mark, then its record: a render that sees a restore's raised
  // counts either keeps out of its parameters (begun before the restore returned, with its
  // record or without) or has taken its record after the restore returned.
  for (int i = 0; i < kNumParams; ++i) {
    renderSetsSeen_[i] = hostSetsDone_[i].load(std::memory_order_seq_cst);
    learnedStamp_[i] = -1;
  }
  restoringSeen_ = restoring_.load(std::memory_order_seq_cst);
  if (const RestoreRecord* record = restore_.take()) applyRestore(*record);
  sliceStart_ = 0;
  if (panicPending_.exchange(false, std::memory_order_acquire)) engine_->reset();
  // The MIDI that arrived since the last render, from whatever thread, joins the queue here.
  midi_.beginRender(inNumberFrames);

  AudioBufferList& list = GetOutput(0)->GetBufferList();
  OSStatus result = noErr;
  if (!HasScheduledParameters()) {
    result = ProcessBufferLists(ioActionFlags, list, list, inNumberFrames);
  } else {
    sliceList_ = &list;
    sliceFlags_ = &ioActionFlags;
    sliceResult_ = noErr;
    previousSliceStart_ = -1;
    ProcessForScheduledParams(mParamList, inNumberFrames, nullptr);
    // The values the walk leaves for the next buffer: events at or past its end, and ramps that
    // end on or after its last slice.
    applyScheduledEvents(inNumberFrames, true);
    result = sliceResult_;
    sliceList_ = nullptr;
    sliceFlags_ = nullptr;
  }

  if (ioActionFlags & kAudioUnitRenderAction_OutputIsSilence) {
    for (UInt32 i = 0; i < list.mNumberBuffers; ++i) {
      if (list.mBuffers[i].mData) std::memset(list.mBuffers[i].mData, 0, list.mBuffers[i].mDataByteSize);
    }
  }
  return result;
}

void UlkBase::applyScheduledEvents(UInt32 sliceStart, bool pastTheEnd) {
  // The kit's walk has stored each event's value for this slice in the global scope; the engine
  // reads its own block, so every value the walk has changed since the previous slice goes
  // through SetUlkParameter: events that begin here (at the end: every one not begun yet), and
  // ramps that ran in the previous slice, whose value moved on, or reached its end, since.
  const int64_t previous = previousSliceStart_;
  previousSliceStart_ = sliceStart;
  for (const AudioUnitParameterEvent& e : mParamList) {
    if (e.scope != kAudioUnitScope_Global || e.parameter >= static_cast<UInt32>(kNumParams)) continue;
    int64_t start, end;
    if (e.eventType == kParameterEvent_Immediate) {
      start = end = e.eventValues.immediate.bufferOffset;
    } else {
      start = e.eventValues.ramp.startBufferOffset > 0 ? e.eventValues.ramp.startBufferOffset : 0;
      end = start + e.eventValues.ramp.durationInFrames;
    }
    const bool begins = start > previous && (pastTheEnd || start <= static_cast<int64_t>(sliceStart));
    const bool ranOn = start <= previous && end > previous;
    if (!begins && !ranOn) continue;
    const int index = static_cast<int>(e.parameter);
    // A learned controller's later write stands.
    if (learnedStamp_[index] > scheduledStamp(e, pastTheEnd ? end : int64_t{sliceStart})) continue;
    applyingScheduled_ = true;
    SetUlkParameter(e.parameter, clampParameter(index, Globals()->GetParameter(e.parameter)));
    applyingScheduled_ = false;
  }
}

void UlkBase::SetScheduledParameterValue(AUElement& inElement, const AudioUnitParameterEvent& inEvent,
                                         AudioUnitParameterValue inValue, UInt32 inFrame) {
  if (&inElement != Globals() || inEvent.parameter >= static_cast<AudioUnitParameterID>(kNumParams)) {
    MusicDeviceBase::SetScheduledParameterValue(inElement, inEvent, inValue, inFrame);
    return;
  }
  // The walk writes every event it has begun before each slice: a value the host set since the
  // render began, or a learned controller set after the event's own frame, stays.
  const int index = static_cast<int>(inEvent.parameter);
  RenderWrite writing(renderWrites_);
  if (hostSetSinceRenderBegan(index) || learnedStamp_[index] > scheduledStamp(inEvent, inFrame)) return;
  MusicDeviceBase::SetScheduledParameterValue(inElement, inEvent, inValue, inFrame);
  keepHostSets(index, renderSetsSeen_[index]);
}

OSStatus UlkBase::ProcessScheduledSlice(void*, UInt32 inStartFrameInBuffer,
                                        UInt32 inSliceFramesToProcess, UInt32) {
  if (!sliceList_) return noErr;
  sliceStart_ = inStartFrameInBuffer;
  applyScheduledEvents(inStartFrameInBuffer, false);

  // Render the slice with every buffer's data pointer moved past the frames already rendered.
  AudioBufferList& list = *sliceList_;
  for (UInt32 i = 0; i < list.mNumberBuffers; ++i) {
    if (!list.mBuffers[i].mData) continue;
    list.mBuffers[i].mData = static_cast<Float32*>(list.mBuffers[i].mData) +
                             inStartFrameInBuffer * list.mBuffers[i].mNumberChannels;
  }
  const OSStatus result = ProcessBufferLists(*sliceFlags_, list, list, inSliceFramesToProcess);
  for (UInt32 i = 0; i < list.mNumberBuffers; ++i) {
    if (!list.mBuffers[i].mData) continue;
    list.mBuffers[i].mData = static_cast<Float32*>(list.mBuffers[i].mData) -
                             inStartFrameInBuffer * list.mBuffers[i].mNumberChannels;
  }
  if (result != noErr) sliceResult_ = result;
  return result;
}

OSStatus UlkBase::ProcessBufferLists(AudioUnitRenderActionFlags&, const AudioBufferList& inBuffer,
                                     AudioBufferList& outBuffer, UInt32 inFramesToProcess) {
  Float64 beat = 0.0, tempo = 0.0;
  if (CallHostBeatAndTempo(&beat, &tempo) != noErr || !std::isfinite(tempo) || tempo < 20.0 ||
      tempo > 999.0) {
    tempo = kFallbackTempo;
  }
  engine_->setTempo(static_cast<float>(tempo));
  renderFrames(inBuffer, outBuffer, inFramesToProcess);
  return noErr;
}

void UlkBase::renderFrames(const AudioBufferList& inBuffer, AudioBufferList& outBuffer, UInt32 frames) {
  const UInt32 buffers = outBuffer.mNumberBuffers;
  if (inBuffer.mNumberBuffers != buffers || (buffers != 1 && buffers != 2)) return;
  for (UInt32 b = 0; b < buffers; ++b) {
    if (!outBuffer.mBuffers[b].mData) return;
  }
  auto* left = static_cast<Float32*>(outBuffer.mBuffers[0].mData);
  auto* right = buffers == 2 ? static_cast<Float32*>(outBuffer.mBuffers[1].mData) : nullptr;
  for (UInt32 i = 0; i < frames; ++i) {
    midiFrame_ = sliceStart_ + i;
    ProcessMidiEventPerSample();
    float l = 0.0f, r = 0.0f;
    engine_->process(&l, &r);
    left[i] = l;
    if (right) right[i] = r;
  }
}

OSStatus UlkBaseDispatch(ComponentParameters* params, UlkBase* object) {
  return ComponentEntryPoint<UlkBase>::Dispatch(params, object);
}

}  // namespace ulk
