// Launch Services: asking the system to open a URL or a folder. On this platform nothing is
// launched: each request is recorded (platform/LaunchRecorder.h) for tests and the desktop log.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    kLSUnknownErr = -10810,
    kLSApplicationNotFoundErr = -10814,
    kLSLaunchInProgressErr = -10818,
    kLSNoExecutableErr = -10827
};

// Records the URL; noErr. paramErr for a null or non-URL argument. No application runs, so
// outLaunchedURL, when given, is set to NULL.
OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL);

#ifdef __cplusplus
}
#endif
