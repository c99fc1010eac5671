// Core Audio data types: stream descriptions, buffer lists, time stamps.
// Layouts are those of the 64-bit platform; the static_asserts pin them.
#pragma once

#include <CoreServices/Components.h>

#include <cstddef>

// Describes audio as it passes between host and unit. An AudioStreamBasicDescription states the
// sample format, an AudioBufferList points at the memory holding the samples, and an
// AudioTimeStamp says when they belong. Sizes and field order are fixed because separately built
// binaries exchange these structures.
enum : UInt32 {
  kAudioFormatLinearPCM = FourCharCodeOf("lpcm"),
};

enum : UInt32 {
  kAudioFormatFlagIsFloat = 1u << 0,
  kAudioFormatFlagIsBigEndian = 1u << 1,
  kAudioFormatFlagIsSignedInteger = 1u << 2,
  kAudioFormatFlagIsPacked = 1u << 3,
  kAudioFormatFlagIsAlignedHigh = 1u << 4,
  kAudioFormatFlagIsNonInterleaved = 1u << 5,
  kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
  kLinearPCMFormatFlagIsFloat = kAudioFormatFlagIsFloat,
  kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked,
  kLinearPCMFormatFlagIsNonInterleaved = kAudioFormatFlagIsNonInterleaved,
};

struct AudioStreamBasicDescription {
  Float64 mSampleRate;
  UInt32 mFormatID;
  UInt32 mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  // Counts the frame within one buffer: 32-bit stereo takes 8 bytes interleaved, but 4 with
  // kAudioFormatFlagIsNonInterleaved, where each channel has its own buffer.
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40, "AudioStreamBasicDescription layout");

struct AudioBuffer {
  UInt32 mNumberChannels;
  UInt32 mDataByteSize;
  void* mData;
};
static_assert(sizeof(AudioBuffer) == 16, "AudioBuffer layout");

// mBuffers really holds mNumberBuffers entries; allocate with AudioBufferListSize().
struct AudioBufferList {
  UInt32 mNumberBuffers;
  AudioBuffer mBuffers[1];
};
static_assert(sizeof(AudioBufferList) == 24, "AudioBufferList layout");

// Starts from offset 8, which includes the padding after the count, and adds 16 per buffer: 2
// buffers take 40 bytes. Zero is treated as one, giving 24, so the result never falls below
// sizeof(AudioBufferList).
inline size_t AudioBufferListSize(UInt32 numberBuffers) {
  return offsetof(AudioBufferList, mBuffers) +
         sizeof(AudioBuffer) * (numberBuffers > 0 ? numberBuffers : 1);
}

struct SMPTETime {
  SInt16 mSubframes;
  SInt16 mSubframeDivisor;
  UInt32 mCounter;
  UInt32 mType;
  UInt32 mFlags;
  SInt16 mHours;
  SInt16 mMinutes;
  SInt16 mSeconds;
  SInt16 mFrames;
};
static_assert(sizeof(SMPTETime) == 24, "SMPTETime layout");

enum : UInt32 {
  kAudioTimeStampSampleTimeValid = 1u << 0,
  kAudioTimeStampHostTimeValid = 1u << 1,
  kAudioTimeStampRateScalarValid = 1u << 2,
  kAudioTimeStampWordClockTimeValid = 1u << 3,
  kAudioTimeStampSMPTETimeValid = 1u << 4,
};

struct AudioTimeStamp {
  Float64 mSampleTime;
  UInt64 mHostTime;
  Float64 mRateScalar;
  UInt64 mWordClockTime;
  SMPTETime mSMPTETime;
  // Tells which of the times above are filled; check the matching bit before reading a field.
  UInt32 mFlags;
  UInt32 mReserved;
};
static_assert(sizeof(AudioTimeStamp) == 64, "AudioTimeStamp layout");
