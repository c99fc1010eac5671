/*
 * Runs the virtual per-sample process over n frames in order, so an override of process serves
 * whole buffers too.
 */
#include "sulvex/effect/dsp/CDspBaseObject.h"

namespace DSP {

void CDspBaseObject::processBuffer(float** in, float** out, long n) {
    for (long i = 0; i < n; ++i) process(in[0][i], in[1][i], out[0][i], out[1][i]);
}

void CDspBaseObject::processBuffer(float* in, float* out, long n) {
    for (long i = 0; i < n; ++i) process(in[i], out[i]);
}

}  // namespace DSP
