// Controls: the value-holding views and the kit's standard controls. A control's value is stored
// as given (setValue never clamps; bounceValue does); the listener hears a change, and the frame's
// editor hears the begin and end of every mouse edit. setValue and setDirty may be called from the
// audio thread: they only store.
#pragma once

#include "CFrame.h"

#include <string>

BEGIN_NAMESPACE_VSTGUI

class CControlListener {
public:
    virtual ~CControlListener() = default;
#if VSTGUI_FACE == 300
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
#else
    virtual void valueChanged(CControl* control) = 0;
    virtual long controlModifierClicked(CControl* control, long button) { return 0; }
    virtual void controlBeginEdit(CControl* control) {}
    virtual void controlEndEdit(CControl* control) {}
#endif
};

// On/off button styles: when the listener hears the click relative to the immediate idle.
enum { kPreListenerUpdate = 0, kPostListenerUpdate = 1 };

// Style bits of the text controls and menus.
enum {
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kShadowText = 1 << 2,
    kLeft = 1 << 3,
    kRight = 1 << 4,
    kTop = 1 << 5,
    kBottom = 1 << 6,
    k3DIn = 1 << 3,
    k3DOut = 1 << 4,
    kPopupStyle = 1 << 5,
    kNoFrame = 1 << 7,
    kNoDrawStyle = 1 << 8,
    kMultipleCheckStyle = 1 << 9,
    kCheckStyle = 1 << 10,
    kNoTextStyle = 1 << 11
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0, CBitmap* pBackground = nullptr);
    ~CControl() override = default;

    void draw(CDrawContext* context) override;
    bool isDirty() const override;
    void setDirty(const bool val = true) override;

    virtual void setValue(float val) { relaxedStore(value, val); }
    virtual float getValue() const { return relaxedLoad(value); }
    virtual void setMin(float val) { vmin = val; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float val) { vmax = val; }
    virtual float getMax() const { return vmax; }
    virtual void setOldValue(float val) { relaxedStore(oldValue, val); }
    virtual float getOldValue() const { return relaxedLoad(oldValue); }
    virtual void setDefaultValue(float val) { defaultValue = val; }
    virtual float getDefaultValue() const { return defaultValue; }
    virtual void setTag(long val) { tag = val; }
    virtual long getTag() const { return tag; }
    virtual void setListener(CControlListener* l) { listener = l; }
    CControlListener* getListener() const { return listener; }
    virtual void setWheelInc(float val) { wheelInc = val; }
    virtual float getWheelInc() const { return wheelInc; }

    // The begin and end of an edit gesture: the listener (3.5 and 3.6) and the frame's editor.
    virtual void beginEdit();
    virtual void endEdit();
    // Clamps the value into min..max.
    virtual void bounceValue();
    // A left click with exactly the control modifier (Command) sets the default value and tells
    // the listener; true when the click was taken.
    virtual bool checkDefaultValue(long button);
    // The frame's immediate idle (the editor's doIdleStuff).
    void doIdleStuff();
    // The value as 0..1 of min..max (0 when the range is empty).
    float getValueNormalized() const;

    CLASS_METHODS(CControl, CView)

protected:
    // Tells the listener that the value changed (3.0: with a context on the frame).
    void notifyValueChanged();

    CControlListener* listener;
    long tag;
    float value = 0.f;
    float oldValue = 1.f;
    float defaultValue = 0.5f;
    float vmin = 0.f;
    float vmax = 1.f;
    float wheelInc = 0.1f;
};

// ---- Knobs --------------------------------------------------------------------------------------

// A knob that turns from 135 degrees (bottom left) through 270 degrees clockwise. The frame's
// knob mode 2 drags linearly (right or up raises the value, 200 pixels for the range; Shift
// divides the speed by the zoom factor); other modes follow the pointer's angle. Alt swaps.
class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
          const CPoint& offset = CPoint(0, 0));
    CKnob(const CKnob& k);
    ~CKnob() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
