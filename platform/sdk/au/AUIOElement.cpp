/*
 * Carries audio between a unit and its neighbours through one AudioBufferList, aimed either at the
 * element's own storage or at someone else's buffers. AllocateBuffer fixes the storage size;
 * PrepareBuffer then re-aims the list at that storage for one slice, which PullInput does before
 * it asks a callback or a connected unit for samples. A change of channel count or interleaving
 * drops the storage, so AllocateBuffer has to run again before the next pull.
 */
#include "platform/sdk/au/AUIOElement.h"

AUIOElement::AUIOElement(AUBase* audioUnit) : AUElement(audioUnit) {
  ResizeList(GetStreamFormat().NumberChannelStreams());
}

void AUIOElement::ResizeList(UInt32 numberBuffers) {
  // One AudioBuffer's worth of room for the header, then the buffers.
  mListStorage.assign(numberBuffers + 1, AudioBuffer{});
  // The assign may move the storage, so the list pointer is taken again after it. The fresh
  // entries have null mData until PrepareBuffer or SetBufferList fills them.
  mBufferList = reinterpret_cast<AudioBufferList*>(mListStorage.data());
  mBufferList->mNumberBuffers = numberBuffers;
}

void AUIOElement::AllocateBuffer(UInt32 maxFrames) {
  const CAStreamBasicDescription& format = GetStreamFormat();
  const UInt32 streams = format.NumberChannelStreams();
  ResizeList(streams);
  mAllocatedFrames = maxFrames;
  mStorage.assign(static_cast<size_t>(maxFrames) * format.mChannelsPerFrame, 0.0f);
  PrepareBuffer(maxFrames);
}

AudioBufferList& AUIOElement::PrepareBuffer(UInt32 frames) {
  const CAStreamBasicDescription& format = GetStreamFormat();
  const UInt32 perStream = format.NumberInterleavedChannels();
  const UInt32 usable = frames <= mAllocatedFrames ? frames : mAllocatedFrames;
  for (UInt32 i = 0; i < mBufferList->mNumberBuffers; ++i) {
    AudioBuffer& b = mBufferList->mBuffers[i];
    b.mNumberChannels = perStream;
    b.mDataByteSize = usable * perStream * sizeof(Float32);
    // Buffers start mAllocatedFrames apart, however short the slice: with 512 frames allocated for
    // non-interleaved stereo, a 128-frame slice gives two buffers of 512 bytes each, starting at
    // samples 0 and 512.
    b.mData = mStorage.empty()
                  ? nullptr
                  : mStorage.data() + static_cast<size_t>(i) * mAllocatedFrames * perStream;
  }
  return *mBufferList;
}

// Takes over pointers and sizes, not samples, so the caller's memory must outlive its use here.
// Entries are overwritten as they are checked; after false, call PrepareBuffer before using the
// list.
bool AUIOElement::SetBufferList(const AudioBufferList& external) {
  if (external.mNumberBuffers < mBufferList->mNumberBuffers) return false;
  for (UInt32 i = 0; i < mBufferList->mNumberBuffers; ++i) {
    if (!external.mBuffers[i].mData) return false;
    mBufferList->mBuffers[i] = external.mBuffers[i];
  }
  return true;
}

void AUIOElement::CopyBufferListTo(AudioBufferList& list) const {
  const UInt32 n = list.mNumberBuffers < mBufferList->mNumberBuffers ? list.mNumberBuffers
                                                                      : mBufferList->mNumberBuffers;
  for (UInt32 i = 0; i < n; ++i) list.mBuffers[i] = mBufferList->mBuffers[i];
}

Float32* AUIOElement::GetChannelData(UInt32 index) {
  if (index >= mBufferList->mNumberBuffers) return nullptr;
  return static_cast<Float32*>(mBufferList->mBuffers[index].mData);
}

OSStatus AUIOElement::SetStreamFormat(const CAStreamBasicDescription& format) {
  // A copy, not a reference, because the base call can overwrite the format it is compared with. A
  // new sample rate alone keeps the storage, whose size depends on frames and channels.
  const CAStreamBasicDescription previous = GetStreamFormat();
  const OSStatus result = AUElement::SetStreamFormat(format);
  if (result == noErr && (format.mChannelsPerFrame != previous.mChannelsPerFrame ||
                          format.IsInterleaved() != previous.IsInterleaved())) {
    // The old storage no longer matches the format: the unit reallocates when it initialises.
    mStorage.clear();
    mAllocatedFrames = 0;
    ResizeList(format.NumberChannelStreams());
  }
  return result;
}

void AUInputElement::SetConnection(const AudioUnitConnection& connection) {
  mConnection = connection;
}

// Neither setter clears the other's source: PullInput prefers the callback, and a null proc brings
// a connection back into use.
void AUInputElement::SetInputCallback(AURenderCallback proc, void* refCon) {
  mInputProc = proc;
  mInputRefCon = refCon;
}

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& ioActionFlags,
                                   const AudioTimeStamp& inTimeStamp, AudioUnitElement inElement,
                                   UInt32 inNumberFrames) {
  if (!IsActive()) return kAudioUnitErr_NoConnection;
  // PrepareBuffer would only clamp the sizes, while the source is still asked for inNumberFrames,
  // so an oversized slice has to stop here.
  if (inNumberFrames > GetAllocatedFrames()) return kAudioUnitErr_TooManyFramesToProcess;
  AudioBufferList& list = PrepareBuffer(inNumberFrames);
  // Kept because the source receives the list itself and can change its count.
  const UInt32 buffers = list.mNumberBuffers;
  OSStatus result;
  if (mInputProc) {
    result = mInputProc(mInputRefCon, &ioActionFlags, &inTimeStamp, inElement, inNumberFrames,
                        &list);
  } else {
    result = AudioUnitRender(mConnection.sourceAudioUnit, &ioActionFlags, &inTimeStamp,
                             mConnection.sourceOutputNumber, inNumberFrames, &list);
  }
  if (result != noErr) return result;
  // The source may point the list at its own buffers, but not shrink or empty it.
  if (list.mNumberBuffers != buffers) return kAudio_ParamError;
  for (UInt32 i = 0; i < buffers; ++i) {
    if (!list.mBuffers[i].mData) return kAudio_ParamError;
  }
  return noErr;
}
