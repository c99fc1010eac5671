// Equal-power crossfade curve used by the mixing stages of the chorus, reverb and delay:
// E(x) = ((-0.4413 x - 0.17255) x + 1.613419) x, close to sin(pi x / 2). E(x) and E(1 - x) sum to
// nearly constant power over 0..1. Callers clamp x to 0..1 first.
#pragma once

inline float EqualPower(float x) { return ((-0.4413f * x - 0.17255f) * x + 1.613419f) * x; }

// x clamped to 0..1; a NaN counts as 0.
inline float ClampUnit(float x) { return x > 1.f ? 1.f : (x >= 0.f ? x : 0.f); }
