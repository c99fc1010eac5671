// How the instance calls its host shell. Every shell implements this as a second base. Called on
// the main thread unless the instance says otherwise.
#pragma once

#include <cstddef>

#include "sulvex/framework/ArbelMidiEvent.h"

namespace Arbel {

// What a caller of CB_getHostProductString allocates: the host's name is cut to one byte less,
// with the terminator.
constexpr size_t kHostProductTextSize = 256;

class ArbelCallback {
public:
    virtual void initCallback() {}
    // Hands a MIDI event to the host.
    virtual bool CB_sendMidiEventToHost(ArbelMidiEvent* event) = 0;
    virtual bool CB_getHostVendorString(char* text) = 0;
    // Writes at most kHostProductTextSize bytes, the terminator included.
    virtual bool CB_getHostProductString(char* text) = 0;
    virtual long CB_getHostVendorVersion() = 0;
    // Asks the host to refresh its view of names and values.
    virtual bool CB_updateHostDisplay() = 0;
    // Inputs, outputs or latency changed.
    virtual bool CB_ioChanged() = 0;
    virtual bool CB_setNumStereoInputs(int pairs) = 0;
    virtual bool CB_setNumStereoOutputs(int pairs) = 0;
    virtual bool CB_setOutputLatency(int samples) = 0;
    // Edit gestures on the property at this full-list index: the shell sets or clears its
    // being-edited flag and opens or closes a host gesture.
    virtual bool CB_beginEdit(int index) = 0;
    virtual bool CB_endEdit(int index) = 0;

protected:
    // Not deleted through this interface: the shell owns itself.
    ~ArbelCallback() = default;
};

}  // namespace Arbel
