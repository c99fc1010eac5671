/*
 * Describes the plug-in's parameters in one constant table and turns some of their values into
 * display text. In the table a row's position equals its tag, and renderFunctionFor relies on that
 * numbering to pick a custom text function. Low-pass rows 1 to 4 and high-pass rows 5 to 8 keep
 * the same order, because CSulvex::switchFilterProperty swaps them by a fixed tag offset. The text
 * functions hold no changing state: they write into the caller's buffer, which must have room for
 * kPropertyTextSize characters.
 */
#include "sulvex/effect/SulvexParameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Sulvex {

using Arbel::kPropertyTextSize;
using Arbel::ParameterProperty;
using Arbel::ParameterPropertySetup;

namespace {

// Display kinds used by the table.
constexpr int kMs = ParameterProperty::kDisplayMilliseconds;
constexpr int kPct = ParameterProperty::kDisplayPercentOfRange;
// For linear factors: rows 0 and 9 run from 0 to 2 and reach setGainCoeff unconverted, so 1 is
// unity gain. kDb is for values already held in decibels, such as -12 to 12 in row 19.
constexpr int kGain = ParameterProperty::kDisplayGainAsDecibels;
constexpr int kDb = ParameterProperty::kDisplayDecibels;
// Values are in hertz, not kilohertz, despite the spelling: the cutoffs end at 22050.
constexpr int kHz = ParameterProperty::kDisplayFrequency;
constexpr int kSw = ParameterProperty::kDisplaySwitch;
constexpr int kInt = ParameterProperty::kDisplayInteger;

// Going through "%s" keeps a percent sign in value from being read as a format; text that is too
// long is cut and still terminated.
void writeText(char* text, const char* value) { std::snprintf(text, kPropertyTextSize, "%s", value); }

}  // namespace

