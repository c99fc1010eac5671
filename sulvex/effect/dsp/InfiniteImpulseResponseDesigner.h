// Designs a cascade of biquads from a filter specification: analogue prototype, s-plane
// transformation to the wanted type, prewarping and bilinear transform, pairing into biquads
// and gain normalisation. Works entirely in member storage: a design never allocates, so it may
// run on the audio thread.
#pragma once

#include "sulvex/effect/dsp/Complex.h"
#include "sulvex/effect/dsp/PrototypeDesigner.h"

namespace iir {

class InfiniteImpulseResponseDesigner {
public:
    enum Mode {
        BYPASS = 0,
        LOWPASS = 1,
        HIGHPASS = 2,
        BANDPASS = 3,
        BANDREJECT = 4,
        LOW_SHELV = 5,
        HIGH_SHELV = 6,
        PEAK = 7
    };

    static constexpr int kMaxOrder = PrototypeDesigner::kMaxOrder;
    // Poles of the band modes: two per prototype pole.
    static constexpr int kMaxPoles = 2 * kMaxOrder;
    static constexpr int kMaxBiquads = kMaxPoles / 2;

    InfiniteImpulseResponseDesigner();
    ~InfiniteImpulseResponseDesigner() = default;

    // Hz; values of 0 or less are ignored.
    void setSampleRate(double newSampleRate);
    // 0..7; others ignored.
    void setMode(int newMode);
    // Above 0; orders above kMaxOrder are designed at kMaxOrder.
    void setPrototypeOrder(int newOrder);
    void setApproximationMethod(int newMethod);
    // Hz, the cutoff or the band centre; also recomputes the band edges.
    void setFrequency(double newFrequency);

    // N poles and zeros (2N for the band modes), conjugate pairs in consecutive entries.
    void getPolesAndZeros(Complex* poles, Complex* zeros);
    // Writes getNumBiquads() stages.
    void getBiquadCascadeCoefficients(double* b0, double* b1, double* b2, double* a1, double* a2);
    void normalizeGain(double* b0, double* b1, double* b2, double* a1, double* a2,
                       double centreFrequency, int numBiquads);

    int getNumPoles() const;
    int getNumBiquads() const { return (getNumPoles() + 1) / 2; }

    double getSampleRate() const { return m_sampleRate; }
    double getFrequency() const { return m_frequency; }
    double getBandwidth() const { return m_bandwidth; }
    double getLowerEdge() const { return m_lowerEdge; }
    double getUpperEdge() const { return m_upperEdge; }
    double getGain() const { return m_gain; }
    int getMode() const { return m_mode; }
    int getPrototypeOrder() const { return m_order; }

private:
    bool usesBandMapping() const;
    bool usesShelfPrototype() const;
    void setPrototypeModeForRequest();
    // Edge frequencies after the Nyquist clamps, in Hz.
    void clampedEdges(double& fl, double& fu) const;

    double m_sampleRate = 44100.0;
    double m_frequency = 1000.0;
    double m_bandwidth = 1.0;   // octaves
    double m_lowerEdge;
    double m_upperEdge;
    double m_gain;              // dB
    int m_mode = LOWPASS;
    int m_order = 2;
    PrototypeDesigner m_prototype;

    // Scratch of one design.
    Complex m_protoPoles[kMaxOrder];
    Complex m_protoZeros[kMaxOrder];
    Complex m_poles[kMaxPoles];
    Complex m_zeros[kMaxPoles];
};

} // namespace iir
