// The kit's drawing context: anti-aliased lines and shapes (AGG), text in DejaVu Sans (FreeType)
// and bitmap blits, into a BGRA pixel surface (a desktop window's). Coordinates are the frame's,
// moved by `offset` (the containers add their origin while their children draw). Main thread.
#pragma once

#include "VSTGUIBase.h"

#include <cstddef>

BEGIN_NAMESPACE_VSTGUI

// Where a context draws: BGRA pixels, the surface pixel of the frame's (0, 0), and the clip in
// surface pixels (right and bottom exclusive).
struct DrawTarget {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t rowBytes = 0;
    long originX = 0;
    long originY = 0;
    CRect clip;
};

class CDrawContext : public CBaseObject {
public:
    // A context on the frame's window: a Carbon drawing context of a draw event when
    // systemContext is one, else the window surface itself (immediate drawing).
    CDrawContext(CFrame* frame, void* systemContext, void* window = nullptr);
    // A context on a bare surface (tests and the frame's own drawing).
    explicit CDrawContext(const DrawTarget& target, CFrame* frame = nullptr);
    ~CDrawContext() override = default;

    CFrame* getFrame() const { return pFrame; }

    // ---- Lines and shapes ----
    void moveTo(const CPoint& point);
    void lineTo(const CPoint& point);
    void drawLine(const CPoint& start, const CPoint& end);
    void polyLine(const CPoint* points, long numberOfPoints);
    void drawPolygon(const CPoint* points, long numberOfPoints, const CDrawStyle drawStyle = kDrawStroked);
    void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
    void fillRect(const CRect& rect);
    void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked);
    void fillEllipse(const CRect& rect);
    void drawPoint(const CPoint& point, CColor color);
    void getLoc(CPoint& where) const { where = penLoc; }

    void setLineStyle(CLineStyle style) { lineStyle = style; }
    CLineStyle getLineStyle() const { return lineStyle; }
    void setLineWidth(CCoord width) { lineWidth = width < 1 ? 1 : width; }
    CCoord getLineWidth() const { return lineWidth; }
    void setDrawMode(CDrawMode mode) { drawMode = mode; }
    CDrawMode getDrawMode() const { return drawMode; }

    // The clip, in the context's coordinates (offset applied when set).
    void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const;
    void resetClipRect();

    void setFillColor(const CColor color) { fillColor = color; }
    CColor getFillColor() const { return fillColor; }
    void setFrameColor(const CColor color) { frameColor = color; }
    CColor getFrameColor() const { return frameColor; }
    void setFontColor(const CColor color) { fontColor = color; }
    CColor getFontColor() const { return fontColor; }

    // ---- Text ----
    // size 0 takes the standard size of the font; style is a CTxtFace word.
    void setFont(CFont font, const long& size = 0, long style = 0);
    CFont getFont() const { return font; }
    long getFontSize() const { return fontSize; }
    long getFontStyle() const { return fontStyle; }
    // Width in pixels of the UTF-8 text in the current font.
    CCoord getStringWidth(const char* string);
    // The text, vertically centred in rect and aligned within it; opaque fills rect with the
    // fill colour first. The text is cut at the rectangle's edges.
    void drawString(const char* string, const CRect& rect, const short opaque = false,
                    const CHoriTxtAlign hAlign = kCenterText);

    // ---- Kit internals ----
    // Source-over blit of straight-alpha RGBA pixels (w x h) into `dest` (context coordinates)
    // from `source`; alpha scales the pixels' own alpha (255: unchanged); with `keyed`, pixels of
    // the key colour's red, green and blue are left out.
    void blitImage(const uint8_t* rgba, int w, int h, const CRect& dest, const CPoint& source, int alpha,
                   bool keyed, CColor key);
    const DrawTarget& drawTarget() const { return target; }

    CPoint offset;  // added to every coordinate drawn

private:
    // The current clip in surface pixels.
    void surfaceClip(long& l, long& t, long& r, long& b) const;
    void strokePath(const double* xy, int n, bool closed, CColor color);
    void fillPath(const double* xy, int n, CColor color);

    CFrame* pFrame = nullptr;
    DrawTarget target;
    CRect clipRect;  // frame coordinates
    bool hasClip = false;
    CPoint penLoc;
    CLineStyle lineStyle = kLineSolid;
    CCoord lineWidth = 1;
    CDrawMode drawMode = kCopyMode;
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    CFont font = kSystemFont;
    long fontSize = 12;
    long fontStyle = 0;
};

END_NAMESPACE_VSTGUI
