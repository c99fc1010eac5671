#pragma once

#include "sarn/engine/Patch.h"

#include <cstdint>

// The synthesizer's embedded data, made at build time by tools/sarndata from assets/sarn.
//
// g_WaveBlockAll: 70 waveforms x 6 bands x 2,049 int16 (waveform w, band b at sample offset
// w * 12,294 + b * 2,049), stored scrambled; PrepareWaveBlock restores it in place once per
// process. g_vcoSaw: 156 band-limited rising saw tables of 2,048 points plus two zero samples;
// g_vcoSquare: 10 square tables of 2,048 points; g_fStepResidual: 129 rows of 32 taps of the
// band-limited step residual. g_presets: the 384 factory records and 128 empty ones;
// arppresets: the 21 arpeggiator presets.
extern "C" {
extern int16_t g_WaveBlockAll[];
extern const int16_t g_vcoSaw[];
extern const int16_t g_vcoSquare[];
extern const float g_fStepResidual[];
extern const preset g_presets[];
extern const preset arppresets[];
extern const char g_SarnDataDigest[];
}

constexpr int kWaveforms = 70;
constexpr int kWaveBands = 6;
constexpr int kWaveBandPoints = 2049;
constexpr int kWaveformSamples = kWaveBands * kWaveBandPoints; // 12,294 (24,588 bytes)
constexpr int kSawTables = 156;
constexpr int kSquareTables = 10;
constexpr int kStepRows = 129;
constexpr int kStepTaps = 32;

// Restores the stored wavetable block in place; the first call does the work, later calls (from
// any thread) return at once.
void PrepareWaveBlock();
