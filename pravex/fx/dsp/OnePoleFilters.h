// First-order filters with a cutoff in Hz: the impulse-invariant pole b = exp(-2*pi*f/fs).
// COnePoleLP and its cascades smooth control values and shape audio; COnePoleHP removes DC.
// Single precision throughout; 1e-20 is added inside each recursion to keep it off denormals.
#pragma once

#include <cmath>

namespace onepole_detail {
// -pi / (fs / 2), in single precision.
inline float FrequencyFactor(float sampleRate) { return -3.1415927f / (0.5f * sampleRate); }
constexpr float kDenormalGuard = 1e-20f;
}  // namespace onepole_detail

// One low-pass stage: y = a*x + b*y.
class COnePoleLP {
public:
    void Init(float sampleRate)
    {
        w = onepole_detail::FrequencyFactor(sampleRate);
        y = 0.f;
        SetCutoff(1000.f);
    }
    // in Hz; not clamped
    void SetCutoff(float hz)
    {
        const float b = expf(w * hz);
        c = 0.f - b;
        a = 1.f - b;
    }
    void Reset() { y = 0.f; }
    void SetOutput(float v) { y = v; }
    float Process(float x)
    {
        y = (a * x + onepole_detail::kDenormalGuard) - c * y;
        return y;
    }

    // coefficients
    float w = 0.f;
    float c = 0.f;  // -b
    float a = 0.f;  // 1 - b
    // state
    float y = 0.f;
};

// Two low-pass stages in series sharing one coefficient pair.
class COnePoleLP2 {
public:
    void Init(float sampleRate)
    {
        w = onepole_detail::FrequencyFactor(sampleRate);
        s1 = s2 = 0.f;
        SetCutoff(1000.f);
    }
    void SetCutoff(float hz)
    {
        const float b = expf(w * hz);
        c = 0.f - b;
        a = 1.f - b;
    }
    void Reset() { s1 = s2 = 0.f; }
    void SetOutput(float v) { s1 = s2 = v; }
    float Process(float x)
    {
        s1 = (a * x + onepole_detail::kDenormalGuard) - c * s1;
        s2 = a * s1 - c * s2;
        return s2;
    }

    float w = 0.f;
    float c = 0.f;
    float a = 0.f;
    float s1 = 0.f;
    float s2 = 0.f;
};

// Four low-pass stages sharing one coefficient pair; its users step the stages themselves.
class COnePoleLP4 {
public:
    void Init(float sampleRate)
    {
        w = onepole_detail::FrequencyFactor(sampleRate);
        s1 = s2 = s3 = s4 = 0.f;
        SetCutoff(1000.f);
    }
    void SetCutoff(float hz)
    {
        const float b = expf(w * hz);
        c = 0.f - b;
        a = 1.f - b;
    }
    void SetOutput(float v) { s1 = s2 = s3 = s4 = v; }

    float w = 0.f;
    float c = 0.f;
    float a = 0.f;
    float s1 = 0.f;
    float s2 = 0.f;
    float s3 = 0.f;
    float s4 = 0.f;
};

// One high-pass stage: y = g*(x - x1) + b*y1, gain 1 at Nyquist and 0 at DC.
class COnePoleHP {
public:
    void Init(float sampleRate)
    {
        w = onepole_detail::FrequencyFactor(sampleRate);
        x1 = y1 = 0.f;
        SetCutoff(1000.f);
    }
    void SetCutoff(float hz)
    {
        const float b = expf(w * hz);
        c = 0.f - b;
        g = (1.f + b) * 0.5f;
    }
    void Reset() { x1 = y1 = 0.f; }
    float Process(float x)
    {
        y1 = ((onepole_detail::kDenormalGuard - x1) + x) * g - c * y1;
        x1 = x;
        return y1;
    }

    float w = 0.f;
    float c = 0.f;
    float g = 0.f;  // (1 + b) / 2
    float x1 = 0.f;
    float y1 = 0.f;
};
