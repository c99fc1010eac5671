/*
 * Turns parameter indexes and stored 0..1 values into names, units and readable text. The display
 * method checks whole families of indexes first and then a switch for single ones; it undoes the
 * normalization with small formulas or picks a word from a list. Choices share one rule for
 * cutting 0..1 into equal steps, and times and rates share one formatter that knows tempo sync.
 * Values are loaded one by one with relaxed atomic reads, since the array can change during the
 * call. Nothing is cached between calls.
 */
#include "pravex/shell/programs/ParameterTable.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace OSTDIG {

namespace {

// The position is the parameter index, the same one used in stored records and in the numeric
// cases below. Moving an entry would give existing values another meaning.
const char* const kNames[kNumParams] = {
    "AmpEnv A Attack", "AmpEnv A Decay", "AmpEnv A Release", "AmpEnv A Sustain",
    "AmpEnv B Attack", "AmpEnv B Decay", "AmpEnv B Release", "AmpEnv B Sustain",
    "Arp Gate", "Arp Mode", "Arp Octave", "Arp Time",
    "Arp Velo", "Arp Wrap", "Chorus Delay", "Chorus Depth",
    "Chorus Dry/Wet", "Chorus Feedback", "Chorus Mode", "Chorus Rate",
    "Chorus Width", "Comp Attack", "Comp Ratio", "Comp Release",
    "Comp Threshold", "Delay Dry/Wet", "Delay Feedback", "Delay HighCut",
    "Delay LowCut", "Delay PingPong", "Delay Smear", "Delay Spread",
    "Delay Time Left", "Delay Time Right", "Delay Width", "Distort Amount",
    "Distort DryWet", "Distort Type", "EQ Bass", "EQ Bass Freq",
    "EQ Treble", "EQ Treble Freq", "Filter A Cutoff", "Filter A Drive",
    "Filter A Input", "Filter A Reso", "Filter A Type", "Filter A dB",
    "Filter B Cutoff", "Filter B Drive", "Filter B Input", "Filter B Reso",
    "Filter B Type", "Filter B dB", "FilterCtl Cutoff", "FilterCtl KeyTrk",
    "FilterCtl Reso", "FilterCtl WarmDrive", "LFO 1 Free", "LFO 1 Gain",
    "LFO 1 Offset", "LFO 1 Rate", "LFO 1 Wave", "LFO 2 Free",
    "LFO 2 Gain", "LFO 2 Offset", "LFO 2 Rate", "LFO 2 Wave",
    "Main Volume", "Mix A", "Mix B", "ModEnv 1 Attack",
    "ModEnv 1 Decay", "ModEnv 1 Release", "ModEnv 1 Sustain", "ModEnv 2 Attack",
    "ModEnv 2 Decay", "ModEnv 2 Release", "ModEnv 2 Sustain", "ModWheel",
    "Mono Legato", "Osc A1 Detune", "Osc A1 Fine", "Osc A1 Invert",
    "Osc A1 Note", "Osc A1 Octave", "Osc A1 Pan", "Osc A1 Phase",
    "Osc A1 Retrig", "Osc A1 Stereo", "Osc A1 Voices", "Osc A1 Volume",
    "Osc A1 Wave", "Osc A2 Detune", "Osc A2 Fine", "Osc A2 Invert",
    "Osc A2 Note", "Osc A2 Octave", "Osc A2 Pan", "Osc A2 Phase",
    "Osc A2 Retrig", "Osc A2 Stereo", "Osc A2 Voices", "Osc A2 Volume",
    "Osc A2 Wave", "Osc B1 Detune", "Osc B1 Fine", "Osc B1 Invert",
    "Osc B1 Note", "Osc B1 Octave", "Osc B1 Pan", "Osc B1 Phase",
    "Osc B1 Retrig", "Osc B1 Stereo", "Osc B1 Voices", "Osc B1 Volume",
    "Osc B1 Wave", "Osc B2 Detune", "Osc B2 Fine", "Osc B2 Invert",
    "Osc B2 Note", "Osc B2 Octave", "Osc B2 Pan", "Osc B2 Phase",
    "Osc B2 Retrig", "Osc B2 Stereo", "Osc B2 Voices", "Osc B2 Volume",
    "Osc B2 Wave", "Phaser CenterFreq", "Phaser Dry/Wet", "Phaser Feedback",
    "Phaser LFO Gain", "Phaser LFO Rate", "Phaser LR-Offset", "Phaser Spread",
    "Phaser Width", "PitchBend", "PitchBend Range", "Polyphony",
    "Porta Mode", "Porta Time", "Reverb Damp", "Reverb Dry/Wet",
    "Reverb Predelay", "Reverb Size", "Reverb Width", "Solo",
    "Sync", "xArpHold01", "xArpHold02", "xArpHold03",
    "xArpHold04", "xArpHold05", "xArpHold06", "xArpHold07",
    "xArpHold08", "xArpHold09", "xArpHold10", "xArpHold11",
    "xArpHold12", "xArpHold13", "xArpHold14", "xArpHold15",
    "xArpHold16", "xArpTransp01", "xArpTransp02", "xArpTransp03",
    "xArpTransp04", "xArpTransp05", "xArpTransp06", "xArpTransp07",
    "xArpTransp08", "xArpTransp09", "xArpTransp10", "xArpTransp11",
    "xArpTransp12", "xArpTransp13", "xArpTransp14", "xArpTransp15",
    "xArpTransp16", "xArpVelo01", "xArpVelo02", "xArpVelo03",
    "xArpVelo04", "xArpVelo05", "xArpVelo06", "xArpVelo07",
    "xArpVelo08", "xArpVelo09", "xArpVelo10", "xArpVelo11",
    "xArpVelo12", "xArpVelo13", "xArpVelo14", "xArpVelo15",
    "xArpVelo16", "xModEnv1 Dest1Am", "xModEnv1 Dest2Am", "xModEnv2 Dest1Am",
    "xModEnv2 Dest2Am", "xModLFO1 Dest1Am", "xModLFO1 Dest2Am", "xModLFO2 Dest1Am",
    "xModLFO2 Dest2Am", "xModMisc1A Dest1Am", "xModMisc1A Dest2Am", "xModMisc1A Source",
    "xModMisc1B Dest1Am", "xModMisc1B Dest2Am", "xModMisc1B Source", "xModMisc2A Dest1Am",
    "xModMisc2A Dest2Am", "xModMisc2A Source", "xModMisc2B Dest1Am", "xModMisc2B Dest2Am",
    "xModMisc2B Source", "xSw ArpOnOff", "xSw ChorusOnOff", "xSw CompOnOff",
    "xSw DelayOnOff", "xSw DistOnOff", "xSw EQOnOff", "xSw PhaserOnOff",
    "xSw ReverbOnOff", "yModEnv1 Dest1", "yModEnv1 Dest2", "yModEnv2 Dest1",
    "yModEnv2 Dest2", "yModLFO1 Dest1", "yModLFO1 Dest2", "yModLFO2 Dest1",
    "yModLFO2 Dest2", "yModMisc1A Dest1", "yModMisc1A Dest2", "yModMisc1B Dest1",
    "yModMisc1B Dest2", "yModMisc2A Dest1", "yModMisc2A Dest2", "yModMisc2B Dest1",
    "yModMisc2B Dest2", "yPart Select", "zEQ Mode",
};

// Offsets of the twelve parameters every oscillator has, from its base 81, 93, 105 or 117.
enum OscOffset { kOscDetune, kOscFine, kOscInvert, kOscNote, kOscOctave, kOscPan, kOscPhase,
                 kOscRetrig, kOscStereo, kOscVoices, kOscVolume, kOscWave };
// Four groups of twelve indexes, 81 to 128, all in the order of OscOffset.
constexpr int kOscFirst = 81;
constexpr int kOscLast = 128;

// In this and the following lists the order defines what a stored value means. With ten entries
// 0.25 selects entry 2; adding or removing one changes the selection for existing values.
const char* const kArpModes[] = {"Up", "Down", "Up/Down", "Up/Down2", "Down/Up",
                                 "Down/Up2", "Random", "Ordered", "Step", "Chord"};
const char* const kArpVelo[] = {"Key", "Hold", "Step", "StepKey", "StepHold"};
const char* const kDistTypes[] = {"OverDrv", "FoldBack", "Clip", "Decimate", "BitCrush"};
const char* const kFilterAInputs[] = {"A", "A+B", "None"};
const char* const kFilterBInputs[] = {"B", "B+A", "None"};
const char* const kFilterTypes[] = {"Bypass", "Lowpass", "Bandpass", "Highpass"};
const char* const kOscWaves[] = {"Sine", "Saw", "Triangle", "Pulse",
                                 "HPulse", "QPulse", "TriSaw", "Noise"};
const char* const kLfoWaves[] = {"Sine", "Saw", "Ramp", "Triangle", "Pulse", "HPulse",
                                 "QPulse", "TriSaw", "Lorenz", "SmpHold", "Random"};
const char* const kModSources[] = {"None", "Velocity", "ModWheel", "KeyTrack",
                                   "AmpEnv A", "AmpEnv B", "ModEnv 1", "ModEnv 2",
                                   "LFO 1", "LFO 2", "Aftertch", "StepVlty"};
// 28 names, but the display cuts 0..1 into 33 steps, so the length of this list must not be used
// as the step count.
const char* const kModDests[] = {"None", "Volume A", "Volume B", "VolumeAB", "Pitch A",
                                 "Pitch B", "Pitch AB", "Phase A", "Phase B", "Phase AB",
                                 "Pan A", "Pan B", "Pan AB", "Cutoff A", "Cutoff B",
                                 "CutoffAB", "Reso A", "Reso B", "Reso AB", "PhsrFreq",
                                 "Mix A", "Mix B", "Mix AB", "LFO1Rate", "LFO1Gain",
                                 "LFO2Rate", "LFO2Gain", "DistAmnt"};
// Ordered from the longest to the shortest duration: value 0 selects the first entry and value 1
// the last.
const char* const kNotes[36] = {
    "8/1D", "8/1", "4/1D", "8/1T", "4/1", "2/1D", "4/1T", "2/1", "1/1D",
    "2/1T", "1/1", "1/2D", "1/1T", "1/2", "1/4D", "1/2T", "1/4", "1/8D",
    "1/4T", "1/8", "1/16D", "1/8T", "1/16", "1/32D", "1/16T", "1/32", "1/64D",
    "1/32T", "1/64", "1/128D", "1/64T", "1/128", "1/256D", "1/128T", "1/256", "1/256T"};

// Takes the length from the array type, so the step count follows the list; a plain pointer does
// not compile.
template <size_t N>
constexpr int Count(const char* const (&)[N])
{
    return int(N);
}

bool In(int index, std::initializer_list<int> list)
{
    for (int i : list)
        if (i == index)
            return true;
    return false;
}

// Meaningful only for indexes IsOsc accepts: 105 gives 0, while 80 would give -1.
int OscOffsetOf(int index) { return (index - kOscFirst) % 12; }
bool IsOsc(int index) { return index >= kOscFirst && index <= kOscLast; }

// Used for both the label and the display, which keeps the "%" sign and the factor 100 together.
bool IsPercent(int index)
{
    return In(index, {8, 15, 16, 17, 20, 25, 26, 31, 34, 36, 130, 131, 136, 143, 146});
}

// text needs kParamTextChars + 1 bytes; longer strings are cut.
void Put(char* text, const char* s) { CopyText(text, s, kParamTextChars); }

void Option(char* text, float v, const char* const* list, int n) { Put(text, list[StepIndex(v, n)]); }

// Shows the step number moved by offset. With 15 steps and offset -7, 0.5 is step 7 and shows 0;
// the ends show -7 and 7.
void Integer(char* text, float v, int steps, int offset)
{
    int2string(StepIndex(v, steps) + offset, text, kParamTextChars);
}

void Number(char* text, float v) { float2string(v, text, kParamTextChars); }

}  // namespace

