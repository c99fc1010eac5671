#pragma once
// A bitmap button bound to one parameter property: it writes 1 when pressed and 0 when released,
// either while the mouse is held (momentary) or flipping on each press (toggle). The bitmap holds
// the released image on top of the pressed one; with fading the pressed image is blended in and
// out over the frame's redraws.

#include "sulvex/gui/toolkit/CControl.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"

namespace Tenro {

class Tenro_ActionButton : public CControl
{
public:
    enum
    {
        kMomentary = 0,
        kToggle = 1,
    };

    class CInfo : public Tenro_ObjectConstructorInfoBase
    {
    public:
        void createObject() override;

        long mode = kToggle;
        CBitmap* bitmap = nullptr;
        bool fade = true;
        long imageHeight = 0; // 0: half the bitmap's height
    };

    explicit Tenro_ActionButton(CInfo* info);
    Tenro_ActionButton(const Tenro_ActionButton& other);
    ~Tenro_ActionButton() override;

    void draw(CDrawContext* context) override;
    long onMouseDown(CPoint& where, const long& buttons) override;
    long onMouseUp(CPoint& where, const long& buttons) override;
    long onMouseMoved(CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new Tenro_ActionButton(*this); }
    const char* getClassName() const override { return "Tenro_ActionButton"; }
    void beginEdit() override;
    void endEdit() override;
    // Pressed follows the property (0.5 and above).
    void parameterChanged(ParameterProperty* property) override;

    const CRect& getButtonRect() const { return m_buttonRect; }
    bool isPressed() const { return m_pressed.load(std::memory_order_relaxed); }
    float getFadeLevel() const { return m_fadeLevel; }
    long getImageHeight() const { return m_imageHeight; }

private:
    CRect m_buttonRect;
    std::atomic<bool> m_pressed{false};
    long m_mode;
    CBitmap* m_bitmap;
    long m_imageHeight;
    ParameterProperty* m_property;
    float m_fadeLevel = 0.0f;
    long m_tickStamp;
    bool m_fade;
};

} // namespace Tenro
