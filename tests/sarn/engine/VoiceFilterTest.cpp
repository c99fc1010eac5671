// Spot checks of the 18 voice filter types: a sine through the filter of one voice, in 64-frame
// slices with the filter envelope at rest, at 44.1 and 96 kHz.
#include "sarn/engine/SarnHarness.h"
#include "sarn/engine/VoiceRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace sarnvoice;

constexpr double kPi = 3.14159265358979323846;

// The cutoff position of f_k = 3,000 Hz: the state-variable stages centre on f_k / 3 = 1 kHz,
// the ladders roll off from about f_k.
const float kPos = static_cast<float>(std::log(300.0) / std::log(2200.0));

struct Shape {
    int type;
    float offset, reso;
    bool intoB; // the split types' second buffer carries the input
};

// Gain in dB of the filter at hz (steady state, input amplitude 0.1).
double gainDb(SarnEngine& e, const Shape& s, double hz)
{
    VoiceSlot v;
    v.m_nFltStage = 2; // envelope holding at 0
    FilterSetup f;
    f.type = s.type;
    f.cStart = kPos;
    f.offset = s.offset;
    f.reso = s.reso;
    const EnvCoefs c;
    const double fs = e.m_dSamplingFrequency;
    const int frames = static_cast<int>(fs * 0.2);
    double sum = 0.0;
    int count = 0;
    float A[64], B[64], fm[64] = {};
    for (int at = 0; at < frames; at += 64) {
        for (int i = 0; i < 64; ++i) {
            const float x = static_cast<float>(0.1 * std::sin(2.0 * kPi * hz * (at + i) / fs));
            A[i] = s.intoB ? 0.0f : x;
            B[i] = s.intoB ? x : 0.0f;
        }
        RunFilterInsert(e, v, f, 64, A);
        RunFilter(e, v, f, c, 64, A, B, fm);
        if (s.type == 5)
            RunSaturation(e, f, 64, A);
        FlushFilterState(v);
        if (at >= frames / 2)
            for (int i = 0; i < 64; ++i, ++count)
                sum += static_cast<double>(A[i]) * A[i];
    }
    return 20.0 * std::log10(std::sqrt(2.0 * sum / count) / 0.1 + 1e-12);
}

struct Check {
    Shape shape;
    double hz;     // measured here
    double refHz;  // relative to here (0: absolute gain)
    double lo, hi; // dB
    const char* what;
};

TEST(VoiceFilters, SpotChecksAt44And96kHz)
{
    const Check checks[] = {
        {{0, 0.5f, 0.0f, false}, 100, 0, -1.0, 1.0, "LP12 passes below"},
        {{0, 0.5f, 0.0f, false}, 8000, 100, -99, -30, "LP12 12 dB/octave above"},
        {{0, 0.5f, 1.0f, false}, 1000, 100, 15, 25, "resonance 1 peaks at the centre"},
        {{1, 0.5f, 0.0f, false}, 4000, 100, -99, -40, "LP24 24 dB/octave above"},
        {{2, 0.0f, 0.0f, false}, 100, 0, -15.0, -13.0, "LP12+Dist at offset 0: tanh(16 * 0.0125 x)"},
        {{4, 0.0f, 0.0f, false}, 100, 0, -1.5, 1.5, "LP12+Bitcrush at fine steps"},
        {{4, 1.0f, 0.0f, false}, 100, 0, -999, -100, "bit-crush offset 1 rounds |x| < 4/3 to 0"},
        {{6, 0.0f, 0.0f, false}, 300, 0, -1.5, 1.5, "LP12+Follow passes"},
        {{7, 0.5f, 0.0f, false}, 12000, 100, -99, -40, "LP Ladder 24dB"},
        {{5, 0.5f, 0.0f, false}, 12000, 100, -99, -40, "LP24+Saturation"},
        {{17, 0.5f, 0.0f, false}, 12000, 100, -35, -15, "LP Ladder 12dB, gentler"},
        {{8, 0.5f, 0.0f, false}, 8000, 100, -99, -50, "LP24 -> LP12"},
        {{9, 0.5f, 0.0f, false}, 100, 1000, -99, -15, "BP12 -> LP12 falls below"},
        {{9, 0.5f, 0.0f, false}, 8000, 1000, -99, -30, "BP12 -> LP12 falls above"},
        {{9, 0.999f, 0.0f, false}, 12000, 1000, -25, -10, "BP12 alone at offset 0.999"},
        {{10, 1.0f, 0.0f, false}, 1000, 100, -99, -15, "BS12 -> LP12 notch"},
        {{11, 0.5f, 0.0f, false}, 100, 1000, -99, -30, "HP12 -> LP12 falls below"},
        {{11, 0.5f, 0.0f, false}, 8000, 1000, -99, -10, "HP12 -> LP12 falls above"},
        {{12, 0.5f, 0.0f, true}, 3000, 100, -21, -15, "split partner at the same cutoff"},
        {{12, 0.0f, 0.0f, true}, 1000, 100, -99, -30, "split partner lower at offset 0"},
        {{13, 0.5f, 0.0f, false}, 100, 1000, -99, -15, "BP12/LP12 split band part"},
        {{14, 0.5f, 0.0f, false}, 1000, 100, -99, -15, "BS12/LP12 split notch part"},
        {{15, 0.5f, 0.0f, false}, 100, 8000, -99, -30, "HP12/LP12 split high part"},
        {{16, 0.0f, 0.0f, false}, 8000, 100, -99, -30, "sweep at 0 is a low-pass"},
        {{16, 0.5f, 0.0f, false}, 100, 1000, -99, -15, "sweep at 0.5 is a band-pass"},
        {{16, 1.0f, 0.0f, false}, 100, 8000, -99, -30, "sweep at 1 is a high-pass"},
    };
    for (float fs : {44100.0f, 96000.0f}) {
        auto e = sarntest::makeEngine(fs);
        for (const Check& k : checks) {
            const double g = gainDb(*e, k.shape, k.hz) - (k.refHz > 0 ? gainDb(*e, k.shape, k.refHz) : 0.0);
            EXPECT_GE(g, k.lo) << k.what << " at " << fs;
            EXPECT_LE(g, k.hi) << k.what << " at " << fs;
        }
    }
}

