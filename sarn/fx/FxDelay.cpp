/*
 * Tempo-synced stereo delay with nine routing types. ProcessParam() turns knob values into the
 * type, feedback, step, tone and mix fields; ProcessInsert() derives tap lengths and gains from
 * them once per block, then runs the samples. For each sample it reads the taps, filters them,
 * mixes the output and only then writes the lines, so the feedback carries the filtered signal.
 * Both lines share one write position, and the tone and diffuser states carry over between blocks
 * until Reset().
 */
#include "sarn/fx/FxDelay.h"

#include <algorithm>
#include <cmath>

const float g_defaultFxDelayCtlDat[8] = {0.1f, 0.5f, 0.0f, 0.1f, 0.5f, 1.0f, 0.5f, 1.0f};

namespace {

// Wrapping by mask needs kBufLen to be a power of two; the unsigned index arithmetic may then run
// below zero and still land on the right entry.
constexpr uint32_t kMask = FxDelay::kBufLen - 1;
// The longest diffuser stage is 292 samples at 44100 Hz, so this has room for rates up to about 14
// times that.
constexpr int kDiffLen = 4096;

// Note values in 1/64 beat: dotted, straight and triplet from the dotted double whole note down.
constexpr double kLengths[27] = {
    768, 512, 1024.0 / 3, 384, 256, 512.0 / 3, 192, 128, 256.0 / 3, 96, 64, 128.0 / 3, 48, 32,
    64.0 / 3, 24, 16, 32.0 / 3, 12, 8, 16.0 / 3, 6, 4, 8.0 / 3, 3, 2, 4.0 / 3};

float flushTiny(float x)
{
    return (x > -1e-9f && x < 1e-9f) ? 0.0f : x;
}

// int(k * v) for a knob value, defined for any float.
int knobSteps(float v, int k)
{
    return static_cast<int>(k * (v >= 0.0f ? std::fmin(v, 1.0f) : 0.0f));
}

} // namespace

FxDelay::FxDelay()
    : m_pBufL(kBufLen), m_pBufR(kBufLen)
{
    for (auto& d : m_pDiff)
        d.assign(kDiffLen, 0.0f);
}

// Tap and diffuser lengths follow the new rate at the next ProcessInsert(); the tone coefficients
// change only when ProcessParam() gets index 6.
void FxDelay::SetSamplingFrequency(double fs)
{
    m_dSamplingFrequency = static_cast<float>(fs);
    m_fRateScale = static_cast<float>(fs / 44100.0);
}

void FxDelay::Reset()
{
    m_pBufL.clear();
    m_pBufR.clear();
    for (int i = 0; i < 4; ++i) {
        std::fill(m_pDiff[i].begin(), m_pDiff[i].end(), 0.0f);
        m_nDiffPos[i] = 0;
    }
    m_fToneInL = m_fToneInR = m_fToneOutL = m_fToneOutR = 0.0f;
}

void FxDelay::CommitBuffers()
{
    m_pBufL.commit();
    m_pBufR.commit();
}

void FxDelay::ProcessParam(int index, float v)
{
    switch (index) {
    case 0:
        // Each type covers 16 of the 128 knob steps, and type 8 is reached only at the very top: v
        // = 0.5 gives 64 / 16 = 4, v = 1 gives 128 / 16 = 8.
        m_nType = knobSteps(v, 128) / 16;
        if (m_nType > 8)
            m_nType = 8;
        if (m_nType == 0) {
            m_fCrossA = m_fCrossB = 0.0f;
        } else if (m_nType <= 6) {
            m_fCrossA = 0.5f;
            m_fCrossB = -0.5f;
        } else if (m_nType == 7) {
            m_fCrossA = m_fCrossB = -0.45f;
        } else {
            m_fCrossA = m_fCrossB = 0.45f;
        }
        break;
    case 1:
        m_fFeedback1 = v;
        break;
    case 2:
        m_fStepsL = v;
        break;
    case 3:
        m_fStepsR = v;
        break;
    case 4:
        m_fFeedback2 = v;
        break;
    case 5:
        break;
    case 6: {
        const int k = knobSteps(v, 128);
        m_bToneThrough = k == 64;
        if (k == 64) {
            // Coefficients of a pass-through: y = x + x[-1] - y[-1] keeps y equal to x.
            m_fToneB0 = m_fToneB1 = m_fToneA1 = 1.0f;
        } else {
            // Below the centre the knob is a low-pass, above it a high-pass. Dividing by 64.01
            // keeps c just inside -1 to 1: step 0 gives -0.9998, so the low-pass scale starts a
            // little above 0. The sign of B1 puts the filter's zero at half the sampling rate for
            // the low-pass and at DC for the high-pass.
            const float c = (k - 64) / 64.01f;
            if (c <= 0.0f) {
                m_fToneHz = calcExpScale(c + 1.0f, 200.0f, 20000.0f);
                calcLp1(m_fToneHz, &m_fToneA1, &m_fToneB0);
                m_fToneB1 = m_fToneB0;
            } else {
                m_fToneHz = calcExpScale(c, 20.0f, 15000.0f);
                calcHp1(m_fToneHz, &m_fToneA1, &m_fToneB0);
                m_fToneB1 = -m_fToneB0;
            }
        }
        break;
    }
    case 7:
        // The square gives finer control at low settings: v = 0.5 mixes 25 % wet with 75 % dry.
        m_fMix = v * v;
        break;
    default:
        break;
    }
}

