// The stereo kernel against the per-sample path and a double-precision transposed-form
// reference: the same settings, the same input, the same samples within -120 dB of the
// reference's peak in every vector form (the SSE2 forms bit for bit the per-sample path's), on
// noise, sweeps, automated cutoff moves and resets.
#include "sulvex/effect/dsp/Buttwerworth.h"
#include "sulvex/effect/dsp/CascadePipeline.h"
#include "sulvex/effect/dsp/CpuFeatures.h"
#include "sulvex/TransposedReference.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Arbel::Buttwerworth;
using Arbel::ButtwerworthStereo;
using Arbel::CascadePipelineJob;
using Arbel::runCascadePipelineAvx2;
using Arbel::runCascadePipelineAvx512;
using sulvex_test::peakErrorDb;
using sulvex_test::TransposedReference;

struct Signal {
    std::vector<float> left, right;
};

// The reference's output, in double precision.
struct Exact {
    std::vector<double> left, right;
    explicit Exact(size_t n) : left(n), right(n) {}
};

// Within -120 dB of the reference's peak on both channels.
void expectNearReference(const Signal& kernel, const Exact& exact, const std::string& where)
{
    EXPECT_LE(peakErrorDb(kernel.left, exact.left), -120.0) << where;
    EXPECT_LE(peakErrorDb(kernel.right, exact.right), -120.0) << where;
}

Signal makeSignal(const char* kind, int frames)
{
    Signal s{std::vector<float>(static_cast<size_t>(frames)), std::vector<float>(static_cast<size_t>(frames))};
    uint32_t seed = 7;
    double phase = 0.0;
    for (int i = 0; i < frames; ++i) {
        if (kind[0] == 'n') {
            seed = seed * 1664525u + 1013904223u;
            s.left[static_cast<size_t>(i)] = static_cast<float>(seed >> 8) / 16777216.f - 0.5f;
            seed = seed * 1664525u + 1013904223u;
            s.right[static_cast<size_t>(i)] = static_cast<float>(seed >> 8) / 16777216.f - 0.5f;
        } else {
            // A sweep from 20 Hz to 20 kHz, the right channel a quarter turn behind.
            const double hz = 20.0 * std::pow(1000.0, static_cast<double>(i) / frames);
            phase += 2.0 * M_PI * hz / 44100.0;
            s.left[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(phase));
            s.right[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::cos(phase));
        }
    }
    return s;
}

// Error energy over signal energy, in dB (-400 when they are identical).
double errorDb(const std::vector<float>& a, const std::vector<float>& b)
{
    double e = 0.0, p = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        e += d * d;
        p += static_cast<double>(b[i]) * b[i];
    }
    return e == 0.0 ? -400.0 : 10.0 * std::log10(e / (p + 1e-300));
}

// The stereo kernel, two per-sample filters and two transposed-form references, set alike, run
// on copies of one signal.
struct Rig {
    ButtwerworthStereo pair{8};
    Buttwerworth left{8}, right{8};
    TransposedReference exactLeft{8}, exactRight{8};
    Rig(int type, int slope, double hz)
    {
        both([&](Buttwerworth& b) {
            b.setType(type);
            b.setSlope(slope);
            b.setCrossoverFrequency(hz);
        });
    }
    template <typename F>
    void both(F&& f)
    {
        f(pair.left);
        f(pair.right);
        f(left);
        f(right);
        f(exactLeft.filter);
        f(exactRight.filter);
    }
    // Frames [at, at + len) through the kernel (into kernel) and the reference (into reference).
    void run(Signal& kernel, Signal& reference, int at, int len)
    {
        float* io[2] = {kernel.left.data() + at, kernel.right.data() + at};
        pair.processBuffer(io, io, len);
        left.processBuffer(reference.left.data() + at, reference.left.data() + at, len);
        right.processBuffer(reference.right.data() + at, reference.right.data() + at, len);
    }
    // Frames [at, at + len) of in through the transposed-form references into exact.
    void runExact(const Signal& in, Exact& exact, int at, int len)
    {
        for (int i = at; i < at + len; ++i) {
            exact.left[static_cast<size_t>(i)] = exactLeft.run(in.left[static_cast<size_t>(i)]);
            exact.right[static_cast<size_t>(i)] = exactRight.run(in.right[static_cast<size_t>(i)]);
        }
    }
};