#if VSTGUI_FACE >= 360
    using CControl::onWheel;
#endif

    // Angle conversions; points are relative to the knob's top-left corner.
    virtual void valueToPoint(CPoint& point) const;
    virtual float valueFromPoint(CPoint& point) const;

    virtual void drawHandle(CDrawContext* context);
    void setStartAngle(float val) { startAngle = val; }
    float getStartAngle() const { return startAngle; }
    void setRangeAngle(float val) { rangeAngle = val; }
    float getRangeAngle() const { return rangeAngle; }
    void setInsetValue(long val) { inset = val; }
    void setColorHandle(const CColor color) { colorHandle = color; }
    void setColorShadowHandle(const CColor color) { colorShadowHandle = color; }
    virtual void setHandleBitmap(CBitmap* bitmap);
    void setZoomFactor(float val) { zoomFactor = val; }
    float getZoomFactor() const { return zoomFactor; }

    CLASS_METHODS(CKnob, CControl)

protected:
    CPoint offset;
    CBitmap* pHandle = nullptr;
    long inset = 3;
    float startAngle = 135.f;  // degrees, clockwise from 3 o'clock on screen
    float rangeAngle = 270.f;
    float zoomFactor = 1.5f;
    CColor colorHandle = kWhiteCColor;
    CColor colorShadowHandle = kGreyCColor;
    CPoint lastDrawnHandle;  // the handle point last drawn (dirty test)

    // Drag state.
    CPoint firstPoint;
    CPoint lastPoint;
    float startValue = 0.f;
    float entryValue = 0.f;
    float range = 200.f;
    float coef = 0.f;
    long oldButton = 0;
    bool modeLinear = false;
};

// A knob drawn from a strip of frames stacked vertically: frame round(v (N - 1)) for the value v
// normalised to 0..1.
class CAnimKnob : public CKnob {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps, CCoord heightOfOneImage,
              CBitmap* background, const CPoint& offset = CPoint(0, 0));
    // The frame count from the bitmap: its height over the control's.
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));

    void draw(CDrawContext* context) override;
    bool isDirty() const override;
    // The frame shown for a value (kit rule above).
    long frameForValue(float v) const;
    void setInverseBitmap(bool val) { bInverseBitmap = val; }
    long getNumSubPixmaps() const { return subPixmaps; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }

    CLASS_METHODS(CAnimKnob, CKnob)

protected:
    long subPixmaps;
    CCoord heightOfOneImage;
    bool bInverseBitmap = false;
    long lastDrawnFrame = -1;
};

// ---- Sliders ------------------------------------------------------------------------------------

// A handle moving along the control: its top (vertical) or left (horizontal) edge travels from
// iMinPos to iMaxPos (container coordinates). With kLeft or kTop the value 0 is at the start of
// the travel, with kRight or kBottom the value 1 is. A click beside the handle moves the handle's
// centre to the pointer (free click), or is ignored without free click; Shift slows the drag by
// the zoom factor.
class CSlider : public CControl {
public:
    CSlider(const CRect& size, CControlListener* listener, long tag, long iMinPos, long iMaxPos, CBitmap* handle,
            CBitmap* background, const CPoint& offset = CPoint(0, 0), const long style = kLeft | kHorizontal);
    CSlider(const CSlider& s);
    ~CSlider() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
#if VSTGUI_FACE >= 360
    using CControl::onWheel;
#endif

    // The handle's rectangle for a value (container coordinates).
    CRect handleRect(float v) const;
    // The value the pointer position gives with the current grab.
    virtual void setDrawTransparentHandle(bool val) { bDrawTransparentEnabled = val; }
    virtual void setFreeClick(bool val) { bFreeClick = val; }
    bool getFreeClick() const { return bFreeClick; }
    virtual void setOffsetHandle(CPoint& val) { offsetHandle = val; }
    virtual void setHandle(CBitmap* handle);
    virtual void setZoomFactor(float val) { zoomFactor = val; }
    long getStyle() const { return style; }

