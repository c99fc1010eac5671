/*
 * Host time here is the steady clock in nanoseconds, so the frequency is 1e9 and both conversions
 * return their input unchanged.
 */
#include <CoreAudio/HostTime.h>

#include <chrono>

extern "C" {

UInt64 AudioGetCurrentHostTime(void) {
  using namespace std::chrono;
  return static_cast<UInt64>(
      duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

Float64 AudioGetHostClockFrequency(void) { return 1e9; }

UInt64 AudioConvertHostTimeToNanos(UInt64 hostTime) { return hostTime; }

UInt64 AudioConvertNanosToHostTime(UInt64 nanos) { return nanos; }

}  // extern "C"
