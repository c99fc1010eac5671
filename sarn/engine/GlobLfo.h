#pragma once

#include <cstdint>

// One of the engine's global LFOs as handed to an effect for one block: a 32-bit phase advancing
// by `increment` per sample over a table of 2,048 points plus a guard point, scaled by `depth`.
struct globLfo {
    int32_t increment = 0;
    uint32_t phase = 0;
    float depth = 0.0f;
    const float* table = nullptr; // 2,049 floats
};