const char* ParameterName(int index) { return index >= 0 && index < kNumParams ? kNames[index] : ""; }

// Exact, case-sensitive search through all names; name must not be null. Gives -1 when nothing
// matches.
int FindParameter(const char* name)
{
    for (int i = 0; i < kNumParams; ++i)
        if (std::strcmp(kNames[i], name) == 0)
            return i;
    return -1;
}

// NaN passes through unchanged because both comparisons are false; Clip01 turns it into 0 instead.
float Clip(float value, float lo, float hi)
{
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    return value;
}

// One unit spans ten octaves around 440 Hz at 0.5: 0 gives 13.75 Hz and 1 gives 14080 Hz.
float Volt2Hz(float volt) { return 440.f * std::pow(2.f, 10.f * volt - 5.f); }

// Cuts 0..1 into equal steps numbered from 0; steps must be at least 1. With 4 steps, 0.5 gives 2.
// Negative values and NaN give 0.
int StepIndex(float v, int steps)
{
    if (!(v > 0.f))
        return 0;
    const float scaled = float(steps) * v;
    // A value of 1 would give steps itself, one past the last choice, so it and anything larger
    // take the last step.
    if (!(scaled < float(steps)))
        return steps - 1;
    return int(scaled);
}

// Pads with blanks to six characters, so 5 becomes "  5.00". text needs maxLen + 1 bytes.
void float2string(float value, char* text, int maxLen)
{
    char scratch[64];
    std::snprintf(scratch, sizeof(scratch), "%6.2f", double(value));
    CopyText(text, scratch, size_t(maxLen));
}

