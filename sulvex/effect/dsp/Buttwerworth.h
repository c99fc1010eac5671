// The effect's steep filter: a Butterworth low-pass, high-pass or all-pass of order 1..maxOrder,
// run twice in series (12 dB per octave per order). Designed coefficient sets are kept in a table
// with one entry per 8 Hz of cutoff, so a cutoff returning to a band designed before costs a copy.
//
// A new design is not reached by gliding the coefficients themselves: between two designs far
// apart (a cutoff near Nyquist and one far below it) a straight path in coefficient space passes
// through sharply resonant filters that are neither, and the direct form amplifies the noise
// of such a path by tens of dB. Instead the design parameter glides, sample by sample, with the
// same 0.004 fraction per sample: K = tan(pi * cutoff / rate) of the bilinear transform. Every
// sample's coefficients are those of the same Butterworth design at the gliding K (closed
// forms of the sections), so every intermediate filter is a Butterworth filter. Once the glide
// has reached K to the double's resolution it stops, and the designed coefficients themselves
// are used.
#pragma once

#include "sulvex/effect/dsp/BiquadCascade.h"
#include "sulvex/effect/dsp/CascadePipeline.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Arbel {

class ButtwerworthStereo;

class Buttwerworth {
public:
    enum Type { kLowPass = 0, kHighPass = 1, kAllPass = 4 };

    // Highest maxOrder: the table keeps 12 stage slots per entry.
    static constexpr int kMaxOrder = 12;
    static constexpr int kTableSize = 2800;
    static constexpr int kTableStages = 12;
    static constexpr int kBandHz = 8;
    static constexpr double kMinCutoff = 10.0;
    static constexpr double kMaxCutoff = 22000.0;

    // maxOrder is limited to 1..12; the effect and its display use 8.
    explicit Buttwerworth(int maxOrder);
    ~Buttwerworth();
    Buttwerworth(const Buttwerworth&) = delete;
    Buttwerworth& operator=(const Buttwerworth&) = delete;

    // 0 low-pass, 1 high-pass, 4 all-pass, others low-pass. Clears the table, redesigns.
    void setType(int type);
    // dB per octave: order = slopeDb / 12 (12, 24, 48, 96 for orders 1, 2, 4, 8).
    void setSlope(int slopeDb);
    // Hz; whole hertz, limited to 10..22000 (NaN gives 10).
    void setCrossoverFrequency(double hz);
    // Hz; a new rate above 0 clears the table and redesigns.
    void setSampleRate(double hz);
    // Zeroes the filter memory; the next sample takes the designed coefficients at once.
    void resetBuffers();
    void updateFilterCoefficients();

    // in and out may be the same buffer. Audio thread; no allocation. The per-sample reference
    // path: one channel, one sample through every stage at a time.
    void processBuffer(const float* in, float* out, int frames);

    // The kernel of a left and a right filter with the same settings and glide (as a
    // ButtwerworthStereo keeps them): both channels in the two lanes of SSE2 vectors, the
    // stages' memory in registers across a run of samples, stages that are exactly the
    // identity skipped; settled runs in the pipelined vector form (AVX2 with FMA and AVX-512
    // where the processor query found them). The SSE2 forms give the same samples as
    // processBuffer on each filter, bit for bit; the fused multiply-adds of the wider ones
    // change only the last bits.
    // Falls back to processBuffer on each when the two differ. in/out may be the same buffers.
    static void processPair(Buttwerworth& left, Buttwerworth& right, const float* const* in, float* const* out,
                            int frames);
    // True when other runs exactly as this filter does (designs, glide, stage count), so that
    // processPair runs the two together.
    bool runsLike(const Buttwerworth& other) const;
    // first.processBuffer(io, io, frames) and then second.processBuffer(io, io, frames), with the
    // same samples: while both pairs are settled, in one pipelined run of all their sections.
    static void processSeries(ButtwerworthStereo& first, ButtwerworthStereo& second, float* const* io, int frames);

