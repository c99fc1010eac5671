// The effect's 41 parameters and their value-text functions. Records 0 to 11 are the filter effect
// proper and the only ones the hosts see; 12 to 40 belong to the envelope, LFO, drive, rate
// reducer, limiter and ring-modulator sections, which are stored and shown but not processed.
#pragma once

#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/ParameterPropertySetup.h"

namespace Sulvex {

constexpr int kNumParameters = 41;
constexpr int kNumAutomatable = 12;

// Table indices (also the properties' tags), shared by the effect and its editor.
enum ParameterIndex {
    kInputGain = 0,
    kLowPassFreq = 1,
    kLowPassQ = 2,
    kLowPassQWidth = 3,
    kLowPassSlope = 4,
    kHighPassFreq = 5,
    kHighPassQ = 6,
    kHighPassQWidth = 7,
    kHighPassSlope = 8,
    kOutputGain = 9,
    kLinkFilters = 10,
    kFilterMode = 11,
    // The sections: stored and shown, not processed.
    kEnvLPAttack = 12,
    kEnvLPRelease = 13,
    kEnvLPStrength = 14,
    kEnvHPAttack = 15,
    kEnvHPRelease = 16,
    kEnvHPStrength = 17,
    kEnvMeasurePoint = 18,
    kEnvBoost = 19,
    kLfoRate = 20,
    kLfoShape = 21,
    kLfoSync = 22,
    kLfoLPStrength = 23,
    kLfoHPStrength = 24,
    kLfoBpm = 25,
    kLfoShift = 26,
    kDistLevel = 27,
    kDistPrePost = 28,
    kRateReduceLevel = 29,
    kRateLPLink = 30,
    kRateLinkAmount = 31,
    kRatePrePost = 32,
    kRateFlip = 33,
    kLimitRelease = 34,
    kLimiterBypass = 35,
    kLimiterOutGain = 36,
    kRingModFreq = 37,
    kRingModStrength = 38,
    kRingModLinkFreq = 39,
    kRingModLinkAmount = 40,
};
static_assert(kRingModLinkAmount + 1 == kNumParameters, "one index per record");

// The table in index order. createProperties clears the automatable flag from index 12 on, so
// it hands out copies of these records.
extern const Arbel::ParameterPropertySetup ps_plain[kNumParameters];

// The formatter of a record's index, or null when the display kind's text is used.
Arbel::ParameterProperty::RenderFunction renderFunctionFor(int index);

void renderFilterTypeValue(float value, char* text, bool withUnit);
void renderPrePostFilterValue(float value, char* text, bool withUnit);
void renderLFOBPMValue(float value, char* text, bool withUnit);
void renderMeasurePointValue(float value, char* text, bool withUnit);
void renderShapeValue(float value, char* text, bool withUnit);
void renderLimiterReleaseValue(float value, char* text, bool withUnit);
void renderLimiterGlobalOff(float value, char* text, bool withUnit);
// userData is the "LFO Sync" property: tempo divisions while it is on, hertz while it is off.
void renderLFOSpeed(Arbel::ParameterProperty* property, float value, char* text, bool withUnit,
                    void* userData);

}  // namespace Sulvex
