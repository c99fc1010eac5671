// Pin tests and output helpers shared by the stereo effect modules of the chain.
// Render thread (and the pin-change handlers that run inside the render).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "pravex/shell/CModule.h"

namespace fxpins {

// True when any of the module's pins with these indices carries a per-frame (dynamic) signal.
inline bool AnyDynamic(const CModule& m, std::initializer_list<int> pins)
{
    for (int p : pins)
        if (m.GetPin(p)->GetState() == StateDynamic)
            return true;
    return false;
}

// An input counts as silent when its pin is static and its current sample is exactly 0.
inline bool IsSilentInput(const CModule& m, int pin)
{
    const CPin* p = m.GetPin(pin);
    return p->GetState() != StateDynamic && p->getValue() == 0.f;
}

inline bool InputsSilent(const CModule& m, int left, int right)
{
    return IsSilentInput(m, left) && IsSilentInput(m, right);
}

// |x| >= 2^-31: the float's exponent field is 96 or more (infinities and NaNs count as loud).
inline bool IsAudible(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return ((bits >> 23) & 0xFFu) >= 96u;
}

inline bool AnyAudible(const float* samples, int frames)
{
    for (int i = 0; i < frames; ++i)
        if (IsAudible(samples[i]))
            return true;
    return false;
}

// Announces a new state on both outputs at the module's current position, unless the left
// output already has it.
inline void SendOutputs(CModule& m, int left, int right, state_type state)
{
    if (m.GetPin(left)->GetState() == state)
        return;
    m.GetPin(left)->SendState(m.GetPosition(), state);
    m.GetPin(right)->SendState(m.GetPosition(), state);
}

// Writes zeros to min(countdown, frames) frames of both outputs from start and takes them off
// the countdown.
inline void WriteSilence(float* left, float* right, int start, int frames, int& countdown)
{
    const int n = std::min(countdown, frames);
    if (n <= 0)
        return;
    std::fill(left + start, left + start + n, 0.f);
    std::fill(right + start, right + start + n, 0.f);
    countdown -= n;
}

// Copies frames samples of both inputs to the outputs from start.
inline void CopyThrough(const float* inL, const float* inR, float* outL, float* outR, int start,
                        int frames)
{
    std::memmove(outL + start, inL + start, sizeof(float) * size_t(frames));
    std::memmove(outR + start, inR + start, sizeof(float) * size_t(frames));
}

// The engine's effect-clearing hook for a module class whose ClearState takes the silence flag.
template <class T>
void ClearWithSilence(CModule* module, bool silence)
{
    static_cast<T*>(module)->ClearState(silence);
}

// The same for a class whose ClearState takes no argument (the flag does not apply).
template <class T>
void ClearFilters(CModule* module, bool)
{
    static_cast<T*>(module)->ClearState();
}

}  // namespace fxpins
