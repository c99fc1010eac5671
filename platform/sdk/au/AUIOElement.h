// Input and output elements: a stream format with the buffers that carry it. Buffers are sized
// for the maximum frames per slice when the unit initialises, so render never allocates.
#pragma once

#include "platform/sdk/au/AUElement.h"

#include <vector>

class AUIOElement : public AUElement {
 public:
  explicit AUIOElement(AUBase* audioUnit);

  // Sizes the element's own buffers for maxFrames of its format (main thread).
  void AllocateBuffer(UInt32 maxFrames);
  UInt32 GetAllocatedFrames() const { return mAllocatedFrames; }

  // ---- Render (audio thread) ----
  // Points the buffer list at the element's own buffers, sized for frames.
  AudioBufferList& PrepareBuffer(UInt32 frames);
  // Points the buffer list at the caller's buffers (as many as the format has); false when the
  // caller's list has too few buffers or a null one.
  bool SetBufferList(const AudioBufferList& external);
  // Gives the caller's list the element's buffer pointers and sizes.
  void CopyBufferListTo(AudioBufferList& list) const;
  AudioBufferList& GetBufferList() { return *mBufferList; }
  const AudioBufferList& GetBufferList() const { return *mBufferList; }
  // Channel (buffer) number index of the current buffer list; null past the end.
  Float32* GetChannelData(UInt32 index);

  OSStatus SetStreamFormat(const CAStreamBasicDescription& format) override;

 private:
  void ResizeList(UInt32 numberBuffers);

  std::vector<Float32> mStorage;
  std::vector<AudioBuffer> mListStorage;  // header and buffers of mBufferList
  AudioBufferList* mBufferList = nullptr;
  UInt32 mAllocatedFrames = 0;
};

class AUInputElement : public AUIOElement {
 public:
  explicit AUInputElement(AUBase* audioUnit) : AUIOElement(audioUnit) {}

  // ---- Sources (main thread) ----
  void SetConnection(const AudioUnitConnection& connection);
  void SetInputCallback(AURenderCallback proc, void* refCon);
  const AudioUnitConnection& GetConnection() const { return mConnection; }
  AURenderCallbackStruct GetInputCallback() const { return {mInputProc, mInputRefCon}; }
  bool IsActive() const { return mInputProc != nullptr || mConnection.sourceAudioUnit != nullptr; }

  // Fetches frames of input into the buffer list from the render callback or the connected unit
  // (audio thread). Without a source: kAudioUnitErr_NoConnection.
  OSStatus PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                     AudioUnitElement inElement, UInt32 inNumberFrames);

 private:
  AudioUnitConnection mConnection{};
  AURenderCallback mInputProc = nullptr;
  void* mInputRefCon = nullptr;
};

class AUOutputElement : public AUIOElement {
 public:
  explicit AUOutputElement(AUBase* audioUnit) : AUIOElement(audioUnit) {}
};
