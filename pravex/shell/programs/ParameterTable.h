// The 243 parameters of Pravex1Demo: names, unit labels and display texts. Every value is a
// normalised float 0..1 kept in the current program; the texts are computed from the program's
// values (some depend on "Sync" and the LFOs' "Free" switches) and the host tempo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pravex/shell/programs/CVstProgram.h"

namespace OSTDIG {

// Parameter indices the shell itself refers to.
enum ParamIndex : int {
    kParamAmpEnvAAttack = 0,
    kParamAmpEnvARelease = 2,
    kParamAmpEnvASustain = 3,
    kParamAmpEnvBSustain = 7,
    kParamArpTime = 11,
    kParamCompAttack = 21,
    kParamDelayHighCut = 27,
    kParamDelayLowCut = 28,
    kParamDelayTimeLeft = 32,
    kParamDelayTimeRight = 33,
    kParamFilterADrive = 43,
    kParamFilterAInput = 44,
    kParamFilterAReso = 45,
    kParamFilterAType = 46,
    kParamFilterBDrive = 49,
    kParamFilterBInput = 50,
    kParamFilterBReso = 51,
    kParamFilterCtlCutoff = 54,
    kParamFilterCtlReso = 56,
    kParamLfo1Free = 58,
    kParamLfo1Rate = 61,
    kParamLfo2Free = 63,
    kParamLfo2Rate = 66,
    kParamMainVolume = 68,
    kParamMixA = 69,
    kParamModWheel = 79,
    kParamPhaserLfoRate = 133,
    kParamPitchBend = 137,
    kParamPolyphony = 139,
    kParamSolo = 147,
    kParamSync = 148,
    kParamSwDist = 221,
    kParamEqMode = 242,
};

// Sizes of the caller's text buffers: the text and a terminating zero.
constexpr int kParamNameChars = 24;
constexpr int kParamTextChars = 8;

// The name of index 0..242 as it stands in the table; "" for other indices.
const char* ParameterName(int index);
// Index of an exact name, -1 when there is none.
int FindParameter(const char* name);

// At most 24 characters, text[24] always 0 (the buffer holds 25 bytes).
void GetParameterName(int index, char* text);
// At most 8 characters, text[8] always 0.
void GetParameterLabel(int index, const float* values, char* text);
// The display text of values[index], at most 8 characters and a zero (9 bytes).
void GetParameterDisplay(int index, const float* values, float hostTempo, char* text);

// "%6.2f", cut to maxLen characters with text[maxLen] = 0.
void float2string(float value, char* text, int maxLen);
// "Huge!" from 100000000 up, "-Huge!" from -10000000 down, else "%d".
void int2string(int32_t value, char* text, int maxLen);

float Volt2Hz(float volt);
float Clip(float value, float lo, float hi);

// The tempo-note text in sync, else the period in seconds or the rate in Hz.
void FormatTimeText(char* text, float value, float sync, bool asRate, bool freeRunning,
                    float hostTempo);

// n = trunc(N v) in single precision, N v = N giving N - 1; values below 0 (or NaN) give 0.
int StepIndex(float v, int steps);

}  // namespace OSTDIG
