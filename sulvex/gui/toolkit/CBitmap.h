#pragma once
// The toolkit's image: premultiplied 32-bit pixels (blue, green, red, alpha in memory, colour
// scaled as (colour x alpha) >> 8) with its own canvas and drawing context, so that it can be
// drawn into other contexts and be drawn into itself. Images are decoded from PNG data of the
// global resource store or of a file. Main thread only.

#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/draw/pixel_map.h"
#include "sulvex/gui/toolkit/CBaseObject.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CRect.h"
#include "sulvex/gui/toolkit/PNGStreams.h"

#include <png.h>

#include <memory>

namespace Tenro {

class CBitmap : public CBaseObject
{
public:
    // Sides above this are refused.
    static constexpr unsigned kMaxSide = 16384;

    CBitmap();
    ~CBitmap() override;

    bool isLoaded() const { return m_loaded; }
    double getWidth() const { return m_width; }
    double getHeight() const { return m_height; }
    CDrawContext* getDrawContext() { return &m_context; }
    QuarnAGG* getCanvas() { return m_canvas.get(); }
    const QuarnAGG::Image& getImage() const { return m_image; }

    // Blends the part of the image starting at offset into the context at rect's top-left (plus
    // the context's drawing offset): rect's size plus one column, limited to the image.
    virtual void draw(CDrawContext* ctx, CRect& rect, const CPoint& offset = CPoint());
    virtual void drawTransparent(CDrawContext* ctx, CRect& rect, const CPoint& offset = CPoint());
    virtual void drawAlphaBlend(CDrawContext* ctx, CRect& rect, const CPoint& offset,
                                unsigned char alpha);
    virtual void copyTo(CBitmap* dest, CRect& rect, const CPoint& offset);
    virtual void copyFrom(CBitmap* src, CRect& rect, const CPoint& offset);
    // Copies the region rect of the context's canvas into this bitmap at offset.
    virtual void copyFrom(CDrawContext* ctx, CRect& rect, const CPoint& offset);
    // Decodes the PNG file at path; true when it decoded.
    virtual bool loadFromPath(const void* path);
    // Empty, not loaded; the pixel memory stays until the next load or destruction.
    virtual void dispose();
    // The decoding step shared by the loaders; false when the image is refused.
    virtual bool loadPNGFromStruct(png_struct* png, png_info* info);
    // Disposes the bitmap and returns false: resource descriptions do not open here.
    virtual bool loadFromResource(const CResourceDescription& desc);
    // Decodes the PNG entry of that name in the global resource store, which the caller keeps
    // open around the call; true when it decoded.
    virtual bool loadFromNewResource(const char* name);

    // An empty (all zero) drawing surface of that size; refused sizes leave it not loaded.
    void setSize(int width, int height);

private:
    bool decode(png_rw_ptr read, void* source);
    void attach();
    void fail();

    CDrawContext m_context;
    bool m_loaded = false;
    double m_width = 0.0;
    double m_height = 0.0;
    std::unique_ptr<agg::pixel_map> m_pixelMap;
    QuarnAGG::Image m_image;
    std::unique_ptr<QuarnAGG> m_canvas;
};

} // namespace Tenro