TEST(ButtwerworthKernel, MatchesThePerSamplePath)
{
    constexpr int kFrames = 44100;
    constexpr int kSlice = 88;
    for (const char* kind : {"noise", "sweep"}) {
        const Signal in = makeSignal(kind, kFrames);
        for (int type : {Buttwerworth::kLowPass, Buttwerworth::kHighPass, Buttwerworth::kAllPass}) {
            for (int slope : {12, 24, 48, 96}) {
                Rig rig(type, slope, 22000.0);
                Signal kernel = in, reference = in;
                for (int pos = 0, slice = 0; pos < kFrames; pos += kSlice, ++slice) {
                    const int n = std::min(kSlice, kFrames - pos);
                    // Automation: jumps, a slow sweep down and up, odd slice lengths, a reset.
                    const double hz = slice < 100   ? 22000.0 * std::pow(0.95, slice)
                                      : slice < 250 ? 40.0 * std::pow(1.03, slice - 100)
                                                    : (slice % 37 < 18 ? 300.0 : 9000.0);
                    rig.both([&](Buttwerworth& b) { b.setCrossoverFrequency(hz); });
                    if (slice == 300)
                        rig.both([&](Buttwerworth& b) { b.resetBuffers(); });
                    const int cut = slice % 3 == 0 ? n / 3 : n;
                    for (int part = 0; part < 2; ++part) {
                        const int at = pos + (part == 0 ? 0 : cut);
                        const int len = part == 0 ? cut : n - cut;
                        if (len == 0)
                            continue;
                        rig.run(kernel, reference, at, len);
                    }
                }
                EXPECT_LE(errorDb(kernel.left, reference.left), -140.0) << kind << " type " << type << " slope " << slope;
                EXPECT_LE(errorDb(kernel.right, reference.right), -140.0) << kind << " type " << type << " slope " << slope;
                EXPECT_TRUE(rig.pair.left.runsLike(rig.pair.right)) << "the two sides stay in step";
            }
        }
    }
}

// The vector forms this processor has (SSE2 always), selected through the switches of the
// processor query; restores them when it goes.
struct VectorForms {
    bool avx2, avx512;
    VectorForms()
    {
        DSP::canProcessSSE3();
        avx2 = DSP::DSP_AVX2_enable;
        avx512 = DSP::DSP_AVX512_enable;
    }
    ~VectorForms()
    {
        DSP::DSP_AVX2_enable = avx2;
        DSP::DSP_AVX512_enable = avx512;
    }
    std::vector<int> available() const
    {
        std::vector<int> forms{0};
        if (avx2)
            forms.push_back(1);
        if (avx512)
            forms.push_back(2);
        return forms;
    }
    static void select(int form)
    {
        DSP::DSP_AVX2_enable = form >= 1;
        DSP::DSP_AVX512_enable = form >= 2;
    }
};

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(ButtwerworthKernel, EveryVectorFormStaysNearTheTransposedReference)
{
    // Every order (one to four sections per cascade, first-order ones among them), the three
    // types, runs of every length the forms treat apart (one frame, shorter than the pipeline,
    // just longer, the effect's slice, the kernel's run and more, up to 4096), a glide, a
    // settled filter and a reset, noise and silence: within -120 dB of the transposed-form
    // reference, and the SSE2 forms the same bits as the per-sample path.
    constexpr int kFrames = 12000;
    const VectorForms forms;
    Signal in = makeSignal("noise", kFrames);
    // Silence, where only the 1e-19 offsets make the output.
    for (int i = 4500; i < 5500; ++i)
        in.left[static_cast<size_t>(i)] = in.right[static_cast<size_t>(i)] = 0.0f;
    for (const int form : forms.available()) {
        VectorForms::select(form);
        for (int type : {Buttwerworth::kLowPass, Buttwerworth::kHighPass, Buttwerworth::kAllPass}) {
            for (int slope = 12; slope <= 96; slope += 12) {
                Rig rig(type, slope, 1000.0);
                Signal kernel = in, reference = in;
                Exact exact(kFrames);
                const int lengths[] = {16, 1, 17, 31, 88, 5, 128, 300, 64, 15, 4096};
                for (int pos = 0, k = 0; pos < kFrames; ++k) {
                    const int len = std::min(lengths[k % 11], kFrames - pos);
                    if (k == 20)
                        rig.both([](Buttwerworth& b) { b.setCrossoverFrequency(2500.0); });
                    if (k == 60)
                        rig.both([](Buttwerworth& b) { b.resetBuffers(); });
                    rig.run(kernel, reference, pos, len);
                    rig.runExact(in, exact, pos, len);
                    pos += len;
                }
                const std::string where =
                    "form " + std::to_string(form) + " type " + std::to_string(type) + " slope " + std::to_string(slope);
                expectNearReference(kernel, exact, where);
                if (form == 0) {
                    EXPECT_TRUE(sameBits(kernel.left, reference.left) && sameBits(kernel.right, reference.right)) << where;
                }
            }
        }
    }
}

