/*
 * Turns stored filter settings into biquad coefficients on request. The setters store values and a
 * request runs the design: the prototype supplies one half of its conjugate pairs,
 * getPolesAndZeros() completes them, moves them to the wanted frequencies and maps them to the
 * z-plane, and getBiquadCascadeCoefficients() groups them into stages. Last, normalizeGain()
 * scales the stages; it reads mode and method back from the prototype, so that must still be set
 * up for the same request. Member arrays serve as scratch space, so one object cannot run two
 * designs at the same time.
 */
#include "sulvex/effect/dsp/InfiniteImpulseResponseDesigner.h"

#include "sulvex/effect/dsp/FilterCoefficientConverter.h"
#include "sulvex/effect/dsp/PoleZeroConverter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace iir {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10
// Shelf gains this close to 0 dB give a neutral filter (the prototype would divide 0 by 0).
constexpr double kNeutralShelfDb = 0.001;
} // namespace

// The starting gain is about -12.04 dB, a linear factor of 0.25. setFrequency() runs here because
// the band edges have no initial value of their own: 1000 Hz and one octave give about 707 and
// 1414 Hz.
InfiniteImpulseResponseDesigner::InfiniteImpulseResponseDesigner()
    : m_gain(kDbPerNeper * std::log(0.25))
{
    setFrequency(m_frequency);
}

void InfiniteImpulseResponseDesigner::setSampleRate(double newSampleRate)
{
    if (newSampleRate > 0.0)
        m_sampleRate = newSampleRate;
}

void InfiniteImpulseResponseDesigner::setMode(int newMode)
{
    if (newMode >= BYPASS && newMode <= PEAK)
        m_mode = newMode;
}

void InfiniteImpulseResponseDesigner::setPrototypeOrder(int newOrder)
{
    if (newOrder > 0)
        m_order = std::min(newOrder, kMaxOrder);
}

void InfiniteImpulseResponseDesigner::setApproximationMethod(int newMethod)
{
    m_prototype.setApproximationMethod(newMethod);
}

// The edges lie half the bandwidth below and above the centre, counted in octaves, so the centre
// is their geometric mean. They are stored unclamped; clampedEdges() brings in the sample rate at
// design time, so rate and frequency may be set in either order.
void InfiniteImpulseResponseDesigner::setFrequency(double newFrequency)
{
    m_frequency = newFrequency;
    m_lowerEdge = m_frequency * std::pow(2.0, -m_bandwidth / 2.0);
    m_upperEdge = m_lowerEdge * std::pow(2.0, m_bandwidth);
}

bool InfiniteImpulseResponseDesigner::usesBandMapping() const
{
    return m_mode == BANDPASS || m_mode == BANDREJECT || m_mode == PEAK;
}

bool InfiniteImpulseResponseDesigner::usesShelfPrototype() const
{
    return m_mode == BYPASS || m_mode == LOW_SHELV || m_mode == HIGH_SHELV || m_mode == PEAK;
}

int InfiniteImpulseResponseDesigner::getNumPoles() const
{
    return usesBandMapping() ? 2 * m_order : m_order;
}

void InfiniteImpulseResponseDesigner::setPrototypeModeForRequest()
{
    m_prototype.setPrototypeMode(usesShelfPrototype() ? PrototypeDesigner::LOWSHELV_PROTOTYPE
                                                      : PrototypeDesigner::LOWPASS_PROTOTYPE);
}

void InfiniteImpulseResponseDesigner::clampedEdges(double& fl, double& fu) const
{
    // The tangent used for prewarping grows without bound towards half the sample rate, so the
    // upper edge stops just short of it, at 22027.95 Hz for 44100. Holding the lower edge below
    // the upper one keeps the analogue bandwidth of positive edges above zero.
    fu = std::min(m_upperEdge, 0.4995 * m_sampleRate);
    fl = std::min(m_lowerEdge, 0.999 * fu);
}