    // Magnitude of both cascades at frequencies in Hz, from the designed coefficients; in dB
    // (floored at -200) or linear; accumulate adds (dB) or multiplies (linear) into magnitudes.
    void getMagnitudeResponse(const double* frequencies, double* magnitudes, int numBins,
                              bool inDecibels, bool accumulate) const;

    // The design parameter in use (K = tan(pi * f / rate)) and whether it is still gliding.
    double getGlidingK() const { return m_glideK; }
    bool isGliding() const { return m_gliding; }
    // Fraction of the remaining distance K covers per sample.
    static constexpr double kGlide = iir::BiquadCascade::kGlide;

    double getSampleRate() const { return m_sampleRate; }
    double getCutoff() const { return m_cutoff; }
    int getOrder() const { return m_order; }
    int getMaxOrder() const { return m_maxOrder; }
    int getType() const { return m_type; }
    // Number of filter designs run since construction (table misses).
    long getDesignCount() const { return m_designCount; }
    bool isTableEntryValid(int index) const;

    const iir::BiquadCascade& firstCascade() const { return *m_first; }
    const iir::BiquadCascade& secondCascade() const { return *m_second; }

private:
    // Plain data: the table starts as zeroed pages that no one has touched, and only the
    // entries designed since construction ever become resident (8 filters of an instance
    // would otherwise touch 11 MB when built). An entry is valid while its generation is the
    // filter's; clearing the table starts a new generation.
    struct TableEntry {
        uint32_t generation;
        double designHz;  // the cutoff the entry was designed for
        double a1[kTableStages];
        double a2[kTableStages];
        double b0[kTableStages];
        double b1[kTableStages];
        double b2[kTableStages];
    };

    // How a section's coefficients follow K: first or second order, and for a second-order
    // section its damping 1/Q, read back from a design.
    struct SectionShape {
        bool firstOrder = false;
        double damping = 0.0;
    };

    // The sections' shapes from the first cascade's designed coefficients at K.
    void readShapes(double k);
    // Designed cutoff in Hz -> K, with the designer's limit below Nyquist.
    double designK(double hz) const;
    // Sets both cascades' current coefficients to the design at K.
    void setCoefficientsAt(double k);
    // One section's coefficients b0, b1, b2, a1, a2 at K (kk = K * K), in closed form: the
    // bilinear transform of the section's analog prototype, as the designer builds it.
    static void sectionAt(const SectionShape& shape, int type, double k, double kk, double* c)
    {
        if (shape.firstOrder) {
            const double norm = 1.0 / (1.0 + k);
            const double a1 = (k - 1.0) * norm;
            c[3] = a1;
            c[4] = 0.0;
            c[2] = 0.0;
            if (type == kHighPass) {
                c[0] = norm;
                c[1] = -norm;
            } else if (type == kAllPass) {
                c[0] = a1;
                c[1] = 1.0;
            } else {
                c[0] = c[1] = k * norm;
            }
        } else {
            const double dk = shape.damping * k;
            const double norm = 1.0 / (1.0 + dk + kk);
            const double a1 = 2.0 * (kk - 1.0) * norm;
            const double a2 = (1.0 - dk + kk) * norm;
            c[3] = a1;
            c[4] = a2;
            if (type == kHighPass) {
                c[0] = c[2] = norm;
                c[1] = -2.0 * norm;
            } else if (type == kAllPass) {
                c[0] = a2;
                c[1] = a1;
                c[2] = 1.0;
            } else {
                c[0] = c[2] = kk * norm;
                c[1] = 2.0 * c[0];
            }
        }
    }
    // The kernel's run while the design glides: returns the frames done (it stops where the
    // glide reaches its design).
    template <int N>
    static int glideRun(Buttwerworth& left, Buttwerworth& right, const float* const* in, float* const* out,
                        int start, int frames);
    // One sample of the glide; audio thread.
    void advanceGlide();
    // The jump after a reset: the design at once.
    void takeJump();
    // Takes the glide and the current coefficients of other (which runsLike this).
    void followGlideOf(const Buttwerworth& other);
    // True when this filter and other (its other side) run alike and, settled, together in the
    // pipelined form of a series: the same stage count in both cascades, none of them the
    // identity (whether the form has steps for the series' layout is its own answer). Takes a
    // pending jump on both first, as a run would.
    bool pipelinesWith(Buttwerworth& other);
    void clearTable();
    // Slots copied between the table and the cascades: the order, bounded by both arrays.
    int slotsToCopy() const;

