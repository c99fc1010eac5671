// Stereo gain stage: multiplies a block in place by a factor that glides toward its target and
// records each channel's smallest and largest processed sample for the level meters.
#pragma once

namespace DSP {

class CGain {
public:
    CGain();

    // Target factor (linear); any value, the effect passes 0..2. Any thread.
    void setGainCoeff(float gain);

    // channels[0] left, channels[1] right, both processed in place. Audio thread; no allocation.
    void processReplaceMinMax(float** channels, long frames);

    // Positive peaks since the last clear (never below 0).
    void getMax(float& left, float& right) const;
    // Negative peaks since the last clear (never above 0).
    void getMin(float& left, float& right) const;

    void resetMinMax();
    // Ends the glide at once (current = target) and clears the peaks.
    void reset();

    float targetGain() const { return m_target; }
    float currentGain() const { return m_current; }

private:
    float m_minLeft = 0.f;
    float m_maxLeft = 0.f;
    float m_minRight = 0.f;
    float m_maxRight = 0.f;
    float m_target = 1.f;
    float m_current = 1.f;
};

} // namespace DSP
