/*
 * Passes restore records from a publishing thread to a taking thread without a lock, by exchanging
 * slot indices through middle_. A record published before the last one was taken is merged with
 * it, using the publisher's own copy, published_, so the merge never reads a slot the taker may
 * hold.
 */
#include "ulk/plugin/PendingRestore.h"

namespace ulk {

void PendingRestore::publish() {
  RestoreRecord& draft = slots_[writer_];
  // Saved because a failed exchange repeats the merge, which overwrites these flags. If the taker
  // got there first, the retry drops what was inherited.
  const std::array<bool, kNumParams> ownValues = draft.present;
  const bool ownMap = draft.hasMap;
  int current = middle_.load(std::memory_order_acquire);
  for (;;) {
    // Whether the record it replaces is still pending decides what the draft takes from it; the
    // exchange only succeeds if that is still so.
    const bool inherit = (current & kFresh) != 0;
    for (int i = 0; i < kNumParams; ++i) {
      if (ownValues[i]) continue;
      draft.present[i] = inherit && published_.present[i];
      if (draft.present[i]) {
        draft.values[i] = published_.values[i];
        draft.hostSets[i] = published_.hostSets[i];
      }
    }
    if (!ownMap) {
      draft.hasMap = inherit && published_.hasMap;
      if (draft.hasMap) draft.map = published_.map;
    }
    if (middle_.compare_exchange_weak(current, writer_ | kFresh, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
      break;
    }
  }
  published_ = draft;
  writer_ = current & kSlotMask;
}

const PendingRestore::Map* PendingRestore::pendingMap() const {
  if ((middle_.load(std::memory_order_acquire) & kFresh) == 0 || !published_.hasMap) return nullptr;
  return &published_.map;
}

const RestoreRecord* PendingRestore::take() {
  if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return nullptr;
  // The taker gives back its old slot without kFresh, so a second take returns null.
  reader_ = middle_.exchange(reader_, std::memory_order_acq_rel) & kSlotMask;
  return &slots_[reader_];
}

}  // namespace ulk