TEST(VoiceFilters, CombNotchAndPeakFollowTheDelayAtEveryRate)
{
    // Comb -> LP24 with the ladder opened by offset 1: delay D = 50 * 25^(-k/2048) * fs/44100
    // samples, the same in seconds at every rate: a notch at fs/(2D), a peak at fs/D.
    const double k = kPos * 2048.0;
    for (float fs : {44100.0f, 96000.0f}) {
        auto e = sarntest::makeEngine(fs);
        const double D = e->m_fPwFreqComb[static_cast<int>(k)];
        EXPECT_NEAR(D * 44100.0 / fs, 50.0 * std::pow(25.0, -static_cast<int>(k) / 2048.0), 1e-3);
        const Shape comb{3, 1.0f, 0.0f, false};
        const double notch = gainDb(*e, comb, fs / (2.0 * D));
        EXPECT_LT(notch - gainDb(*e, comb, fs / D), -20.0) << fs;
        EXPECT_LT(notch - gainDb(*e, comb, 100.0), -30.0) << fs;
    }
}

TEST(VoiceFilters, CoefficientTablesStayWithinTheirBoundsAtEveryRate)
{
    const struct {
        float fs;
        int maxIdx;
    } rates[] = {{8000, 2046}, {22050, 2046}, {44100, 2046}, {48000, 2068}, {96000, 2253}, {192000, 2253}};
    for (const auto& r : rates) {
        auto e = sarntest::makeEngine(r.fs);
        EXPECT_EQ(e->m_nMaxCutoffIdx, r.maxIdx);
        ASSERT_LT(e->m_nMaxCutoffIdx, static_cast<int>(e->m_fPwFreq9.size()));
        for (size_t i = 0; i < e->m_fPwFreq.size(); ++i) {
            // The state-variable stage is stable while g < sqrt(d^2 + 4) - d (1.236 at d = 1).
            ASSERT_GT(e->m_fPwFreq[i], 0.0f);
            ASSERT_LT(e->m_fPwFreq[i], 1.236f) << r.fs << " " << i;
            ASSERT_GE(e->m_fPwFreq9[i], -1.0f);
            ASSERT_LE(e->m_fPwFreq9[i], 0.2f);
        }
        for (float p : {-1.0e9f, -1.0f, 0.0f, 5000.0f, 1.0e30f, NAN, INFINITY})
            for (int hi : {2047, 2048, e->m_nMaxCutoffIdx}) {
                const int k = CutoffIndex(p, hi);
                ASSERT_GE(k, 0);
                ASSERT_LE(k, hi);
            }
    }
}

} // namespace
