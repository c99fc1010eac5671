// Saw: the single-precision output falls from +1 to -1 over a period, the double-precision output
// rises from -1 to +1.
#pragma once

#include "sulvex/effect/dsp/GeneratorBase.h"

namespace DSP {
namespace Generators {

class CSawOSC : public GeneratorBase {
public:
    CSawOSC();
    ~CSawOSC() override = default;

    void recalculate() override;
    // Limited to half the sample rate minus 10 Hz.
    void setFrequency(double frequency) override;
    double getSample_double() override;
    float getSample_float() override;
    void reset() override;
    void setStartOffset(double offset) override;
    void setCurrentPhase(double phase) override;

private:
    // Phase in cycles [0, 1] for the angle 2*pi*storedOffset + extra, reduced below 2*pi.
    double phaseForAngle(double extraAngle) const;

    float m_increment = 0.f;
    float m_phase = 0.f;
    double m_incrementD = 0.0;
    double m_phaseD = 0.0;
    double m_pendingPhase = 0.0;
    bool m_pending = false;
    double m_storedOffset = 0.0;
};

}  // namespace Generators
}  // namespace DSP
