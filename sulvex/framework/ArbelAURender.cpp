// The audio-thread side of the Audio Unit shell: the render in 2 ms slices with the host's
// sample-stamped parameter changes, the host time record, queued MIDI, and the block-size and
// format changes that keep the instance in step with the host.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sulvex/framework/ArbelAU.h"
#include "sulvex/framework/BeatHelpers.h"
#include "sulvex/framework/DenormalScope.h"
#include "sulvex/framework/ImplementerConstants.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/RenderThread.h"

namespace Arbel {

UInt32 ArbelAU::sliceFrames(double sampleRate, UInt32 frames) {
    // Below 500 Hz a 2 ms slice holds no whole frame: one frame is the shortest slice.
    UInt32 slice = std::max<UInt32>(1, static_cast<UInt32>(static_cast<float>(sampleRate) * 0.002f));
    // A block shorter than two slices is processed whole. At 44100 Hz a slice is 88 frames, so 175
    // frames form one slice and 176 form two. A block of 512 gives five slices of 88 and a last
    // one of 72.
    if (frames < 2 * slice) slice = frames;
    return slice;
}

void ArbelAU::prepareBlockSize(UInt32 frames) {
    // Recorded even without an instance, because Render compares each block with it to decide
    // whether the size must be raised.
    m_largestFrames = frames;
    if (!m_instance) return;
    // The block size changes only while the instance is suspended, and processing resumes with the
    // new size in place.
    m_instance->suspend();
    m_instance->setBlockSize(static_cast<long>(frames));
    m_instance->resume();
}

OSStatus ArbelAU::Render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp, UInt32 frames) {
    RenderThreadScope renderScope;
    DenormalScope denormals;
    // Kept because getTimeInfo takes its sample position from here, later in this same call.
    m_timeStamp = timeStamp;
    if (m_instance) {
        std::unique_lock<std::mutex> lock(m_midiLock, std::try_to_lock);
        if (lock.owns_lock()) {
            for (int i = m_midiCount - 1; i >= 0; --i) m_instance->processMidiEvent(&m_midi[i]);
            m_midiCount = 0;
        }
    }

    AUInputElement* input = HasInput(0) ? GetInput(0) : nullptr;
    AUOutputElement* output = Outputs().GetNumberOfElements() > 0 ? GetOutput(0) : nullptr;
    if (!input || !output) throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    // The input has to be pulled before its buffers are read below. A failed pull returns its
    // status, and the host values stay in their slots for a later render.
    const OSStatus pulled = input->PullInput(flags, timeStamp, 0, frames);
    if (pulled != noErr) return pulled;
    AudioBufferList& in = input->GetBufferList();
    AudioBufferList& out = output->GetBufferList();
    if (in.mNumberBuffers < 2 || out.mNumberBuffers < 2 || !in.mBuffers[0].mData || !in.mBuffers[1].mData ||
        !out.mBuffers[0].mData || !out.mBuffers[1].mData)
        throw static_cast<OSStatus>(-1);
    for (int c = 0; c < 2; ++c) {
        m_inputs[c] = static_cast<float*>(in.mBuffers[c].mData);
        m_outputs[c] = static_cast<float*>(out.mBuffers[c].mData);
    }
    // A host may send a block larger than it announced. The instance is then prepared for it here,
    // before any audio is processed.
    if (frames > m_largestFrames) prepareBlockSize(frames);
    if (!m_instance) return noErr;

    // Draining waits until the input is known to be good and an instance exists, so no value
    // leaves its slot for a block that is not rendered.
    m_hostValues->drainInto(m_events, m_instance.get());
    AudioBusInformation bus(m_inputs, 1, m_outputs, 1, static_cast<int>(frames));
    getTimeInfo(&bus.time);

    const double rate = m_sampleRate.load();
    if (m_events.getNumEvents() > 0) {
        int s = Helpers::getSamplesToNexBeat(bus.time.samplePosition, bus.time.tempo, rate, Helpers::kHalfBeat);
        // Events without an offset of their own move to the next half beat if it falls inside this
        // block and the transport is playing. With s = 200 in a 512-frame block at 44100 Hz,
        // offset 0 becomes 200 and the event applies before the third slice, frames 176 to 263,
        // which holds frame 199. With s = 600, or with the transport stopped, the offset stays 0.
        if (s > static_cast<int>(frames) || !bus.time.playing || s < 0) s = 0;
        for (int i = m_events.getNumEvents() - 1; i >= 0; --i) {
            ParameterSetEvent* e = m_events.getEvent(i);
            if (e->sampleOffset == 0) e->sampleOffset = s;
        }
    }

    // Read once per block, so a bypass switched during the render takes effect at the next block
    // and never between two slices.
    const bool bypassed = m_bypass.load() != 0;
    const UInt32 slice = sliceFrames(rate, frames);
    UInt32 remaining = frames;
    while (remaining > 0) {
        const UInt32 n = std::min(slice, remaining);
        // The bus was built with the whole block's length, so each pass has to set the length of
        // its own slice; the last one may be shorter.
        bus.frames = static_cast<int32_t>(n);
        // Due when the offset falls below 1: an event at offset o applies before the slice that
        // holds frame o - 1. Values a state load superseded are dropped; while a load runs, the
        // values wait for a later slice.
        uint64_t superseded = 0;
        if (m_hostValues->beginApply(superseded)) {
            m_events.applyDueEvents(static_cast<int>(n), superseded);
            m_hostValues->endApply();
        }
        if (!bypassed) {
            m_instance->processAudio(bus);
        } else {
            // A bypassed effect passes its input through unchanged.
            for (int c = 0; c < 2; ++c) {
                float* src = c == 0 ? bus.inputs[0].getLeft() : bus.inputs[0].getRight();
                float* dst = c == 0 ? bus.outputs[0].getLeft() : bus.outputs[0].getRight();
                // In-place buffers need no copy, and memmove tolerates buffers that partly
                // overlap.
                if (src != dst) std::memmove(dst, src, n * sizeof(float));
            }
        }
        // The pointers and the clock move on together, so the next slice sees the time of its
        // first frame. Only the copy in bus.time advances; m_time keeps the values from the start
        // of the block.
        bus.advanceInput(static_cast<int>(n));
        bus.advanceOutput(static_cast<int>(n));
        bus.time.samplePosition += n;
        bus.time.samplesToNextBeat -= static_cast<int32_t>(n);
        remaining -= n;
    }
    // Applied events go first, so the list handed to forgetApplied holds just those still waiting
    // for a later block.
    m_events.removeAppliedEvents();
    m_hostValues->forgetApplied(m_events, m_instance.get());
    return noErr;
}

