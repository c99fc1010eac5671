#include "pravex/fx/dsp/CChorusLFO.h"

#include <cmath>

float CChorusLFO::s_table[257];
bool CChorusLFO::s_initialized = false;

CChorusLFO::CChorusLFO(float sampleRate) : m_perHz(16777216.f * (256.f / sampleRate))
{
    if (!s_initialized) {
        for (int i = 0; i <= 256; ++i) s_table[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * i / 256.0));
        s_initialized = true;
    }
}
