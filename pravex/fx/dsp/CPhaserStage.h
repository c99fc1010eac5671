// One phaser stage: two first-order allpasses sharing a coefficient per channel, looked up from a
// control voltage (0.1 per octave, 0.5 = 440 Hz) in the coefficient table of the rate the
// allpasses run at. Lanes: (right, left, right, left).
#pragma once

#include "pravex/fx/dsp/CAllpass4Lane.h"
#include "pravex/fx/dsp/CVolt2FiltTable.h"

class alignas(16) CPhaserStage {
public:
    // processRate: the rate the allpasses run at, in Hz. Main thread, during the graph build.
    explicit CPhaserStage(float processRate) : table(processRate) {}

    // Voltages of the left and right channel; a coefficient is looked up only when its voltage
    // changed since the last lookup. Writes the coefficients into both allpasses.
    void SetVoltages(float left, float right)
    {
        if (!looked || left != vL) {
            vL = left;
            gL = table.Lookup(left);
        }
        if (!looked || right != vR) {
            vR = right;
            gR = table.Lookup(right);
        }
        looked = true;
        const Float4 c{{gR, gL, gR, gL}};
        a.c = c;
        b.c = c;
    }

    Float4 Process(const Float4& x) { return b.Process(a.Process(x)); }

    // Clears the filter memories; the coefficients stay.
    void ClearState()
    {
        a.ClearState();
        b.ClearState();
    }

    CAllpass4Lane a;
    CAllpass4Lane b;
    CVolt2FiltTable table;
    float gL = 0.f;
    float gR = 0.f;
    float vL = 0.f;
    float vR = 0.f;
    bool looked = false;  // no voltage looked up yet
};
