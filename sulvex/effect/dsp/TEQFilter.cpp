#include "sulvex/effect/dsp/TEQFilter.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Keeps the recursion away from denormals.
constexpr double kAntiDenormal = 1e-23;
// From this magnitude on, adding kAntiDenormal in double precision and rounding back to single
// gives the sample itself: 1e-23 is below half the float spacing of 2^-73 there.
const float kAntiDenormalFelt = std::ldexp(1.f, -50);
// A flat section's deviation whose last two values are below this is dropped: from there on the
// anti-denormal step outweighs it.
constexpr float kDeviationFloor = 1e-23f;

// One step of a section in direct form I, in the lanes' own order of operations.
inline __m128 directForm(__m128 b0, __m128 b1, __m128 b2, __m128 a1, __m128 a2, __m128 x, __m128 x1,
                         __m128 x2, __m128 y1, __m128 y2)
{
    __m128 y = _mm_mul_ps(b0, x);
    y = _mm_add_ps(y, _mm_mul_ps(b1, x1));
    y = _mm_add_ps(y, _mm_mul_ps(b2, x2));
    y = _mm_sub_ps(y, _mm_mul_ps(a1, y1));
    return _mm_sub_ps(y, _mm_mul_ps(a2, y2));
}

// The anti-denormal step on every lane of y: lanes below kAntiDenormalFelt (and NaN) take the
// offset in double precision; the others would come back as they went in.
inline __m128 antiDenormal(__m128 y)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.f), y);
    if (_mm_movemask_ps(_mm_cmpge_ps(magnitude, _mm_set1_ps(kAntiDenormalFelt))) != 15) {
        const __m128d tiny = _mm_set1_pd(kAntiDenormal);
        const __m128 low = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(y), tiny));
        const __m128 high = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(y, y)), tiny));
        y = _mm_movelh_ps(low, high);
    }
    return y;
}

// The deviation of a flat section in every lane: e = -a1 e1 - a2 e2, in this order, is this
// frame's and moves into e1, e2; a lane whose last two are both below kDeviationFloor is
// cleared (and stays 0). Lanes holding 0 give 0.
inline __m128 decay(__m128 a1, __m128 a2, __m128& e1, __m128& e2)
{
    const __m128 e = _mm_sub_ps(_mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(a1, e1)), _mm_mul_ps(a2, e2));
    const __m128 sign = _mm_set1_ps(-0.f);
    const __m128 floor = _mm_set1_ps(kDeviationFloor);
    const __m128 small = _mm_and_ps(_mm_cmplt_ps(_mm_andnot_ps(sign, e), floor),
                                    _mm_cmplt_ps(_mm_andnot_ps(sign, e1), floor));
    e2 = _mm_andnot_ps(small, e1);
    e1 = _mm_andnot_ps(small, e);
    return e;
}

// One section's coefficients in all lanes and its memory, left in lane 0 and right in lane 1.
// A flat section passes its input on with its deviation (see TEQFilter::isFlat).
struct Lanes {
    __m128 b0, b1, b2, a1, a2;
    __m128 x1, x2, y1, y2;
    __m128 e1, e2;
    bool flat;

    explicit Lanes(const TEQFilter& f)
        : b0(_mm_set1_ps(f.b0)), b1(_mm_set1_ps(f.b1)), b2(_mm_set1_ps(f.b2)), a1(_mm_set1_ps(f.a1)),
          a2(_mm_set1_ps(f.a2)), x1(_mm_setr_ps(f.lx1, f.rx1, 0.f, 0.f)), x2(_mm_setr_ps(f.lx2, f.rx2, 0.f, 0.f)),
          y1(_mm_setr_ps(f.ly1, f.ry1, 0.f, 0.f)), y2(_mm_setr_ps(f.ly2, f.ry2, 0.f, 0.f)),
          e1(_mm_setr_ps(f.le1, f.re1, 0.f, 0.f)), e2(_mm_setr_ps(f.le2, f.re2, 0.f, 0.f)), flat(f.isFlat())
    {
    }