    CLASS_METHODS(CSlider, CControl)

protected:
    CPoint offset;        // background source offset
    CPoint offsetHandle;  // handle's top-left at the start of the travel, relative to the control
    CBitmap* pHandle = nullptr;
    long style;
    CCoord widthOfSlider = 1;
    CCoord heightOfSlider = 1;
    CCoord rangeHandle = 0;
    CCoord minPos = 0;
    CCoord delta = 0;
    float zoomFactor = 10.f;
    bool bFreeClick = true;
    bool bDrawTransparentEnabled = true;
    float oldVal = 0.f;
    long oldButton = 0;
};

class CVerticalSlider : public CSlider {
public:
    CVerticalSlider(const CRect& size, CControlListener* listener, long tag, long iMinPos, long iMaxPos,
                    CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0), const long style = kBottom);
    CLASS_METHODS(CVerticalSlider, CSlider)
};

class CHorizontalSlider : public CSlider {
public:
    CHorizontalSlider(const CRect& size, CControlListener* listener, long tag, long iMinPos, long iMaxPos,
                      CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0),
                      const long style = kRight);
    CLASS_METHODS(CHorizontalSlider, CSlider)
};

// ---- Buttons and switches -------------------------------------------------------------------------

// Two halves of the bitmap: off on top, on below. A click flips the value between min and max,
// then tells the listener inside an edit gesture (before the immediate idle with
// kPostListenerUpdate, after it with kPreListenerUpdate).
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                 long style = kPreListenerUpdate);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    long getStyle() const { return style; }
    void setStyle(long val) { style = val; }
    CLASS_METHODS(COnOffButton, CControl)

protected:
    long style;
};

// Max while pressed (and the pointer inside), min on release; the listener hears both.
class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage, CBitmap* background,
                const CPoint& offset = CPoint(0, 0));
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CLASS_METHODS(CKickButton, CControl)

protected:
    CPoint offset;
    CCoord heightOfOneImage;
};

// A toggle drawn from two frames: the second for any value above the minimum.
class CMovieButton : public CControl {
public:
    CMovieButton(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage, CBitmap* background,
                 const CPoint& offset = CPoint(0, 0));
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    CLASS_METHODS(CMovieButton, CControl)

protected:
    CPoint offset;
    CCoord heightOfOneImage;
    float buttonState = 0.f;  // the value at the press
};

// -1 while the left (top, with kVertical) half is pressed, +1 for the other half, 0 when
// released; three frames (-1, 0, +1).
class CRockerSwitch : public CControl {
public:
    CRockerSwitch(const CRect& size, CControlListener* listener, long tag, CCoord heightOfOneImage, CBitmap* background,
                  const CPoint& offset = CPoint(0, 0), const long style = kHorizontal);
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    // The value a point gives.
    float valueForPoint(const CPoint& where) const;
    CLASS_METHODS(CRockerSwitch, CControl)

protected:
    CPoint offset;
    CCoord heightOfOneImage;
    long style;
};

// N positions along the control; value = position / (N - 1); frame = position. The press and
// every move take the position under the pointer.
// A switch of n positions along one axis, drawn from a strip of sub-pictures; the vertical and
// horizontal switches differ only in the axis a press is measured along.
class CSwitchBase : public CControl {
public:
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    long positionForPoint(const CPoint& where) const;

protected:
    CSwitchBase(bool horizontal, const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                CCoord heightOfOneImage, long iMaxPositions, CBitmap* background, const CPoint& offset);
    CSwitchBase(bool horizontal, const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                const CPoint& offset);

    CPoint offset;
    long subPixmaps;
    CCoord heightOfOneImage;
    long iMaxPositions;

private:
    bool horizontal;
};

