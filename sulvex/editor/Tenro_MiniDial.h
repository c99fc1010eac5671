#pragma once
// The small dial of the effect's section windows: one text row with the parameter's label, its
// value text and a small vector knob between them. It is dragged vertically (200 pixels for the
// whole range, ten times that with Shift or the right button), can step, can stick at a centre
// detent, returns to the default on a Command-click or a middle click and toggles switch-type
// parameters on a click. The windows own their dials, draw them and hand them their mouse events;
// the dials are not children of any container. Main thread, except parameterChanged, which only
// marks the dial dirty and may run on the audio thread.

#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CControl.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"

#include <cstddef>

class Tenro_MiniDial : public Tenro::CControl
{
public:
    // What text is drawn and where.
    enum
    {
        kShowLabel = 1,
        kShowValue = 2,
        kValueLeft = 4,
        kLabelLeft = 16,
        kValueWithUnit = 64,
    };

    class CInfo : public Tenro::Tenro_ObjectConstructorInfoBase
    {
    public:
        void createObject() override;

        double textSize = 10.0;
        Tenro::ParameterProperty* property = nullptr;
        long displayFlags = kShowLabel | kShowValue;
        Tenro::CRect knobRect;
        Tenro::CPoint knobOffset;
        bool useSteps = false;
        long numSteps = 0;
        bool snap = false;
        float snapCenter = 0.5f;
        float snapWidth = 0.1f;
    };

    explicit Tenro_MiniDial(const CInfo* info);
    Tenro_MiniDial(const Tenro_MiniDial& other);
    ~Tenro_MiniDial() override;

    void draw(Tenro::CDrawContext* context) override;
    bool isDirty() const override;
    long onMouseDown(Tenro::CPoint& where, const long& buttons) override;
    long onMouseUp(Tenro::CPoint& where, const long& buttons) override;
    long onMouseMoved(Tenro::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* s) const override;
    Tenro::CView* newCopy() const override { return new Tenro_MiniDial(*this); }
    const char* getClassName() const override { return "Tenro_MiniDial"; }
    // Edit gestures reach the host through the frame, with the property's tag.
    void beginEdit() override;
    void endEdit() override;
    // Leaves the old property and follows the new one (heard at once).
    void setAttachedProperty(Tenro::ParameterProperty* property) override;
    void parameterChanged(Tenro::ParameterProperty* property) override;

    // Vertical travel in pixels for the whole range; used from the next press on.
    void setRange(long pixels) { m_range = static_cast<float>(pixels); }
    void setNumSteps(int steps);
    void setUseSteps(bool on);
    void setSnap(bool on) { m_snap = on; }

    Tenro::ParameterProperty* getProperty() const { return m_property; }
    float getRange() const { return m_range; }
    float getZoom() const { return m_zoom; }
    bool getUseSteps() const { return m_useSteps; }
    long getNumSteps() const { return m_numSteps; }
    bool getSnap() const { return m_snap; }
    bool isDragging() const { return m_dragging; }
    const Tenro::CRect& getKnobRect() const { return m_knobRect; }
    long getDisplayFlags() const { return m_displayFlags; }
    // The value text the dial draws: the property's fine text, with the unit under flag 64.
    void valueText(char* text, size_t capacity) const;

    static constexpr float kFineFactor = 10.0f;

private:
    // The property's value as a dial position in 0..1, through its skew.
    float position() const;
    void zoomFor(long buttons);

    Tenro::ParameterProperty* m_property;
    long m_displayFlags;
    double m_textSize;
    Tenro::CPoint m_knobOffset;
    Tenro::CRect m_knobRect;
    Tenro::CColor m_textColor;
    bool m_dragging = false;
    Tenro::CPoint m_pressPoint;
    Tenro::CPoint m_lastPoint;
    float m_range = 200.0f;
    float m_zoom = 200.0f;
    bool m_snap;
    float m_snapCenter;
    float m_snapWidth;
    float m_entryValue = 0.0f;
    float m_stepPerPixel = 0.0f;
    long m_lastButtons = 0;
    float m_fineFactor = kFineFactor;
    bool m_useSteps;
    long m_numSteps;
};

