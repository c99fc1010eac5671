// Stereo second-order equaliser section with the coefficient formulas of the Audio EQ Cookbook
// (R. Bristow-Johnson): coefficients computed in double precision, audio run in single precision.
#pragma once

class TEQFilter {
public:
    enum Type {
        kLowPass = 0,
        kHighPass = 1,
        kBandPassPeakQ = 2,   // band-pass whose peak gain is Q
        kBandPass0dB = 3,     // band-pass with 0 dB at the centre
        kNotch = 4,
        kAllPass = 5,
        kPeaking = 6,
        kLowShelf = 7,
        kHighShelf = 8
    };

    TEQFilter();

    // Clears the left and right filter state; the coefficients stay.
    void reset();

    // Recomputes the coefficients from the public settings below.
    void CalcFilterCoeffs();
    // Stores the settings (frequency in Hz, width as Q or octaves, gain in dB), then recomputes.
    void CalcFilterCoeffs(int type, float frequency, float width, float gain, bool bandwidthMode);

    // Frequency in Hz: below 1 (or NaN) becomes 1, above half the sample rate becomes half of it.
    void setFreq(float f);

    // in[0]/in[1] and out[0]/out[1] are the left and right buffers; in and out may be the same.
    // Called on the audio thread; allocates nothing. Left and right run in the two lanes of one
    // SSE vector, each lane with y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 in single precision,
    // in this order, then 1e-23 added in double precision (which only small y feel). A flat
    // section (isFlat) gives y = x + e before the 1e-23 step, e being the deviation its memory
    // held when it turned flat (y1 - x1, y2 - x2), decaying as e = -a1 e1 - a2 e2 (in this
    // order) and dropped to 0 once it and the one before are below 1e-23; its memory follows
    // as usual.
    void process(float** in, float** out, long frames);
    // first, then second, over io in place: the same samples as first.process and then
    // second.process, in one pass (the two recursions overlap) unless one runs its recursion in
    // double precision (runsInDouble), which takes them one after the other.
    static void processSeries(TEQFilter& first, TEQFilter& second, float* const* io, long frames);

    // True when the coefficients, as floats, are those of a flat response (b0 = 1, b1 = a1,
    // b2 = a2: the zeros on the poles, as a peak of 0 dB gives). Single-precision recursion
    // would amplify each sample's rounding through poles near the unit circle (by some 50 dB
    // at 5 Hz), so such a section passes its input on instead, plus what its memory still
    // deviated from it when it turned flat, decaying through the poles: dropping that at once
    // would be a step in the output (a click when a resonance returns to 0).
    bool isFlat() const;

    // The coefficients the recursion multiplies with: the float ones below, or their quotients
    // in double precision while the section runs in double precision.
    struct Recursion {
        double b0, b1, b2, a1, a2;
    };
    Recursion recursion() const;

    // True when the section runs in double precision: lowCentresInDouble is set and the centre
    // lies below kDoubleCentreBelow radians per sample.
    bool runsInDouble() const { return lowCentresInDouble && m_lowCentre; }

    // Centres (as used by the design, in radians per sample) below this run in double precision
    // where the owner asks for it: about 70 Hz at 44.1 kHz, 306 Hz at 192 kHz. From here up
    // single-precision peaking coefficients keep the poles' angle within 6e-4 of the design's
    // and the response within 0.03 dB of it (at 5 Hz and 44.1 kHz some settings are 2 dB off).
    static constexpr double kDoubleCentreBelow = 0.01;

    // Set by an owner whose section sits at very low centres (the effect's resonance peaks, which
    // park at 5 Hz): there 1 + a1 + a2, some (centre in radians)^2, comes near the rounding of
    // single-precision coefficients, which then give another filter (at 192 kHz a pole can land
    // on the unit circle). Below kDoubleCentreBelow such a section keeps its coefficients and
    // memory in double precision and runs y = b0 x + b1 x1 + b2 x2 - a2 y2 + 1e-23 - a1 y1 in
    // double, each output rounded to float; a flat section's deviation decays in double the same
    // way, and a flat section with none left passes its input on as in single precision. The
    // memory moves between the two forms as the centre crosses the bound.
    bool lowCentresInDouble = false;

    // Coefficients, already divided by a0.
    float b0 = 0.f, b1 = 0.f, b2 = 0.f, a1 = 0.f, a2 = 0.f;

    // Filter state: previous inputs x1, x2 and previous outputs y1, y2 per channel.
    float lx1 = 0.f, lx2 = 0.f, ly1 = 0.f, ly2 = 0.f;
    float rx1 = 0.f, rx2 = 0.f, ry1 = 0.f, ry2 = 0.f;
    // While flat: the deviation of the output from the input (y - x) of the last two frames per
    // channel, kept as its own state from the call that found the section flat on.
    float le1 = 0.f, le2 = 0.f, re1 = 0.f, re2 = 0.f;
    bool flatRunning = false;

    // Settings the owner may write directly before calling CalcFilterCoeffs().
    float sampleRate = 44100.f;  // Hz
    int type = kLowPass;         // 0..8, see Type
    float frequency = 0.f;       // Hz
    float width = 0.f;           // Q, or the bandwidth in octaves in bandwidth mode
    float gain = 0.f;            // dB, used by peaking and shelves
    bool bandwidthMode = false;

private:
    // Before a run: true when flat; on turning flat takes the deviation from the memory, and
    // forgets it when not flat. Works on the memory in force (double or single precision).
    bool beginRun();
    bool deviates() const;
    // The memory into double precision, or back into the float fields above.
    void enterDouble();
    void leaveDouble();
    // How the next run goes: a flat section with no deviation passes its input on (its memory
    // in the float fields); otherwise the recursion (or deviation) in double precision or in
    // single precision. Puts the memory into that form and takes a deviation on turning flat.
    enum class Run { Pass, Double, Single };
    Run prepareRun();
    void run(Run kind, float* const* in, float* const* out, long frames);
    // A run in double precision (see lowCentresInDouble); flat: the section is flat.
    void runDouble(float* const* in, float* const* out, long frames, bool flat);

    // The quotients of CalcFilterCoeffs before rounding to float.
    double m_b0 = 0.0, m_b1 = 0.0, m_b2 = 0.0, m_a1 = 0.0, m_a2 = 0.0;
    bool m_lowCentre = false;
    // The memory in double precision, left and right: x1, x2, y1, y2, and a flat section's
    // deviation e1, e2; in force while m_double is set.
    double m_x1[2] = {}, m_x2[2] = {}, m_y1[2] = {}, m_y2[2] = {}, m_e1[2] = {}, m_e2[2] = {};
    bool m_double = false;

    template <bool AnyFlat, bool Deviating>
    static void runSeries(TEQFilter& first, TEQFilter& second, float* const* io, long frames);
};
