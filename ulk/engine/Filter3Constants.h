// The numbers of the voice filter's ladder, in one place for the filter and its vector bank.
#pragma once

namespace ulk::ladder {

constexpr float kPi = 3.1415927f;
// The stage nonlinearity works on values times kInverseScale; the stage gain is scaled back up.
constexpr float kScale = 40000.0f;
constexpr float kInverseScale = 2.5e-05f;

// Cutoff to stage gain: fc = cutoff x rate factor x kHalf; frequency and resonance corrections
// as polynomials in fc, highest power first.
constexpr float kHalf = 0.5f;
constexpr float kFrequencyCorrection3 = 1.873f;
constexpr float kFrequencyCorrection2 = 0.4955f;
constexpr float kFrequencyCorrection1 = 0.649f;  // subtracted
constexpr float kFrequencyCorrection0 = 0.9988f;
constexpr float kResonanceCorrection2 = -3.5364f;
constexpr float kResonanceCorrection1 = 1.8409f;
constexpr float kResonanceCorrection0 = 0.9968f;
// The series for the exponential: 1 + x + x^2 / 2 + x^3 c3 + x^4 c4 + x^5 c5.
constexpr float kSeries3 = 0.16666667f;
constexpr float kSeries4 = 0.041666668f;
constexpr float kSeries5 = 0.008333334f;

// Ladder input (input - kFeedbackAmount x resonance x feedback x correction) x kDrive; every
// stage after the first takes the stage before it times kDrive, and its own value times kDrive.
constexpr float kFeedbackAmount = 2.5f;
constexpr float kDrive = 2.35f;

// Feedback saturator: f = r x kFeedbackGain, times kNegativeFeedback when not above 0.
constexpr float kFeedbackGain = 1.2f;
constexpr float kNegativeFeedback = 0.985f;

// High-cutoff damping above kDampingFrom: d = 1 - (cutoff - kDampingCentre) x kDampingSlope;
// output x kUndampedShare + output x d x kDampedShare.
constexpr float kDampingFrom = 0.45f;
constexpr float kDampingCentre = 0.55f;
constexpr float kDampingSlope = 1.15f;
constexpr float kUndampedShare = 0.75f;
constexpr float kDampedShare = 0.25f;

// Drift tables: d = (d + 1 - kDrift1Spread x r) / 2, then (d + 1 + kDrift2Spread x r) / 2.
constexpr float kDrift1Spread = 0.08f;
constexpr float kDrift2Spread = 0.04f;

}  // namespace ulk::ladder
