/*
 * Turns knob positions, times and frequencies into the factors and filter coefficients that audio
 * code applies per sample. SetSamplingFrequency has to come first for the helpers that use the
 * stored rate. The calcDbl helpers map x with calcExpScale and then do what their plain
 * counterparts do with a time in ms. ResampleExcitation does not depend on the rate.
 */
#include "sarn/engine/Module.h"

#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

void Module::SetSamplingFrequency(float fs)
{
    m_dSamplingFrequency = fs;
    // A 32-bit phase gaining 2^32 / fs per sample wraps once per second.
    m_fPhaseIncPerHz = 4294967296.0f / fs;
}

float Module::calcExpScale(float x, float min, float max)
{
    // min and max must be non-zero and share a sign, as the logarithm needs a positive ratio. For
    // 1 to 64, x = 0.5 gives 8.
    const float ratio = max / min;
    return static_cast<float>(min * std::exp(x * std::log(static_cast<double>(ratio))));
}

double Module::calcExpScale(double x, double min, double max)
{
    return min * std::exp(x * std::log(max / min));
}

float Module::calcLinDecay(float ms) const
{
    // 10 ms at 44,100 Hz is 441 samples, so the step is 1 / 441.
    return static_cast<float>(1000.0 / (ms * m_dSamplingFrequency));
}

float Module::calcDblLinDecay(float x, float min, float max) const
{
    return static_cast<float>(1000.0 / (calcExpScale(x, min, max) * m_dSamplingFrequency));
}

float Module::calcDblLinDecay2(float x, float min, float max, float k) const
{
    return static_cast<float>(k * 1000.0 / (calcExpScale(x, min, max) * m_dSamplingFrequency));
}

float Module::calcExpDecay(float ms, float base) const
{
    const float fs = static_cast<float>(m_dSamplingFrequency);
    return static_cast<float>(std::pow(static_cast<double>(base), 1000.0 / (fs * ms)));
}

float Module::calcDblExpDecay(float x, float min, float max, float base) const
{
    return static_cast<float>(std::pow(static_cast<double>(base),
                                       1000.0 / (calcExpScale(x, min, max) * m_dSamplingFrequency)));
}

float Module::calcDblExpDecay2(float x, float min, float max, float k, float base) const
{
    return static_cast<float>(std::pow(
        static_cast<double>(base), k * 1000.0 / (calcExpScale(x, min, max) * m_dSamplingFrequency)));
}

float Module::calcPitch(float x, float down, float up)
{
    if (x >= 0.0f)
        return static_cast<float>(std::pow(2.0, static_cast<double>(x) * up));
    // With down = 2, x = -0.5 gives 1 / 2^1 = 0.5, one octave lower.
    return static_cast<float>(1.0 / std::pow(2.0, -static_cast<double>(x) * down));
}

float Module::calcLin2Db(float x, float floor)
{
    // Only an exact 0 returns floor; a small positive x can still give a level below it.
    if (x == 0.0f)
        return floor;
    return static_cast<float>(std::log(static_cast<double>(x)) * 8.685889638065037);
}

float Module::calcDb2Lin(float dB)
{
    return static_cast<float>(std::pow(10.0, 0.05 * dB));
}

float Module::calcGain(float x, float range)
{
    return static_cast<float>(std::pow(10.0, 0.05 * range * (2.0 * x - 1.0)));
}

float Module::calcGain(float dB)
{
    return calcDb2Lin(dB);
}

float Module::warpedOmega(float fc) const
{
    const double fs = m_dSamplingFrequency;
    return static_cast<float>(2.0 * fs * std::atan(kPi * fc / fs));
}

void Module::calcLp1(float fc, float* a1, float* b0) const
{
    // Goes with b1 = b0, as DistortionEq sets it, which makes the gain 1 at 0 Hz.
    const float w = warpedOmega(fc);
    const float K = static_cast<float>(2.0 * m_dSamplingFrequency);
    *a1 = (w - K) / (w + K);
    *b0 = w / (w + K);
}

void Module::calcHp1(float fc, float* a1, float* b0) const
{
    // Goes with b1 = -b0, so that 0 Hz is blocked and the gain at half the sampling rate is 1.
    const float w = warpedOmega(fc);
    const float K = static_cast<float>(2.0 * m_dSamplingFrequency);
    *a1 = (w - K) / (w + K);
    *b0 = K / (w + K);
}

void Module::calcLoShelf1(float fc, float gain, float* a1, float* b0, float* b1) const
{
    const float w = static_cast<float>(2.0 * kPi * fc);
    const float K = static_cast<float>(2.0 * m_dSamplingFrequency);
    float wa, wb;
    // The gain at 0 Hz is wb / wa, which equals gain in both branches. Dividing wa for a cut makes
    // it the exact inverse of the matching boost; gain must be above 0.
    if (gain > 1.0f) {
        wa = w;
        wb = gain * w;
    } else {
        wa = w / gain;
        wb = w;
    }
    *a1 = (wa - K) / (wa + K);
    *b0 = (wb + K) / (wa + K);
    *b1 = (wb - K) / (wa + K);
}

void Module::calcHiShelf1(float fc, float gain, float* a1, float* b0, float* b1) const
{
    const float w = warpedOmega(fc);
    const float K = static_cast<float>(2.0 * m_dSamplingFrequency);
    float Ka, Kb;
    // Here Kb / Ka is the gain at half the sampling rate, while 0 Hz stays at 1.
    if (gain > 1.0f) {
        Ka = K;
        Kb = gain * K;
    } else {
        Ka = K / gain;
        Kb = K;
    }
    *a1 = (w - Ka) / (w + Ka);
    *b0 = (w + Kb) / (w + Ka);
    *b1 = (w - Kb) / (w + Ka);
}

void Module::calcPeaking(double fc, double gain, double q, float* b0, float* a1, float* b2,
                         float* a2) const
{
    const double w = 2.0 * kPi * fc;
    const double K = 2.0 * m_dSamplingFrequency;
    const double wq = (w / q) * K;
    const double D = w * w + wq + K * K;
    *b0 = static_cast<float>((w * w + gain * wq + K * K) / D);
    *a1 = static_cast<float>((2.0 * w * w - 2.0 * K * K) / D);
    *b2 = static_cast<float>((w * w - gain * wq + K * K) / D);
    *a2 = static_cast<float>((w * w - wq + K * K) / D);
}

void Module::ResampleExcitation(const int16_t* src, float* dst, double step, int len)
{
    int n = 0;
    if (step > 0.0 && len > 0) {
        // Compared as a double before the cast, since a tiny step can give a count too large for
        // int.
        const double count = std::trunc(len / step);
        n = count >= kExcitationSize ? kExcitationSize : static_cast<int>(count);
    }
    auto s = [src](long k) { return src[k] / 32768.0f; };
    double p = 0.0;
    for (int i = 0; i < n; ++i) {
        const long ip = static_cast<long>(p);
        const float f = static_cast<float>(p - static_cast<double>(ip));
        const float xm1 = ip > 0 ? s(ip - 1) : 0.0f;
        const float x0 = s(ip);
        const float x1 = s(ip + 1);
        const float x2 = s(ip + 2);
        // f = 0 gives x0 and f = 1 gives x1, so neighbouring segments join without a jump.
        dst[i] = x0 + 0.5f * f * (x1 - xm1) + f * f * (2.0f * x1 + xm1 - 0.5f * (5.0f * x0 + x2))
                 + 0.5f * f * f * f * (3.0f * (x0 - x1) - xm1 + x2);
        p += step;
    }
    for (int i = n; i < kExcitationSize; ++i)
        dst[i] = 0.0f;
}