float FxDelay::tone(float x, float& in, float& out) const
{
    // The centre's coefficients keep y equal to x only while the output state equals the input
    // state: a difference left by the filter set before (or by rounding) would ring on at half the
    // sampling rate for ever, so the centre hands the input on as it is.
    const float y = m_bToneThrough ? x : m_fToneB0 * x + m_fToneB1 * in - m_fToneA1 * out;
    in = flushTiny(x);
    out = flushTiny(y);
    return out;
}

// One all-pass stage with gain 0.2: it smears echoes in time but leaves the level of each
// frequency alone. The output is inverted, which cancels out because ProcessInsert() chains two
// stages per channel. The position check at the top covers a length that has shrunk since the last
// call.
float FxDelay::diffuse(int which, int length, float x)
{
    std::vector<float>& D = m_pDiff[which];
    int32_t& i = m_nDiffPos[which];
    if (i >= length)
        i = 0;
    const float d = D[i];
    const float w = x - 0.2f * d;
    D[i] = w;
    if (++i >= length)
        i = 0;
    return -d - 0.2f * w;
}

int32_t FxDelay::tapLength(float steps, double samplesPer64th) const
{
    // The knob selects one of 21 rows, 3 to 23. For example, steps = 0.5 gives int(10.0005) + 3 =
    // 13, a length of 32/64 beat; at 120 BPM and 44100 Hz that is 32 * 344.53 = 11025 samples.
    const int index = std::min(static_cast<int>(20.001f * (steps >= 0.0f ? std::fmin(steps, 1.0f) : 0.0f)) + 3, 23);
    const double len = kLengths[index] * samplesPer64th;
    return len >= kMaxLen + 1 ? kMaxLen : static_cast<int32_t>(len);
}

