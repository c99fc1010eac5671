#pragma once
// The close-all cross in the corner of the main display: a left press and its release close every
// section window the record names, wherever the release happens. Drawn as two diagonals, brighter
// while pressed. Main thread only.

#include "sulvex/gui/toolkit/CControl.h"
#include "sulvex/gui/toolkit/CPoint.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"

class Tenro_AttachedWindow;

class CXButton : public Tenro::CControl {
public:
    static constexpr int kWindows = 5;

    class CInfo : public Tenro::Tenro_ObjectConstructorInfoBase {
    public:
        void createObject() override;
        // Envelope, LFO, ring modulator, distortion, limiter; any may be null.
        Tenro_AttachedWindow* windows[kWindows] = {};
    };

    explicit CXButton(CInfo* info);
    CXButton(const CXButton& other) = default;
    ~CXButton() override;

    void draw(Tenro::CDrawContext* context) override;
    long onMouseDown(Tenro::CPoint& where, const long& buttons) override;
    long onMouseUp(Tenro::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* s) const override;
    const char* getClassName() const override { return "CXButton"; }
    CView* newCopy() const override { return new CXButton(*this); }

    bool isPressed() const { return m_pressed; }

private:
    Tenro_AttachedWindow* m_windows[kWindows] = {};
    bool m_pressed = false;
    Tenro::CPoint m_diagonal1[2];
    Tenro::CPoint m_diagonal2[2];
};
