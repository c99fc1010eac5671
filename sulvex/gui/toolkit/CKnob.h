#pragma once
// Rotary controls. CKnob draws a background and a handle line (or handle bitmap) at the angle of
// its value; CAnimKnob shows one image of a vertical filmstrip chosen by the value; Tenro_AnimKnob,
// bound to a parameter property, cross-fades between neighbouring filmstrip images while gliding
// towards a new value and offers vertical drag with a fine mode, a snap point, stepped values,
// reset to the default, spring-back, the wheel and a value text sent to a readout property.

#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CControl.h"
#include "sulvex/gui/toolkit/IMultiBitmapControl.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"

#include <atomic>
#include <memory>

namespace Tenro {

class CKnob : public CControl
{
public:
    CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
          CBitmap* handle, const CPoint& offset = CPoint());
    CKnob(const CKnob& other);
    ~CKnob() override;

    void draw(CDrawContext* context) override;
    long onMouseDown(CPoint& where, const long& buttons) override;
    long onMouseUp(CPoint& where, const long& buttons) override;
    long onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new CKnob(*this); }
    const char* getClassName() const override { return "CKnob"; }
    // The polling form of a drag: follows the pointer until the left button is released.
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;

    virtual void setStartAngle(float val);
    virtual float getStartAngle() const { return m_startAngle; }
    virtual void setRangeAngle(float val);
    virtual float getRangeAngle() const { return m_rangeAngle; }
    virtual void valueToPoint(CPoint& point) const;
    virtual float valueFromPoint(CPoint& point) const;
    virtual long getInsetValue() const { return m_inset; }
    virtual void setInsetValue(long val) { m_inset = val; }
    virtual CColor getColorShadowHandle() const { return m_colorShadowHandle; }
    virtual void setColorShadowHandle(CColor color);
    virtual CColor getColorHandle() const { return m_colorHandle; }
    virtual void setColorHandle(CColor color);
    virtual CBitmap* getHandleBitmap() const { return m_handleBitmap; }
    virtual void setHandleBitmap(CBitmap* bitmap);
    virtual void setZoomFactor(float val) { m_zoomFactor = val; }
    virtual float getZoomFactor() const { return m_zoomFactor; }
    virtual void drawHandle(CDrawContext* context);

protected:
    void compute();
    // Drag start of both mouse forms: linear or circular by the frame's knob mode and Option.
    void startDrag(const CPoint& where, long buttons);

    CPoint m_offset;
    CColor m_colorHandle;
    CColor m_colorShadowHandle;
    CBitmap* m_handleBitmap = nullptr;
    long m_inset;
    float m_startAngle;
    float m_rangeAngle;
    float m_halfAngle = 0.0f;
    float m_aCoef = 0.0f;
    float m_bCoef = 0.0f;
    float m_radius;
    float m_zoomFactor = 1.5f;
    // Drag state.
    CPoint m_firstPoint;
    CPoint m_lastPoint;
    float m_entryValue = 0.0f;
    float m_startValue = 0.0f;
    float m_range = 200.0f;
    float m_coef = 0.0f;
    long m_oldButton = 0;
    bool m_modeLinear = false;
};

class CAnimKnob : public CKnob, public IMultiBitmapControl
{
public:
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, long imageCount,
              double imageHeight, CBitmap* background, const CPoint& offset = CPoint());
    CAnimKnob(const CAnimKnob& other);
    ~CAnimKnob() override;

    void draw(CDrawContext* context) override;
    bool isDirty() const override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new CAnimKnob(*this); }
    const char* getClassName() const override { return "CAnimKnob"; }
    void setHeightOfOneImage(const double& height) override;

    void setInverseBitmap(bool val) { m_inverseBitmap = val; }

protected:
    bool m_inverseBitmap = false;
    CPoint m_lastDrawnPoint;
};

class CMultiBMPControlInfo : public Tenro_ObjectConstructorInfoBase
{
public:
    long imageCount = 0;
    ParameterProperty* readoutTextProperty = nullptr;
    double imageHeight = 0.0;
    CBitmap* bitmap = nullptr;
    CPoint offset;
    bool useSnap = false;
    float snapSize = 0.05f;
    float snapPoint = 0.5f; // also the knob's default value
    float zoomFactor = 10.0f;
    float hitRadius = 0.0f; // 0: half the view width
    bool circularHit = false;
    bool springBack = false;
    bool useSteps = false;
    long stepCount = 10;
    ParameterProperty* secondaryProperty = nullptr;
};

class Tenro_AnimKnobInfo : public CMultiBMPControlInfo
{
public:
    void createObject() override;
};

// The share of the distance to the target value the shown value moves per redraw.
extern float gFadetime;

class Tenro_AnimKnob : public CAnimKnob
{
public:
    static constexpr size_t kValueTextSize = 256;

    explicit Tenro_AnimKnob(Tenro_AnimKnobInfo* info);
    Tenro_AnimKnob(const Tenro_AnimKnob& other);
    ~Tenro_AnimKnob() override;

    void draw(CDrawContext* context) override;
    bool isDirty() const override { return m_dirty.load(std::memory_order_relaxed); }
    void setVisible(bool state) override;
    long onMouseDown(CPoint& where, const long& buttons) override;
    long onMouseUp(CPoint& where, const long& buttons) override;
    long onMouseMoved(CPoint& where, const long& buttons) override;
    bool hitTest(const CPoint& where, const long buttons = -1) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    // The arrow keys step the value as the knob base does and set the bound property.
    long onKeyDown(VstKeyCode& keyCode) override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new Tenro_AnimKnob(*this); }
    const char* getClassName() const override { return "Tenro_AnimKnob"; }
    void setValue(float val) override;
    void beginEdit() override;
    void endEdit() override;
    void parameterChanged(ParameterProperty* property) override;

    virtual void setSnapPoint(float val) { m_snapPoint = val; }
    virtual void setSnapSize(float val) { m_snapSize = val; }
    virtual void setUseSnap(bool val) { m_useSnap = val; }
    virtual void setRange(float val) { m_rangeSetting = val; }
    virtual void setMouseOverBitmap(CBitmap* bitmap);
    void setViewSize(CRect& rect, bool invalid = true) override;
    virtual void setUseSteps(bool val);

    float getShownValue() const { return m_shownValue.load(std::memory_order_relaxed); }
    const char* getValueText() const { return m_valueText; }
    long getHitRadius() const { return m_hitRadius; }

private:
    void sendValueText();
    // Writes a changed value into the bound property: normalised, or rounded to a step.
    void storeValue();
    float valueFromProperty(const ParameterProperty* property) const;

    float m_snapPoint;
    float m_snapSize;
    bool m_useSnap;
    float m_rangeSetting = 400.0f;
    long m_hitRadius = 0;
    bool m_circularHit;
    bool m_springBack;
    bool m_dragging = false;
    CBitmap* m_mouseOverBitmap = nullptr;
    CBitmap* m_normalBitmap;
    ParameterProperty* m_property;
    ParameterProperty* m_readoutTextProperty;
    ParameterProperty* m_secondaryProperty;
    char m_valueText[kValueTextSize] = {};
    std::atomic<float> m_secondaryValue{0.0f};
    // The offscreen image the two filmstrip images are composed in.
    std::unique_ptr<unsigned char[]> m_pixels;
    QuarnAGG::Image m_offscreen;
    std::unique_ptr<QuarnAGG> m_canvas;
    // The value the filmstrip shows while it glides; set from any thread that shows the knob.
    std::atomic<float> m_shownValue{0.0f};
    bool m_useSteps;
    long m_stepCount;
};

} // namespace Tenro
