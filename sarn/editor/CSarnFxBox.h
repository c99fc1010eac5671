// One effect box of the effect view: its picture, dragged onto another box to move or swap the
// effect order. Main thread only.
#pragma once

#include "vstcontrols.h"

namespace VSTGUI {

class CSarnFxBox : public CControl {
public:
    CSarnFxBox(const CRect& size, CControlListener* listener, long tag, CBitmap* background);
    ~CSarnFxBox() override = default;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool highlighted() const { return m_bHighlighted; }
    void setHighlighted(bool on) { m_bHighlighted = on; }
    CLASS_METHODS(CSarnFxBox, CControl)

protected:
    bool m_bHighlighted = false;
};

}  // namespace VSTGUI