    void store(TEQFilter& f) const
    {
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], x1);
        _mm_store_ps(v[1], x2);
        _mm_store_ps(v[2], y1);
        _mm_store_ps(v[3], y2);
        f.lx1 = v[0][0];
        f.rx1 = v[0][1];
        f.lx2 = v[1][0];
        f.rx2 = v[1][1];
        f.ly1 = v[2][0];
        f.ry1 = v[2][1];
        f.ly2 = v[3][0];
        f.ry2 = v[3][1];
        _mm_store_ps(v[0], e1);
        _mm_store_ps(v[1], e2);
        f.le1 = v[0][0];
        f.re1 = v[0][1];
        f.le2 = v[1][0];
        f.re2 = v[1][1];
    }

    __m128 run(__m128 x)
    {
        __m128 y = flat ? _mm_add_ps(x, decay(a1, a2, e1, e2)) : directForm(b0, b1, b2, a1, a2, x, x1, x2, y1, y2);
        const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.f), y);
        // Lanes 0 and 1 only; NaN compares false and takes the double path too.
        if ((_mm_movemask_ps(_mm_cmpge_ps(magnitude, _mm_set1_ps(kAntiDenormalFelt))) & 3) != 3)
            y = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(y), _mm_set1_pd(kAntiDenormal)));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Two sections in series in one vector, some frames apart: the first's left and right in lanes 0
// and 1, the second's in lanes 2 and 3, each lane with the arithmetic of Lanes::run, so that both
// recursions advance in the same operations. AnyFlat: one or both are flat, and their lanes
// (flat) pass their input on, with their deviation when one of them holds one (Deviating).
template <bool AnyFlat, bool Deviating>
struct SeriesLanes {
    __m128 b0, b1, b2, a1, a2;
    __m128 x1, x2, y1, y2;
    __m128 e1, e2;
    __m128 flat;

    SeriesLanes(const Lanes& first, const Lanes& second)
        : b0(_mm_movelh_ps(first.b0, second.b0)), b1(_mm_movelh_ps(first.b1, second.b1)),
          b2(_mm_movelh_ps(first.b2, second.b2)), a1(_mm_movelh_ps(first.a1, second.a1)),
          a2(_mm_movelh_ps(first.a2, second.a2)), x1(_mm_movelh_ps(first.x1, second.x1)),
          x2(_mm_movelh_ps(first.x2, second.x2)), y1(_mm_movelh_ps(first.y1, second.y1)),
          y2(_mm_movelh_ps(first.y2, second.y2)), e1(_mm_movelh_ps(first.e1, second.e1)),
          e2(_mm_movelh_ps(first.e2, second.e2)),
          flat(_mm_castsi128_ps(_mm_set_epi32(-static_cast<int>(second.flat), -static_cast<int>(second.flat),
                                              -static_cast<int>(first.flat), -static_cast<int>(first.flat))))
    {
    }

    // The memory back into the two sections' lanes 0 and 1.
    void split(Lanes& first, Lanes& second) const
    {
        first.x1 = x1;
        first.x2 = x2;
        first.y1 = y1;
        first.y2 = y2;
        second.x1 = _mm_movehl_ps(x1, x1);
        second.x2 = _mm_movehl_ps(x2, x2);
        second.y1 = _mm_movehl_ps(y1, y1);
        second.y2 = _mm_movehl_ps(y2, y2);
        first.e1 = e1;
        first.e2 = e2;
        second.e1 = _mm_movehl_ps(e1, e1);
        second.e2 = _mm_movehl_ps(e2, e2);
    }

