/*
 * Exercises the reverb through its parameter slots and ProcessInsert, and through accessors for
 * delay lengths, predelay and the idle state. makeReverb sets up an instance, run passes audio
 * through it in blocks of 512, and rmsDb turns a stretch of the result into a level. The tests
 * cover the tuned lengths, the fall of the tail, the switch to idle after enough silence, and
 * stability with noise. Tail and idle state live in the instance, so the order of successive runs
 * matters.
 */
#include "sarn/fx/FxReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Type slot values: int(128 v) / 32 selects the type.
float typeValue(int type)
{
    // Type 4 gives 129 / 128, slightly above 1, and still decodes as int(129) / 32 = 4.
    return (type * 32 + 1) / 128.0f;
}

std::unique_ptr<FxReverb> makeReverb(double fs, int type, float decay, float amt = 1.0f)
{
    auto fx = std::make_unique<FxReverb>();
    fx->SetSamplingFrequency(fs);
    fx->Reset();
    // Slot 4 is the predelay, held at 0 here so that the tail starts without it; a test that wants
    // one writes the slot again afterwards. Slots not written here keep the values they had after
    // Reset.
    fx->ProcessParam(0, typeValue(type));
    fx->ProcessParam(1, decay);
    fx->ProcessParam(2, 0.5f);
    fx->ProcessParam(4, 0.0f);
    fx->ProcessParam(5, 0.0f);
    fx->ProcessParam(8, amt);
    return fx;
}

struct Out {
    std::vector<float> l, r;
};

Out run(FxReverb& fx, std::vector<float> l, std::vector<float> r)
{
    for (size_t i = 0; i < l.size(); i += 512) {
        float* buf[2] = {l.data() + i, r.data() + i};
        fx.ProcessInsert(static_cast<unsigned>(std::min<size_t>(512, l.size() - i)), buf);
    }
    return {l, r};
}

double rmsDb(const Out& o, size_t from, size_t to)
{
    double e = 0;
    for (size_t i = from; i < to; ++i)
        e += o.l[i] * o.l[i] + o.r[i] * o.r[i];
    // Averages the energy over both channels, hence the 2. The added 1e-30 keeps the logarithm
    // finite: complete silence reads as -300 dB. The range must not be empty, as its length is the
    // divisor.
    return 10 * std::log10(e / (2.0 * (to - from)) + 1e-30);
}

} // namespace

TEST(FxReverb, LengthsAt44100)
{
    FxReverb fx;
    fx.SetSamplingFrequency(44100.0);
    const int fdn[16] = {761, 967, 1153, 1373, 1571, 1787, 2011, 2239,
                         2441, 2687, 2897, 3163, 3371, 3607, 3833, 4073};
    // The lengths are read right after the rate is set, so they must not depend on Reset or on a
    // parameter write.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(fx.fdnLength(k), fdn[k]) << k;
    EXPECT_EQ(fx.allpassLength(0), 257);
    EXPECT_EQ(fx.allpassLength(2), 251);
    int total = 0;
    for (int i = 0; i < 64; ++i)
        total += fx.combLength(i);
    EXPECT_EQ(fx.combLength(0), 521);
    EXPECT_EQ(fx.combLength(63), 1607);
    // Only the first and last of the 64 comb lengths are compared one by one; the sum catches a
    // change in those between them.
    EXPECT_EQ(total, 68088);
    // A request far beyond the largest prime on offer comes back as 27449 instead of failing.
    EXPECT_EQ(FxReverb::findSuitablePrime(1000000), 27449);
}

TEST(FxReverb, PredelayInWholeMilliseconds)
{
    struct Case {
        double fs;
        float v;
        int samples;
    };
    // Full scale is 100 ms. The value 0.005 means 0.5 ms and must end as 0; without the step to
    // whole milliseconds it would be about 22 samples.
    for (const Case& c : {Case{44100, 1.0f, 4410}, Case{44100, 0.005f, 0}, Case{48000, 0.5f, 2400},
                          Case{192000, 1.0f, 19200}}) {
        FxReverb fx;
        fx.SetSamplingFrequency(c.fs);
        fx.ProcessParam(4, c.v);
        EXPECT_EQ(fx.predelay(), c.samples) << c.fs << " " << c.v;
    }
}

TEST(FxReverb, SilentBlockAfterResetStaysSilentAndIdle)
{
    auto fx = makeReverb(44100, FxReverb::kHall, 0.5f);
    // The right channel carries 1e-10, not zero: input this small has to count as silence, giving
    // exact zeros and leaving the effect idle.
    const Out o = run(*fx, std::vector<float>(2048, 0.0f), std::vector<float>(2048, 1e-10f));
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_TRUE(o.l[i] == 0.0f && o.r[i] == 0.0f) << i;
    EXPECT_TRUE(fx->idle());
}