void int2string(int32_t value, char* text, int maxLen)
{
    // The limits keep numbers within eight characters: 99999999 and, with its sign, -9999999 are
    // the longest shown.
    if (value >= 100000000) {
        CopyText(text, "Huge!", size_t(maxLen));
        return;
    }
    if (value <= -10000000) {
        CopyText(text, "-Huge!", size_t(maxLen));
        return;
    }
    char scratch[32];
    std::snprintf(scratch, sizeof(scratch), "%d", value);
    CopyText(text, scratch, size_t(maxLen));
}

// Writes a note value when synced, otherwise seconds or, with asRate, their reciprocal.
// freeRunning overrides the sync and also detaches the result from the host tempo.
void FormatTimeText(char* text, float value, float sync, bool asRate, bool freeRunning,
                    float hostTempo)
{
    if (sync > 0.5f && !freeRunning) {
        // Rounds to the nearest of the 36 note values: 0.5 gives 17.5 + 0.5 = 18, the entry
        // "1/4T". The comparisons keep k within 0..35, and NaN ends at 0.
        const double rounded = double(35.f * value) + 0.5;
        int k = 0;
        if (rounded >= 35.0)
            k = 35;
        else if (rounded > 0.0)
            k = int(rounded);
        Put(text, kNotes[k]);
        return;
    }
    float tempo = freeRunning ? 120.f : hostTempo;
    // A zero, negative or non-finite tempo would spoil the division below, so 120 takes its place.
    if (!(tempo > 0.f) || !std::isfinite(tempo))
        tempo = 120.f;
    // The period falls exponentially from 48 beats at value 0 to 1/4608 of that at 1. At tempo 120
    // this is 24 s down to about 0.005 s.
    const float period = std::pow(1.f / 4608.f, value) * 60.f * 48.f / tempo;
    char scratch[64];
    // Seconds get a third decimal, since the shortest periods would otherwise show as 0.01.
    if (asRate)
        std::snprintf(scratch, sizeof(scratch), "%6.2f", double(1.f / period));
    else
        std::snprintf(scratch, sizeof(scratch), "%6.3f", double(period));
    Put(text, scratch);
}

