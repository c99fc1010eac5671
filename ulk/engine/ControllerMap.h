// The MIDI learn map: controller number to parameter index (0 = unmapped), 255 bytes as saved
// in the instrument's state. Only controllers 0..127 exist in MIDI; entries above stay 0.
// Written on the audio thread while learning; the state code copies it on the main thread, so
// every entry is an atomic byte.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ulk {

class ControllerMap {
 public:
  static constexpr int kSize = 255;
  static constexpr int kMaxController = 127;

  ControllerMap() { clear(); }

  // The parameter a controller sets, after learning: with `learning` on, the controller is first
  // bound to `lastTouched`. Returns 0 when the controller sets nothing (unmapped, or a number
  // past the MIDI range).
  int onController(int controller, bool learning, int lastTouched);

  int target(int controller) const;
  void setTarget(int controller, int parameter);
  void clear();

  // The 255 bytes of the state.
  std::array<uint8_t, kSize> bytes() const;
  // Copies min(length, 255) bytes and zeroes the rest.
  void assign(const uint8_t* data, size_t length);

 private:
  std::array<std::atomic<uint8_t>, kSize> map_;
};

}  // namespace ulk
