#include "ulk/plugin/PendingRestore.h"

namespace ulk {

void PendingRestore::publish() {
  RestoreRecord& draft = slots_[writer_];
  const bool ownMap = draft.hasMap;
  int current = middle_.load(std::memory_order_acquire);
  for (;;) {
    // Whether the record it replaces is still pending decides which map a mapless draft keeps;
    // the exchange only succeeds if that is still so.
    if (!ownMap) {
      draft.hasMap = (current & kFresh) != 0 && publishedHasMap_;
      if (draft.hasMap) draft.map = publishedMap_;
    }
    if (middle_.compare_exchange_weak(current, writer_ | kFresh, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
      break;
    }
  }
  writer_ = current & kSlotMask;
  publishedHasMap_ = draft.hasMap;
  if (draft.hasMap) publishedMap_ = draft.map;
}

const PendingRestore::Map* PendingRestore::pendingMap() const {
  if ((middle_.load(std::memory_order_acquire) & kFresh) == 0 || !publishedHasMap_) return nullptr;
  return &publishedMap_;
}

const RestoreRecord* PendingRestore::take() {
  if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return nullptr;
  reader_ = middle_.exchange(reader_, std::memory_order_acq_rel) & kSlotMask;
  return &slots_[reader_];
}

}  // namespace ulk
