// One queued, sample-stamped event of the synthesizer: a MIDI message or a parameter change,
// delivered to the engine at its frame offset inside the current engine block.
#pragma once

#include <cstdint>

enum MainEventType : int32_t {
    kMainEventMidi = 0,       // data: status + data1 x 256 + data2 x 65536
    kMainEventParameter = 1,  // data: parameter index 0-242, value 0..1
};

struct MainEvent {
    int32_t time;   // frame offset into the render (0 = its first frame)
    float value;    // parameter value; 0 for MIDI
    uint32_t data;
    int32_t type;   // MainEventType
    int32_t next;   // pool index of the next event in time order
    // Parameter changes: the number of the program selection whose program the value belongs
    // to (CProgramBank::Selection); 0 for MIDI.
    uint32_t selection = 0;
};
