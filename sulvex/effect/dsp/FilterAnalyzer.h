// Transfer function, complex frequency response and magnitude response of biquad cascades.
// Used to draw filter curves; the magnitude functions allocate their temporaries, so they stay
// off the audio thread.
#pragma once

#include "sulvex/effect/dsp/Complex.h"

namespace iir {

class FilterAnalyzer {
public:
    enum AccumulationMode { kReplace = 0, kMultiply = 1, kAdd = 2 };

    // H(z) of one biquad, with 1e-19 added to the real part so that a magnitude is never 0.
    static Complex getBiquadTransferFunctionAt(double b0, double b1, double b2, double a1,
                                               double a2, Complex z);
    // Product over the stages; exactly 1 with no stages.
    static Complex getBiquadCascadeTransferFunctionAt(const double* b0, const double* b1,
                                                      const double* b2, const double* a1,
                                                      const double* a2, int numBiquads, Complex z);

    // w[] in radians per sample; H[k] is multiplied by (or added with) the response at e^(j w[k]).
    static void multiplyWithBiquadCascadeFrequencyResponse(const double* b0, const double* b1,
                                                           const double* b2, const double* a1,
                                                           const double* a2, int numBiquads,
                                                           const double* w, Complex* H,
                                                           int numBins);
    static void addWithBiquadCascadeFrequencyResponse(const double* b0, const double* b1,
                                                      const double* b2, const double* a1,
                                                      const double* a2, int numBiquads,
                                                      const double* w, Complex* H, int numBins);
    // accumulationMode 0 writes the response, 1 multiplies, 2 adds; other values do nothing.
    static void getBiquadCascadeFrequencyResponse(const double* b0, const double* b1,
                                                  const double* b2, const double* a1,
                                                  const double* a2, int numBiquads,
                                                  const double* w, Complex* H, int numBins,
                                                  int accumulationMode);

    // Magnitudes at radian frequencies, linear or in dB (floored at -200 dB after
    // accumulation); accumulate multiplies (linear) or adds (dB) into magnitudes[].
    static void getBiquadCascadeMagnitudeResponse(const double* b0, const double* b1,
                                                  const double* b2, const double* a1,
                                                  const double* a2, int numBiquads,
                                                  const double* w, double* magnitudes,
                                                  int numBins, bool inDecibels, bool accumulate);
    // The same at frequencies in Hz.
    static void getBiquadCascadeMagnitudeResponse(const double* b0, const double* b1,
                                                  const double* b2, const double* a1,
                                                  const double* a2, int numBiquads,
                                                  const double* frequencies, double sampleRate,
                                                  double* magnitudes, int numBins,
                                                  bool inDecibels, bool accumulate);
};

} // namespace iir
