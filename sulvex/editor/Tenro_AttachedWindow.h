#pragma once
// A pop-up section window of the effect's editor. Closed, it is a small titled tab on the face;
// a left click on the tab grows it, animated on the frame clock, into a translucent panel over
// the editor with the area behind it blurred; another click shrinks it back. Windows that share a
// page property exclude each other: opening one sets the page to its own value, and a window
// closes when the page names another window. Concrete windows add their controls through
// drawControls and route presses inside the open panel to their dials. Main thread only.

#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CControl.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"

#include <memory>

class Tenro_MiniDial;

class Tenro_AttachedWindow : public Tenro::CControl
{
public:
    // Where the arrow sits on the tab and which way it points: modes 0 and 2 at the tab's right
    // end, 1 and 3 at its left end; 0 and 1 point down while closed, 2 and 3 (tabs on the bottom
    // edge of windows that open upwards) point up while closed.
    enum
    {
        kArrowRight = 0,
        kArrowLeft = 1,
        kArrowRightUpward = 2,
        kArrowLeftUpward = 3,
    };

    class CInfo : public Tenro::Tenro_ObjectConstructorInfoBase
    {
    public:
        void createObject() override;

        const char* title = nullptr;
        double fontSize = 8.0;
        long attachMode = kArrowRight;
        Tenro::CRect tabRect;
        Tenro::ParameterProperty* pageProperty = nullptr;
        long pageValue = 0;
    };

    explicit Tenro_AttachedWindow(const CInfo* info);
    // A window without title or page whose tab is its whole open rectangle.
    explicit Tenro_AttachedWindow(const Tenro::CRect& size);
    Tenro_AttachedWindow(const Tenro_AttachedWindow& other);
    ~Tenro_AttachedWindow() override;

    void draw(Tenro::CDrawContext* context) override;
    // A left press on the tab opens or closes the window; presses are passed on either way.
    long onMouseDown(Tenro::CPoint& where, const long& buttons) override;
    // Closed: the tab; open: the whole panel.
    bool hitTest(const Tenro::CPoint& where, const long buttons = -1) override;
    bool isTypeOf(const char* s) const override;
    Tenro::CView* newCopy() const override { return new Tenro_AttachedWindow(*this); }
    const char* getClassName() const override { return "Tenro_AttachedWindow"; }
    void parameterChanged(Tenro::ParameterProperty* property) override;
    // The panel's contents, drawn while the window is open or closing.
    virtual void drawControls(Tenro::CDrawContext* context) {}

    void recalcDynamicValues();
    void setFontSize(double size);
    void setMasterAlpha(unsigned int alpha);
    void setBorderColor(const Tenro::CColor& colour);
    // Opening sets the page property to this window's page value (others on the page close).
    virtual void setPopupState(bool open);

    virtual bool getPopupState() const { return m_popupState; }
    const Tenro::CRect& getTabRect() const { return m_tabRect; }
    const Tenro::CRect& getArrowRect() const { return m_arrowRect; }
    const Tenro::CRect& getCurrentRect() const { return m_currentRect; }
    long getAttachMode() const { return m_attachMode; }
    double getFontSize() const { return m_fontSize; }
    const Tenro::CColor& getBorderColor() const { return m_borderColor; }
    unsigned int getMasterAlpha() const { return m_masterAlpha; }
    const char* getTitle() const { return m_title.get(); }
    Tenro::ParameterProperty* getPageProperty() const { return m_popupProperty; }
    long getPageValue() const { return m_popupValue; }
    // Whether the arrow points up in the current state.
    bool arrowPointsUp() const;

    // A pixel-centre coordinate: floor(v + 0.5) + 0.5.
    static double snapCoordinate(double v);
    static Tenro::CRect snapRect(const Tenro::CRect& r);

protected:
    // The dial of the panel under where, or none; a press inside the open panel (not on the tab)
    // goes to that dial, which then receives the moves and the release.
    virtual Tenro_MiniDial* dialAt(const Tenro::CPoint& where) const { return nullptr; }
    // What the concrete windows do with moves and the release: hand them to the pressed dial.
    long forwardMouseUp(Tenro::CPoint& where, const long& buttons);
    long forwardMouseMoved(Tenro::CPoint& where, const long& buttons);
    Tenro_MiniDial* m_capturedDial = nullptr;

private:
    Tenro::ParameterProperty* m_popupProperty = nullptr;
    long m_popupValue;
    unsigned int m_masterAlpha = 100;
    double m_fontSize;
    Tenro::CColor m_borderColor;
    long m_attachMode;
    bool m_popupState = false;
    std::unique_ptr<char[]> m_title;
    Tenro::CRect m_tabRect;
    Tenro::CRect m_arrowRect;
    Tenro::CRect m_currentRect;
    long m_lastTicks = 0;
};

