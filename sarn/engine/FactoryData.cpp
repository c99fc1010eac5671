#include "sarn/engine/FactoryData.h"

#include "sarn/plugin/ImplementerConstants.h"

#include <mutex>

void PrepareWaveBlock()
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        constexpr int kSamples = kWaveforms * kWaveformSamples;
        for (int i = 0; i < kSamples; ++i)
            g_WaveBlockAll[i] =
                static_cast<int16_t>(static_cast<uint16_t>(g_WaveBlockAll[i]) ^ sarn::kWaveScrambleKey);
    });
}
