// Stereo two-path allpass interpolator: each input frame yields two output samples at twice the
// rate, one from each first-order allpass path (a0 = 0.23647103, a1 = 0.71454215).
#pragma once

class CHalfbandFilter {
public:
    // Writes the coefficients and zeroes every memory; also serves as reset.
    void Setup()
    {
        a0 = 0.23647103f;
        a1 = 0.71454215f;
        for (int c = 0; c < 2; ++c) in0[c] = in1[c] = out0[c] = out1[c] = 0.f;
    }
    // channel 0 left, 1 right; e0 then e1 in time order
    void Process(int c, float x, float& e0, float& e1)
    {
        e0 = in0[c] + a0 * (x - out0[c]);
        e1 = in1[c] + a1 * (x - out1[c]);
        in0[c] = in1[c] = x;
        out0[c] = e0;
        out1[c] = e1;
    }

    float a0 = 0.23647103f;
    float a1 = 0.71454215f;
    float in0[2] = {0.f, 0.f};
    float in1[2] = {0.f, 0.f};
    float out0[2] = {0.f, 0.f};
    float out1[2] = {0.f, 0.f};
};
