/*
 * Checks the rate-dependent constants and lookup tables that hold after SetSamplingFrequency. One
 * test drives a single engine through three sampling rates and compares its member tables with
 * closed-form values. The other reads the global waveform and pitch tables, then uses a second
 * engine to show that the filter tables belong to each instance.
 */
#include "sarn/engine/SarnEngine.h"
#include "sarn/engine/SineTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The expected spike length is 1024 * fs / 44100 cut to an integer: 48 kHz gives 1114.56, so 1114.
struct RateCase {
    float fs;
    int spikeLen;
    int maxCutoff;
    float comb0;
};

TEST(EngineTables, ConstantsPerSampleRate)
{
    EXPECT_FLOAT_EQ(Module::calcExpScale(0.5f, 200.0f, 5000.0f), 1000.0f);
    const RateCase cases[] = {
        {44100.0f, 1024, 2046, 50.0f},
        {48000.0f, 1114, 2068, 50.0f * 48000.0f / 44100.0f},
        {96000.0f, 2229, 2253, 108.84354f},
    };
    // One engine goes through the three rates, so a table left over from the previous rate fails
    // the next case.
    auto e = std::make_unique<SarnEngine>();
    for (const RateCase& c : cases) {
        e->SetSamplingFrequency(c.fs);
        EXPECT_EQ(e->m_nSpikeLen, c.spikeLen) << c.fs;
        EXPECT_EQ(e->m_nMaxCutoffIdx, c.maxCutoff) << c.fs;
        EXPECT_NEAR(e->m_fPwFreqComb[0], c.comb0, 1e-3) << c.fs;
        EXPECT_NEAR(e->m_fPwFreqComb[2048], c.comb0 / 25.0f, 1e-3) << c.fs;
        EXPECT_FLOAT_EQ(e->m_fVoicePhaseIncPerHz, 4294967296.0f / c.fs);
        EXPECT_FLOAT_EQ(e->m_fCombScale, c.fs / 44100.0f);
        // The shortest envelope time scales by 0.1 in 2 ms, the longest in 20 s.
        EXPECT_NEAR(std::pow(static_cast<double>(e->m_pEnvCoefTab[0]), 0.002 * c.fs), 0.1, 1e-3) << c.fs;
        // At 96 kHz the exponent is 1,920,000, which multiplies the coefficient's float rounding
        // error, hence the wider tolerance.
        EXPECT_NEAR(std::pow(static_cast<double>(e->m_pEnvCoefTab[1024]), 20.0 * c.fs), 0.1, 2e-2) << c.fs;
        EXPECT_NEAR(e->m_pEnvStepTab[0] * 0.002 * c.fs, 1.0, 1e-4) << c.fs;
        // Spike tables: peaks 1.0 and 1.6, the soft one rising over fs / 4000 samples.
        const float* soft = e->m_fSpikeSoft.data();
        const float* hard = e->m_fSpikeHard.data();
        EXPECT_FLOAT_EQ(*std::max_element(soft, soft + 8192), 1.0f) << c.fs;
        EXPECT_FLOAT_EQ(*std::max_element(hard, hard + 8192), 1.6f) << c.fs;
        EXPECT_EQ(soft[0], 0.0f);
        EXPECT_GT(soft[static_cast<int>(c.fs * 0.00025)], 0.5f * soft[static_cast<int>(c.fs * 0.00025) - 1]);
        // Filter coefficients stay in their ranges up to the table's end.
        for (int k = 0; k <= 2253; ++k) {
            // 2253 is the 96 kHz limit, so at the lower rates the loop also reads entries above
            // m_nMaxCutoffIdx.
            ASSERT_TRUE(std::isfinite(e->m_fPwFreq[k]));
            ASSERT_GE(e->m_fPwFreq9[k], -1.0f);
            ASSERT_LE(e->m_fPwFreq9[k], 0.2f);
        }
    }
}

TEST(EngineTables, SharedTables)
{
    auto e = std::make_unique<SarnEngine>();
    e->SetSamplingFrequency(44100.0f);
    EXPECT_NEAR(g_fFrequencies[12288], 261.626, 1e-3);
    // An octave spans 1,536 entries, 128 per semitone: 13824 - 12288 = 1536 doubles the frequency.
    EXPECT_NEAR(g_fFrequencies[13824], 523.251, 1e-3);
    EXPECT_NEAR(g_fFrequencies[23039], 523.251 * std::pow(2.0, 1535.0 / 1536.0 + 5.0), 0.05);
    EXPECT_FLOAT_EQ(g_fSawTab[0], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(g_fSawTab[2047], -32735.0f / 32768.0f); // truncate(-67041282 / 2048)
    EXPECT_EQ(g_fSawTab[2048], g_fSawTab[0]);
    EXPECT_FLOAT_EQ(g_fSawTab2[0], -32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(g_fSawTab2[128], 32767.0f / 32768.0f);
    EXPECT_EQ(g_fTriTab[1024], -g_fSawTab[0]);
    EXPECT_EQ(g_iSinTab[512], static_cast<int16_t>(0.999 * 32767));
    EXPECT_LT(g_fSqTab[100], -0.9f); // negative in the first half
    for (int j = 1921; j <= 2048; ++j)
        EXPECT_LT(std::fabs(g_fNoiseTab[j]), std::fabs(g_fNoiseTab[1920]) + 1e-6f);
    // A second instance at another rate leaves the first one's filter tables alone.
    const float g = e->m_fPwFreq[2000];
    auto other = std::make_unique<SarnEngine>();
    other->SetSamplingFrequency(96000.0f);
    EXPECT_EQ(e->m_fPwFreq[2000], g);
    // Without this the equality above would prove little, as the entry might not depend on the
    // rate at all.
    EXPECT_NE(other->m_fPwFreq[2000], g);
}

} // namespace