TEST(ButtwerworthKernel, TwoPairsInSeriesGiveTheSamplesOfOneAfterTheOther)
{
    // A low-pass and a high-pass pair (and an all-pass after a low-pass) of every two orders, in
    // every vector form, against the transposed-form reference of each filter in turn (the
    // first one's output a float, as it is between the two): runs of many lengths, glides of
    // either pair, one side of a pair changed before the other, a reset, noise and silence,
    // within -120 dB; the SSE2 forms bit for bit the per-sample path's.
    constexpr int kFrames = 3000;
    const VectorForms forms;
    Signal in = makeSignal("noise", kFrames);
    for (int i = 2200; i < 2700; ++i)
        in.left[static_cast<size_t>(i)] = in.right[static_cast<size_t>(i)] = 0.0f;
    struct Types {
        int first, second;
    };
    for (const int form : forms.available()) {
        VectorForms::select(form);
        for (const Types types : {Types{Buttwerworth::kLowPass, Buttwerworth::kHighPass},
                                  Types{Buttwerworth::kLowPass, Buttwerworth::kAllPass}})
            for (int a = 12; a <= 96; a += 12)
                for (int b = 12; b <= 96; b += 12) {
                    Rig first(types.first, a, 3000.0), second(types.second, b, 200.0);
                    Signal kernel = in, reference = in;
                    Exact exact(kFrames);
                    const int lengths[] = {88, 16, 1, 17, 128, 300, 31, 5};
                    for (int pos = 0, k = 0; pos < kFrames; ++k) {
                        const int len = std::min(lengths[k % 8], kFrames - pos);
                        if (k == 6)
                            first.both([](Buttwerworth& f) { f.setCrossoverFrequency(5000.0); });
                        if (k == 12)
                            second.both([](Buttwerworth& f) { f.setCrossoverFrequency(300.0); });
                        if (k == 20) {
                            first.both([](Buttwerworth& f) { f.resetBuffers(); });
                            second.both([](Buttwerworth& f) { f.resetBuffers(); });
                        }
                        // After settled runs: one side alone and then the other, and the second
                        // pair alone settled at a new design, also between two runs.
                        if (k == 22)
                            for (Buttwerworth* f : {&second.pair.right, &second.right, &second.exactRight.filter})
                                f->setCrossoverFrequency(250.0);
                        if (k == 23)
                            for (Buttwerworth* f : {&second.pair.left, &second.left, &second.exactLeft.filter})
                                f->setCrossoverFrequency(250.0);
                        if (k == 25)
                            second.both([](Buttwerworth& f) { f.resetBuffers(); });
                        if (k == 29)
                            second.both([](Buttwerworth& f) {
                                f.setCrossoverFrequency(400.0);
                                f.resetBuffers();
                            });
                        float* io[2] = {kernel.left.data() + pos, kernel.right.data() + pos};
                        ButtwerworthStereo::processSeries(first.pair, second.pair, io, len);
                        for (Rig* r : {&first, &second}) {
                            r->left.processBuffer(reference.left.data() + pos, reference.left.data() + pos, len);
                            r->right.processBuffer(reference.right.data() + pos, reference.right.data() + pos, len);
                        }
                        for (int i = pos; i < pos + len; ++i) {
                            const size_t f = static_cast<size_t>(i);
                            exact.left[f] = second.exactLeft.run(static_cast<float>(first.exactLeft.run(in.left[f])));
                            exact.right[f] = second.exactRight.run(static_cast<float>(first.exactRight.run(in.right[f])));
                        }
                        pos += len;
                    }
                    const std::string where = "form " + std::to_string(form) + " types " + std::to_string(types.first) +
                                              "/" + std::to_string(types.second) + " slopes " + std::to_string(a) + "/" +
                                              std::to_string(b);
                    expectNearReference(kernel, exact, where);
                    if (form == 0) {
                        EXPECT_TRUE(sameBits(kernel.left, reference.left) && sameBits(kernel.right, reference.right))
                            << where;
                    }
                }
    }
}

