// Analogue (s-plane) prototype filters with characteristic radian frequency 1: a lowpass or a low
// shelf by the Butterworth, Chebychev (passband ripple) or inverse Chebychev (stopband ripple)
// approximation. Shelving designs after S. J. Orfanidis, "High-order digital parametric
// equalizer design". Only one member of each conjugate pair is stored; the IIR designer adds the
// partners.
#pragma once

#include "sulvex/effect/dsp/Complex.h"

namespace iir {

class PrototypeDesigner {
public:
    enum ApproximationMethod { BUTTERWORTH = 1, CHEBYCHEV = 2, INVERSE_CHEBYCHEV = 3 };
    enum PrototypeMode { LOWPASS_PROTOTYPE = 1, LOWSHELV_PROTOTYPE = 2 };

    // Highest order whose design fits the pole and zero arrays.
    static constexpr int kMaxOrder = 26;
    static constexpr int kMaxEntries = kMaxOrder / 2 + 1;

    PrototypeDesigner();
    ~PrototypeDesigner() = default;

    // Orders of 0 or less and the current order are ignored; orders above kMaxOrder are
    // designed at kMaxOrder.
    void setOrder(int newOrder);
    void setApproximationMethod(int newMethod);
    // Accepts only 1 and 2; an accepted value always marks the design dirty.
    void setPrototypeMode(int newMode);
    // Shelf gain and reference gain in dB; a NaN is ignored.
    void setGain(double newGain);
    void setReferenceGain(double newReferenceGain);

    // Copies the first getNumEntries() poles and zeros, designing first when dirty.
    void getPolesAndZeros(Complex* poles, Complex* zeros);
    void updatePolesAndZeros();

    void makeButterworthLowpass();
    void makeButterworthLowShelv();
    void makeChebychevLowpass();
    void makeChebychevLowShelv();
    void makeInverseChebychevLowpass();
    void makeInverseChebychevLowShelv();

    int getOrder() const { return m_order; }
    int getApproximationMethod() const { return m_method; }
    int getPrototypeMode() const { return m_mode; }
    double getPassbandRipple() const { return m_passbandRipple; }
    double getStopbandRejection() const { return m_stopbandRejection; }
    double getShelfPassbandFraction() const { return m_shelfPassbandFraction; }
    double getShelfStopbandFraction() const { return m_shelfStopbandFraction; }
    // L + r: conjugate pairs plus the real pole of an odd order.
    int getNumEntries() const { return m_numPairs + m_realPole; }
    bool isDirty() const { return m_dirty; }

private:
    int m_order = 2;
    int m_method = BUTTERWORTH;
    int m_mode = LOWPASS_PROTOTYPE;
    double m_passbandRipple;              // Ap, dB
    double m_stopbandRejection = 60.0;    // As, dB
    double m_gain = 0.0;                  // A, dB
    double m_referenceGain = 0.0;         // A0, dB
    double m_shelfPassbandFraction = 0.95;
    double m_shelfStopbandFraction = 0.05;
    int m_numPairs = 1;                   // L
    int m_realPole = 0;                   // r
    Complex m_zeros[kMaxEntries];
    Complex m_poles[kMaxEntries];
    bool m_dirty = true;
};

} // namespace iir