// Both arrays must hold getNumPoles() entries: they first receive the prototype's half set and are
// then overwritten with the full result.
void InfiniteImpulseResponseDesigner::getPolesAndZeros(Complex* poles, Complex* zeros)
{
    const double fs = m_sampleRate;
    setPrototypeModeForRequest();

    double wc = 0.0, wl = 0.0, wu = 0.0;
    if (usesBandMapping()) {
        double fl, fu;
        clampedEdges(fl, fu);
        wl = 2.0 * fs * std::tan(kPi * fl / fs);
        wu = 2.0 * fs * std::tan(kPi * fu / fs);
    } else {
        const double f = std::min(m_frequency, 0.4995 * fs);
        // Prewarping cancels the frequency distortion of the bilinear transform, so the digital
        // cutoff lands on f. For 1000 Hz at 44100 this gives about 6294 rad/s instead of 6283.
        wc = 2.0 * fs * std::tan(kPi * f / fs);
    }

    const int N = m_order;
    m_prototype.setOrder(N);
    m_prototype.setGain(m_gain);
    const bool lowpassFamily =
        m_mode == LOWPASS || m_mode == HIGHPASS || m_mode == BANDPASS || m_mode == BANDREJECT;
    // Minus infinity dB is a linear gain of 0, the stopband of a lowpass; the shelf prototypes
    // rise or fall from 0 dB, a linear 1.
    m_prototype.setReferenceGain(lowpassFamily ? -std::numeric_limits<double>::infinity() : 0.0);

    // The high shelf is the inverted low shelf, so the ripple moves to the other band: the
    // Chebychev methods trade places for this request.
    const int method = m_prototype.getApproximationMethod();
    if (m_mode == HIGH_SHELV && method == PrototypeDesigner::CHEBYCHEV) {
        m_prototype.setApproximationMethod(PrototypeDesigner::INVERSE_CHEBYCHEV);
        m_prototype.getPolesAndZeros(poles, zeros);
        // The requested method has to be put back, because normalizeGain() chooses its correction
        // by it.
        m_prototype.setApproximationMethod(PrototypeDesigner::CHEBYCHEV);
    } else if (m_mode == HIGH_SHELV && method == PrototypeDesigner::INVERSE_CHEBYCHEV) {
        m_prototype.setApproximationMethod(PrototypeDesigner::CHEBYCHEV);
        m_prototype.getPolesAndZeros(poles, zeros);
        m_prototype.setApproximationMethod(PrototypeDesigner::INVERSE_CHEBYCHEV);
    } else {
        m_prototype.getPolesAndZeros(poles, zeros);
    }

    // Add the conjugate partners.
    const int pairs = N / 2;
    // The full set goes into separate arrays because the transformations below read it while they
    // write poles and zeros, with two results per entry in the band modes. Order 5 fills entries 0
    // to 3 with two pairs and entry 4 with the real pole.
    for (int k = 0; k < pairs; ++k) {
        m_protoPoles[2 * k] = poles[k];
        m_protoPoles[2 * k + 1] = poles[k].getConjugate();
        m_protoZeros[2 * k] = zeros[k];
        m_protoZeros[2 * k + 1] = zeros[k].getConjugate();
    }
    if (N % 2 != 0) {
        m_protoPoles[N - 1] = poles[pairs];
        m_protoZeros[N - 1] = zeros[pairs];
    }

    switch (m_mode) {
    case HIGHPASS:
        PoleZeroConverter::sPlanePrototypeToHighpass(m_protoPoles, m_protoZeros, poles, zeros, N,
                                                     wc);
        break;
    case BANDPASS:
    case PEAK:
        PoleZeroConverter::sPlanePrototypeToBandpass(m_protoPoles, m_protoZeros, poles, zeros, N,
                                                     wl, wu);
        break;
    case BANDREJECT:
        PoleZeroConverter::sPlanePrototypeToBandreject(m_protoPoles, m_protoZeros, poles, zeros,
                                                       N, wl, wu);
        break;
    case HIGH_SHELV:
        PoleZeroConverter::sPlanePrototypeToHighShelv(m_protoPoles, m_protoZeros, poles, zeros,
                                                      N, wc);
        break;
    // LOWPASS, LOW_SHELV and BYPASS end here; their prototype already has the right shape and
    // needs scaling by wc alone.
    default:
        PoleZeroConverter::sPlanePrototypeToLowpass(m_protoPoles, m_protoZeros, poles, zeros, N,
                                                    wc);
        break;
    }

    const int P = getNumPoles();
    PoleZeroConverter::bilinearAnalogToDigital(poles, P, zeros, P, fs);
}

