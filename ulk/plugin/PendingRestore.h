// The newest state restore, handed from the main thread to the render as one record: the
// parameter values the state holds, the controller map when it had one, and for each value how
// many host sets its parameter had seen, so that the render can tell a value the host set after
// the restore.
//
// A triple buffer: the main thread fills a slot of its own and swaps it in as the newest; the
// render swaps the newest out at its start. Neither side waits or allocates, and a restore made
// while another is pending replaces it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "ulk/engine/ControllerMap.h"
#include "ulk/engine/Params.h"

namespace ulk {

struct RestoreRecord {
  // The values the state holds, by parameter; `present` says which it holds.
  std::array<float, kNumParams> values{};
  std::array<bool, kNumParams> present{};
  std::array<uint32_t, kNumParams> hostSets{};
  std::array<uint8_t, ControllerMap::kSize> map{};
  bool hasMap = false;
};

class PendingRestore {
 public:
  using Map = std::array<uint8_t, ControllerMap::kSize>;

  // ---- Main thread (one thread at a time) ----
  // The record the next publish() hands over; the main thread fills it.
  RestoreRecord& draft() { return slots_[writer_]; }
  // Hands the draft to the render as the newest record. What the draft does not hold (values,
  // the map) it takes from a record the render has not taken yet: the state it replaces would
  // have left that in force.
  void publish();
  // The map the newest record carries while the render has not taken it; null when there is
  // none.
  const Map* pendingMap() const;

  // ---- Render thread ----
  // The newest record not taken yet, or null. It stays valid until the next take().
  const RestoreRecord* take();

 private:
  static constexpr int kSlotMask = 3;
  static constexpr int kFresh = 4;  // in middle_: the slot there has not been taken

  RestoreRecord slots_[3];
  int writer_ = 0;  // main thread's slot
  int reader_ = 1;  // render's slot
  std::atomic<int> middle_{2};
  // Main thread: the last record published.
  RestoreRecord published_;
};

}  // namespace ulk
