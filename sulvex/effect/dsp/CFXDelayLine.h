// Stereo delay line unit: one ring per channel of twice the channel's length. Resizing stretches
// the old content into the new ring by linear interpolation, so a running echo keeps its shape.
#pragma once

#include <atomic>
#include <vector>

#include "sulvex/effect/dsp/FXModule.h"

class CFXDelayLine : public FXModule {
public:
    CFXDelayLine();
    ~CFXDelayLine() override = default;

    void setSampleRate(float sampleRate) override;  // ring sizes do not depend on it
    void reset() override;                           // zeroes both rings

    // Resizes one channel's ring to 2n floats; n < 1 releases it.
    void setLeftBuffer(long n);
    void setRightBuffer(long n);

    struct Channel {
        float length = 0.f;  // samples
        std::vector<float> ring;
        int size = 0;        // floats in the ring
        int writeIndex = 0;
        int readIndex = 0;
    };
    const Channel& left() const { return m_left; }
    const Channel& right() const { return m_right; }
    // Test and set-up access: the channel's ring and indices.
    Channel& leftChannel() { return m_left; }
    Channel& rightChannel() { return m_right; }

private:
    void resize(Channel& channel, long n);

    std::atomic<bool> m_resizing{false};
    Channel m_left;
    Channel m_right;
};
