/*
 * Runs an effect's render cycle: pull the input, then copy it through or process it into the
 * output. Initialize has to run before rendering with scheduled parameters, because it sizes the
 * two slice lists that ProcessScheduledSlice fills. Render passes its buffers through a
 * SliceContext to ProcessForScheduledParams, and ProcessScheduledSlice turns them into views of
 * one slice for ProcessBufferLists. The bypass flag is atomic, so SetProperty can change it while
 * Render reads it.
 */
#include "platform/sdk/au/AUEffectBase.h"

#include <algorithm>
#include <cstring>

namespace {

// The list's header takes the room of one AudioBuffer, so the storage needs one entry more than
// the buffers it is to hold: three entries for two buffers.
AudioBufferList& asList(std::vector<AudioBuffer>& storage) {
  return *reinterpret_cast<AudioBufferList*>(storage.data());
}

// Points slice at frames [start, start + frames) of source.
void viewSlice(const AudioBufferList& source, std::vector<AudioBuffer>& slice, UInt32 start,
               UInt32 frames) {
  AudioBufferList& list = asList(slice);
  // The count is limited to what the storage can hold, so storage must not be empty;
  // ProcessScheduledSlice checks that first.
  list.mNumberBuffers = std::min<UInt32>(source.mNumberBuffers,
                                         static_cast<UInt32>(slice.size() - 1));
  for (UInt32 i = 0; i < list.mNumberBuffers; ++i) {
    const AudioBuffer& b = source.mBuffers[i];
    const UInt32 channels = b.mNumberChannels ? b.mNumberChannels : 1;
    list.mBuffers[i].mNumberChannels = b.mNumberChannels;
    // The offset counts samples, not frames: start 64 in an interleaved stereo buffer skips 128
    // floats. A channel count of 0 is treated as 1.
    list.mBuffers[i].mData = static_cast<Float32*>(b.mData) + size_t(start) * channels;
    list.mBuffers[i].mDataByteSize = frames * channels * sizeof(Float32);
  }
}

}  // namespace

AUEffectBase::AUEffectBase(AudioComponentInstance inInstance, bool inProcessesInPlace)
    : AUBase(inInstance, 1, 1) {
  // Set in the body because a member of the base class cannot stand in this constructor's
  // initialiser list.
  mProcessesInPlace = inProcessesInPlace;
}

OSStatus AUEffectBase::Initialize() {
  const UInt32 ins = GetInput(0)->GetStreamFormat().NumberChannels();
  const UInt32 outs = GetOutput(0)->GetStreamFormat().NumberChannels();
  if (ins != outs) return kAudioUnitErr_FormatNotSupported;
  // Allocated here so that rendering does not have to allocate. The extra entry makes room for the
  // list header, as asList needs.
  mSliceInput.assign(GetInput(0)->GetStreamFormat().NumberChannelStreams() + 1, AudioBuffer{});
  mSliceOutput.assign(GetOutput(0)->GetStreamFormat().NumberChannelStreams() + 1, AudioBuffer{});
  return noErr;
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                       AudioUnitElement inElement, UInt32& outDataSize,
                                       Boolean& outWritable) {
  if (inID == kAudioUnitProperty_BypassEffect) {
    if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    outDataSize = sizeof(UInt32);
    outWritable = true;
    return noErr;
  }
  return AUBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, void* outData) {
  if (inID == kAudioUnitProperty_BypassEffect) {
    const UInt32 value = ShouldBypassEffect() ? 1 : 0;
    std::memcpy(outData, &value, sizeof(value));
    return noErr;
  }
  return AUBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, const void* inData,
                                   UInt32 inDataSize) {
  if (inID == kAudioUnitProperty_BypassEffect) {
    if (inScope != kAudioUnitScope_Global) return kAudioUnitErr_InvalidScope;
    if (inDataSize != sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
    UInt32 value;
    std::memcpy(&value, inData, sizeof(value));
    const bool bypass = value != 0;
    // Setting the value it already has succeeds without a reset or a notification.
    if (bypass != ShouldBypassEffect()) {
      // Leaving bypass starts the processing from a clean state.
      if (!bypass && IsInitialized()) Reset(kAudioUnitScope_Global, 0);
      // The flag changes after the reset, so a render that reads it in the meantime still takes
      // the bypass path.
      SetBypassEffect(bypass);
      PropertyChanged(inID, inScope, inElement);
    }
    return noErr;
  }
  return AUBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags,
                              const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames) {
  if (!HasInput(0)) return kAudioUnitErr_NoConnection;
  const OSStatus pulled = GetInput(0)->PullInput(ioActionFlags, inTimeStamp, 0, inNumberFrames);
  if (pulled != noErr) return pulled;
  const AudioBufferList& input = GetInput(0)->GetBufferList();
  AudioBufferList& output = GetOutput(0)->GetBufferList();
  if (ShouldBypassEffect()) {
    // The qualified name calls this class's copying version even when a subclass overrides
    // ProcessBufferLists.
    return AUEffectBase::ProcessBufferLists(ioActionFlags, input, output, inNumberFrames);
  }
  if (mParamList.empty()) return ProcessBufferLists(ioActionFlags, input, output, inNumberFrames);
  // The context lives on this stack frame, so its pointer must not be kept beyond the call.
  SliceContext context{&ioActionFlags, &input, &output};
  return ProcessForScheduledParams(mParamList, inNumberFrames, &context) ? noErr : -1;
}

OSStatus AUEffectBase::ProcessScheduledSlice(void* inUserData, UInt32 inStartFrameInBuffer,
                                             UInt32 inSliceFramesToProcess, UInt32) {
  auto* context = static_cast<SliceContext*>(inUserData);
  // Fewer than two entries leave no room for a buffer after the header, as before Initialize has
  // run.
  if (mSliceInput.size() < 2 || mSliceOutput.size() < 2) return kAudioUnitErr_Uninitialized;
  // The views point into the render's own buffers, so no samples are copied. For start 128 and 64
  // frames, the subclass sees a list whose first frame is frame 128.
  viewSlice(*context->input, mSliceInput, inStartFrameInBuffer, inSliceFramesToProcess);
  viewSlice(*context->output, mSliceOutput, inStartFrameInBuffer, inSliceFramesToProcess);
  return ProcessBufferLists(*context->flags, asList(mSliceInput), asList(mSliceOutput),
                            inSliceFramesToProcess);
}

OSStatus AUEffectBase::ProcessBufferLists(AudioUnitRenderActionFlags&,
                                          const AudioBufferList& inBuffer,
                                          AudioBufferList& outBuffer, UInt32 inFramesToProcess) {
  // With unequal buffer counts just the common ones are copied, and further output buffers stay
  // untouched.
  const UInt32 n = std::min(inBuffer.mNumberBuffers, outBuffer.mNumberBuffers);
  for (UInt32 i = 0; i < n; ++i) {
    const AudioBuffer& in = inBuffer.mBuffers[i];
    AudioBuffer& out = outBuffer.mBuffers[i];
    const UInt32 channels = in.mNumberChannels ? in.mNumberChannels : 1;
    const size_t bytes = size_t(inFramesToProcess) * channels * sizeof(Float32);
    // When processing in place both pointers are equal and there is nothing to copy. memmove also
    // allows buffers that partly overlap. For 512 mono frames it moves 2048 bytes, which the
    // output buffer must have room for.
    if (in.mData != out.mData && in.mData && out.mData) std::memmove(out.mData, in.mData, bytes);
  }
  return noErr;
}
