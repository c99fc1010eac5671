/*
 * Keeps the binding of MIDI controllers to parameters as relaxed atomic bytes. No order between
 * entries is promised, so bytes() may mix old and new entries while a learn is under way.
 */
#include "ulk/engine/ControllerMap.h"

namespace ulk {

int ControllerMap::onController(int controller, bool learning, int lastTouched) {
  // Stops at 127, while target and setTarget accept all 255 entries.
  if (controller < 0 || controller > kMaxController) return 0;
  // The entry is one byte, so lastTouched must lie in 0 to 255.
  if (learning) map_[controller].store(static_cast<uint8_t>(lastTouched), std::memory_order_relaxed);
  return map_[controller].load(std::memory_order_relaxed);
}

int ControllerMap::target(int controller) const {
  if (controller < 0 || controller >= kSize) return 0;
  return map_[controller].load(std::memory_order_relaxed);
}

void ControllerMap::setTarget(int controller, int parameter) {
  if (controller < 0 || controller >= kSize) return;
  map_[controller].store(static_cast<uint8_t>(parameter), std::memory_order_relaxed);
}

void ControllerMap::clear() {
  for (auto& entry : map_) entry.store(0, std::memory_order_relaxed);
}

std::array<uint8_t, ControllerMap::kSize> ControllerMap::bytes() const {
  std::array<uint8_t, kSize> out{};
  for (int i = 0; i < kSize; ++i) out[i] = map_[i].load(std::memory_order_relaxed);
  return out;
}

void ControllerMap::assign(const uint8_t* data, size_t length) {
  for (size_t i = 0; i < static_cast<size_t>(kSize); ++i) {
    // A null data pointer clears the whole map, whatever the length.
    map_[i].store(i < length && data ? data[i] : 0, std::memory_order_relaxed);
  }
}

}  // namespace ulk
