// The 16-step sequence of the arpeggiator: each step a transposition, a velocity and a tie flag,
// played in order and restarted after "wrap" steps when the wrap is on (1..16).
// Render thread.
#pragma once

#include <cstdint>

#include "pravex/modules/CArpNoteOrder.h"

class CArpStep {
public:
    static constexpr int kSteps = 16;

    void SetStep(int i, const UARPSTEP& step)
    {
        if (i >= 0 && i < kSteps)
            m_steps[i] = step;
    }
    void SetWrap(int w)
    {
        m_wrapLength = w < 0 ? 0 : (w > kSteps ? kSteps : w);
        m_wrapOn = m_wrapLength > 0;
    }
    void Restart()
    {
        m_index = 0;
        m_wrapCounter = 0;
    }
    UARPSTEP GetOutput()
    {
        if (m_wrapOn) {
            if (m_wrapCounter >= m_wrapLength) {
                m_index = 0;
                m_wrapCounter = 0;
            }
            ++m_wrapCounter;
        }
        if (m_index >= kSteps)
            m_index = 0;
        return m_steps[m_index++];
    }
    const UARPSTEP& GetStep(int i) const { return m_steps[i]; }

private:
    UARPSTEP m_steps[kSteps];
    int32_t m_index = 0;
    int32_t m_wrapCounter = 0;
    int32_t m_wrapLength = 0;
    bool m_wrapOn = false;
};
