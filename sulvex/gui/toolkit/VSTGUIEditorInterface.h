#pragma once
// What a frame needs of its editor: idle steps while a control tracks the mouse, the knob mode
// and the edit gestures of its controls. The editor base implements it.

namespace Tenro {

class VSTGUIEditorInterface
{
public:
    virtual void doIdleStuff() {}
    virtual long getKnobMode() const { return 0; }
    virtual void beginEdit(long index) { (void)index; }
    virtual void endEdit(long index) { (void)index; }
    virtual ~VSTGUIEditorInterface() = default;
};

} // namespace Tenro