class CVerticalSwitch : public CSwitchBase {
public:
    CVerticalSwitch(const CRect& size, CControlListener* listener, long tag, long subPixmaps, CCoord heightOfOneImage,
                    long iMaxPositions, CBitmap* background, const CPoint& offset = CPoint(0, 0));
    CVerticalSwitch(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                    const CPoint& offset = CPoint(0, 0));
    CLASS_METHODS(CVerticalSwitch, CSwitchBase)
};

class CHorizontalSwitch : public CSwitchBase {
public:
    CHorizontalSwitch(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                      CCoord heightOfOneImage, long iMaxPositions, CBitmap* background,
                      const CPoint& offset = CPoint(0, 0));
    CHorizontalSwitch(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                      const CPoint& offset = CPoint(0, 0));
    CLASS_METHODS(CHorizontalSwitch, CSwitchBase)
};

// ---- Text -------------------------------------------------------------------------------------------

// A value shown as text (stringConvert, else "%2.2f") over a background colour or bitmap.
class CParamDisplay : public CControl {
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, const long style = 0);
    CParamDisplay(const CParamDisplay& p);
    ~CParamDisplay() override;

    void draw(CDrawContext* context) override;
    // The background (bitmap, else the back colour unless transparent), the frame colour edge
    // unless kNoFrame, then the text (with a shadow under kShadowText) unless kNoTextStyle.
    virtual void drawText(CDrawContext* context, const char* string, CBitmap* newBack = nullptr);

    void setFont(CFont fontID) { fontID_ = fontID; }
    CFont getFont() const { return fontID_; }
    void setFontColor(CColor color) { fontColor = color; }
    CColor getFontColor() const { return fontColor; }
    void setBackColor(CColor color) { backColor = color; }
    CColor getBackColor() const { return backColor; }
    void setFrameColor(CColor color) { frameColor = color; }
    CColor getFrameColor() const { return frameColor; }
    void setShadowColor(CColor color) { shadowColor = color; }
    CColor getShadowColor() const { return shadowColor; }
    void setHoriAlign(CHoriTxtAlign align) { horiTxtAlign = align; }
    CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
    void setTxtFace(CTxtFace face) { txtFace = face; }
    CTxtFace getTxtFace() const { return txtFace; }
    virtual void setStyle(long val) { style = val; }
    long getStyle() const { return style; }
    // When set, the back colour is not painted under the text.
    void setTextTransparency(bool val) { bTextTransparencyEnabled = val; }
    bool getTextTransparency() const { return bTextTransparencyEnabled; }
    typedef void (*StringConvert)(float value, char* string);
    void setStringConvert(StringConvert convert) { stringConvert = convert; }

    CLASS_METHODS(CParamDisplay, CControl)

protected:
    CFont fontID_ = kNormalFont;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CColor shadowColor = kRedCColor;
    CHoriTxtAlign horiTxtAlign = kCenterText;
    CTxtFace txtFace = kNormalFace;
    long style;
    bool bTextTransparencyEnabled = false;
    StringConvert stringConvert = nullptr;
};

// A fixed text over a background.
class CTextLabel : public CParamDisplay {
public:
    CTextLabel(const CRect& size, const char* txt = nullptr, CBitmap* background = nullptr, const long style = 0);
    void draw(CDrawContext* context) override;
    virtual void setText(const char* txt);
    virtual const char* getText() const { return text.c_str(); }
    CLASS_METHODS(CTextLabel, CParamDisplay)

protected:
    std::string text;
};

// Edits its text (at most 255 bytes) with the keys while it has the focus: a click or takeFocus
// starts with the whole text selected (the first key typed replaces it); Return ends (bWasReturnPressed), Escape ends and restores the text, Tab, a click
// elsewhere or looseFocus end. At every end the listener hears valueChanged and the container
// gets notify(this, "LooseFocus").
class CTextEdit : public CParamDisplay {
public:
    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* txt = nullptr,
              CBitmap* background = nullptr, const long style = 0);
    ~CTextEdit() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    void takeFocus() override;
    void looseFocus() override;
    bool removed(CView* parent) override;

    virtual void setText(const char* txt);
    // Copies the text into txt, which holds at least 256 bytes.
    virtual void getText(char* txt) const;
    const char* getText() const { return text.c_str(); }
    bool isEditing() const { return editing; }

    bool bWasReturnPressed = false;

    CLASS_METHODS(CTextEdit, CParamDisplay)

