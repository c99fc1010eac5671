/*
 * Fills coefficients and memories; with every memory at v, an input of v leaves both paths at v.
 */
#include "pravex/fx/dsp/CHalfbandStage.h"

void CHalfbandStage::Setup()
{
    c0 = Float4::Splat(kCoefA);
    c1 = Float4::Splat(kCoefB);
    SetState(0.f);
}

void CHalfbandStage::SetState(float v)
{
    xA = xB = yA = yB = Float4::Splat(v);
}
