#pragma once
// The drawing surface handed to the toolkit's views: the drawing state in toolkit units (colours,
// line width, font, pen, clip, draw mode, drawing offset) mapped onto a QuarnAGG canvas. A context
// draws through its frame's canvas (into the frame's offscreen), through a canvas handed to it (a
// bitmap's), or through a canvas and 32-bit offscreen of its own. Main thread only.

#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/draw/pixel_map.h"
#include "sulvex/gui/toolkit/CBaseObject.h"
#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CRect.h"

#include <cstdint>

namespace Tenro {

class CFrame;
class CFontDesc;

typedef int CDrawStyle;
enum { kDrawStroked = 0, kDrawFilled = 1, kDrawFilledAndStroked = 2 };

typedef int CHoriTxtAlign;
enum { kLeftText = 0, kCenterText = 1, kRightText = 2 };

typedef int CDrawMode;
enum { kCopyMode = 0, kAntialias = 3, kAddMode = 4 };

// Mouse button and modifier flags of getMouseButtons.
enum {
    kLButton = 2,
    kMButton = 4,
    kRButton = 8,
    kShift = 16,
    kControl = 32, // the Command key
    kAlt = 64,     // the Option key
    kApple = 128   // the Control key
};

class CDrawContext : public CBaseObject
{
public:
    CDrawContext(CFrame* frame, void* systemContext, void* window);
    ~CDrawContext() override;

    // Renderer binding.
    void releaseRenderer();
    // Draws through the given canvas without owning it; the canvas is given the font in force.
    void setAGGRenderer(QuarnAGG* canvas);
    // A canvas and offscreen of the clip rectangle's size, owned by the context. Above
    // 16384 x 16384 there is no offscreen and the canvas draws nothing.
    void prepareOwnRenderer();
    QuarnAGG* getAGGRenderer() const { return m_canvas; }
    agg::pixel_map* getPixelMap() const { return m_pixelMap; }
    bool ownsRenderer() const { return m_ownsRenderer; }

    // State.
    void setFrameColor(CColor c);
    CColor getFrameColor() const { return m_frameColor; }
    void setFillColor(CColor c);
    CColor getFillColor() const { return m_fillColor; }
    void setFontColor(CColor c) { m_fontColor = c; }
    CColor getFontColor() const { return m_fontColor; }
    void setLineWidth(double w);
    double getLineWidth() const { return m_lineWidth; }
    void setDrawMode(CDrawMode m);
    CDrawMode getDrawMode() const { return m_drawMode; }
    // A size of 0 takes the description's own size; any other size is also set on the
    // description. The style is not used.
    void setFont(CFontDesc* font, const long& size = 0, const long& style = 0);
    CFontDesc* getFont() const { return m_font; }
    double getFontSize() const { return m_fontSize; }
    void setClipRect(const CRect& r);
    void resetClipRect();
    // In canvas coordinates (drawing offset included), except after resetClipRect.
    const CRect& getClipRect() const { return m_clipRect; }

    void setOffset(const CPoint& p) { m_offset = p; }
    const CPoint& getOffset() const { return m_offset; }
    void setScreenOffset(const CPoint& p) { m_screenOffset = p; }
    const CPoint& getScreenOffset() const { return m_screenOffset; }
    const CPoint& getPenPosition() const { return m_pen; }
    CFrame* getFrame() const { return m_frame; }
    void* getWindow() const { return m_window; }
    void* getSystemContext() const { return m_systemContext; }

    // Drawing; the drawing offset is added to every coordinate.
    void clear();
    void moveTo(const CPoint& p);
    void lineTo(const CPoint& p);
    void drawRect(const CRect& r, CDrawStyle style = kDrawStroked);
    void drawEllipse(const CRect& r, CDrawStyle style = kDrawStroked);
    // Angles in degrees; the second is the sweep.
    void drawArc(const CRect& r, float startAngle, float sweepAngle, CDrawStyle style = kDrawStroked);
    // Drawn with the canvas colours in force: closed polygons filled and stroked, open ones
    // stroked; the style is not applied. snap puts closed polygons' points on pixel centres.
    void drawPolygon(const CPoint* points, long count, CDrawStyle style = kDrawStroked,
                     bool closed = true, bool snap = false);
    // The text is vertically centred in rect and clipped to it; with useFontColor it takes the
    // font colour, otherwise the canvas's current fill colour.
    void drawString(const char* string, const CRect& rect, bool useFontColor = true,
                    CHoriTxtAlign align = kCenterText);
    double getStringWidth(const char* string);
    void blurRect(CRect& r, int rx, int ry);

    // The button word from the mouse button state (bit 0 primary, 1 secondary, 2 tertiary) and
    // the keyboard modifiers (0x100 command, 0x200 shift, 0x800 option, 0x1000 control); a
    // control-click counts as a right click.
    static long mouseButtonsFrom(uint32_t buttonState, uint32_t modifiers);

    // Copies the offscreen (the frame's, or the context's own) into the window; the argument
    // is not used.
    void blit(void* unused = nullptr);

    // Window queries. The port of the context's window, or null without a window.
    virtual void* getPort();
    // The mouse position in the window's content, minus the screen offset.
    void getMouseLocation(CPoint& p);
    // The current mouse buttons and modifiers as a button word (mouseButtonsFrom).
    long getMouseButtons();

private:
    void prepareDrawStyle(CDrawStyle style);
    CRect defaultClip() const;

    CPoint m_screenOffset;
    CPoint m_offset;
    void* m_systemContext;
    void* m_window;
    CFrame* m_frame;
    CFontDesc* m_font = nullptr;
    CColor m_fontColor = {0, 0, 0, 0};
    CPoint m_pen;
    double m_lineWidth = 0.0;
    CColor m_frameColor = {0, 0, 0, 0};
    CColor m_fillColor = {0, 0, 0, 0};
    CDrawMode m_drawMode = kAntialias;
    CRect m_clipRect;
    bool m_ownsRenderer = false;
    QuarnAGG* m_canvas = nullptr;
    agg::pixel_map* m_pixelMap = nullptr;
    double m_fontSize = 0.0;
};

} // namespace Tenro
