// Values of UlkPoly that are this implementation's own choice, in one place: the engine, the
// instrument shell and the factory bank read them from here.
#pragma once

#include <cstdint>

namespace ulk {

// The engine object starts with these two words; the view checks them before it trusts the
// address it reads from the private engine property.
constexpr uint32_t kEngineMagic = 0x556C6B45;  // 'UlkE'
constexpr uint32_t kEngineVersion = 1;

// Band-limited step table: a Blackman-windowed sinc with this many zero crossings on each side
// and its cut-off at kBlepCutoff times the base rate's Nyquist frequency, made minimum-phase
// through the real cepstrum (an FFT of 2^kBlepFftLog2 points) and integrated. The residual is
// tapered to exactly 1.0 between kBlepTaperStart and kBlepSettledEntry. Cut-off and FFT size
// set the step's rise and overshoot: 1.0008 and 2^14 put its peak at entry 261.
constexpr int kBlepTableSize = 3368;
constexpr int kBlepOversampling = 64;
constexpr int kBlepZeroCrossings = 16;
constexpr double kBlepCutoff = 1.0008;
constexpr int kBlepFftLog2 = 14;
constexpr int kBlepTaperStart = 1792;
constexpr int kBlepSettledEntry = 2025;

// Most held notes the voice manager remembers; a note-on beyond that forgets the oldest.
constexpr int kMaxHeldNotes = 256;

// MIDI event queue of the instrument.
constexpr int kEventQueueCapacity = 500;

// Seed of the per-engine random generator when no test seed is given.
constexpr uint32_t kDefaultRandomSeed = 1;

}  // namespace ulk
