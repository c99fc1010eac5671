// Triangle: the value moves by the increment in the current direction and is reflected at +-1.
#pragma once

#include "sulvex/effect/dsp/GeneratorBase.h"

namespace DSP {
namespace Generators {

class CTriangleOSC : public GeneratorBase {
public:
    CTriangleOSC();
    ~CTriangleOSC() override = default;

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

    float m_direction = 1.f;
    float m_increment = 0.f;
    float m_value = 0.f;
    double m_incrementD = 0.0;
    double m_valueD = 0.0;
    double m_directionD = 1.0;
    bool m_pending = false;
    double m_pendingValue = 0.0;
    double m_pendingDirection = 1.0;
    double m_storedOffset = 0.0;
};

}  // namespace Generators
}  // namespace DSP
