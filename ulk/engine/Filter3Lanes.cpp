// Filter3::processLanes: a one-frame Filter3Bank over the given filters.
#include "ulk/engine/Filter3.h"
#include "ulk/engine/Filter3Bank.h"

namespace ulk {

void Filter3::processLanes(Filter3* const* filters, float* samples, const float* cutoffs, const float* resonances,
                           int count) {
  if (count <= 0) return;
  // Filters past the eighth are left out, and their samples stay as they were.
  if (count > Filter3Bank::kLanes) count = Filter3Bank::kLanes;
  Filter3Bank bank;
  for (int i = 0; i < count; ++i) {
    bank.load(i, *filters[i]);
    bank.setInput(i, samples[i], cutoffs[i], resonances[i]);
  }
  bank.process();
  for (int i = 0; i < count; ++i) samples[i] = bank.output(i);
  // load() copied each state into the bank, so without this the filters would not carry this
  // frame's progress into the next call.
  bank.storeAll();
}

}  // namespace ulk
