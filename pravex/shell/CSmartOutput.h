// Output writer for a constant audio output: each change of value is written for one block and
// announced to the linked inputs as a static state event; an unchanged value costs nothing.
// Render thread.
#pragma once

class CModule;

class CSmartOutput {
public:
    CSmartOutput(CModule* module, int pinIndex);

    void SetValue(int offset, float value);
    void Process(int start, int frames);

    float GetValue() const { return m_value; }
    int GetFramesOwed() const { return m_framesOwed; }

private:
    float* m_buffer = nullptr;
    float m_value = 0.f;
    CModule* m_module;
    int m_pinIndex;
    int m_blockSize;
    int m_framesOwed;
    bool m_initialized = false;
};