    // Counts the changes of everything a run depends on but the memory (designs, current
    // coefficients, glide, jump, type, order, rate), so that checks and packing done for a run
    // hold for the next one while neither filter has changed.
    void touch() { ++m_revision; }

    TableEntry* m_table = nullptr;  // kTableSize entries in zeroed pages of their own
    uint32_t m_generation = 1;
    std::unique_ptr<iir::BiquadCascade> m_first;
    std::unique_ptr<iir::BiquadCascade> m_second;
    double m_sampleRate = 44100.0;
    double m_cutoff = 1000.0;
    int m_order = 2;
    int m_maxOrder;
    int m_type = kLowPass;
    long m_designCount = 0;

    // glide of the design parameter
    SectionShape m_shapes[kTableStages];
    double m_targetK = 0.0;  // K of the designed coefficients
    double m_glideK = 0.0;   // K the current coefficients belong to
    bool m_gliding = false;
    bool m_jump = true;      // the next sample takes the design at once

    uint64_t m_revision = 0;
    // The last other side pipelinesWith found alike, at both filters' revisions then.
    struct PairCheck {
        const Buttwerworth* other = nullptr;
        uint64_t mine = 0;
        uint64_t theirs = 0;
    };
    PairCheck m_pairCheck;
    // The coefficients of a series run led by this filter's pair, in the lane order of the
    // vector form that ran it, while this filter and the second pair's left one keep the
    // revisions they had then.
    struct SeriesRows {
        const Buttwerworth* second = nullptr;
        uint64_t mine = 0;
        uint64_t theirs = 0;
        int form = -1;
        double rows[CascadePipelineJob::kLaidOutRows * CascadePipelineJob::kMaxLanes];
    };
    SeriesRows m_seriesRows;
    // The same for the pair's own pipelined run (processPair), while this filter keeps the
    // revision it had then.
    struct PairRows {
        uint64_t revision = 0;
        int form = -1;
        double rows[CascadePipelineJob::kLaidOutRows * CascadePipelineJob::kMaxLanes];
    };
    PairRows m_pairRows;
};

// A left and a right filter that always receive the same settings.
class ButtwerworthStereo {
public:
    explicit ButtwerworthStereo(int maxOrder) : left(maxOrder), right(maxOrder) {}

    void setType(int type) { left.setType(type); right.setType(type); }
    void setSlope(int slopeDb) { left.setSlope(slopeDb); right.setSlope(slopeDb); }
    void setCrossoverFrequency(double hz)
    {
        left.setCrossoverFrequency(hz);
        right.setCrossoverFrequency(hz);
    }
    void setSampleRate(double hz) { left.setSampleRate(hz); right.setSampleRate(hz); }
    void resetBuffers() { left.resetBuffers(); right.resetBuffers(); }
    // in[0]/out[0] left, in[1]/out[1] right; in place allowed.
    void processBuffer(float* const* in, float* const* out, int frames)
    {
        Buttwerworth::processPair(left, right, in, out, frames);
    }
    // first, then second, in place on io.
    static void processSeries(ButtwerworthStereo& first, ButtwerworthStereo& second, float* const* io, int frames)
    {
        Buttwerworth::processSeries(first, second, io, frames);
    }

    Buttwerworth left;
    Buttwerworth right;
};

} // namespace Arbel
