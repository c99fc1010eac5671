/*
 * Runs a small state machine: SetValue enters kGlide and announces the output dynamic, and Process
 * moves on to kHold and then kIdle. Initialize starts in kHold, so one block of zeros is written
 * before the first static announcement.
 */
#include "pravex/shell/CSmoothOutput.h"

#include <cmath>

#include "pravex/shell/CModule.h"

CSmoothOutput::CSmoothOutput() = default;

CSmoothOutput::~CSmoothOutput() = default;

void CSmoothOutput::Initialize(CModule* module, int pinIndex)
{
    m_value = 0.f;
    m_module = module;
    m_pinIndex = pinIndex;
    m_holdFrames = module->getBlockSize();
    m_smoother = std::make_unique<COnePoleLP2>();
    m_smoother->Init(module->getSampleRate());
    m_smoother->SetCutoff(200.f);
    m_smoother->SetOutput(0.f);
    m_state = kHold;
}

void CSmoothOutput::SetValue(int offset, float value)
{
    // Compares with the target, not the smoothed level, so repeating a target during a glide does
    // not announce it again.
    if (value == m_value || !m_module)
        return;
    m_value = value;
    m_state = kGlide;
    m_module->GetPin(m_pinIndex)->SendState(offset, StateDynamic);
}

void CSmoothOutput::SetSmoothing(float hz)
{
    if (m_smoother)
        m_smoother->SetCutoff(hz);
}

void CSmoothOutput::Process(int start, int frames)
{
    if (!m_module || !buffer)
        return;
    if (m_state == kGlide) {
        for (int k = start; k < start + frames; ++k)
            buffer[k] = m_smoother->Process(m_value);
        // The frames test keeps an empty slice from reading the sample before start.
        if (frames > 0 && std::fabs(buffer[start + frames - 1] - m_value) < 0.0001f) {
            m_state = kHold;
            m_holdFrames = m_module->getBlockSize();
        }
    } else if (m_state == kHold) {
        // The static event waits for the call after the last hold write: with a block of 128 and
        // slices of 64, two calls write and the third announces.
        if (m_holdFrames <= 0) {
            m_module->GetPin(m_pinIndex)->SendState(m_module->GetPosition(), StateStatic);
            m_state = kIdle;
            return;
        }
        const int n = frames < m_holdFrames ? frames : m_holdFrames;
        m_holdFrames -= n;
        for (int k = start; k < start + n; ++k)
            buffer[k] = m_value;
    }
}