    __m128 run(__m128 x)
    {
        __m128 y = directForm(b0, b1, b2, a1, a2, x, x1, x2, y1, y2);
        if (AnyFlat) {
            // The lanes of a section that is not flat hold no deviation and stay at 0.
            const __m128 passed = Deviating ? _mm_add_ps(x, decay(a1, a2, e1, e2)) : x;
            y = _mm_or_ps(_mm_and_ps(flat, passed), _mm_andnot_ps(flat, y));
        }
        // As in Lanes::run; a lane at or above kAntiDenormalFelt comes back from the double path
        // as it went in, so all four may take it when one needs it.
        y = antiDenormal(y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

inline __m128 loadFrame(const float* left, const float* right, long i)
{
    return _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
}

inline void storeFrame(float* left, float* right, long i, __m128 v)
{
    _mm_store_ss(left + i, v);
    _mm_store_ss(right + i, _mm_shuffle_ps(v, v, 1));
}

// The anti-denormal step of one sample, as antiDenormal does it (from kAntiDenormalFelt on the
// addition gives the sample back).
inline float antiDenormal(float y)
{
    return static_cast<float>(static_cast<double>(y) + kAntiDenormal);
}

// in[0..n) through `passes` flat sections in series, into out (in place allowed): each one's
// output is its input with the anti-denormal step.
void passFlat(const float* in, float* out, long n, int passes)
{
    long i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 y = _mm_loadu_ps(in + i);
        for (int p = 0; p < passes; ++p)
            y = antiDenormal(y);
        _mm_storeu_ps(out + i, y);
    }
    for (; i < n; ++i) {
        float y = in[i];
        for (int p = 0; p < passes; ++p)
            y = antiDenormal(y);
        out[i] = y;
    }
}

// The last two samples of a run of n (n >= 1) into a section's memory (v1 the last, v2 the one
// before it), as the sample-by-sample recursion leaves it.
inline void keepLast(float& v1, float& v2, float last, float beforeLast, long n)
{
    v2 = n >= 2 ? beforeLast : v1;
    v1 = last;
}

// One channel of a flat section, or of two flat sections in series (second may be null), that
// holds no deviation: the samples pass on with the anti-denormal step, the memory takes the last
// inputs and outputs.
struct FlatChannel {
    float& x1; float& x2; float& y1; float& y2;
};

void runFlat(const float* in, float* out, long n, FlatChannel first, const FlatChannel* second)
{
    // The inputs the memory keeps, read before an in-place run writes over them.
    const float last = in[n - 1];
    const float beforeLast = n >= 2 ? in[n - 2] : 0.f;
    passFlat(in, out, n, second ? 2 : 1);
    const float lastOut = antiDenormal(last);
    const float beforeLastOut = antiDenormal(beforeLast);
    keepLast(first.x1, first.x2, last, beforeLast, n);
    keepLast(first.y1, first.y2, lastOut, beforeLastOut, n);
    if (second) {
        keepLast(second->x1, second->x2, lastOut, beforeLastOut, n);
        keepLast(second->y1, second->y2, antiDenormal(lastOut), antiDenormal(beforeLastOut), n);
    }
}

} // namespace

TEQFilter::TEQFilter() = default;

bool TEQFilter::isFlat() const
{
    return b0 == 1.f && b1 == a1 && b2 == a2;
}

TEQFilter::Recursion TEQFilter::recursion() const
{
    if (runsInDouble())
        return {m_b0, m_b1, m_b2, m_a1, m_a2};
    return {b0, b1, b2, a1, a2};
}

bool TEQFilter::beginRun()
{
    if (!isFlat()) {
        flatRunning = false;
        le1 = le2 = re1 = re2 = 0.f;
        for (int c = 0; c < 2; ++c)
            m_e1[c] = m_e2[c] = 0.0;
        return false;
    }
    if (!flatRunning) {
        // Turning flat: from here on the deviation is the section's own state, never taken from
        // y - x again (that would feed the output's rounding back into the poles).
        const auto take = [](auto& e1, auto& e2, auto d1, auto d2) {
            const bool small = std::fabs(d1) < kDeviationFloor && std::fabs(d2) < kDeviationFloor;
            e1 = small ? 0 : d1;
            e2 = small ? 0 : d2;
        };
        if (m_double) {
            for (int c = 0; c < 2; ++c)
                take(m_e1[c], m_e2[c], m_y1[c] - m_x1[c], m_y2[c] - m_x2[c]);
        } else {
            take(le1, le2, ly1 - lx1, ly2 - lx2);
            take(re1, re2, ry1 - rx1, ry2 - rx2);
        }
        flatRunning = true;
    }
    return true;
}

bool TEQFilter::deviates() const
{
    if (m_double)
        return m_e1[0] != 0.0 || m_e2[0] != 0.0 || m_e1[1] != 0.0 || m_e2[1] != 0.0;
    return le1 != 0.f || le2 != 0.f || re1 != 0.f || re2 != 0.f;
}

void TEQFilter::enterDouble()
{
    if (m_double)
        return;
    const float* x1[2] = {&lx1, &rx1};
    const float* x2[2] = {&lx2, &rx2};
    const float* y1[2] = {&ly1, &ry1};
    const float* y2[2] = {&ly2, &ry2};
    const float* e1[2] = {&le1, &re1};
    const float* e2[2] = {&le2, &re2};
    for (int c = 0; c < 2; ++c) {
        m_x1[c] = *x1[c];
        m_x2[c] = *x2[c];
        m_y1[c] = *y1[c];
        m_y2[c] = *y2[c];
        m_e1[c] = *e1[c];
        m_e2[c] = *e2[c];
    }
    m_double = true;
}

void TEQFilter::leaveDouble()
{
    if (!m_double)
        return;
    float* x1[2] = {&lx1, &rx1};
    float* x2[2] = {&lx2, &rx2};
    float* y1[2] = {&ly1, &ry1};
    float* y2[2] = {&ly2, &ry2};
    float* e1[2] = {&le1, &re1};
    float* e2[2] = {&le2, &re2};
    for (int c = 0; c < 2; ++c) {
        *x1[c] = static_cast<float>(m_x1[c]);
        *x2[c] = static_cast<float>(m_x2[c]);
        *y1[c] = static_cast<float>(m_y1[c]);
        *y2[c] = static_cast<float>(m_y2[c]);
        *e1[c] = static_cast<float>(m_e1[c]);
        *e2[c] = static_cast<float>(m_e2[c]);
    }
    m_double = false;
}

void TEQFilter::reset()
{
    lx1 = lx2 = ly1 = ly2 = 0.f;
    rx1 = rx2 = ry1 = ry2 = 0.f;
    le1 = le2 = re1 = re2 = 0.f;
    for (int c = 0; c < 2; ++c)
        m_x1[c] = m_x2[c] = m_y1[c] = m_y2[c] = m_e1[c] = m_e2[c] = 0.0;
    m_double = false;
    flatRunning = false;
}

void TEQFilter::CalcFilterCoeffs(int newType, float newFrequency, float newWidth, float newGain,
                                 bool newBandwidthMode)
{
    type = newType;
    frequency = newFrequency;
    width = newWidth;
    gain = newGain;
    bandwidthMode = newBandwidthMode;
    CalcFilterCoeffs();
}

void TEQFilter::CalcFilterCoeffs()
{
    const double fs = sampleRate;
    // The centre stays below 20 kHz and below 0.49 of the sample rate: at Nyquist sin(w0) is 0 and
    // the bandwidth form overflows, so low sample rates keep a little distance from it.
    double f = frequency;
    if (f < 5.0) {
        f = 5.0;
    } else {
        f = std::min(f, 20000.0);
        f = std::min(f, 0.49 * fs);
    }
    const double w0 = 2.0 * kPi * f / fs;
    m_lowCentre = w0 < kDoubleCentreBelow;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double w = width;

    double alpha;
    if (bandwidthMode)
        alpha = s * std::sinh(std::log(2.0) / 2.0 * w * w0 / s);
    else
        alpha = s / (2.0 * w);

    double A = 1.0;
    if (type >= kPeaking && type <= kHighShelf)
        A = std::pow(10.0, gain * 0.025);
    const double beta = s * std::sqrt(A) / w;

    double rb0 = 1.0, rb1 = 0.0, rb2 = 0.0, ra0 = 1.0, ra1 = 0.0, ra2 = 0.0;
    switch (type) {
    case kLowPass:
        rb0 = (1.0 - c) / 2.0; rb1 = 1.0 - c; rb2 = (1.0 - c) / 2.0;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kHighPass:
        rb0 = (1.0 + c) / 2.0; rb1 = -(1.0 + c); rb2 = (1.0 + c) / 2.0;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kBandPassPeakQ:
        rb0 = s / 2.0; rb1 = 0.0; rb2 = -s / 2.0;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kBandPass0dB:
        rb0 = alpha; rb1 = 0.0; rb2 = -alpha;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kNotch:
        rb0 = 1.0; rb1 = -2.0 * c; rb2 = 1.0;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kAllPass:
        rb0 = 1.0 - alpha; rb1 = -2.0 * c; rb2 = 1.0 + alpha;
        ra0 = 1.0 + alpha; ra1 = -2.0 * c; ra2 = 1.0 - alpha;
        break;
    case kPeaking:
        rb0 = 1.0 + alpha * A; rb1 = -2.0 * c; rb2 = 1.0 - alpha * A;
        ra0 = 1.0 + alpha / A; ra1 = -2.0 * c; ra2 = 1.0 - alpha / A;
        break;
    case kLowShelf:
        rb0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
        rb1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
        rb2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
        ra0 = (A + 1.0) + (A - 1.0) * c + beta;
        ra1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
        ra2 = (A + 1.0) + (A - 1.0) * c - beta;
        break;
    case kHighShelf:
        rb0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
        rb1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
        rb2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
        ra0 = (A + 1.0) - (A - 1.0) * c + beta;
        ra1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        ra2 = (A + 1.0) - (A - 1.0) * c - beta;
        break;
    default:
        // Types outside 0..8 keep the neutral raw set: the section passes the signal.
        break;
    }

    m_b0 = rb0 / ra0;
    m_b1 = rb1 / ra0;
    m_b2 = rb2 / ra0;
    m_a1 = ra1 / ra0;
    m_a2 = ra2 / ra0;
    b0 = static_cast<float>(m_b0);
    b1 = static_cast<float>(m_b1);
    b2 = static_cast<float>(m_b2);
    a1 = static_cast<float>(m_a1);
    a2 = static_cast<float>(m_a2);
}

void TEQFilter::setFreq(float f)
{
    if (!(f >= 1.f))
        frequency = 1.f;
    else
        frequency = std::min(f, sampleRate * 0.5f);
    CalcFilterCoeffs();
}

TEQFilter::Run TEQFilter::prepareRun()
{
    const bool inDouble = runsInDouble();
    if (inDouble)
        enterDouble();
    else
        leaveDouble();
    if (beginRun() && !deviates()) {
        leaveDouble();
        return Run::Pass;
    }
    return inDouble ? Run::Double : Run::Single;
}

void TEQFilter::run(Run kind, float* const* in, float* const* out, long frames)
{
    switch (kind) {
    case Run::Pass:
        runFlat(in[0], out[0], frames, {lx1, lx2, ly1, ly2}, nullptr);
        runFlat(in[1], out[1], frames, {rx1, rx2, ry1, ry2}, nullptr);
        break;
    case Run::Double:
        runDouble(in, out, frames, isFlat());
        break;
    case Run::Single: {
        Lanes f(*this);
        for (long i = 0; i < frames; ++i)
            storeFrame(out[0], out[1], i, f.run(loadFrame(in[0], in[1], i)));
        f.store(*this);
        break;
    }
    }
}

void TEQFilter::process(float** in, float** out, long frames)
{
    if (frames <= 0)
        return;
    run(prepareRun(), in, out, frames);
}

void TEQFilter::runDouble(float* const* in, float* const* out, long frames, bool flat)
{
    // Left in lane 0, right in lane 1.
    __m128d x1 = _mm_loadu_pd(m_x1), x2 = _mm_loadu_pd(m_x2);
    __m128d y1 = _mm_loadu_pd(m_y1), y2 = _mm_loadu_pd(m_y2);
    const __m128d tiny = _mm_set1_pd(kAntiDenormal);
    const __m128d a1d = _mm_set1_pd(m_a1), a2d = _mm_set1_pd(m_a2);
    const auto load = [&](long i) { return _mm_cvtps_pd(loadFrame(in[0], in[1], i)); };
    const auto store = [&](long i, __m128d y) { storeFrame(out[0], out[1], i, _mm_cvtpd_ps(y)); };
    if (flat) {
        // The input plus the deviation, which decays through the poles and is dropped once it
        // and the one before are below kDeviationFloor, as in single precision.
        __m128d e1 = _mm_loadu_pd(m_e1), e2 = _mm_loadu_pd(m_e2);
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d floor = _mm_set1_pd(kDeviationFloor);
        for (long i = 0; i < frames; ++i) {
            const __m128d x = load(i);
            const __m128d e = _mm_sub_pd(_mm_sub_pd(_mm_setzero_pd(), _mm_mul_pd(a1d, e1)), _mm_mul_pd(a2d, e2));
            const __m128d small = _mm_and_pd(_mm_cmplt_pd(_mm_andnot_pd(sign, e), floor),
                                             _mm_cmplt_pd(_mm_andnot_pd(sign, e1), floor));
            e2 = _mm_andnot_pd(small, e1);
            e1 = _mm_andnot_pd(small, e);
            const __m128d y = _mm_add_pd(_mm_add_pd(x, e), tiny);
            store(i, y);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }
        _mm_storeu_pd(m_e1, e1);
        _mm_storeu_pd(m_e2, e2);
    } else {
        const __m128d b0d = _mm_set1_pd(m_b0), b1d = _mm_set1_pd(m_b1), b2d = _mm_set1_pd(m_b2);
        for (long i = 0; i < frames; ++i) {
            const __m128d x = load(i);
            // What does not depend on the last output first: each frame then waits on the one
            // before only through one product and one difference.
            __m128d t = _mm_add_pd(_mm_mul_pd(b0d, x), _mm_mul_pd(b1d, x1));
            t = _mm_add_pd(t, _mm_mul_pd(b2d, x2));
            t = _mm_add_pd(_mm_sub_pd(t, _mm_mul_pd(a2d, y2)), tiny);
            const __m128d y = _mm_sub_pd(t, _mm_mul_pd(a1d, y1));
            store(i, y);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
        }
    }
    _mm_storeu_pd(m_x1, x1);
    _mm_storeu_pd(m_x2, x2);
    _mm_storeu_pd(m_y1, y1);
    _mm_storeu_pd(m_y2, y2);
}

void TEQFilter::processSeries(TEQFilter& first, TEQFilter& second, float* const* io, long frames)
{
    if (frames <= 0)
        return;
    const Run firstRun = first.prepareRun();
    const Run secondRun = second.prepareRun();
    if (firstRun == Run::Pass && secondRun == Run::Pass) {
        const FlatChannel left{second.lx1, second.lx2, second.ly1, second.ly2};
        const FlatChannel right{second.rx1, second.rx2, second.ry1, second.ry2};
        runFlat(io[0], io[0], frames, {first.lx1, first.lx2, first.ly1, first.ly2}, &left);
        runFlat(io[1], io[1], frames, {first.rx1, first.rx2, first.ry1, first.ry2}, &right);
        return;
    }
    if (firstRun == Run::Double || secondRun == Run::Double) {
        // The double-precision form has no shared pass: one after the other.
        first.run(firstRun, io, io, frames);
        second.run(secondRun, io, io, frames);
        return;
    }
    const bool firstFlat = firstRun == Run::Pass || first.isFlat();
    const bool secondFlat = secondRun == Run::Pass || second.isFlat();
    if (!firstFlat && !secondFlat)
        runSeries<false, false>(first, second, io, frames);
    else if (first.deviates() || second.deviates())
        runSeries<true, true>(first, second, io, frames);
    else
        runSeries<true, false>(first, second, io, frames);
}

template <bool AnyFlat, bool Deviating>
void TEQFilter::runSeries(TEQFilter& first, TEQFilter& second, float* const* io, long frames)
{
    Lanes a(first), b(second);
    if (frames < 3) {
        for (long i = 0; i < frames; ++i)
            storeFrame(io[0], io[1], i, b.run(a.run(loadFrame(io[0], io[1], i))));
    } else {
        // The first section runs two frames ahead of the second: frame i into it while its
        // output of frame i - 2 goes into the second, so that each step waits only on the
        // recursions, not on the step before it.
        __m128 ahead2 = a.run(loadFrame(io[0], io[1], 0));
        __m128 ahead1 = a.run(loadFrame(io[0], io[1], 1));
        SeriesLanes<AnyFlat, Deviating> both(a, b);
        for (long i = 2; i < frames; ++i) {
            const __m128 y = both.run(_mm_movelh_ps(loadFrame(io[0], io[1], i), ahead2));
            storeFrame(io[0], io[1], i - 2, _mm_movehl_ps(y, y));
            ahead2 = ahead1;
            ahead1 = y;
        }
        both.split(a, b);
        storeFrame(io[0], io[1], frames - 2, b.run(ahead2));
        storeFrame(io[0], io[1], frames - 1, b.run(ahead1));
    }
    a.store(first);
    b.store(second);
}
