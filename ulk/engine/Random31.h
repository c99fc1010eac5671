// The engine's random source: a 31-bit linear congruential generator (x * 1103515245 + 12345
// mod 2^31). It replaces the system generator, which takes a lock and cannot be seeded per
// instance. Audio thread only (one generator per engine).
#pragma once

#include <cstdint>

namespace ulk {

class Random31 {
 public:
  explicit Random31(uint32_t seed = defaultSeed()) : state_(seed & 0x7FFFFFFFu) {}

  // The test seed of the platform when one is set, else the fixed default.
  static uint32_t defaultSeed();

  // The next integer, 0 to 2^31 - 1.
  uint32_t next() {
    state_ = (state_ * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return state_;
  }
  // The next integer scaled by 2^-31: 0 to just under 1.
  float nextUnit() { return static_cast<float>(next()) * 4.656612873077393e-10f; }
  // Moves on by n draws at once (the state n calls of next() would leave).
  void skip(uint64_t n) {
    uint32_t mul = 1103515245u, add = 12345u, totalMul = 1u, totalAdd = 0u;
    for (; n > 0; n >>= 1) {
      if (n & 1u) {
        totalMul *= mul;
        totalAdd = totalAdd * mul + add;
      }
      add = (mul + 1u) * add;
      mul *= mul;
    }
    state_ = (state_ * totalMul + totalAdd) & 0x7FFFFFFFu;
  }

 private:
  uint32_t state_;
};

}  // namespace ulk
