// The host clock that time stamps carry in mHostTime. On the stand-in platform host time counts
// nanoseconds of the monotonic clock, so the conversions are exact.
#pragma once

#include <CoreServices/Components.h>

extern "C" {

AT_API UInt64 AudioGetCurrentHostTime(void);
AT_API Float64 AudioGetHostClockFrequency(void);
AT_API UInt64 AudioConvertHostTimeToNanos(UInt64 hostTime);
AT_API UInt64 AudioConvertNanosToHostTime(UInt64 nanos);

}  // extern "C"
