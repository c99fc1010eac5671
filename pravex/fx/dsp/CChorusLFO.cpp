/*
 * Builds the shared sine table under call_once; a constructor must have run before Tick, which
 * reads the table directly.
 */
#include "pravex/fx/dsp/CChorusLFO.h"

#include <cmath>
#include <mutex>

float CChorusLFO::s_table[257];

namespace {
std::once_flag g_tableOnce;
}  // namespace

CChorusLFO::CChorusLFO(float sampleRate) : m_perHz(16777216.f * (256.f / sampleRate)) { Table(); }

const float* CChorusLFO::Table()
{
    std::call_once(g_tableOnce, [] {
        // Entry 256 repeats the start of the cycle, so interpolating from entry 255 stays inside
        // the table.
        for (int i = 0; i <= 256; ++i)
            s_table[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * i / 256.0));
    });
    return s_table;
}
