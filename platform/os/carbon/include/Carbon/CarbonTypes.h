// Geometry, graphics-context and region types shared by the Carbon stand-in headers.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <MacTypes.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef double CGFloat;
typedef struct CGPoint {
    CGFloat x;
    CGFloat y;
} CGPoint;
typedef struct CGSize {
    CGFloat width;
    CGFloat height;
} CGSize;
typedef struct CGRect {
    CGPoint origin;
    CGSize size;
} CGRect;
typedef CGPoint HIPoint;
typedef CGSize HISize;
typedef CGRect HIRect;

static inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    CGRect r;
    r.origin.x = x;
    r.origin.y = y;
    r.size.width = w;
    r.size.height = h;
    return r;
}
static inline CGPoint CGPointMake(CGFloat x, CGFloat y) {
    CGPoint p;
    p.x = x;
    p.y = y;
    return p;
}

// A drawing context on a window's BGRA surface. Drawing code gets the pixels through
// platform::contextPixels (platform/Desktop.h); the context carries an origin and a clip.
typedef struct CGContextOpaque* CGContextRef;
void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);
void CGContextClipToRect(CGContextRef c, CGRect rect);
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);

// QuickDraw regions: a list of rectangles.
typedef struct OpaqueRgnHandle* RgnHandle;
RgnHandle NewRgn(void);
void DisposeRgn(RgnHandle rgn);
void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom);
void RectRgn(RgnHandle rgn, const Rect* r);
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst);
Boolean EmptyRgn(RgnHandle rgn);
Rect* GetRegionBounds(RgnHandle region, Rect* bounds);
RgnHandle GetGrayRgn(void);

enum { kQDRegionToRectsMsgInit = 1, kQDRegionToRectsMsgParse = 2, kQDRegionToRectsMsgTerminate = 3 };
enum { kQDParseRegionFromTop = (1 << 0), kQDParseRegionFromBottom = (1 << 1), kQDParseRegionFromLeft = (1 << 2),
       kQDParseRegionFromRight = (1 << 3), kQDParseRegionFromTopLeft = kQDParseRegionFromTop | kQDParseRegionFromLeft };
typedef OSStatus (*RegionToRectsProcPtr)(UInt16 message, RgnHandle rgn, const Rect* rect, void* refCon);
typedef RegionToRectsProcPtr RegionToRectsUPP;
static inline RegionToRectsUPP NewRegionToRectsUPP(RegionToRectsProcPtr p) { return p; }
static inline void DisposeRegionToRectsUPP(RegionToRectsUPP p) { (void)p; }
// Calls proc with message 2 once per rectangle, top-left first (init and terminate around it).
OSStatus QDRegionToRects(RgnHandle rgn, OptionBits dir, RegionToRectsUPP proc, void* userData);

typedef struct OpaqueGrafPtr* GrafPtr;
typedef GrafPtr CGrafPtr;
Rect* GetPortBounds(CGrafPtr port, Rect* rect);
Boolean QDSwapPort(CGrafPtr inNewPort, CGrafPtr* outOldPort);
void GetPort(GrafPtr* port);
void SetPort(GrafPtr port);
void GlobalToLocal(Point* pt);
void LocalToGlobal(Point* pt);
Point* QDGlobalToLocalPoint(CGrafPtr port, Point* point);
Point* QDLocalToGlobalPoint(CGrafPtr port, Point* point);

#ifdef __cplusplus
}
#endif