void ArbelAU::getTimeInfo(CHostTimeInfo* info) {
    m_time.samplePosition = m_timeStamp.mSampleTime;
    // This tempo stands when the host supplies none. Other fields have no such reset: if a host
    // callback fails, they keep what an earlier call stored.
    m_time.tempo = 10.f;
    Float64 beat = 0.0, tempo = 0.0;
    if (CallHostBeatAndTempo(&beat, &tempo) == noErr) {
        m_time.tempo = static_cast<float>(tempo);
        m_time.musicalPosition = beat;
    }
    UInt32 delta = 0, denominator = 0;
    Float32 numerator = 0.f;
    Float64 downBeat = 0.0;
    if (CallHostMusicalTimeLocation(&delta, &numerator, &denominator, &downBeat) == noErr) {
        // Uses the tempo and beat position stored just above, so this query has to follow the beat
        // and tempo query.
        m_time.samplesToNextBeat =
            Helpers::getSamplesToNextBeat(m_time.tempo, m_time.musicalPosition, m_sampleRate.load());
        // A numerator out of all reason (or not a number) is bounded before it becomes an integer.
        m_time.timeSigNumerator = std::isfinite(numerator)
                                      ? static_cast<int32_t>(std::clamp(numerator, 0.f, kMaxTimeSigNumerator))
                                      : 0;
        m_time.timeSigDenominator = static_cast<int32_t>(denominator);
    }
    Boolean playing = false, changed = false, cycling = false;
    Float64 sample = 0.0, cycleStart = 0.0, cycleEnd = 0.0;
    if (CallHostTransportState(&playing, &changed, &sample, &cycling, &cycleStart, &cycleEnd) == noErr) {
        m_time.transportChanged = changed != 0;
        m_time.playing = playing != 0;
        m_time.cycleActive = cycling != 0;
    }
    // A null pointer is allowed and refreshes only the shell's own record.
    if (info) *info = m_time;
}