// identifier, long name, short name, unit, min, max, initial, default, automatable, skew, kind,
// tag, flag
const ParameterPropertySetup ps_plain[kNumParameters] = {
    {"INPUTGAIN", "Input Gain", "Input Gain", "", 0.f, 2.f, 1.f, 1.f, 1, 0.f, kGain, 0, 1},
    {"LOWPASSFREQ", "LowPass Frequency", "LowPass.Freq.", "", 40.f, 22050.f, 22050.f, 22050.f, 1, 30.f, kHz, 1, 1},
    {"LOWPASSQ", "LowPass Resonance", "LowPass.Res.", "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, kPct, 2, 1},
    {"LOWPASSQWIDTH", "LowPass Res.Width", "LowPass.Res.Width", "", 0.54f, 1.5f, 1.f, 1.f, 1, 0.f, kPct, 3, 1},
    {"LOWPASSSLOPE", "LowPass Slope", "LowPass.Slope", "", 1.f, 4.f, 2.f, 2.f, 1, 0.f, kInt, 4, 1},
    {"HIGHPASSFREQ", "HighPass Frequency", "HighPass.Freq.", "", 0.001f, 22050.f, 0.f, 0.f, 1, 25.f, kHz, 5, 1},
    {"HIGHPASSQ", "HighPass Resonance", "HighPass.Res.", "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, kPct, 6, 1},
    {"HIGHPASSQWIDTH", "HighPass Res.Width", "HighPass.Res. Width", "", 0.54f, 1.5f, 1.f, 1.f, 1, 0.f, kPct, 7, 1},
    {"HIGHPASSSLOPE", "HighPass Slope", "HighPass.Slope", "", 1.f, 4.f, 2.f, 2.f, 1, 0.f, kInt, 8, 1},
    {"OUTPUTGAIN", "Output Gain", "Output Gain", "", 0.f, 2.f, 1.f, 1.f, 1, 0.f, kGain, 9, 1},
    {"LINKFILTERS", "Link Filters", "Link Filters", "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, kSw, 10, 1},
    {"FILTERMODE", "Filter Mode", "Filter Mode", "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, kSw, 11, 1},
    {"LP Attack", "LP Atk", "Env.LP Attack", "", 1.f, 1000.f, 5.f, 50.f, 1, 18.f, kMs, 12, 1},
    {"LP Release", "LP Rls", "Env.LP Release", "", 10.f, 1000.f, 5.f, 50.f, 1, 18.f, kMs, 13, 1},
    {"LP Strength", "LP Str", "Env.LP Strength", "", -1.f, 1.f, 0.f, 0.f, 1, 0.f, kPct, 14, 1},
    {"HP Attack", "HP Atk", "Env.HP Attack", "", 1.f, 1000.f, 50.f, 50.f, 1, 18.f, kMs, 15, 1},
    {"HP Release", "HP Rls", "Env.HP Release", "", 10.f, 1000.f, 100.f, 50.f, 1, 18.f, kMs, 16, 1},
    {"HP Strength", "HP Str", "Env.HP Strength", "", -1.f, 1.f, 0.f, 0.f, 1, 0.f, kPct, 17, 1},
    {"MEASUREPOINT", "Area", "Env.Measure Point", "", 100.f, 16000.f, 4000.f, 4000.f, 1, 30.f, kHz, 18, 1},
    {"ENV_BOOST", "Boost", "Env.Envelope Boost", "", -12.f, 12.f, 1.f, 1.f, 1, 0.f, kDb, 19, 1},
    {"LFO Rate", "Speed", "LFO.Rate", "", 0.f, 10.f, 0.15f, 0.15f, 1, 10.f, kHz, 20, 1},
    {"LFO Shape", "Shape", "LFO.Shape", "", 0.f, 4.f, 0.f, 0.f, 1, 0.f, kInt, 21, 1},
    {"LFO Sync", "Sync", "LFO.Sync", "", 0.f, 1.f, 1.f, 1.f, 1, 0.f, kSw, 22, 1},
    {"LP StrengthLFO", "LP Str.", "LFO.LP Strength", "", -1.f, 1.f, 0.f, 0.f, 1, 0.f, kPct, 23, 1},
    {"HP StrengthLFO", "HP Str.", "LFO.HP Strength", "", -1.f, 1.f, 0.f, 0.f, 1, 0.f, kPct, 24, 1},
    {"LFO BPM", "BPM", "LFO.BPM Override", "", 29.f, 200.f, 0.f, 0.f, 1, 0.f, kInt, 25, 1},
    {"LFO Shift", "Shift", "LFO.Shift", "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, kPct, 26, 1},
    {"DISTLEVEL", "Drv. Lvl", "Drive.Level", "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, kPct, 27, 1},
    {"DISTPREPOST", "Pre/Post", "Dist.Pre/Post", "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, kSw, 28, 1},
    {"RATEREDUCE_LEVEL", "Rate", "Rate.Reduction", "", 0.f, 1.f, 1.f, 1.f, 1, 0.f, kPct, 29, 1},
    {"RATE_LPLINK", "LP Link", "Rate.LP Link", "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, kSw, 30, 1},
    {"RATE_LINK_AMOUNT", "Amount", "Rate.LP Link Amount", "", -1.f, 1.f, 1.f, 1.f, 1, 0.f, kPct, 31, 1},
    {"RATE_PREPOST", "Pre/Post", "Rate.pre / post", "", 0.f, 1.f, 1.f, 1.f, 1, 20.f, kSw, 32, 1},
    {"RATE_FLIP", "Flip Link", "Rate.Flip", "", 0.f, 1.f, 0.f, 0.f, 0, 0.f, kSw, 33, 1},
    {"LimitRelease", "Rls", "Limiter.Release", "", 1.f, 1000.f, 110.f, 50.f, 1, 20.f, kMs, 34, 1},
    {"LimiterBypass", "On/Off", "Limiter.Bypass", "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, kSw, 35, 1},
    {"LimiterOutGain", "Out.Gain", "Limiter.OutGain", "", -1.f, 0.f, -0.1f, -0.1f, 1, 0.f, kDb, 36, 1},
    {"RingModFreq", "Freq.", "RingMod.Freq.", "", 200.f, 12000.f, 100.f, 100.f, 1, 30.f, kHz, 37, 1},
    {"RingModeStrength", "Mix", "RingMod.Mix", "", 0.f, 1.f, 0.f, 0.f, 1, 0.f, kPct, 38, 1},
    {"RinkModLinkFreq", "LP Link.", "RingMod.Lnk.LP.", "", 0.f, 1.f, 1.f, 1.f, 1, 0.f, kSw, 39, 1},
    {"RinkModLinkFreqPerc.", "Amount", "RingMod.Lnk.Amnt", "", -1.f, 1.f, 0.f, 0.f, 1, 0.f, kPct, 40, 1},
};

// The case numbers are table rows, so inserting or moving a row means renumbering them here. A
// null result means the row has no text function of its own. renderLFOSpeed takes extra arguments
// and cannot be returned through this pointer type.
ParameterProperty::RenderFunction renderFunctionFor(int index) {
    switch (index) {
    case 11: return renderFilterTypeValue;
    case 18: return renderMeasurePointValue;
    case 21: return renderShapeValue;
    case 25: return renderLFOBPMValue;
    case 28:
    case 32: return renderPrePostFilterValue;
    case 34: return renderLimiterReleaseValue;
    default: return nullptr;
    }
}

// Zero is the mode in which CSulvex::filterFrames runs low-pass and high-pass in series, leaving
// the band between them; otherwise it sums the two in parallel.
void renderFilterTypeValue(float value, char* text, bool) { writeText(text, value == 0.f ? "Bandpass" : "Notch"); }

void renderPrePostFilterValue(float value, char* text, bool) {
    writeText(text, value == 0.f ? "pre Filter" : "post Filter");
}

// The test is negated so that NaN also reads as Host.
void renderLFOBPMValue(float value, char* text, bool) {
    if (!(value >= 30.f)) {  // the range starts at 29: the LFO follows the host's tempo
        writeText(text, "Host");
        return;
    }
    // Adding 0.1 before the floor absorbs values that land just under a whole number: 119.95 shows
    // 120, while 119.5 still shows 119.
    std::snprintf(text, kPropertyTextSize, "%i", static_cast<int>(std::floor(value + 0.1f)));
}

// The bottom of row 18's range, 100, reads All. From 1000 up the k stays even without the unit, so
// 4000 gives 4.00k and cannot be mistaken for 4 Hz.
void renderMeasurePointValue(float value, char* text, bool withUnit) {
    if (value <= 100.f)
        writeText(text, "All");
    else if (value < 1000.f)
        std::snprintf(text, kPropertyTextSize, withUnit ? "%.2fHz" : "%.2f", value);
    else
        std::snprintf(text, kPropertyTextSize, withUnit ? "%.2fkHz" : "%.2fk", value * 0.001f);
}

// The fraction is dropped rather than rounded, so 2.9 still shows Saw. The names follow the values
// 0 to 4 of row 21, and 5 or more gives empty text.
void renderShapeValue(float value, char* text, bool) {
    static const char* const kShapes[] = {"Sine", "Triangle", "Saw", "Dbl Sine", "Mod. Sine"};
    const float whole = std::isfinite(value) ? std::trunc(value) : -1.f;
    const int index = static_cast<int>(whole + 0.02f);
    writeText(text, index >= 0 && index < 5 ? kShapes[index] : "");
}

void renderLimiterReleaseValue(float value, char* text, bool withUnit) {
    // Row 34 starts at 1, so its lowest setting means Auto; NaN lands here too.
    if (!(value > 1.f)) {
        writeText(text, "Auto");
        return;
    }
    const int n = static_cast<int>(std::floor(value + 0.1f));
    std::snprintf(text, kPropertyTextSize, withUnit ? "%i ms" : " %i", n);
}

void renderLimiterGlobalOff(float value, char* text, bool) { writeText(text, value >= 1.f ? "Preset" : "Gbl.OFF"); }

// userData must be null or point to the sync switch's ParameterProperty, as the cast cannot check
// it. The text depends on that second parameter, so it can change while the rate stays the same.
void renderLFOSpeed(ParameterProperty* property, float value, char* text, bool withUnit, void* userData) {
    const auto* sync = static_cast<const ParameterProperty*>(userData);
    if (!sync || !property) {
        writeText(text, "Error");
        return;
    }
    if (sync->getValue() < 0.5f) {
        // Slow rates get a third decimal: 0.15 shows 0.150Hz, 2.5 shows 2.50Hz.
        std::snprintf(text, kPropertyTextSize, value >= 1.f ? "%.2f%s" : "%0.3f%s", value, withUnit ? "Hz" : "");
        return;
    }
    static const char* const kDivisions[] = {"4/1", "3/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16"};
    // Working from the normalized value spreads the 24 divisions evenly over the control's travel,
    // whatever the skew of the range. At 0.5, 11.5 + 0.5 floors to 12, giving position 13.
    const float n = property->valueToNormalized(value);
    const float position = std::floor(n * 23.f + 0.5f) + 1.f;
    // The range is checked before the cast, since converting NaN or a huge float to int is
    // undefined. 0 marks no division.
    const int index = std::isfinite(position) && position >= 1.f && position <= 24.f ? static_cast<int>(position) : 0;
    if (index < 1) {
        writeText(text, "");
        return;
    }
    static const char* const kSuffix[] = {"", "T", "D"};
    // Eight lengths repeat once per suffix: index 13 gives 12 % 8 = 4 and 12 / 8 = 1, so 1/2T;
    // index 24 gives 1/16D.
    std::snprintf(text, kPropertyTextSize, "%s%s", kDivisions[(index - 1) % 8], kSuffix[(index - 1) / 8]);
}

}  // namespace Sulvex
