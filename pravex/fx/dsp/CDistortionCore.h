// Four-times oversampled stereo distortion with five types: soft saturation, fold-back, hard
// clip, decimator (sample-and-hold) and bit-crusher (mantissa quantisation). Left and right run
// as lanes 0 and 1 of one four-lane vector through the whole 4x chain; the result is mixed with
// the dry input.
//
// Setup allocates (where the owning module is prepared); the rest runs on the audio thread.
#pragma once

#include "pravex/fx/dsp/COversampler.h"
#include "pravex/fx/dsp/Float4.h"

#include <cstdint>

class CDistortionCore {
public:
    enum Type { kOverdrive = 0, kFoldBack = 1, kClip = 2, kDecimate = 3, kBitCrush = 4 };

    void Setup(float sampleRate);
    void Close() { m_oversampler.Close(); }

    // Switches the type (clamped to 0..4). A change presets the oversampler to silence, or for the
    // bit-crusher to its quantised level of 1.5 at the next SetParameters.
    void SetType(int type);
    int GetType() const { return m_type; }

    // amount and dryWet clamped to 0..1 (NaN counts as 0)
    void SetParameters(float amount, float dryWet);

    void ProcessFrame(float& left, float& right);
    void Process(const float* inL, const float* inR, float* outL, float* outR, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            float l = inL[i];
            float r = inR[i];
            ProcessFrame(l, r);
            outL[i] = l;
            outR[i] = r;
        }
    }

    float GetDrive() const { return m_drive[0]; }
    float GetMakeup() const { return m_makeup[0]; }
    float GetWet() const { return m_wet[0]; }
    float GetDry() const { return m_dry[0]; }
    int GetCrushStep() const { return m_crushStep; }
    int GetCrushHalf() const { return m_crushHalf; }
    float GetCrushOffset() const { return m_crushOffset[0]; }
    float GetHoldLength() const { return m_holdLength; }

private:
    void Shape(Float4& s);

    COversampler m_oversampler;
    Float4 m_wet = Float4::Splat(0.f);
    Float4 m_dry = Float4::Splat(1.f);
    Float4 m_work[4] = {};
    Float4 m_downScale = Float4::Splat(0.25f);
    Float4 m_drive = Float4::Splat(1.f);
    Float4 m_guard = Float4::Splat(1e-18f);
    Float4 m_makeup = Float4::Splat(0.f);
    Float4 m_crushOffset = Float4::Splat(0.f);
    int m_crushStep = 1;
    int m_crushHalf = 0;
    int m_type = 0;
    float m_sampleRate = 44100.f;
    float m_holdPhase = 0.f;
    float m_holdLength = 1.f;
    Float4 m_held = Float4::Splat(0.f);
    Float4 m_prev = Float4::Splat(0.f);
    bool m_needPreset = false;
};
