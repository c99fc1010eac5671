/*
 * Gives instruments a default that renders silence and keeps time: Render clears the output
 * buffers and moves the sample counter on by the slice length. The channel count of an existing
 * bus is fixed, so a format change can alter only other fields, such as the sample rate.
 */
#include "platform/sdk/au/AUInstrumentBase.h"

#include <cstring>

AUInstrumentBase::AUInstrumentBase(AudioComponentInstance inInstance, UInt32 numInputs,
                                   UInt32 numOutputs, UInt32 numGroups, UInt32 numParts)
    : MusicDeviceBase(inInstance, numInputs, numOutputs, numGroups, numParts) {}

bool AUInstrumentBase::ValidFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                   const CAStreamBasicDescription& inNewFormat) {
  if (!AUBase::ValidFormat(inScope, inElement, inNewFormat)) return false;
  if (inScope == kAudioUnitScope_Input || inScope == kAudioUnitScope_Output) {
    AUElement* element = GetElement(inScope, inElement);
    if (element && element->GetStreamFormat().NumberChannels() != inNewFormat.NumberChannels())
      return false;
  }
  return true;
}

UInt32 AUInstrumentBase::SupportedNumChannels(const AUChannelInfo** outInfo) {
  if (outInfo) *outInfo = nullptr;
  return 0;
}

OSStatus AUInstrumentBase::Render(AudioUnitRenderActionFlags& ioActionFlags,
                                  const AudioTimeStamp&, UInt32 inNumberFrames) {
  for (UInt32 bus = 0; bus < Outputs().GetNumberOfElements(); ++bus) {
    AudioBufferList& list = GetOutput(bus)->GetBufferList();
    for (UInt32 i = 0; i < list.mNumberBuffers; ++i) {
      // The length comes from the slice, not from mDataByteSize: 512 frames clear 2048 bytes of a
      // one-channel buffer.
      if (list.mBuffers[i].mData)
        std::memset(list.mBuffers[i].mData, 0,
                    size_t(inNumberFrames) * list.mBuffers[i].mNumberChannels * sizeof(Float32));
    }
  }
  // A subclass that calls this to clear the buses and then adds sound has to take the flag off
  // again.
  ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
  mAbsoluteSampleFrame += inNumberFrames;
  return noErr;
}
