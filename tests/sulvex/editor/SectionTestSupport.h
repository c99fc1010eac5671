/*
 * Sets up one property per entry of ps_plain, plus a limiter switch and two page selectors from
 * records written in the constructor, so windows can be tested without creating an effect.
 */
#pragma once
// The effect's parameter records as standalone properties, for section-window and dial tests.

#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/framework/ParameterProperty.h"

namespace section_test {

struct EffectProperties
{
    EffectProperties()
    {
        for (int i = 0; i < Sulvex::kNumParameters; ++i) {
            p[i].setup(&Sulvex::ps_plain[i]);
            p[i].setRenderFunction(Sulvex::renderFunctionFor(i));
        }
        const Arbel::ParameterPropertySetup global{"GLOBAL.LIMITER", "Global", "Global", "", 0, 1, 1, 1, 0, 0,
                                                   Arbel::ParameterProperty::kDisplaySwitch, 41, 0};
        globalLimiter.setup(&global);
        // Both sides share this record but keep separate values: pageLeft can be 1 while pageRight
        // is 2.
        const Arbel::ParameterPropertySetup page{"PAGE", "Page", "Page", "", 0, 10, 0, 0, 0, 0, 0, -1, 0};
        pageLeft.setup(&page);
        pageRight.setup(&page);
    }
    // The index is that of ps_plain and must be from 0 to kNumParameters - 1.
    Arbel::ParameterProperty& operator[](int i) { return p[i]; }

    Arbel::ParameterProperty p[Sulvex::kNumParameters];
    Arbel::ParameterProperty globalLimiter;
    Arbel::ParameterProperty pageLeft;
    Arbel::ParameterProperty pageRight;
};

} // namespace section_test
