// How the instance calls its host shell. Every shell implements this as a second base. Called on
// the main thread unless the instance says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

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
    // Around a state load that the instance takes from its own side (the editor's presets), so
    // that the shell counts it as it counts the host's loads: the load supersedes the host values
    // that arrived before it and none that arrived after. Begin may wait for a render applying
    // values; it returns the load's mark, which end takes with whether the load was accepted.
    virtual uint64_t CB_beginStateLoad() { return 0; }
    virtual void CB_endStateLoad(bool accepted, uint64_t mark) {
        (void)accepted;
        (void)mark;
    }

protected:
    // Not deleted through this interface: the shell owns itself.
    ~ArbelCallback() = default;
};

}  // namespace Arbel
