// s-plane frequency transformations of a prototype with characteristic frequency 1, and the
// bilinear transform to the z-plane. Prototype arrays hold `order` entries, conjugate pairs in
// consecutive entries; zeros at infinity are (+inf, 0).
#pragma once

#include "sulvex/effect/dsp/Complex.h"

namespace iir {

class PoleZeroConverter {
public:
    // wc, wl, wu: prewarped analogue radian frequencies.
    static void sPlanePrototypeToLowpass(const Complex* protoPoles, const Complex* protoZeros,
                                         Complex* poles, Complex* zeros, int order, double wc);
    static void sPlanePrototypeToHighpass(const Complex* protoPoles, const Complex* protoZeros,
                                          Complex* poles, Complex* zeros, int order, double wc);
    // Poles and zeros exchange places: the inverse of the prototype, scaled by wc.
    static void sPlanePrototypeToHighShelv(const Complex* protoPoles, const Complex* protoZeros,
                                           Complex* poles, Complex* zeros, int order, double wc);
    // These two write 2 * order entries.
    static void sPlanePrototypeToBandpass(const Complex* protoPoles, const Complex* protoZeros,
                                          Complex* poles, Complex* zeros, int order, double wl,
                                          double wu);
    static void sPlanePrototypeToBandreject(const Complex* protoPoles, const Complex* protoZeros,
                                            Complex* poles, Complex* zeros, int order, double wl,
                                            double wu);
    // In place, no gain applied; zeros at infinity go to z = -1.
    static void bilinearAnalogToDigital(Complex* poles, int numPoles, Complex* zeros, int numZeros,
                                        double sampleRate);
};

} // namespace iir
