/*
 * Computes the lookup tables that the voice renderer reads instead of evaluating exponentials and
 * sines per frame. A change of sampling rate enters through SetSamplingFrequency, which passes the
 * rate to the effects and then rebuilds the envelope, cutoff and spike tables of this instance.
 * The oscillator and pitch tables are global, do not depend on the rate and are filled once per
 * process. Waveform data is global too; an instance holds just pointers into it.
 */
#include "sarn/engine/FactoryData.h"
#include "sarn/engine/SarnEngine.h"
#include "sarn/engine/SineTable.h"
#include "sarn/fx/FxDelay.h"
#include "sarn/fx/FxReverb.h"
#include "sarn/fx/FxVintagePhaser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

int16_t g_iSinTab[2049];
float g_fSqTab[2049];
float g_fNoiseTab[2049];
float g_fSawTab[2049];
float g_fTriTab[2049];
float g_fSawTab2[2049];
float g_fFrequencies[23040];

namespace {

constexpr double kPi = 3.14159265358979323846;

// The renderer's shared tables depend on nothing but constants, so one build serves every
// instance at every rate, and no instance rewrites a table another one is reading.
void buildSharedTables()
{
    static std::once_flag once;
    std::call_once(once, [] {
        BuildSinTab();
        for (int j = 0; j <= 2048; ++j) {
            const double s = g_fSinTab[j];
            g_iSinTab[j] = static_cast<int16_t>(s * 32767.0);
            const double sign = s > 0.0 ? 1.0 : (s < 0.0 ? -1.0 : 0.0);
            // A square with rounded edges and the sine's opposite sign: s = 0.1 gives -(1 -
            // exp(-1.5)), about -0.78, and s = 0 stays 0.
            g_fSqTab[j] = static_cast<float>(-sign * (1.0 - std::exp(-15.0 * std::fabs(s))));
        }
        // Smoothed random steps; the generator is the 31-bit one of the engine, seeded once.
        uint32_t seed = 1;
        // Without the variable the seed is 1, so the noise table is the same in each run.
        if (const char* e = std::getenv("PLUGIN_TEST_SEED"))
            seed = static_cast<uint32_t>(std::strtoul(e, nullptr, 10) & 0x7FFFFFFFu);
        double y = 0.0, r = 0.0;
        for (int j = 0; j <= 2048; ++j) {
            const double prev = r;
            if (j % 128 == 0) {
                seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
                r = j < 1920 ? seed * 4.656613e-10 - 0.5 : 0.0;
            }
            // A low-pass with a gain of 1 for constant input, as 2 * 0.26264 = 1 - 0.47472. The
            // steps from 1920 on are 0, so the table settles to 0 before it repeats.
            y = 0.47471997 * y + 0.26264 * (prev + r);
            g_fNoiseTab[j] = static_cast<float>(y);
        }
        for (int j = 0; j < 2048; ++j)
            g_fSawTab[j] = static_cast<float>((67106816 - 65534 * j) / 2048) / 32768.0f;
        g_fSawTab[2048] = g_fSawTab[0];
        // Takes every second saw entry, falling, then the same negated, rising; the saw table
        // therefore has to be filled first.
        for (int k = 0; k < 1024; ++k) {
            g_fTriTab[k] = g_fSawTab[2 * k];
            g_fTriTab[1024 + k] = -g_fSawTab[2 * k];
        }
        g_fTriTab[2048] = g_fTriTab[0];
        for (int j = 0; j < 2048; ++j) {
            // A saw whose jump is spread over 128 entries: up from -32767 to 32767, then down over
            // the other 1920.
            const int v = j < 128 ? (-4194176 + 65534 * j) / 128 : (62912640 - 65534 * (j - 128)) / 1920;
            g_fSawTab2[j] = static_cast<float>(v) / 32768.0f;
        }
        g_fSawTab2[2048] = g_fSawTab2[0];
        // One octave in 1536 steps of 1/128 semitone, starting at 523.251 / 512, about 1.022 Hz.
        // The higher octaves are exact doublings of it.
        for (int i = 0; i < 1536; ++i)
            g_fFrequencies[i] = static_cast<float>(523.251 * std::pow(2.0, i / 1536.0 - 9.0));
        for (int o = 1; o < 15; ++o)
            for (int i = 0; i < 1536; ++i)
                g_fFrequencies[1536 * o + i] = g_fFrequencies[i] * static_cast<float>(1 << o);
    });
}

} // namespace

