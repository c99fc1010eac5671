/*
 * Maps Audio Unit parameter unit codes to fixed short labels and copies Core Foundation strings
 * into std::string; the custom unit is the one case where the first job relies on the second.
 */
#include "host/au/AuUnits.h"

namespace host::au {

std::string cfText(CFStringRef text) {
    if (!text) return {};
    // The UTF-8 text and its terminating null have to fit in these 512 bytes. CFStringGetCString
    // fails rather than truncating, so a longer text comes back empty, just as a null one does.
    char buffer[512];
    if (!CFStringGetCString(text, buffer, sizeof(buffer), kCFStringEncodingUTF8)) return {};
    return buffer;
}

std::string unitName(AudioUnitParameterUnit unit, CFStringRef customName) {
    switch (unit) {
    case kAudioUnitParameterUnit_Generic: return "";
    case kAudioUnitParameterUnit_Indexed: return "";
    case kAudioUnitParameterUnit_Boolean: return "on/off";
    case kAudioUnitParameterUnit_Percent: return "%";
    case kAudioUnitParameterUnit_Seconds: return "s";
    case kAudioUnitParameterUnit_SampleFrames: return "samples";
    case kAudioUnitParameterUnit_Phase: return "deg";
    case kAudioUnitParameterUnit_Rate: return "x";
    case kAudioUnitParameterUnit_Hertz: return "Hz";
    case kAudioUnitParameterUnit_Cents: return "cents";
    case kAudioUnitParameterUnit_RelativeSemiTones: return "semitones";
    case kAudioUnitParameterUnit_MIDINoteNumber: return "note";
    case kAudioUnitParameterUnit_MIDIController: return "cc";
    case kAudioUnitParameterUnit_Decibels: return "dB";
    case kAudioUnitParameterUnit_LinearGain: return "gain";
    case kAudioUnitParameterUnit_Degrees: return "deg";
    case kAudioUnitParameterUnit_EqualPowerCrossfade: return "xfade";
    case kAudioUnitParameterUnit_MixerFaderCurve1: return "fader";
    case kAudioUnitParameterUnit_Pan: return "pan";
    case kAudioUnitParameterUnit_Meters: return "m";
    case kAudioUnitParameterUnit_AbsoluteCents: return "cents";
    case kAudioUnitParameterUnit_Octaves: return "octaves";
    case kAudioUnitParameterUnit_BPM: return "BPM";
    case kAudioUnitParameterUnit_Beats: return "beats";
    case kAudioUnitParameterUnit_Milliseconds: return "ms";
    case kAudioUnitParameterUnit_Ratio: return "ratio";
    // A custom unit without a name gives an empty label too, since cfText accepts null.
    case kAudioUnitParameterUnit_CustomUnit: return cfText(customName);
    // Codes without a case print no unit instead of failing.
    default: return "";
    }
}

}  // namespace host::au