TEST(FxReverb, TailDecaysWithTheDecayTime)
{
    // An impulse's tail falls by about 60 dB per decay time: compare 50 ms windows half a decay
    // time apart (about 30 dB), for the short and a longer setting.
    const double fs = 44100;
    struct Case {
        int type;
        float decay;
        double seconds;
    };
    for (const Case& c : {Case{FxReverb::kDiffuse1, 0.0f, 0.5}, Case{FxReverb::kDiffuse1, 0.3f, 1.23},
                          Case{FxReverb::kHall, 0.3f, 1.23}, Case{FxReverb::kDiffuse2, 0.3f, 1.23}}) {
        auto fx = makeReverb(fs, c.type, c.decay);
        const size_t n = static_cast<size_t>(fs * 2.5);
        std::vector<float> x(n, 0.0f);
        x[0] = 1.0f;
        const Out o = run(*fx, x, x);
        const size_t t0 = static_cast<size_t>(0.25 * fs);
        // For the 0.5 s setting the windows start at frames 11025 and 22050, each 2205 frames
        // long. The first starts a quarter second in, past the early reflections of the impulse.
        const size_t t1 = t0 + static_cast<size_t>(c.seconds / 2 * fs);
        const size_t w = static_cast<size_t>(0.05 * fs);
        const double drop = rmsDb(o, t0, t0 + w) - rmsDb(o, t1, t1 + w);
        // The limits lie on both sides of the expected 30 dB. A tail that hangs on falls below 18,
        // and one that breaks off before the second window goes far above 45, because silence
        // reads as -300 dB.
        EXPECT_GT(drop, 18.0) << "type " << c.type << " decay " << c.decay;
        EXPECT_LT(drop, 45.0) << "type " << c.type << " decay " << c.decay;
    }
}

TEST(FxReverb, StopsAfterTheDecayTimeOfSilence)
{
    const double fs = 44100;
    auto fx = makeReverb(fs, FxReverb::kDiffuse1, 0.0f, 0.5f); // 0.5 s
    std::vector<float> x(512, 0.0f);
    x[0] = 1.0f;
    run(*fx, x, x);
    EXPECT_FALSE(fx->idle());
    // 23040 samples are 45 blocks of 512, or 0.52 s, just over the 0.5 s decay time (22050
    // samples). Fewer blocks could leave the effect still running when idle is checked.
    run(*fx, std::vector<float>(23040, 0.0f), std::vector<float>(23040, 0.0f));
    const Out o = run(*fx, std::vector<float>(512, 0.0f), std::vector<float>(512, 0.0f));
    EXPECT_TRUE(fx->idle());
    for (size_t i = 0; i < 512; ++i)
        ASSERT_TRUE(o.l[i] == 0.0f && o.r[i] == 0.0f) << i;
}

TEST(FxReverb, FiniteAtEveryRateAndType)
{
    for (double fs : {44100.0, 48000.0, 96000.0, 192000.0}) {
        for (int type = 0; type <= 4; ++type) {
            auto fx = makeReverb(fs, type, 1.0f);
            fx->ProcessParam(4, 1.0f);
            const size_t n = static_cast<size_t>(fs / 2);
            std::vector<float> l(n), r(n);
            uint32_t seed = 1;
            for (size_t i = 0; i < n; ++i) {
                // The unsigned multiplication wraps by definition, so the noise is the same on
                // each run. Sixteen bits of the seed are scaled to the range from -1 up to just
                // under 1.
                seed = seed * 1103515245u + 12345u;
                l[i] = static_cast<float>((seed >> 9) & 0xFFFF) / 32768.0f - 1.0f;
                r[i] = -l[i] * 0.5f;
            }
            const Out o = run(*fx, l, r);
            double peak = 0;
            for (size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(o.l[i]) && std::isfinite(o.r[i])) << fs << " " << type;
                peak = std::max(peak, static_cast<double>(std::fabs(o.l[i]) + std::fabs(o.r[i])));
            }
            EXPECT_LT(peak, 50.0) << fs << " type " << type;
            // A silent output would pass the finite and peak checks, so the second half must also
            // carry a real level.
            EXPECT_GT(rmsDb(o, n / 2, n), -60.0) << fs << " type " << type;
        }
    }
}

TEST(FxReverb, SameTypeChangesNothingAndRoomsDiffer)
{
    auto a = makeReverb(44100, FxReverb::kHall, 0.5f);
    auto b = makeReverb(44100, FxReverb::kHall, 0.5f);
    std::vector<float> x(4096, 0.0f);
    x[0] = 1.0f;
    run(*a, x, x);
    run(*b, x, x);
    // Adding 0.1 moves the decoded number by 12.8, less than the 32 that separate two types. Both
    // instances hold a tail at this point, so if the write cleared b or set it up anew, its next
    // output would differ from a's.
    b->ProcessParam(0, typeValue(FxReverb::kHall) + 0.1f); // still Hall
    const Out oa = run(*a, x, x), ob = run(*b, x, x);
    EXPECT_EQ(oa.l, ob.l);
    EXPECT_EQ(oa.r, ob.r);

    auto r1 = makeReverb(44100, FxReverb::kRoom, 0.5f);
    auto r2 = makeReverb(44100, FxReverb::kRoom, 0.5f);
    const Out o1 = run(*r1, x, x), o2 = run(*r2, x, x);
    // Two Room instances with equal settings and input must not match, so Room output cannot be
    // compared sample by sample across instances as is done for Hall above.
    EXPECT_NE(o1.l, o2.l);
}
