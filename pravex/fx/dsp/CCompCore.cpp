/*
 * Starts the compressor with 10 ms attack, 100 ms release and 44100 Hz until the setters change
 * them.
 */
#include "pravex/fx/dsp/CCompCore.h"

CCompCore::CCompCore() : CAttackRelease(10.0, 100.0, 44100.0) {}
