// Bitmaps loaded by resource number from the plug-in bundle: "Resources/bmp%05d.png" of
// gBundleRef, or of the bundle this kit copy is compiled into when gBundleRef is not set. A
// bitmap made from a resource reads the picture's size at once and decodes its pixels when they
// are first drawn or asked for, so an editor that is made but never shown decodes nothing.
#pragma once

#include "CDrawContext.h"

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

BEGIN_NAMESPACE_VSTGUI

// The plug-in bundle whose resources the kit reads (set by the plug-in; may stay null).
extern CFBundleRef gBundleRef;

class CBitmap : public CBaseObject {
public:
    // A bitmap whose file is missing or not a PNG has size 0 x 0 and draws nothing; one whose
    // pixels then fail to decode keeps its size and draws nothing.
    explicit CBitmap(long resourceID);
    // An empty (transparent) bitmap of the given size.
    CBitmap(CFrame& frame, CCoord width, CCoord height);
    ~CBitmap() override = default;

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    long getResourceID() const { return resourceID; }
    bool isLoaded() const { return width > 0 && height > 0; }

    // Copies the part at `offset` into `rect`, blending with the bitmap's own alpha.
    void draw(CDrawContext* context, CRect& rect, const CPoint& offset = CPoint(0, 0));
    // As draw, leaving out the pixels of the transparent colour when one is set.
    void drawTransparent(CDrawContext* context, CRect& rect, const CPoint& offset = CPoint(0, 0));
    // As draw, with the bitmap's alpha scaled by alpha / 255.
    void drawAlphaBlend(CDrawContext* context, CRect& rect, const CPoint& offset = CPoint(0, 0),
                        unsigned char alpha = 128);

    // Colour-key transparency: pixels of this red, green and blue are left out by drawTransparent.
    void setTransparentColor(const CColor color);
    CColor getTransparentColor() const { return transparentColor; }

    // Straight-alpha RGBA pixels, rows top to bottom (kit and tests); empty when they could not
    // be decoded. Main thread.
    const std::vector<uint8_t>& pixels() const;
    // Loads a PNG file (false and 0 x 0 when it cannot be read or is too large).
    bool loadFromFile(const char* path);

private:
    void blit(CDrawContext* context, const CRect& rect, const CPoint& offset, int alpha, bool keyed);
    // Takes the picture's size from its header and keeps the path for the pixels.
    void readHeader(const std::string& path);

    long resourceID = 0;
    CCoord width = 0;
    CCoord height = 0;
    mutable std::vector<uint8_t> rgba;
    mutable std::string pendingPath;  // the file whose pixels are not decoded yet
    CColor transparentColor = kTransparentCColor;
    bool hasTransparentColor = false;
};

END_NAMESPACE_VSTGUI