protected:
    // Ends the edit; notify: tell the listener and the container.
    void endEditing(bool notify);

    std::string text;
    std::string editText;
    bool editing = false;
    bool allSelected = false;
};

// ---- Menus ------------------------------------------------------------------------------------------

// The colours of a pop-up menu (kept with the menu; the system draws the menus here).
class COptionMenuScheme : public CBaseObject {
public:
    COptionMenuScheme() = default;
    void setColors(CColor back, CColor select, CColor text, CColor htext, CColor hback) {
        backgroundColor = back;
        selectionColor = select;
        textColor = text;
        hiliteTextColor = htext;
        hiliteBackgroundColor = hback;
    }
    CColor backgroundColor = kWhiteCColor, selectionColor = kBlueCColor, textColor = kBlackCColor,
           hiliteTextColor = kWhiteCColor, hiliteBackgroundColor = kBlueCColor;
};

// A pop-up menu on the Menu Manager. Entries: "-" is a separator and "-G<title>" a disabled group
// title (both count in the indices); an entry may hold a sub-menu. The value is the chosen entry's
// index; with kCheckStyle the current entry shows a check, with kMultipleCheckStyle each entry
// keeps its own check. A sub-menu's choice sets the sub-menu's value and is told, with the
// sub-menu as the control, to the top menu's listener.
class COptionMenu : public CParamDisplay {
public:
    COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                CBitmap* bgWhenClick = nullptr, const long style = 0);
    COptionMenu(const COptionMenu& m);
    ~COptionMenu() override;

    virtual bool addEntry(const char* txt, long index = -1);
    virtual bool addEntry(COptionMenu* subMenu, const char* txt);
    virtual bool setEntry(long index, const char* txt);
    virtual bool removeEntry(long index);
    virtual bool removeAllEntry();
    long getNbEntries() const { return static_cast<long>(entries.size()); }
    // The entry's text (null outside the list); copies it into txt (256 bytes) when given.
    const char* getEntry(long index, char* txt = nullptr) const;
    COptionMenu* getSubMenu(long index) const;
    bool isSeparator(long index) const;
    // The current index; without countSeparator the separators and group titles before it are
    // not counted. Copies the current entry's text into txt when given.
    long getCurrent(char* txt = nullptr, bool countSeparator = true) const;
    // Sets the current index (counted without separators when countSeparator is false).
    bool setCurrent(long index, bool countSeparator = true);
    bool checkEntry(long index, bool state);
    bool checkEntryAlone(long index);
    bool isCheckEntry(long index) const;
    void setNbItemsPerColumn(long val) { nbItemsPerColumn = val; }
    long getNbItemsPerColumn() const { return nbItemsPerColumn; }
    long getLastButton() const { return lastButton; }
    void setScheme(COptionMenuScheme* scheme);
    COptionMenuScheme* getScheme() const { return scheme; }
    // The menu's and its sub-menus' last choice: the menu that was chosen in, and its index.
    COptionMenu* getLastItemMenu(long& idxInMenu) const;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    // Pops the menu up at the control, takes the choice and tells the listener.
    void takeFocus() override;

    CLASS_METHODS(COptionMenu, CParamDisplay)

protected:
    struct Entry {
        std::string text;
        COptionMenu* subMenu = nullptr;  // remembered by this menu
        bool checked = false;
    };
    void updateRange();
    std::vector<Entry> entries;
    CBitmap* bgWhenClick = nullptr;
    COptionMenuScheme* scheme = nullptr;
    long nbItemsPerColumn = -1;
    long lastButton = 0;
    COptionMenu* lastMenu = nullptr;
    long lastResult = -1;
};

END_NAMESPACE_VSTGUI
