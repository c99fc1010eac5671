/*
 * Setters store the new value before calling the virtual recalculate, so an override sees it;
 * buffer fills make one virtual getSample call per element and write nothing for n <= 0.
 */
#include "sulvex/effect/dsp/GeneratorBase.h"

namespace DSP {
namespace Generators {

void GeneratorBase::setSampleRate(double sampleRate) {
    m_sampleRate = sampleRate;
    recalculate();
}

void GeneratorBase::setFrequency(double frequency) {
    m_frequency = frequency;
    recalculate();
}

void GeneratorBase::processBuffer(double* buffer, long n) {
    for (long i = 0; i < n; ++i) buffer[i] = getSample_double();
}

void GeneratorBase::processBuffer(float* buffer, long n) {
    for (long i = 0; i < n; ++i) buffer[i] = getSample_float();
}

}  // namespace Generators
}  // namespace DSP