// text needs kParamNameChars + 1 bytes, because the last one is always written. An index out of
// range gives an empty name.
void GetParameterName(int index, char* text)
{
    CopyText(text, ParameterName(index), kParamNameChars);
    text[kParamNameChars] = 0;
}

// values is the whole parameter array, not a single value: the unit of a time or rate depends on
// the sync switch and, for the LFOs, on their free switch.
void GetParameterLabel(int index, const float* values, char* text)
{
    const char* label = "";
    const bool sync = LoadValue(values[kParamSync]) >= 0.5f;
    if (IsPercent(index))
        label = "%";
    else if (In(index, {24, 38, 40, 47, 53}))
        label = "dB";
    else if (In(index, {19, 27, 28, 39, 41, 42, 48, 54}))
        label = "Hz";
    else if (In(index, {14, 21, 23, 144}))
        label = "ms";
    else if (IsOsc(index) && OscOffsetOf(index) == kOscPhase)
        label = "deg";
    else if (In(index, {kParamArpTime, kParamDelayTimeLeft, kParamDelayTimeRight}))
        label = sync ? "" : "s";
    else if (index == kParamPhaserLfoRate)
        label = sync ? "" : "Hz";
    else if (index == kParamLfo1Rate || index == kParamLfo2Rate) {
        // Each LFO has its own free switch; a free LFO keeps "Hz" although sync is on.
        const int freeIndex = index == kParamLfo1Rate ? kParamLfo1Free : kParamLfo2Free;
        label = !sync || LoadValue(values[freeIndex]) > 0.5f ? "Hz" : "";
    }
    CopyText(text, label, kParamTextChars);
    text[kParamTextChars] = 0;
}

