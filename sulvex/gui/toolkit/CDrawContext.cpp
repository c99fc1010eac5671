/*
 * Turns drawing calls in view coordinates into calls on a QuarnAGG canvas, adding the drawing
 * offset on the way. The constructor borrows the frame's canvas if there is one and otherwise
 * builds a canvas over a pixel map of its own; setAGGRenderer can later replace either with a
 * borrowed canvas. m_ownsRenderer decides whether releaseRenderer deletes the pair or only forgets
 * the pointers. Colours, font, clip and line width are kept here as well as on the canvas, so
 * styles can be reapplied and repeated settings skipped. blit finally copies the pixel map to the
 * window, and does nothing after setAGGRenderer, which leaves no pixel map.
 */
#include "sulvex/gui/toolkit/CDrawContext.h"

#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/CFrame.h"
#include "sulvex/gui/toolkit/TenroWindow.h"

#include "platform/Desktop.h"

#include <Carbon/Carbon.h>

#include <cmath>
#include <vector>

namespace Tenro {

namespace {

unsigned clampToUnsigned(double v)
{
    // Written as a negated comparison so that NaN also gives 0. The upper test keeps the cast in
    // range, since converting a larger double would be undefined; fractions are dropped, so 10.9
    // gives 10.
    if (!(v > 0.0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return static_cast<unsigned>(v);
}

} // namespace

CDrawContext::CDrawContext(CFrame* frame, void* systemContext, void* window)
    : m_systemContext(systemContext), m_window(window), m_frame(frame)
{
    m_clipRect = defaultClip();
    if (m_frame && (m_systemContext || m_window)) {
        // The surface's origin in the window's content, and the clip of the frame's control.
        HIRect r = CGRectMake(0, 0, 0, 0);
        ControlRef control = m_frame->getPlatformControl();
        if (control)
            HIViewGetFrame(control, &r);
        const CPoint scroll = m_frame->getScrollOrigin();
        WindowRef window = static_cast<WindowRef>(m_window);
        if ((m_window || !m_systemContext) && control && isWindowComposited(window)) {
            HIViewRef content = nullptr;
            HIViewFindByID(HIViewGetRoot(window), kHIViewWindowContentID, &content);
            // A view's frame is relative to its superview, so it needs converting only when the
            // control does not sit directly in the window's content view.
            if (HIViewGetSuperview(control) != content)
                HIViewConvertRect(&r, control, content);
            r.origin.x += scroll.x;
            r.origin.y += scroll.y;
        }
        m_screenOffset = CPoint(r.origin.x, r.origin.y);
        const double w = r.size.width, h = r.size.height;
        // Keeps left <= right and top <= bottom even for a negative size: a width of -20 gives
        // left -20 and right 0. A 300 by 200 control scrolled by (0, 50) ends with the clip 0, 50,
        // 300, 250.
        m_clipRect = CRect(w > 0 ? 0 : w, h > 0 ? 0 : h, w > 0 ? w : 0, h > 0 ? h : 0);
        m_clipRect.offset(scroll.x, scroll.y);
    }
    if (m_frame && m_frame->getCanvas()) {
        m_canvas = m_frame->getCanvas();
        m_pixelMap = m_frame->getPixelMap();
        m_ownsRenderer = false;
        m_canvas->clipBox(m_clipRect.left, m_clipRect.top, m_clipRect.right, m_clipRect.bottom);
    }
    if (!m_canvas)
        prepareOwnRenderer();

    // The starting state is set only after a canvas has been chosen, because setFrameColor,
    // setFillColor and setFont return without storing anything when there is none.
    setFrameColor(kWhiteCColor);
    m_lineWidth = 1.0;
    if (m_canvas)
        m_canvas->lineWidth(1.0);
    setFillColor(kBlackCColor);
    m_fontColor = kWhiteCColor;
    setFont(kNormalFont, 0, -1);
    setDrawMode(kCopyMode);
}

CDrawContext::~CDrawContext()
{
    releaseRenderer();
}

CRect CDrawContext::defaultClip() const
{
    // Without a frame there is no view to measure, so a fixed 1000 by 1000 area stands in.
    return m_frame ? m_frame->getViewSize() : CRect(0, 0, 1000, 1000);
}

void CDrawContext::releaseRenderer()
{
    // A borrowed canvas and the frame's pixel map belong to others and are only forgotten.
    // Clearing the pointers and the flag makes a second call harmless, and drawing calls do
    // nothing until another canvas is set.
    if (m_ownsRenderer) {
        if (m_pixelMap) {
            m_pixelMap->destroy();
            delete m_pixelMap;
        }
        delete m_canvas;
    }
    m_pixelMap = nullptr;
    m_canvas = nullptr;
    m_ownsRenderer = false;
}

void CDrawContext::setAGGRenderer(QuarnAGG* canvas)
{
    // This deletes a canvas the context owns, so the argument must not be that same canvas.
    releaseRenderer();
    m_canvas = canvas;
    m_ownsRenderer = false;
    // Every canvas has its own font engine: give the new one the font in force, so that text
    // drawn before the next font change does not come out invisible.
    if (m_canvas && m_font) {
        const char* data = nullptr;
        long length = 0;
        m_font->getFont(data, length);
        m_canvas->font(m_font->getName(), data, length, m_fontSize, m_font->getFontCacheType(), 0.0);
    }
}

void CDrawContext::prepareOwnRenderer()
{
    releaseRenderer();
    // The size comes from the clip in force, with fractions dropped: a clip from 0 to 300.7 gives
    // 300 columns. An empty or inverted clip gives 0.
    const unsigned w = clampToUnsigned(m_clipRect.right - m_clipRect.left);
    const unsigned h = clampToUnsigned(m_clipRect.bottom - m_clipRect.top);
    m_pixelMap = new agg::pixel_map;
    // A refused size leaves the map empty; the canvas is then attached to nothing.
    m_pixelMap->create(w, h, agg::org_color32, 0);
    m_canvas = new QuarnAGG;
    m_canvas->attach(m_pixelMap->buf(), m_pixelMap->width(), m_pixelMap->height(),
                     m_pixelMap->row_bytes());
    m_ownsRenderer = true;
}

void CDrawContext::setFrameColor(CColor c)
{
    if (!m_canvas)
        return;
    m_frameColor = c;
    m_canvas->lineColor(c.red, c.green, c.blue, c.alpha);
}

void CDrawContext::setFillColor(CColor c)
{
    if (!m_canvas)
        return;
    m_fillColor = c;
    m_canvas->fillColor(c.red, c.green, c.blue, c.alpha);
}

void CDrawContext::setLineWidth(double w)
{
    // The width is stored even without a canvas, unlike the colours.
    if (w == m_lineWidth)
        return;
    m_lineWidth = w;
    if (m_canvas)
        m_canvas->lineWidth(w);
}

void CDrawContext::setDrawMode(CDrawMode m)
{
    m_drawMode = m;
    if (m_canvas)
        m_canvas->blendMode(m == kAddMode ? QuarnAGG::BlendAdd : QuarnAGG::BlendAlpha);
}

void CDrawContext::setFont(CFontDesc* font, const long& size, const long&)
{
    if (!m_canvas || !font)
        return;
    // A size of 0 does not match a font in force at a non-zero size, so setFont(font, 12) repeated
    // at 12 returns here, while setFont(font, 0) reads the description and loads the font again.
    if (font == m_font && static_cast<double>(size) == m_fontSize)
        return;
    // Only the pointer is kept, with no reference taken, so the description has to outlive its use
    // by this context.
    m_font = font;
    if (size == 0) {
        m_fontSize = font->getSize();
    } else {
        font->setSize(static_cast<double>(size));
        m_fontSize = static_cast<double>(size);
    }
    const char* data = nullptr;
    long length = 0;
    font->getFont(data, length);
    m_canvas->font(font->getName(), data, length, m_fontSize, font->getFontCacheType(), 0.0);
}

void CDrawContext::setClipRect(const CRect& r)
{
    // The argument is in view coordinates and the stored clip in canvas coordinates. With offset
    // (10, 20), the rectangle 0, 0, 50, 50 becomes 10, 20, 60, 70; it is this shifted form that is
    // compared with the clip in force.
    CRect shifted = r;
    shifted.offset(m_offset.x, m_offset.y);
    if (shifted == m_clipRect)
        return;
    m_clipRect = shifted;
    if (m_canvas)
        m_canvas->clipBox(shifted.left, shifted.top, shifted.right, shifted.bottom);
}

void CDrawContext::resetClipRect()
{
    const CRect r = defaultClip();
    setClipRect(r);
    m_clipRect = r;
}

void CDrawContext::clear()
{
    if (m_canvas)
        m_canvas->clearAll(0, 0, 0, 0);
}

void CDrawContext::moveTo(const CPoint& p)
{
    // The pen is stored with the offset already added, so changing the offset before lineTo moves
    // the end of the line but not its start.
    m_pen = CPoint(p.x + m_offset.x, p.y + m_offset.y);
}

void CDrawContext::lineTo(const CPoint& p)
{
    const CPoint q(p.x + m_offset.x, p.y + m_offset.y);
    if (m_canvas)
        m_canvas->line(m_pen.x, m_pen.y, q.x, q.y);
    m_pen = q;
}

void CDrawContext::prepareDrawStyle(CDrawStyle style)
{
    if (!m_canvas)
        return;
    const CColor& f = m_fillColor;
    const CColor& l = m_frameColor;
    // noFill and noLine change the canvas but not the colours stored here, which is why each style
    // sends the colours it needs again instead of relying on what the last shape left behind.
    switch (style) {
    case kDrawStroked:
        m_canvas->noFill();
        m_canvas->lineColor(l.red, l.green, l.blue, l.alpha);
        break;
    case kDrawFilled:
        m_canvas->noLine();
        m_canvas->fillColor(f.red, f.green, f.blue, f.alpha);
        break;
    case kDrawFilledAndStroked:
        m_canvas->fillColor(f.red, f.green, f.blue, f.alpha);
        m_canvas->lineColor(l.red, l.green, l.blue, l.alpha);
        break;
    default:
        break;
    }
}

void CDrawContext::drawRect(const CRect& r, CDrawStyle style)
{
    if (!m_canvas)
        return;
    prepareDrawStyle(style);
    const double ox = m_offset.x, oy = m_offset.y;
    m_canvas->rectangle(r.left + ox, r.top + oy, r.right + ox, r.bottom + oy);
}

void CDrawContext::drawEllipse(const CRect& r, CDrawStyle style)
{
    if (!m_canvas)
        return;
    prepareDrawStyle(style);
    // The canvas wants a centre and radii: the rectangle 10, 20, 50, 40 without offset gives
    // centre (30, 30) and radii 20 and 10.
    const double w = r.right - r.left, h = r.bottom - r.top;
    m_canvas->ellipse(r.left + m_offset.x + w / 2, r.top + m_offset.y + h / 2, w / 2, h / 2);
}

void CDrawContext::drawArc(const CRect& r, float startAngle, float sweepAngle, CDrawStyle style)
{
    if (!m_canvas)
        return;
    prepareDrawStyle(style);
    const double w = r.right - r.left, h = r.bottom - r.top;
    const double toRad = 0.017453292519943295;
    m_canvas->arc(r.left + m_offset.x + w / 2, r.top + m_offset.y + h / 2, w / 2, h / 2,
                  startAngle * toRad, sweepAngle * toRad);
}

void CDrawContext::drawPolygon(const CPoint* points, long count, CDrawStyle, bool closed, bool snap)
{
    // The canvas takes the count as an int, and the limit keeps even twice the count, the number
    // of coordinates, within int range.
    if (!m_canvas || !points || count <= 0 || count > 0x7fffffffL / 2)
        return;
    std::vector<double> xy(static_cast<size_t>(count) * 2);
    for (long i = 0; i < count; ++i) {
        double x = points[i].x + m_offset.x;
        double y = points[i].y + m_offset.y;
        // Snapping follows the offset, so points land on the canvas's pixel grid and not the
        // view's: 10.3 and 10.9 both become 10.5.
        if (closed && snap) {
            x = std::floor(x) + 0.5;
            y = std::floor(y) + 0.5;
        }
        xy[size_t(i) * 2] = x;
        xy[size_t(i) * 2 + 1] = y;
    }
    if (closed) {
        m_canvas->polygon(xy.data(), int(count));
        m_canvas->closePolygon();
    } else {
        m_canvas->polyline(xy.data(), int(count));
    }
}

void CDrawContext::drawString(const char* string, const CRect& rect, bool useFontColor,
                              CHoriTxtAlign align)
{
    if (!string || !m_canvas)
        return;
    // setClipRect adds the offset, so the stored clip has to lose it first, both for bounding the
    // text's rectangle and for restoring the clip at the end. With offset (10, 20), the clip 10,
    // 20, 110, 120 is held here as 0, 0, 100, 100.
    CRect oldClip = m_clipRect;
    oldClip.offset(-m_offset.x, -m_offset.y);
    CRect newClip = rect;
    newClip.bound(oldClip);
    setClipRect(newClip);

    const double ox = m_offset.x, oy = m_offset.y;
    const double y = rect.top + rect.height() / 2 + oy;
    double x;
    int h;
    // The anchor is the edge or middle that the canvas aligns to: for a rectangle from 10 to 110
    // it is 10, 110 or 60. Any alignment other than left or right is centred.
    if (align == kLeftText) {
        x = rect.left + ox;
        h = QuarnAGG::AlignLeft;
    } else if (align == kRightText) {
        x = rect.right + ox;
        h = QuarnAGG::AlignRight;
    } else {
        x = rect.left + rect.width() / 2 + ox;
        h = QuarnAGG::AlignCenter;
    }

    agg::rgba8 savedFill, savedLine;
    // The colours are saved from the canvas because they can differ from m_fillColor and
    // m_frameColor, for instance after a shape turned the fill or line off.
    if (useFontColor) {
        savedFill = m_canvas->fillColor();
        savedLine = m_canvas->lineColor();
        const CColor& c = m_fontColor;
        m_canvas->fillColor(c.red, c.green, c.blue, c.alpha);
        m_canvas->lineColor(c.red, c.green, c.blue, c.alpha);
    }
    m_canvas->textAlignment(h, QuarnAGG::AlignCenter);
    m_canvas->text(x, y, string, false, 0, 0);

    setClipRect(oldClip);
    if (useFontColor) {
        m_canvas->fillColor(savedFill);
        m_canvas->lineColor(savedLine);
    }
}

double CDrawContext::getStringWidth(const char* string)
{
    if (!m_canvas || !string)
        return 0.0;
    return m_canvas->textWidth(string);
}

void CDrawContext::blurRect(CRect& r, int rx, int ry)
{
    if (!m_canvas)
        return;
    const double ox = m_offset.x, oy = m_offset.y;
    // Edges are cut towards zero after the offset is added, so 10.7 becomes 10.
    m_canvas->blurRect(long(r.left + ox), long(r.top + oy), long(r.right + ox), long(r.bottom + oy),
                       rx, ry);
}

long CDrawContext::mouseButtonsFrom(uint32_t buttonState, uint32_t modifiers)
{
    long b = 0;
    if (buttonState & 1u)
        b |= kLButton;
    if (buttonState & 2u)
        b |= kRButton;
    if (buttonState & 4u)
        b |= kMButton;
    if (modifiers & 0x100u)
        b |= kControl;
    if (modifiers & 0x200u)
        b |= kShift;
    if (modifiers & 0x800u)
        b |= kAlt;
    if (modifiers & 0x1000u)
        b |= kApple;
    // Both flags give way to the right button, and other modifiers survive: primary button with
    // Control is 130 and becomes 8; with Shift as well, 146 becomes 24.
    if ((b & kApple) && (b & kLButton))
        b = (b & ~(kApple | kLButton)) | kRButton;
    return b;
}

void* CDrawContext::getPort()
{
    return m_window ? static_cast<void*>(GetWindowPort(static_cast<WindowRef>(m_window))) : nullptr;
}

void CDrawContext::getMouseLocation(CPoint& p)
{
    CGrafPtr port = static_cast<CGrafPtr>(getPort());
    CGrafPtr previous = nullptr;
    // GetMouse answers in the local coordinates of the current port, so the window's port is made
    // current for the call and the previous one put back.
    const bool swapped = QDSwapPort(port, &previous);
    Point where = {0, 0};
    GetMouse(&where);
    if (swapped)
        QDSwapPort(previous, nullptr);
    p = CPoint(where.h, where.v);
    // With the mouse at (120, 80), scroll (0, 50) and screen offset (20, 60), the result is (100,
    // 70).
    if (m_frame) {
        const CPoint scroll = m_frame->getScrollOrigin();
        p.x += scroll.x;
        p.y += scroll.y;
    }
    p.x -= m_screenOffset.x;
    p.y -= m_screenOffset.y;
}

void CDrawContext::blit(void*)
{
    if (!m_pixelMap)
        return;
    // The frame does its own copying, so a context with a frame does not touch the window surface
    // here.
    if (m_frame) {
        m_frame->copyToWindow(*m_pixelMap);
        return;
    }
    // A context of its own on a window: its offscreen goes to the window's top-left corner.
    platform::Surface surface = platform::windowSurface(static_cast<WindowRef>(m_window));
    if (surface.pixels)
        m_pixelMap->draw(surface.pixels, unsigned(surface.width), unsigned(surface.height),
                         std::ptrdiff_t(surface.rowBytes), 0, 0, 1.0);
}

long CDrawContext::getMouseButtons()
{
    return mouseButtonsFrom(GetCurrentButtonState(), GetCurrentKeyModifiers());
}

} // namespace Tenro