TEST(ButtwerworthKernel, GlidesOfAnyBlockLengthEndAsThePerSamplePathsDo)
{
    // Blocks of 1 to 33 frames, a cutoff change in the middle of a glide, and the glide
    // reaching its design inside a block: the same samples (within -120 dB of the reference),
    // and both end in the same state.
    // Slope 36 has a first-order section beside second-order ones; 12 is first-order alone.
    constexpr int kFrames = 16000;
    const Signal in = makeSignal("noise", kFrames);
    for (int type : {Buttwerworth::kLowPass, Buttwerworth::kHighPass, Buttwerworth::kAllPass}) {
        for (int slope : {12, 24, 36, 96}) {
            Rig rig(type, slope, 300.0);
            Signal kernel = in, reference = in;
            Exact exact(kFrames);
            bool changed = false;
            for (int pos = 0, block = 0; pos < kFrames; ++block) {
                if (block == 1)
                    rig.both([&](Buttwerworth& b) { b.setCrossoverFrequency(6000.0); });
                if (!changed && pos >= 2000) {
                    rig.both([&](Buttwerworth& b) { b.setCrossoverFrequency(1500.0); });
                    changed = true;
                }
                const int n = std::min(1 + (block * 7) % 33, kFrames - pos);
                rig.run(kernel, reference, pos, n);
                rig.runExact(in, exact, pos, n);
                pos += n;
            }
            const std::string where = "type " + std::to_string(type) + " slope " + std::to_string(slope);
            expectNearReference(kernel, exact, where);
            EXPECT_FALSE(rig.left.isGliding()) << where << ": the glide did not end within the signal";
            EXPECT_FALSE(rig.pair.left.isGliding()) << where;
            EXPECT_EQ(rig.pair.left.getGlidingK(), rig.left.getGlidingK()) << where;
            EXPECT_TRUE(rig.pair.left.runsLike(rig.pair.right)) << where;
        }
    }
}

TEST(ButtwerworthKernel, FiltersThatDifferRunOneByOne)
{
    // A pair whose sides were set apart still gives each side its own filter's output.
    ButtwerworthStereo pair(8);
    Buttwerworth left(8), right(8);
    pair.left.setCrossoverFrequency(500.0);
    left.setCrossoverFrequency(500.0);
    pair.right.setCrossoverFrequency(5000.0);
    right.setCrossoverFrequency(5000.0);
    Signal in = makeSignal("noise", 4096);
    Signal kernel = in;
    ASSERT_FALSE(pair.left.runsLike(pair.right));
    float* io[2] = {kernel.left.data(), kernel.right.data()};
    pair.processBuffer(io, io, 4096);
    left.processBuffer(in.left.data(), in.left.data(), 4096);
    right.processBuffer(in.right.data(), in.right.data(), 4096);
    EXPECT_EQ(kernel.left, in.left);
    EXPECT_EQ(kernel.right, in.right);
}

// True when a and b multiply with the same coefficients, bit for bit, in every stage of both
// cascades.
bool sameCoefficients(const Buttwerworth& a, const Buttwerworth& b)
{
    for (const auto& pair : {std::make_pair(&a.firstCascade(), &b.firstCascade()),
                             std::make_pair(&a.secondCascade(), &b.secondCascade())})
        for (int s = 0; s < pair.first->getNumStages(); ++s)
            if (pair.first->currentB0(s) != pair.second->currentB0(s) ||
                pair.first->currentB1(s) != pair.second->currentB1(s) ||
                pair.first->currentB2(s) != pair.second->currentB2(s) ||
                pair.first->currentA1(s) != pair.second->currentA1(s) ||
                pair.first->currentA2(s) != pair.second->currentA2(s))
                return false;
    return true;
}

