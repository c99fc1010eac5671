// A series of biquads with designed coefficients, "current" coefficients that glide toward them
// sample by sample, and the per-stage memory of the transposed direct form II, all in double
// precision. Each stage runs
//     y = b0 x + s1;  s1 = b1 x - a1 y + s2;  s2 = b2 x - a2 y,
// whose memory stays at the signal's scale (the direct form's w1, w2 hold a high-pass section's
// input scaled by about 1 / w^2, and a fast rise of its cutoff releases that as a spike).
#pragma once

#include <cstddef>
#include <vector>

namespace iir {

class BiquadCascade {
public:
    // Stage slots beyond the capacity: owners copy as many slots as their filter order.
    static constexpr int kExtraSlots = 12;
    // Glide fraction per sample toward the designed coefficients (time constant 250 samples).
    static constexpr double kGlide = 0.004;

    // Capacity = maxNumStages when above 0, else 12; all stages in use.
    explicit BiquadCascade(int maxNumStages);
    ~BiquadCascade() = default;
    BiquadCascade(const BiquadCascade&) = delete;
    BiquadCascade& operator=(const BiquadCascade&) = delete;

    // Neutral designed stages below the capacity, current coefficients 0; sets the jump flag.
    void initBiquadCoeffs();
    // Zeroes the memory and the current coefficients; the next sample jumps to the designed set.
    void reset();
    // ceil(order / 2) stages when that fits the capacity; otherwise nothing changes.
    void setOrder(int order);
    // Takes the other cascade's stage count (when it fits) and its designed coefficients.
    void copySettingsFrom(const BiquadCascade* other);
    // All-pass stages with the same poles, unity gain at 0 Hz.
    void turnIntoAllpass();

    // Magnitudes of the designed cascade at frequencies in Hz (see iir::FilterAnalyzer).
    void getMagnitudeResponse(const double* frequencies, double sampleRate, double* magnitudes,
                              int numBins, bool inDecibels, bool accumulate) const;

    // One sample through the stages with gliding coefficients. Audio thread; no allocation.
    inline double processSample(double x);
    // One sample through the stages with the current coefficients as they are (an owner that
    // glides the filter's design instead sets them with setCurrent). Audio thread.
    inline double processSampleFixed(double x);

    // The coefficients the processing multiplies with, set by an owner that glides them itself.
    void setCurrent(int stage, double b0, double b1, double b2, double a1, double a2)
    {
        const std::size_t i = static_cast<std::size_t>(stage);
        m_curB0[i] = b0;
        m_curB1[i] = b1;
        m_curB2[i] = b2;
        m_curA1[i] = a1;
        m_curA2[i] = a2;
    }
    // Current coefficients = designed ones for every stage in use; clears the jump flag.
    void takeDesigned();

    // For kernels that run the stages themselves (Arbel::Buttwerworth's stereo kernel): the
    // filter memory s1, s2 and the current coefficients, one entry per stage slot.
    double* memory1() { return m_s1.data(); }
    double* memory2() { return m_s2.data(); }
    const double* currentA1s() const { return m_curA1.data(); }
    const double* currentA2s() const { return m_curA2.data(); }
    const double* currentB0s() const { return m_curB0.data(); }
    const double* currentB1s() const { return m_curB1.data(); }
    const double* currentB2s() const { return m_curB2.data(); }

    int getNumStages() const { return m_numStages; }
    int getMaxNumStages() const { return m_maxNumStages; }
    // Number of stage slots in each array (capacity + kExtraSlots).
    int getNumSlots() const { return m_maxNumStages + kExtraSlots; }
    bool getJumpFlag() const { return m_jump; }

    // Designed coefficients, getNumSlots() entries each; written by the owner.
    double* a1() { return m_a1.data(); }
    double* a2() { return m_a2.data(); }
    double* b0() { return m_b0.data(); }
    double* b1() { return m_b1.data(); }
    double* b2() { return m_b2.data(); }
    const double* a1() const { return m_a1.data(); }
    const double* a2() const { return m_a2.data(); }
    const double* b0() const { return m_b0.data(); }
    const double* b1() const { return m_b1.data(); }
    const double* b2() const { return m_b2.data(); }

    // Coefficients the processing currently multiplies with.
    double currentA1(int stage) const { return m_curA1[static_cast<std::size_t>(stage)]; }
    double currentA2(int stage) const { return m_curA2[static_cast<std::size_t>(stage)]; }
    double currentB0(int stage) const { return m_curB0[static_cast<std::size_t>(stage)]; }
    double currentB1(int stage) const { return m_curB1[static_cast<std::size_t>(stage)]; }
    double currentB2(int stage) const { return m_curB2[static_cast<std::size_t>(stage)]; }

private:
    // Stage i of the transposed direct form II with the current coefficients.
    double runStage(std::size_t i, double x)
    {
        const double y = m_curB0[i] * x + m_s1[i];
        m_s1[i] = m_curB1[i] * x - m_curA1[i] * y + m_s2[i];
        m_s2[i] = m_curB2[i] * x - m_curA2[i] * y;
        return y;
    }

    int m_numStages = 0;
    int m_maxNumStages = 0;
    std::vector<double> m_a1, m_a2, m_b0, m_b1, m_b2;
    std::vector<double> m_s1, m_s2;
    std::vector<double> m_curA1, m_curA2, m_curB0, m_curB1, m_curB2;
    bool m_jump = true;
};

inline double BiquadCascade::processSample(double x)
{
    for (int s = 0; s < m_numStages; ++s) {
        const std::size_t i = static_cast<std::size_t>(s);
        if (m_jump) {
            m_curA1[i] = m_a1[i];
            m_curA2[i] = m_a2[i];
            m_curB0[i] = m_b0[i];
            m_curB1[i] = m_b1[i];
            m_curB2[i] = m_b2[i];
        } else {
            // 1e-19 keeps the glide away from denormals.
            m_curA1[i] += (m_a1[i] - m_curA1[i]) * kGlide + 1e-19;
            m_curA2[i] += (m_a2[i] - m_curA2[i]) * kGlide + 1e-19;
            m_curB0[i] += (m_b0[i] - m_curB0[i]) * kGlide + 1e-19;
            m_curB1[i] += (m_b1[i] - m_curB1[i]) * kGlide + 1e-19;
            m_curB2[i] += (m_b2[i] - m_curB2[i]) * kGlide + 1e-19;
        }
        x = runStage(i, x);
    }
    m_jump = false;
    return x;
}

inline double BiquadCascade::processSampleFixed(double x)
{
    for (int s = 0; s < m_numStages; ++s) {
        const std::size_t i = static_cast<std::size_t>(s);
        x = runStage(i, x);
    }
    return x;
}

} // namespace iir
