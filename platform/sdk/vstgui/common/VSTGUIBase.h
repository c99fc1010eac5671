// The VSTGUI stand-in: what every face (3.0, 3.5, 3.6) shares. The face is a build option of each
// bundle's copy (VSTGUI_FACE 300, 350 or 360, set by the vstgui30/35/36 targets); each face lives
// in its own inline namespace inside VSTGUI, so several copies can sit in one process (tests)
// without their symbols meeting. Main thread only, except CControl's value and dirty state, which
// the audio thread may store (relaxed atomics).
#pragma once

#include <cstdint>
#include <cstring>

#ifndef VSTGUI_FACE
#error "VSTGUI_FACE must be 300, 350 or 360 (link one of vstgui30, vstgui35, vstgui36)"
#endif

#if VSTGUI_FACE == 300
#define VSTGUI_FACE_NAMESPACE face300
#elif VSTGUI_FACE == 350
#define VSTGUI_FACE_NAMESPACE face350
#elif VSTGUI_FACE == 360
#define VSTGUI_FACE_NAMESPACE face360
#else
#error "unknown VSTGUI_FACE"
#endif

#define BEGIN_NAMESPACE_VSTGUI   \
    namespace VSTGUI {           \
    inline namespace VSTGUI_FACE_NAMESPACE {
#define END_NAMESPACE_VSTGUI \
    }                        \
    }

BEGIN_NAMESPACE_VSTGUI

typedef long CCoord;

// ---- Values shared with the audio thread ------------------------------------------------------

template <class T>
inline T relaxedLoad(const T& v) {
    T out;
    __atomic_load(&v, &out, __ATOMIC_RELAXED);
    return out;
}
template <class T>
inline void relaxedStore(T& v, T x) {
    __atomic_store(&v, &x, __ATOMIC_RELAXED);
}

// ---- Geometry -----------------------------------------------------------------------------------

struct CPoint {
    CPoint(CCoord h = 0, CCoord v = 0) : h(h), v(v) {}
    CPoint& operator()(CCoord nh, CCoord nv) {
        h = nh;
        v = nv;
        return *this;
    }
    bool operator==(const CPoint& o) const { return h == o.h && v == o.v; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
    CPoint& offset(CCoord x, CCoord y) {
        h += x;
        v += y;
        return *this;
    }
    CCoord h, v;
};

// Right and bottom are exclusive.
struct CRect {
    CRect(CCoord l = 0, CCoord t = 0, CCoord r = 0, CCoord b = 0) : left(l), top(t), right(r), bottom(b) {}
    CRect(const CPoint& origin, const CPoint& size)
        : left(origin.h), top(origin.v), right(origin.h + size.h), bottom(origin.v + size.v) {}
    CRect& operator()(CCoord l, CCoord t, CCoord r, CCoord b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
        return *this;
    }
    bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }

    CCoord width() const { return right - left; }
    CCoord height() const { return bottom - top; }
    CCoord getWidth() const { return width(); }
    CCoord getHeight() const { return height(); }
    void setWidth(CCoord w) { right = left + w; }
    void setHeight(CCoord h) { bottom = top + h; }
    CPoint getTopLeft() const { return CPoint(left, top); }
    CRect& offset(CCoord x, CCoord y) {
        left += x;
        right += x;
        top += y;
        bottom += y;
        return *this;
    }
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& inset(CCoord dx, CCoord dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    bool pointInside(const CPoint& p) const { return p.h >= left && p.h < right && p.v >= top && p.v < bottom; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool rectOverlap(const CRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    // This rectangle cut to `o` (empty when they do not meet).
    CRect& bound(const CRect& o) {
        if (left < o.left) left = o.left;
        if (top < o.top) top = o.top;
        if (right > o.right) right = o.right;
        if (bottom > o.bottom) bottom = o.bottom;
        if (right < left) right = left;
        if (bottom < top) bottom = top;
        return *this;
    }
    CRect& unite(const CRect& o) {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return *this = o;
        if (o.left < left) left = o.left;
        if (o.top < top) top = o.top;
        if (o.right > right) right = o.right;
        if (o.bottom > bottom) bottom = o.bottom;
        return *this;
    }

    CCoord left, top, right, bottom;
};

// ---- Colours ------------------------------------------------------------------------------------

struct CColor {
    bool operator==(const CColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const CColor& o) const { return !(*this == o); }
    unsigned char red, green, blue, alpha;
};
inline CColor MakeCColor(unsigned char r = 0, unsigned char g = 0, unsigned char b = 0, unsigned char a = 255) {
    return CColor{r, g, b, a};
}

const CColor kTransparentCColor = {255, 255, 255, 0};
const CColor kBlackCColor = {0, 0, 0, 255};
const CColor kWhiteCColor = {255, 255, 255, 255};
const CColor kGreyCColor = {127, 127, 127, 255};
const CColor kRedCColor = {255, 0, 0, 255};
const CColor kGreenCColor = {0, 255, 0, 255};
const CColor kBlueCColor = {0, 0, 255, 255};
const CColor kYellowCColor = {255, 255, 0, 255};
const CColor kCyanCColor = {0, 255, 255, 255};
const CColor kMagentaCColor = {255, 0, 255, 255};

// ---- Fonts --------------------------------------------------------------------------------------

// The kit's fonts, all DejaVu Sans; the g… names alias the k… ones.
enum CFont {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
    kNumStandardFonts
};
typedef CFont CFontRef;
const CFont gSystemFont = kSystemFont;
const CFont gNormalFontVeryBig = kNormalFontVeryBig;
const CFont gNormalFontBig = kNormalFontBig;
const CFont gNormalFont = kNormalFont;
const CFont gNormalFontSmall = kNormalFontSmall;
const CFont gNormalFontSmaller = kNormalFontSmaller;
const CFont gNormalFontVerySmall = kNormalFontVerySmall;
const CFont gSymbolFont = kSymbolFont;

// Pixel size of each standard font.
int standardFontSize(CFont font);

enum CTxtFace { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2, kUnderlineFace = 4 };
enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };
enum CDrawMode { kCopyMode = 0, kOrMode, kXorMode, kAntialias, kAntiAliasing = kAntialias };
enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CLineStyle { kLineSolid = 0, kLineOnOffDash };

// ---- Mouse --------------------------------------------------------------------------------------

// The button word: buttons, modifiers (Command is kControl, the Control key kApple, as on the
// Mac) and the double-click flag.
enum CButton {
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kDoubleClick = 1 << 10
};

enum CMouseEventResult {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3
};

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY };

// Knob modes (the frame asks the editor).
enum { kCircularMode = 0, kRelativCircularMode, kLinearMode };

// ---- Reference counting -------------------------------------------------------------------------

typedef const char* IdStringPtr;
enum CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) : nbReference(1) {}
    CBaseObject& operator=(const CBaseObject&) { return *this; }
    virtual ~CBaseObject() = default;

    void remember() { ++nbReference; }
    // Drops one reference; the object deletes itself with the last.
    void forget() {
        if (--nbReference == 0) delete this;
    }
    long getNbReference() const { return nbReference; }

    virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message) { return kMessageUnknown; }

private:
    long nbReference = 1;
};

class CBitmap;
class CDrawContext;
class CFrame;
class CView;
class CViewContainer;
class CControl;
class VSTGUIEditorInterface;

END_NAMESPACE_VSTGUI