TEST(ButtwerworthKernel, SidesWithDifferentDesignHistoriesEachGlideAsTheirOwnFilter)
{
    // The two sides end at the same settled design by different roads (one back to a cutoff it
    // designed before, the other designing it last), so each keeps the section shapes of its
    // own latest design; then both glide to a cutoff both have in their tables. Each side
    // multiplies with its own filter's coefficients at every slice of the glide and gives its
    // samples (within -120 dB of its own reference).
    constexpr int kFrames = 24000;
    const Signal in = makeSignal("noise", kFrames);
    struct Road {
        double first, second, back;
    };
    for (int type : {Buttwerworth::kLowPass, Buttwerworth::kHighPass, Buttwerworth::kAllPass}) {
        for (int slope : {24, 36, 48, 96}) {
            Rig rig(type, slope, 3000.0);
            // The left side designs 1500 Hz and then 7000 Hz, and goes back to 1500 Hz from its
            // table; the right one designs 7000 Hz and then 1500 Hz.
            const Road roads[2] = {{1500.0, 7000.0, 1500.0}, {7000.0, 1500.0, 1500.0}};
            Buttwerworth* sides[2][3] = {{&rig.pair.left, &rig.left, &rig.exactLeft.filter},
                                         {&rig.pair.right, &rig.right, &rig.exactRight.filter}};
            for (int side = 0; side < 2; ++side)
                for (Buttwerworth* f : sides[side])
                    for (double hz : {roads[side].first, roads[side].second, roads[side].back})
                        f->setCrossoverFrequency(hz);
            Signal kernel = in, reference = in;
            Exact exact(kFrames);
            // Settled at 1500 Hz, then the glide to 7000 Hz (from both tables) and back.
            int mismatch = -1;
            for (int pos = 0, k = 0; pos < kFrames; pos += 88, ++k) {
                if (k == 100)
                    rig.both([](Buttwerworth& f) { f.setCrossoverFrequency(7000.0); });
                if (k == 180)
                    rig.both([](Buttwerworth& f) { f.setCrossoverFrequency(1500.0); });
                rig.run(kernel, reference, pos, std::min(88, kFrames - pos));
                rig.runExact(in, exact, pos, std::min(88, kFrames - pos));
                if (mismatch < 0 && !(sameCoefficients(rig.pair.left, rig.left) &&
                                      sameCoefficients(rig.pair.right, rig.right)))
                    mismatch = k;
            }
            EXPECT_EQ(mismatch, -1) << "type " << type << " slope " << slope << ": slice " << mismatch;
            expectNearReference(kernel, exact, "type " + std::to_string(type) + " slope " + std::to_string(slope));
        }
    }
}

TEST(ButtwerworthKernel, SeriesTheVectorFormsHaveNoStepsForRunPairByPair)
{
    // Pairs of the highest order in series lay out more sections than the pipelined forms have
    // steps (or lanes) for: the series runs pair by pair, filters, and gives the reference's
    // samples within -120 dB (the SSE2 forms the per-sample path's bit for bit), in every vector
    // form.
    constexpr int kFrames = 4000;
    const VectorForms forms;
    const Signal in = makeSignal("noise", kFrames);
    struct Slopes {
        int first, second;
    };
    for (const int form : forms.available()) {
        VectorForms::select(form);
        for (const Slopes slopes : {Slopes{120, 12}, Slopes{144, 144}, Slopes{60, 96}}) {
            ButtwerworthStereo first(12), second(12);
            Buttwerworth left[2] = {Buttwerworth(12), Buttwerworth(12)};
            Buttwerworth right[2] = {Buttwerworth(12), Buttwerworth(12)};
            TransposedReference exactLeft[2] = {TransposedReference(12), TransposedReference(12)};
            TransposedReference exactRight[2] = {TransposedReference(12), TransposedReference(12)};
            auto set = [](Buttwerworth& f, int type, int slope, double hz) {
                f.setType(type);
                f.setSlope(slope);
                f.setCrossoverFrequency(hz);
            };
            for (Buttwerworth* f : {&first.left, &first.right, &left[0], &right[0], &exactLeft[0].filter,
                                    &exactRight[0].filter})
                set(*f, Buttwerworth::kLowPass, slopes.first, 2000.0);
            for (Buttwerworth* f : {&second.left, &second.right, &left[1], &right[1], &exactLeft[1].filter,
                                    &exactRight[1].filter})
                set(*f, Buttwerworth::kHighPass, slopes.second, 100.0);
            Signal kernel = in, reference = in;
            Exact exact(kFrames);
            for (size_t i = 0; i < static_cast<size_t>(kFrames); ++i) {
                exact.left[i] = exactLeft[1].run(static_cast<float>(exactLeft[0].run(in.left[i])));
                exact.right[i] = exactRight[1].run(static_cast<float>(exactRight[0].run(in.right[i])));
            }
            for (int pos = 0; pos < kFrames; pos += 88) {
                const int n = std::min(88, kFrames - pos);
                float* io[2] = {kernel.left.data() + pos, kernel.right.data() + pos};
                ButtwerworthStereo::processSeries(first, second, io, n);
                for (int p = 0; p < 2; ++p) {
                    left[p].processBuffer(reference.left.data() + pos, reference.left.data() + pos, n);
                    right[p].processBuffer(reference.right.data() + pos, reference.right.data() + pos, n);
                }
            }
            const std::string where =
                "form " + std::to_string(form) + " slopes " + std::to_string(slopes.first) + "/" + std::to_string(slopes.second);
            expectNearReference(kernel, exact, where);
            if (form == 0) {
                EXPECT_TRUE(sameBits(kernel.left, reference.left) && sameBits(kernel.right, reference.right)) << where;
            }
            // Band-limited: far less than the input's energy comes out.
            double inEnergy = 0.0, outEnergy = 0.0;
            for (int i = kFrames / 2; i < kFrames; ++i) {
                inEnergy += static_cast<double>(in.left[static_cast<size_t>(i)]) * in.left[static_cast<size_t>(i)];
                outEnergy += static_cast<double>(kernel.left[static_cast<size_t>(i)]) * kernel.left[static_cast<size_t>(i)];
            }
            EXPECT_LT(10.0 * std::log10(outEnergy / inEnergy), -6.0) << where;
        }
    }
}