void SarnEngine::SetSamplingFrequency(float fs)
{
    m_pPhaser->SetSamplingFrequency(fs);
    m_pDelay->SetSamplingFrequency(fs);
    m_pReverb->SetSamplingFrequency(fs);
    m_pReverb->ProcessParam(0, 0.5f); // "Room"
    m_pReverb->ProcessParam(3, 1.0f);
    // Has to stay ahead of TweekFiltaz and Punch, which take the rate from m_dSamplingFrequency
    // and not from an argument.
    Module::SetSamplingFrequency(fs);
    calcHp1(8.0f, &m_fDcA1, &m_fDcB0);
    m_fVoicePhaseIncPerHz = 4294967296.0f / fs;
    CalcCommonTables(fs);
    TweekFiltaz();
    Punch();
}

void SarnEngine::CommitBuffers()
{
    m_pDelay->CommitBuffers();
    m_pReverb->CommitBuffers();
}

void SarnEngine::CalcCommonTables(double fs)
{
    for (int i = 0; i <= 1024; ++i) {
        const double T = calcExpScale(i / 1024.0, 2.0, 20000.0);
        m_pEnvCoefTab[i] = calcExpDecay(static_cast<float>(T), 0.1f);
        m_pEnvStepTab[i] = static_cast<float>(1.0 / (T * fs * 0.001));
    }
    buildSharedTables();
    m_fCombScale = static_cast<float>(fs / 44100.0);
}

void SarnEngine::TweekFiltaz()
{
    const double fs = m_dSamplingFrequency;
    // Index 0 is 10 Hz and 2048 is 22 kHz. At 48000 Hz the limit 2068 is about 23.7 kHz, just
    // under half the rate.
    m_nMaxCutoffIdx = fs < 44101.0 ? 2046 : (fs < 48001.0 ? 2068 : 2253);
    for (int k = 0; k <= 2253; ++k) {
        const double f = 22000.0 * std::exp(-0.003757916327805863 * (2048 - k));
        // The state-variable stage is stable for g < sqrt(d^2 + 4) - d, at least 1.236 for every
        // damping it runs with; cutoffs that would pass that (only beyond the Nyquist frequency
        // at rates below 33 kHz) stay at 1.2.
        const double x = kPi * f / (3.0 * fs);
        m_fPwFreq[k] = static_cast<float>(x >= 0.5 * kPi ? 1.2 : std::min(2.0 * std::sin(x), 1.2));
        m_fPwFreq9[k] = static_cast<float>(0.6 * (2.0 * (1.0 - std::exp(-2.0 * kPi * f / fs)) - 1.0) - 0.4);
    }
    // At 44100 Hz this falls from 50 at k = 0 to 2 at k = 2048, and it grows with the rate as
    // m_fCombScale does.
    for (int k = 0; k <= 2048; ++k)
        m_fPwFreqComb[k] = static_cast<float>(50.0 * std::exp(-0.001571716711361426 * k) * fs / 44100.0);
}

void SarnEngine::Punch()
{
    const double fs = m_dSamplingFrequency;
    // 1024 frames at 44100 Hz, 1114 at 48000. The 64-bit product cannot overflow at high rates.
    m_nSpikeLen = std::min(static_cast<int>(static_cast<int64_t>(fs) * 1024 / 44100), kFrameBuf);
    // A triangle of half-width h samples through a one-pole low-pass, scaled to its peak.
    auto spike = [this](std::vector<float>& t, int h, float fc, float peak) {
        h = std::max(h, 1);
        float a1, b0;
        calcLp1(fc, &a1, &b0);
        double ePrev = 0.0, y = 0.0, top = 0.0;
        for (int j = 0; j < kFrameBuf; ++j) {
            const double e = j <= h ? static_cast<double>(j) / h : (j <= 2 * h ? 1.0 - static_cast<double>(j - h) / h : 0.0);
            y = (ePrev + e) * b0 - a1 * y;
            ePrev = e;
            t[j] = static_cast<float>(y);
            top = std::max(top, y);
        }
        // Undoes the low-pass's loss of height, so the peak does not depend on the rate.
        const double scale = top > 0.0 ? peak / top : 0.0;
        for (float& v : t)
            v = static_cast<float>(v * scale);
    };
    spike(m_fSpikeSoft, static_cast<int>(fs * 0.00025), 60.0f, 1.0f);
    spike(m_fSpikeHard, static_cast<int>(fs * 0.00005), 300.0f, 1.6f);
}

void SarnEngine::PrepareAllWaveformsCooked()
{
    PrepareWaveBlock();
    for (int w = 0; w < kWaveforms; ++w)
        for (int b = 0; b < kWaveBands; ++b)
            m_pWaveRecords[w][b] = g_WaveBlockAll + w * kWaveformSamples + b * kWaveBandPoints;
    // Row 70 shares the data of row 69.
    for (int b = 0; b < kWaveBands; ++b)
        m_pWaveRecords[70][b] = m_pWaveRecords[69][b];
}