void InfiniteImpulseResponseDesigner::getBiquadCascadeCoefficients(double* b0, double* b1,
                                                                   double* b2, double* a1,
                                                                   double* a2)
{
    const int P = getNumPoles();
    // An odd pole count needs one more stage for the single pole: 3 poles give 2 stages.
    const int numBiquads = (P % 2 == 0) ? P / 2 : (P + 1) / 2;
    setPrototypeModeForRequest();

    // No design is run for a neutral filter, but the full number of stages is still written, each
    // passing its input unchanged.
    if (usesShelfPrototype() && (m_mode == BYPASS || std::fabs(m_gain) <= kNeutralShelfDb)) {
        for (int k = 0; k < numBiquads; ++k) {
            b0[k] = 1.0;
            b1[k] = b2[k] = a1[k] = a2[k] = 0.0;
        }
        return;
    }

    double omegaL = 0.0, omegaU = 0.0;
    if (usesBandMapping()) {
        double fl, fu;
        clampedEdges(fl, fu);
        omegaL = 2.0 * kPi * fl / m_sampleRate;
        omegaU = 2.0 * kPi * fu / m_sampleRate;
    }

    getPolesAndZeros(m_poles, m_zeros);
    FilterCoefficientConverter::polesAndZerosToBiquadCascade(m_poles, m_zeros, P, b0, b1, b2, a1,
                                                             a2);
    // The geometric mean is taken on the prewarped axis, where the bandpass transformation has its
    // centre, and then mapped back to a digital angle. Outside the band modes both angles are 0
    // and so is the result.
    const double centre =
        2.0 * std::atan(std::sqrt(std::tan(omegaL / 2.0) * std::tan(omegaU / 2.0)));
    normalizeGain(b0, b1, b2, a1, a2, centre, numBiquads);
}

void InfiniteImpulseResponseDesigner::normalizeGain(double* b0, double* b1, double* b2,
                                                    double* a1, double* a2,
                                                    double centreFrequency, int numBiquads)
{
    // Each mode is scaled at a frequency where its gain is known. The low shelf changes the low
    // end, so it is measured at Nyquist; the high shelf and the peak are measured at 0, away from
    // their boost or cut.
    double omega = 0.0;
    if (m_mode == HIGHPASS || m_mode == LOW_SHELV)
        omega = kPi;
    else if (m_mode == BANDPASS)
        omega = centreFrequency;

    const int protoMode = m_prototype.getPrototypeMode();
    const int method = m_prototype.getApproximationMethod();
    const bool evenOrder = (m_order % 2) == 0;
    double g = 1.0;
    if (protoMode == PrototypeDesigner::LOWSHELV_PROTOTYPE &&
        method == PrototypeDesigner::INVERSE_CHEBYCHEV && evenOrder) {
        // With an even order the ripple leaves the response at omega off 0 dB by the remaining 5
        // percent of the gain. The division shares this among the stages: -12.04 dB over 2 stages
        // gives about -0.3 dB each.
        g = std::pow(10.0, (1.0 - m_prototype.getShelfPassbandFraction()) * m_gain /
                               (20.0 * numBiquads));
    } else if (protoMode == PrototypeDesigner::LOWPASS_PROTOTYPE &&
               method == PrototypeDesigner::CHEBYCHEV && evenOrder) {
        // The cascade sits at the ripple's troughs at omega.
        const double b = std::pow(10.0, -m_prototype.getPassbandRipple() / 20.0);
        // The exponent is one over the stage count, so the product of all stages is b. Band modes
        // have m_order stages, the others m_order / 2: a lowpass of order 4 with 3.01 dB ripple
        // has b = 0.707 and two stages of about 0.841.
        if (m_mode == BANDPASS || m_mode == BANDREJECT)
            g = std::pow(b, 1.0 / m_order);
        else if (m_mode == LOWPASS || m_mode == HIGHPASS)
            g = std::pow(b, 2.0 / m_order);
    }
    FilterCoefficientConverter::normalizeBiquadStages(b0, b1, b2, a1, a2, omega, numBiquads, g);
}

} // namespace iir