// Needs the whole array for the same reason as the label. The family tests come first and return,
// so the switch at the end handles only what they leave.
void GetParameterDisplay(int index, const float* values, float hostTempo, char* text)
{
    // Cleared before the range check, so an invalid index leaves an empty string.
    text[0] = 0;
    if (index < 0 || index >= kNumParams)
        return;
    const float v = LoadValue(values[index]);
    const float sync = LoadValue(values[kParamSync]);

    // The inner switch covers all twelve offsets, so no oscillator index reaches the tests below.
    if (IsOsc(index)) {
        switch (OscOffsetOf(index)) {
        case kOscDetune:
        case kOscStereo:
        case kOscVolume: Number(text, 10.f * v); return;
        case kOscFine: Number(text, 2.f * v - 1.f); return;
        case kOscInvert:
        case kOscRetrig: Put(text, v >= 0.5f ? "On" : "Off"); return;
        // 15 steps from -7 to 7; the octave below has 7 steps from -3 to 3.
        case kOscNote: Integer(text, v, 15, -7); return;
        case kOscOctave: Integer(text, v, 7, -3); return;
        case kOscPan: Number(text, 20.f * v - 10.f); return;
        case kOscPhase: Number(text, 360.f * v); return;
        case kOscVoices: Integer(text, v, 9, 0); return;
        case kOscWave: Option(text, v, kOscWaves, Count(kOscWaves)); return;
        }
    }
    if (IsPercent(index)) {
        Number(text, 100.f * v);
        return;
    }
    if ((index >= 0 && index <= 7) || (index >= 68 && index <= 79) ||
        In(index, {30, 35, 43, 45, 49, 51, 55, 56, 59, 64, 129, 132, 135, 141, 142, 145})) {
        Number(text, 10.f * v);
        return;
    }
    // Two-sided values from -10 to 10 with 0 at 0.5. The four indexes left out of the range choose
    // a source and are shown as words further down.
    if (In(index, {60, 65, 134, 137}) || (index >= 197 && index <= 216 && !In(index, {207, 210, 213, 216}))) {
        Number(text, 20.f * v - 10.f);
        return;
    }
    if (index >= 149 && index <= 164) {
        Put(text, v >= 0.5f ? "On" : "Off");
        return;
    }
    // 49 steps from -24 to 24, so 0.5 lands on 0. The legacy conversion v / 4.8 places its values
    // on the same steps.
    if (index >= 165 && index <= 180) {
        Integer(text, v, 49, -24);
        return;
    }
    if (index >= 181 && index <= 196) {
        Integer(text, v, 128, 0);
        return;
    }
    if (index >= 217 && index <= 224) {
        Put(text, v >= 0.5f ? "On" : "Off");
        return;
    }
    if (index >= 225 && index <= 240) {
        // 33 steps fit values stored as n / 32: 5 / 32 x 33 is 5.16 and gives 5. Steps 28 to 32
        // have no name and show the last one.
        int n = StepIndex(v, 33);
        if (n > 27)
            n = 27;
        Put(text, kModDests[n]);
        return;
    }
    char scratch[64];
    switch (index) {
    case 9: Option(text, v, kArpModes, Count(kArpModes)); return;
    case 10: Integer(text, v, 4, 1); return;
    case kParamArpTime:
        // Maps 0..1 to the part 0.28..0.80 of the time curve, the reverse of the legacy row for
        // index 11. At tempo 120 that is about 2.26 s down to 0.028 s.
        FormatTimeText(text, float(0.52 * double(v) + 0.28), sync, false, false, hostTempo);
        return;
    case 12: Option(text, v, kArpVelo, Count(kArpVelo)); return;
    case 13:
    case kParamPolyphony: Integer(text, v, 17, 0); return;
    case 14: Number(text, 39.f * v + 1.f); return;
    case 18: Put(text, v < 0.5f ? "Single" : "Dual"); return;
    case 19: Number(text, Volt2Hz(1.1f * v - 1.f)); return;
    case kParamCompAttack: Number(text, 299.9f * v + 0.1f); return;
    case 22:
        // The factor 0.99 keeps the divisor above zero: 0 shows 1:1 and 1 shows 100:1.
        std::snprintf(scratch, sizeof(scratch), "%6.2f:1", double(1.f / (1.f - 0.99f * v)));
        Put(text, scratch);
        return;
    case 23: Number(text, 499.f * v + 1.f); return;
    case 24: Number(text, -30.f * v); return;
    // Falls as v rises, from 21120 Hz at 0 to 82.5 Hz at 1.
    case kParamDelayHighCut: Number(text, 0.75f * Volt2Hz(1.1f - 0.8f * v)); return;
    case kParamDelayLowCut: Number(text, 1.33f * Volt2Hz(1.3f * v - 0.25f)); return;
    case 29:
    case 57:
    case kParamLfo1Free:
    case kParamLfo2Free:
    case 80:
    case kParamSolo:
    case kParamSync: Put(text, v >= 0.5f ? "On" : "Off"); return;
    case kParamDelayTimeLeft:
    case kParamDelayTimeRight:
        // The minus sign makes larger values longer: unsynced at tempo 120, about 0.031 s at 0 and
        // 1 s at 1.
        FormatTimeText(text, float(0.79 - 0.4132 * double(v)), sync, false, false, hostTempo);
        return;
    case 37: Option(text, v, kDistTypes, Count(kDistTypes)); return;
    case 38:
    case 40: Number(text, 15.f * v); return;
    case 39: Number(text, Volt2Hz(0.6f * v)); return;
    case 41: Number(text, Volt2Hz(0.6f * v + 0.5f)); return;
    case 42:
    case 48:
    // Reverses the legacy conversion (v + 0.378) / 1.438 and runs from about 1 Hz to 21.3 kHz.
    case kParamFilterCtlCutoff: Number(text, Volt2Hz(1.438f * v - 0.378f)); return;
    case kParamFilterAInput: Option(text, v, kFilterAInputs, Count(kFilterAInputs)); return;
    case kParamFilterBInput: Option(text, v, kFilterBInputs, Count(kFilterBInputs)); return;
    case kParamFilterAType:
    case 52: Option(text, v, kFilterTypes, Count(kFilterTypes)); return;
    case 47:
    case 53: Put(text, v < 0.5f ? "24" : "12"); return;
    case kParamLfo1Rate:
    case kParamLfo2Rate: {
        const int freeIndex = index == kParamLfo1Rate ? kParamLfo1Free : kParamLfo2Free;
        // The free switch is passed on, so a free LFO shows its rate at a fixed tempo of 120 even
        // when sync is on.
        FormatTimeText(text, v, sync, true, LoadValue(values[freeIndex]) > 0.5f, hostTempo);
        return;
    }
    case 62:
    case 67: Option(text, v, kLfoWaves, Count(kLfoWaves)); return;
    case kParamPhaserLfoRate: FormatTimeText(text, v, sync, true, false, hostTempo); return;
    case 138: Integer(text, v, 24, 1); return;
    case 140: Put(text, v < 0.5f ? "Slide" : "Normal"); return;
    case 144: Number(text, 200.f * v); return;
    case 207:
    case 210:
    case 213:
    case 216: Option(text, v, kModSources, Count(kModSources)); return;
    case 241: Put(text, v < 0.5f ? "Part A" : "Part B"); return;
    case kParamEqMode: Put(text, v < 0.5f ? "1-Pole" : "2-Pole"); return;
    // An index without a case keeps the empty text set at the start.
    default: return;
    }
}

}  // namespace OSTDIG
