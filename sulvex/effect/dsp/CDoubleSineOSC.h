// Two recursive sines, at the set frequency and at twice it. CDoubleSineOSC outputs their mean;
// CDoubleAbsSineOSC outputs the first with its negative half-waves halved and inverted.
#pragma once

#include "sulvex/effect/dsp/CSineOSC.h"

namespace DSP {
namespace Generators {

class CDoubleSineOSC : public GeneratorBase {
public:
    CDoubleSineOSC();
    ~CDoubleSineOSC() override = default;

    void setSampleRate(double sampleRate) override;
    void recalculate() override;
    void setFrequency(double frequency) override;
    double getSample_double() override;
    float getSample_float() override;
    void reset() override;
    void setStartOffset(double offset) override;
    void setCurrentPhase(double phase) override;

protected:
    CSineOSC m_first;
    CSineOSC m_second;
};

class CDoubleAbsSineOSC : public CDoubleSineOSC {
public:
    double getSample_double() override;
    float getSample_float() override;
};

}  // namespace Generators
}  // namespace DSP
