/*
 * Builds and compares stream formats, keeping the byte counts in step with the channel layout.
 * Changes of layout go through ChangeNumberChannels, which derives those counts from the sample
 * size and the frames per packet.
 */
#include "platform/sdk/au/CAStreamBasicDescription.h"

#include <cstring>

CAStreamBasicDescription::CAStreamBasicDescription() : AudioStreamBasicDescription{} {}

CAStreamBasicDescription::CAStreamBasicDescription(const AudioStreamBasicDescription& desc)
    : AudioStreamBasicDescription(desc) {}

CAStreamBasicDescription::CAStreamBasicDescription(double sampleRate, UInt32 numChannels,
                                                   bool interleaved)
    : AudioStreamBasicDescription{} {
  mSampleRate = sampleRate;
  mFormatID = kAudioFormatLinearPCM;
  mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
  mFramesPerPacket = 1;
  mBitsPerChannel = 32;
  // Has to come last, since it computes from mBitsPerChannel and mFramesPerPacket; with those
  // still 0 the byte counts would be 0.
  ChangeNumberChannels(numChannels, interleaved);
}

CAStreamBasicDescription CAStreamBasicDescription::CanonicalFloat(double sampleRate,
                                                                  UInt32 numChannels) {
  return CAStreamBasicDescription(sampleRate, numChannels, false);
}

void CAStreamBasicDescription::ChangeNumberChannels(UInt32 numChannels, bool interleaved) {
  const UInt32 sampleBytes = mBitsPerChannel / 8;
  mChannelsPerFrame = numChannels;
  // A frame's bytes are counted per buffer: 32-bit stereo has 8 bytes per frame when interleaved,
  // but 4 when each channel has a buffer of its own.
  if (interleaved) {
    mFormatFlags &= ~kAudioFormatFlagIsNonInterleaved;
    mBytesPerFrame = sampleBytes * numChannels;
  } else {
    mFormatFlags |= kAudioFormatFlagIsNonInterleaved;
    mBytesPerFrame = sampleBytes;
  }
  mBytesPerPacket = mBytesPerFrame * mFramesPerPacket;
}

bool CAStreamBasicDescription::operator==(const AudioStreamBasicDescription& other) const {
  // An exact match with no wildcard for zero fields. Mono formats that differ only in the
  // non-interleaved flag are unequal, though their bytes are laid out alike.
  return mSampleRate == other.mSampleRate && mFormatID == other.mFormatID &&
         mFormatFlags == other.mFormatFlags && mBytesPerPacket == other.mBytesPerPacket &&
         mFramesPerPacket == other.mFramesPerPacket && mBytesPerFrame == other.mBytesPerFrame &&
         mChannelsPerFrame == other.mChannelsPerFrame && mBitsPerChannel == other.mBitsPerChannel;
}
