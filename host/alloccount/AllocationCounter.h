// The allocation and lock counter of the host's real-time checks. Linking it into an executable
// interposes the allocator and the blocking pthread locks for the whole process (bundles loaded
// later included); counting happens only on a thread that is inside a watched render call.
//   - With AddressSanitizer or ThreadSanitizer, allocations are seen through the sanitizer's
//     allocation hooks (the sanitizer owns malloc); otherwise malloc and friends are defined here
//     over glibc's own entry points.
//   - pthread_mutex_lock, pthread_mutex_timedlock and the read-write locks are defined here and
//     forward to the next definition (the sanitizer's or glibc's). Try-locks are not counted:
//     they never block.
// install() makes the counter hostlib's RealtimeWatch (host/lib/RealtimeWatch.h).
#pragma once

#include "host/lib/RealtimeWatch.h"

namespace host::alloccount {

// Installs the counter as the process's watch; idempotent. Returns it.
RealtimeWatch& install();

// With a count above 0, the first `count` counted events print a stack trace to stderr (for
// finding the cause; sanitizer builds only, where printing needs no allocation of ours).
void setTraceCount(int count);

}  // namespace host::alloccount