void FxDelay::ProcessInsert(unsigned int n, float** buf, float tempo, globLfo* lfo)
{
    // The negated test also catches NaN, so the division by tempo below always gets a positive
    // number.
    if (!(tempo > 0.0f && tempo <= 999.0f))
        tempo = 120.0f;
    m_pBufL.markWritten();
    m_pBufR.markWritten();
    switch (m_nType) {
    case 2: m_fCrossA = 0.375f; m_fCrossB = -0.375f; break;
    case 3: m_fCrossA = 0.25f; m_fCrossB = -0.25f; break;
    case 4: m_fCrossA = 0.125f; m_fCrossB = -0.125f; break;
    case 5: m_fCrossA = 0.05f; m_fCrossB = -0.05f; break;
    default: break;
    }
    const float a = m_fCrossA, b = m_fCrossB;
    // Gains for the crossed types 1 to 5. Type 1 has a = 0.5 and b = -0.5, so the left line is
    // heard only on the right and the right line only on the left; type 5 with 0.05 gives 0.9
    // against 1, almost centred.
    const float gLL = (a > 0 ? 1 - 2 * a : 1.0f) * m_fOutGain;
    const float gLR = (a < 0 ? 1 + 2 * a : 1.0f) * m_fOutGain;
    const float gRL = (b > 0 ? 1 - 2 * b : 1.0f) * m_fOutGain;
    const float gRR = (b < 0 ? 1 + 2 * b : 1.0f) * m_fOutGain;

    // 0.9375 is 60 / 64, so S is the number of samples in 1/64 beat.
    const double S = m_dSamplingFrequency * 0.9375 / tempo;
    m_nLenL = tapLength(m_fStepsL, S);
    m_nLenR = tapLength(m_fStepsR, S);
    // Shifting the right base by the length difference lets one modulated delay serve both taps:
    // with lengths 11025 and 5512 the base lies 5513 ahead, and subtracting 11025 lands 5512
    // behind the write position.
    m_nReadBaseR = (m_nWritePos + static_cast<uint32_t>(m_nLenL) - static_cast<uint32_t>(m_nLenR)) & kMask;
    const float dry = 1.0f - m_fMix;
    const float mix = m_fMix;
    const double A = (lfo && lfo->table) ? lfo->depth * m_nLenL * 0.5 : 0.0;
    // Makes both sides decay equally fast in time: with feedback 0.5 and a right delay half as
    // long, each right repeat is scaled by 0.707, so two of them match one left repeat. A left
    // length of 0 would divide by zero, hence the fallback.
    const float fR = m_nLenL > 0
        ? static_cast<float>(std::pow(static_cast<double>(m_fFeedback1), static_cast<double>(m_nLenR) / m_nLenL))
        : m_fFeedback1;
    const float fb = m_fFeedback1;
    const int dl0 = std::clamp(static_cast<int>(100 * m_fRateScale), 1, kDiffLen);
    const int dl1 = std::clamp(static_cast<int>(292 * m_fRateScale), 1, kDiffLen);
    const int dr0 = std::clamp(static_cast<int>(80 * m_fRateScale), 1, kDiffLen);
    const int dr1 = std::clamp(static_cast<int>(290.1f * m_fRateScale), 1, kDiffLen);

    // The phase is a local copy; lfo itself is not advanced here.
    uint32_t p = lfo ? lfo->phase : 0;
    const uint32_t inc = lfo ? static_cast<uint32_t>(lfo->increment) : 0;
    float* L = buf[0];
    float* R = buf[1];
    for (unsigned int k = 0; k < n; ++k) {
        double m = m_nLenL;
        if (A != 0.0) {
            // The top 11 bits select the table entry and the next 16 the fraction. Entry j + 1 can
            // be 2048, so the table needs a guard point.
            const uint32_t j = p >> 21;
            const double f = ((p >> 5) & 0xFFFF) / 65536.0;
            m += ((1.0 - f) * lfo->table[j] + f * lfo->table[j + 1]) * A;
            // Keep a wild depth from reading outside the line's range.
            if (!(m >= 0.0))
                m = 0.0;
            if (m > kMaxLen)
                m = kMaxLen;
        }
        // Rounding to 1/1024 first makes a delay a hair below a whole number count as whole:
        // 99.9999 gives d = 100 and a fraction of -0.0001, which still interpolates correctly.
        const double d = std::floor(std::round(m * 1024.0) / 1024.0);
        const float fr = static_cast<float>(m - d);
        const uint32_t di = static_cast<uint32_t>(d);
        auto tap = [&](const ZeroedLine& line, uint32_t q) {
            return line[(q - di) & kMask] * (1.0f - fr) + line[(q - di - 1) & kMask] * fr;
        };
        const float inL = L[k], inR = R[k];
        switch (m_nType) {
        case 0: {
            const float yL = tone(tap(m_pBufL, m_nWritePos), m_fToneInL, m_fToneOutL);
            const float yR = tone(tap(m_pBufR, m_nReadBaseR), m_fToneInR, m_fToneOutR);
            L[k] = inL * dry + yL * mix;
            R[k] = inR * dry + yR * mix;
            m_pBufL[m_nWritePos] = inL - fb * yL;
            m_pBufR[m_nWritePos] = inR - fR * yR;
            break;
        }
        case 1: case 2: case 3: case 4: case 5: {
            const float yL = tone(tap(m_pBufL, m_nWritePos), m_fToneInL, m_fToneOutL);
            const float r = tap(m_pBufR, m_nReadBaseR);
            L[k] = inL * dry + (r * gRL + yL * gLL) * mix;
            R[k] = inR * dry + (r * gRR + yL * gLR) * mix;
            // The mono sum enters the left line only; the left output feeds the right line, whose
            // output returns to the left, so repeats alternate. Each hop inverts the signal, and a
            // full round trip restores its polarity.
            m_pBufL[m_nWritePos] = 0.5f * (inL + inR) - fb * r;
            m_pBufR[m_nWritePos] = -fb * yL;
            break;
        }
        case 6: {
            // Both taps read the left line at their own lengths, and half their sum is fed back,
            // so two taps do not double the loop gain.
            const float yL = tone(tap(m_pBufL, m_nWritePos), m_fToneInL, m_fToneOutL);
            const float yR = tone(tap(m_pBufL, m_nReadBaseR), m_fToneInR, m_fToneOutR);
            L[k] = inL * dry + mix * (0.95f * yL + 0.05f * flushTiny(yR));
            R[k] = inR * dry + yR * mix;
            m_pBufL[m_nWritePos] = 0.5f * (inL + inR) + 0.5f * fR * (yL + yR);
            break;
        }
        default: {
            // Types 7 and 8 run like type 0, with the taps diffused before the tone filter, so
            // each pass through the loop blurs the repeats further.
            const float xL = diffuse(1, dl1, diffuse(0, dl0, tap(m_pBufL, m_nWritePos)));
            const float xR = diffuse(3, dr1, diffuse(2, dr0, tap(m_pBufR, m_nReadBaseR)));
            const float yL = tone(xL, m_fToneInL, m_fToneOutL);
            const float yR = tone(xR, m_fToneInR, m_fToneOutR);
            L[k] = inL * dry + yL * mix;
            R[k] = inR * dry + yR * mix;
            m_pBufL[m_nWritePos] = inL - fb * yL;
            m_pBufR[m_nWritePos] = inR - fR * yR;
            break;
        }
        }
        p += inc;
        m_nWritePos = (m_nWritePos + 1) & kMask;
        m_nReadBaseR = (m_nReadBaseR + 1) & kMask;
    }
    m_fToneOutL = flushTiny(m_fToneOutL);
    m_fToneOutR = flushTiny(m_fToneOutR);
}
