// The records of the module and pin contract: pin states, the pin description a module gives for
// each of its pins, and the timed pin event.
#pragma once

#include <cstdint>

class CPin;

// Whether a pin's value (or an audio pin's buffer) is constant over the block.
enum state_type : int32_t {
    StateStatic = 1,   // constant over the block: an audio buffer holds one value throughout
    StateDynamic = 2,  // the audio buffer carries a per-sample signal
};

enum PinDirection : int32_t {
    kPinInput = 0,
    kPinOutput = 1,
};

enum PinDataType : int32_t {
    kPinInt = 0,    // bound to an int32_t module variable
    kPinAudio = 5,  // bound to a float* module variable that receives the buffer address
    kPinFloat = 6,  // bound to a float module variable
};

// Filled by a module's GetPinProperties for one pin. Callers clear it first, so a pin table
// sets only the fields it needs.
struct PinProperties {
    void* valuePtr;
    int32_t direction;
    int32_t dataType;
    const char* name;  // unique within the module, compared exactly
    int32_t intDefault;  // int pins take it as is, float pins converted; audio pins ignore it
    int32_t index;       // written by CModule::Initialize
};

// One queued pin event; records are chained in offset order (then pin-index order) by next.
struct PinEvent {
    int32_t offset;  // frame inside the current engine block
    state_type state;
    int32_t pinIndex;
    CPin* pin;
    int32_t intValue;
    float floatValue;
    int32_t next;
};

// Processing states common to every module class; other numbers belong to the classes.
enum ProcessStateCommon : int32_t {
    kStateIdle = 0,
    kStateHold = 2,
    kStateRun = 3,
};
