#pragma once
// The root container of an editor, living in a host's Carbon window: it makes a user-pane
// control in the window, owns the 32-bit offscreen and the QuarnAGG canvas every context of the
// editor draws into, draws the invalid parts of its tree there, hands invalidations to the window
// system and routes mouse, wheel and key events to its views. It keeps the modal, focus and
// mouse-over views and forwards idle steps, the knob mode and edit gestures to its editor.
// The Carbon event handlers that feed it are in CFrameCarbon.cpp. Main thread only; views may be
// marked dirty from other threads, and idle() turns the marks into invalidations.

#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/draw/pixel_map.h"
#include "sulvex/gui/toolkit/CViewContainer.h"
#include "sulvex/gui/toolkit/VSTGUIEditorInterface.h"

#include <Carbon/Carbon.h>

namespace Tenro {

class CDrawContext;
class CFrame;

class IMouseObserver
{
public:
    virtual ~IMouseObserver() = default;
    virtual void onMouseEntered(CView* view, CFrame* frame) = 0;
    virtual void onMouseExited(CView* view, CFrame* frame) = 0;
};

typedef int CCursorType;
enum {
    kCursorDefault = 0,
    kCursorWait,
    kCursorHSize,
    kCursorVSize,
    kCursorSizeAll,
    kCursorNESWSize,
    kCursorNWSESize,
    kCursorCopy,
    kCursorNotAllowed,
    kCursorHand
};

// Button word bits the frame adds to the draw context's (kLButton ... kApple).
enum { kButton4 = 256, kButton5 = 512, kDoubleClick = 1024 };

// The system version read at each frame construction (chooses cursor variants).
extern SInt32 pSystemVersion;
// False while a text field makes its native edit control: the frame then answers no focus event.
extern bool hiToolboxAllowFocusChange;

class CFrame : public CViewContainer
{
public:
    CFrame(const CRect& size, void* systemWindow, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    // Makes the control, installs the handlers, embeds the control and makes the offscreen and
    // canvas; false without a window or when the control cannot be made.
    bool initFrame(void* window);

    // CView / CViewContainer
    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    void invalidRect(CRect rect) override;
    void invalid() override;
    long onMouseDown(CPoint& where, const long& buttons) override;
    long onMouseUp(CPoint& where, const long& buttons) override;
    long onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;
    void setViewSize(CRect& rect, bool invalid = true) override;
    void* getEditor() const override { return m_editor; }
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return nullptr; } // a frame's control is its own
    const char* getClassName() const override { return "CFrame"; }
    void mouse(CDrawContext* context, CPoint& where, long buttons = -1) override;
    bool removeView(CView* view, const bool& withForget = true) override;
    bool removeAll(const bool& withForget = true) override;
    bool advanceNextFocusView(CView* oldFocus, bool reverse = false) override;
    CView* getCurrentView() const override;

    virtual bool open(CPoint* where = nullptr);
    virtual bool close();
    virtual bool isOpen() const { return m_open; }
    virtual void idle();
    virtual void doIdleStuff();
    virtual unsigned long getTicks() const;
    virtual long getKnobMode() const;
    virtual bool setPosition(double x, double y);
    virtual bool getPosition(double& x, double& y) const;
    virtual bool setSize(double width, double height);
    virtual bool getSize(CRect* rect) const;
    virtual bool getSize(CRect& rect) const { return getSize(&rect); }
    virtual bool setModalView(CView* view);
    virtual CView* getModalView() const { return m_modalView; }
    virtual void beginEdit(long index);
    virtual void endEdit(long index);
    virtual bool getCurrentMouseLocation(CPoint& where) const;
    virtual long getCurrentMouseButtons() const;
    virtual void setCursor(CCursorType type);
    virtual void setFocusView(CView* view);
    virtual CView* getFocusView() const { return m_focusView; }
    virtual void onViewRemoved(CView* view);
    virtual void setDropActive(bool val) { m_dropActive = val; }
    virtual bool isDropActive() const { return m_dropActive; }
    virtual void setOpenFlag(bool val) { m_open = val; }
    virtual bool getOpenFlag() const { return m_open; }
    virtual void invalidate(const CRect& rect);
    virtual IMouseObserver* getMouseObserver() const { return m_mouseObserver; }
    virtual void setMouseObserver(IMouseObserver* observer) { m_mouseObserver = observer; }
    virtual void getCurrentLocation(CPoint& where);

    // A new context on the frame's canvas (one reference, for the caller to forget).
    CDrawContext* createDrawContext();
    void* getSystemWindow() const { return m_systemWindow; }
    VSTGUIEditorInterface* getEditorInterface() const { return m_editor; }
    ControlRef getPlatformControl() const { return m_control; }
    QuarnAGG* getCanvas() const { return m_canvas; }
    agg::pixel_map* getPixelMap() const { return m_pixelMap; }
    bool hasFocus() const { return m_hasFocus; }
    CPoint getScrollOrigin() const { return CPoint(m_scrollX, m_scrollY); }
    long getLastDrawTime() const { return m_lastDrawTime; }
    bool isFirstDraw() const { return m_firstDraw; }

    // Copies an offscreen to the frame's place in the window: inside a draw event, within the
    // area the event draws; otherwise over the control's rectangle.
    void copyToWindow(const agg::pixel_map& pixels);

    // The button word from Carbon's mouse button number (1 primary, 2 secondary, 3 tertiary,
    // 4, 5) and modifier masks.
    static long buttonsFrom(UInt16 mouseButton, UInt32 modifiers);
    // The VST key of a Mac virtual key code, or 0.
    static unsigned char virtualKeyFor(UInt32 macKeyCode);

    // Carbon handlers (CFrameCarbon.cpp); the user data is the frame.
    static OSStatus carbonEventHandler(EventHandlerCallRef call, EventRef event, void* frame);
    static OSStatus carbonMouseEventHandler(EventHandlerCallRef call, EventRef event, void* frame);

private:
    friend struct FrameCarbonGlue;

    long m_lastDrawTime = 0;
    VSTGUIEditorInterface* m_editor;
    IMouseObserver* m_mouseObserver = nullptr;
    void* m_systemWindow;
    CView* m_modalView = nullptr;
    CView* m_focusView = nullptr;
    CView* m_mouseOverView = nullptr;
    bool m_firstDraw = true;
    bool m_open = true;
    bool m_dropActive = false;
    ControlRef m_control = nullptr;
    bool m_hasFocus = false;
    EventHandlerRef m_mouseEventHandler = nullptr;
    // The window's text-input handler, removed with the mouse handler: left installed it would
    // call a deleted frame at the window's next key.
    EventHandlerRef m_textEventHandler = nullptr;
    double m_scrollX = 0.0, m_scrollY = 0.0;
    QuarnAGG* m_canvas = nullptr;
    agg::pixel_map* m_pixelMap = nullptr;
    CDrawContext* m_frameContext = nullptr;
    CGContextRef m_drawTarget = nullptr; // the running draw event's context
};

// The pointer of the drag running over frame, in the frame's view coordinates; (0, 0) without
// a drag or when the system cannot say.
CPoint GetMacDragMouse(CFrame* frame);

} // namespace Tenro
