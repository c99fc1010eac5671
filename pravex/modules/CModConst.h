// A constant audio-rate source: its "Output" buffer holds one value in every frame. Targets
// linked to it share that buffer.
//
// SetValue runs while the engine builds its graph (after Initialize); Resume on the render thread.
#pragma once

#include "pravex/shell/CModule.h"

class CModConst : public CModule {
public:
    enum Pin { kOutput };

    CModConst() = default;

    // Writes v into every frame of the output buffer.
    void SetValue(float v);

    void Resume() override;
    void PrepareModule() override;
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int, int) { ClearEvents(); }
    void RenderState(int, int) {}

private:
    float* m_output = nullptr;
};
