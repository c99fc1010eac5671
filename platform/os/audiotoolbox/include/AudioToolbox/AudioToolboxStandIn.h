// Services of the stand-in Audio Toolbox that have no macOS counterpart: registering the
// components a bundle lists in its Info.plist, pumping listener notifications from the main loop,
// and the notification log that tests read.
#pragma once

#include <AudioToolbox/AudioUnitUtilities.h>

extern "C" {

// Loads BUNDLE/Contents/MacOS/<CFBundleExecutable>.so and registers every entry of the Info.plist
// "AudioComponents" array (type, subtype, manufacturer as four-character texts, name, version,
// entry symbol). Entries already registered are kept. *outCount (when given) receives the number
// of components the bundle lists that are now registered. Errors: fnfErr (-43) for a missing
// Info.plist or executable, kAudioUnitErr_InvalidFile for a malformed one.
AT_API OSStatus AudioComponentRegisterBundle(const char* bundlePath, UInt32* outCount);

// The descriptions a bundle's Info.plist lists, in its order, without loading the bundle.
// *outCount receives how many it lists; at most capacity are written. Errors as above, and
// kAudioUnitErr_InvalidFile (with the good entries still given) when an entry is malformed.
AT_API OSStatus AudioComponentGetBundleDescriptions(const char* bundlePath,
                                                    AudioComponentDescription* outDescs,
                                                    UInt32 capacity, UInt32* outCount);

// Delivers the queued notifications whose listener interval has passed at nowSeconds (any
// monotonic clock; the main loop passes its own). Returns how many were delivered. Main thread.
// Notifications sent (from any thread) wait in a bounded queue until this call or a listener
// change takes them; each takes only what waited when it began. Beyond kAUListenerQueueCapacity
// waiting, a value or property change is kept once per sender and parameter or property, so its
// last value is still delivered, however many parameters change. Gestures never split: a queued
// begin keeps room for its end (beside the queue's capacity), which then always follows, however
// many gestures are open; a begin that finds the queue full, or no room left to remember it, is
// dropped, and so is its end. A listener is given an end only after it was given the begin.
//
// Listeners are called through the platform's callback lists (platform/CallbackList.h): a
// registration removed during a delivery, by a callback of it too, is not delivered in it, and
// AUListenerDispose returns once no callback of the listener runs on another thread (but for the
// exemption those lists make for threads waiting in removals of their own); a callback made
// through a disposed listener's address is never that listener's, even once a later listener
// has the address. Any number of listeners may live at once (as memory allows).
enum : UInt32 { kAUListenerQueueCapacity = 4096 };
AT_API UInt32 AUListenerDeliverPending(Float64 nowSeconds);

// Gesture notifications (begins and ends) dropped for want of room, since the library loaded.
AT_API UInt32 AUListenerDroppedGestureCount(void);

// ---- Notification log, for tests ----
struct AURecordedNotification {
  AudioUnitEvent event;
  // The parameter's value when the notification was sent (value changes only).
  AudioUnitParameterValue value;
};

// The log keeps the first kAUNotificationLogCapacity notifications after a clear, in fixed
// storage: logging from the audio thread neither allocates nor locks.
enum : UInt32 { kAUNotificationLogCapacity = 4096 };
AT_API UInt32 AUNotificationLogCount(void);
AT_API Boolean AUNotificationLogGet(UInt32 index, AURecordedNotification* out);
AT_API void AUNotificationLogClear(void);

}  // extern "C"
