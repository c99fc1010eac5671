// Recursive sine: the point (x, y) is rotated by the step angle each sample. The step's sine and
// cosine come from fixed Taylor polynomials, so no library call runs per frequency change.
#pragma once

#include "sulvex/effect/dsp/GeneratorBase.h"

namespace DSP {
namespace Generators {

class CSineOSC : public GeneratorBase {
public:
    CSineOSC();
    ~CSineOSC() override = default;

    void recalculate() override;
    // Limited to half the sample rate minus 10 Hz.
    void setFrequency(double frequency) override;
    double getSample_double() override;
    float getSample_float() override;
    void reset() override;
    void setStartOffset(double offset) override;
    void setCurrentPhase(double phase) override;

private:
    void applyOffset(double offset);

    // coefficients
    float m_cos = 1.f;
    float m_sin = 0.f;
    // single-precision state
    float m_x = 0.f;
    float m_y = -1.f;
    // double-precision coefficients and state
    double m_cosD = 1.0;
    double m_sinD = 0.0;
    double m_xD = 0.0;
    double m_yD = -1.0;
    // an offset waiting for the next single-precision sample
    bool m_pending = false;
    double m_pendingX = 0.0;
    double m_pendingY = -1.0;
    double m_storedOffset = 0.0;
};

}  // namespace Generators
}  // namespace DSP
