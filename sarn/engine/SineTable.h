#pragma once

// The engine's sine table: 2,049 floats of 0.999 * sin over one cycle of 2,048 points plus a guard
// point, read as g_fSinTab[phase >> 21] with a 32-bit phase.
extern float g_fSinTab[2049];

// Fills g_fSinTab once per process; safe to call from every constructor that reads it.
void BuildSinTab();