OSStatus ArbelAU::HandleMidiEvent(UInt8 status, UInt8 channel, UInt8 data1, UInt8 data2, UInt32 startFrame) {
    if (!m_instance) return kAudioUnitErr_Uninitialized;
    std::unique_lock<std::mutex> lock(m_midiLock, std::try_to_lock);
    // A dropped event still returns noErr, so the loss shows only in the counter.
    if (!lock.owns_lock() || m_midiCount >= kMidiCapacity) {
        m_midiDropped.fetch_add(1);
        return noErr;
    }
    ArbelMidiEvent& e = m_midi[m_midiCount++];
    // Slots are reused after each render, so the old event is cleared before the new one is filled
    // in.
    e = ArbelMidiEvent{};
    e.type = 1;
    e.byteSize = 24;
    // Limited so that a large unsigned offset cannot turn negative: 3000000000 becomes 2147483647.
    e.deltaFrames = static_cast<int32_t>(std::min<UInt32>(startFrame, INT32_MAX));
    // The status arrives without its channel, and the two are joined into one byte: 0x90 with
    // channel 2 gives 0x92. Data bytes are cut to seven bits, so 200 becomes 72.
    e.midiData[0] = static_cast<char>(status | channel);
    e.midiData[1] = static_cast<char>(data1 & 0x7F);
    e.midiData[2] = static_cast<char>(data2 & 0x7F);
    e.noteOffVelocity = 64;
    return noErr;
}

void ArbelAU::SetMaxFramesPerSlice(UInt32 frames) {
    AUEffectBase::SetMaxFramesPerSlice(frames);
    // Replaces the recorded size even when the new one is smaller, so a later block above it makes
    // Render prepare again.
    prepareBlockSize(frames);
}

OSStatus ArbelAU::ChangeStreamFormat(AudioUnitScope scope, AudioUnitElement element,
                                     const CAStreamBasicDescription& oldFormat,
                                     const CAStreamBasicDescription& newFormat) {
    if (newFormat.mSampleRate != oldFormat.mSampleRate) {
        // Written as a negated range test so that a rate that is not a number is refused too;
        // every comparison with NaN is false.
        if (!(newFormat.mSampleRate >= kMinSampleRate && newFormat.mSampleRate <= kMaxSampleRate))
            return kAudioUnitErr_FormatNotSupported;
        m_sampleRate = newFormat.mSampleRate;
        if (m_instance) m_instance->setSampleRate(static_cast<float>(newFormat.mSampleRate));
    }
    if (newFormat.NumberChannels() == oldFormat.NumberChannels())
        return AUEffectBase::ChangeStreamFormat(scope, element, oldFormat, newFormat);
    const UInt32 channels = newFormat.NumberChannels();
    // A changed channel count passes only if the new count is two, on the input or the output
    // scope, since m_numInputs is also 2. Render relies on two channels on each side.
    const bool valid = (scope == kAudioUnitScope_Input && (channels == 2 || channels == static_cast<UInt32>(m_numInputs))) ||
                       (scope == kAudioUnitScope_Output && channels == 2);
    if (!valid) return kAudioUnitErr_FormatNotSupported;
    return AUEffectBase::ChangeStreamFormat(scope, element, oldFormat, newFormat);
}

}  // namespace Arbel