TEST(ButtwerworthKernel, FormsThatTakeB0OutTurnDownASectionWithoutOne)
{
    // The AVX2 and AVX-512 forms divide each section's taps by its b0: a section whose b0 is 0
    // is turned down, with nothing read into the memory or written out; an ordinary one runs.
    constexpr int kRow = CascadePipelineJob::kMaxLanes;
    constexpr int kFrames = 64;
    const VectorForms forms;
    for (const int form : forms.available()) {
        if (form == 0)
            continue;
        for (const double b0 : {0.0, 0.25}) {
            // One section per cascade: the first cascade a plain gain of b0, the second a pass.
            std::vector<double> coefficients(static_cast<size_t>(5 * kRow), 0.0);
            for (int l = 0; l < 4; ++l)
                coefficients[static_cast<size_t>(l)] = l < 2 ? b0 : 1.0;
            std::vector<double> laidOut(static_cast<size_t>(CascadePipelineJob::kLaidOutRows * kRow), 7.0);
            std::vector<double> memory1(static_cast<size_t>(kRow), 0.5), memory2(static_cast<size_t>(kRow), 0.25);
            std::vector<float> inLeft(kFrames, 1.0f), inRight(kFrames, -1.0f);
            std::vector<float> outLeft(kFrames, 3.0f), outRight(kFrames, 3.0f);
            const CascadePipelineJob job{1,           0,           coefficients.data(), laidOut.data(),
                                         false,       memory1.data(), memory2.data(),  inLeft.data(),
                                         inRight.data(), outLeft.data(), outRight.data(), kFrames};
            const bool ran = form == 1 ? runCascadePipelineAvx2(job) : runCascadePipelineAvx512(job);
            const std::string where = "form " + std::to_string(form) + " b0 " + std::to_string(b0);
            if (b0 == 0.0) {
                EXPECT_FALSE(ran) << where;
                EXPECT_EQ(std::vector<double>(static_cast<size_t>(kRow), 0.5), memory1) << where;
                EXPECT_EQ(std::vector<double>(static_cast<size_t>(kRow), 0.25), memory2) << where;
                EXPECT_EQ(std::vector<float>(kFrames, 3.0f), outLeft) << where;
                EXPECT_EQ(std::vector<float>(kFrames, 3.0f), outRight) << where;
            } else {
                ASSERT_TRUE(ran) << where;
                // From frame 2 on the memory's 0.5 and 0.25 have passed: b0 times the input.
                for (int i = 2; i < kFrames; ++i) {
                    EXPECT_NEAR(outLeft[static_cast<size_t>(i)], 0.25f, 1e-6f) << where << " frame " << i;
                    EXPECT_NEAR(outRight[static_cast<size_t>(i)], -0.25f, 1e-6f) << where << " frame " << i;
                }
            }
        }
    }
}

} // namespace
