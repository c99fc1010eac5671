#pragma once
// A font of the toolkit: the name of one of the TrueType files embedded in the plug-in's font
// resource (which is also its key there), a size, a rendering mode, and a private copy of the
// file's bytes for the canvas's font engine.
//
// The global descriptions below are built when the bundle loads and shared by every editor; they
// are read and re-sized on the main thread only (a draw with an explicit size leaves its size on
// the shared description). A description copies its font's bytes when they are first asked for,
// so that loading the bundle unpacks no font.

#include "sulvex/gui/draw/QuarnAGG.h"
#include "sulvex/gui/toolkit/CBaseObject.h"

#include <memory>

namespace Tenro {

class CFontDesc : public CBaseObject
{
public:
    // Names one of the fonts of the embedded font resource; an unknown or null name leaves the
    // description without bytes (text drawn with it stays invisible).
    CFontDesc(const char* name, const double& size, QuarnAGG::FontCacheType mode);
    ~CFontDesc() override;

    void setSize(double size) { m_size = size; }
    double getSize() const { return m_size; }
    // Null when built without a name.
    const char* getName() const { return m_name.get(); }
    QuarnAGG::FontCacheType getFontCacheType() const { return m_mode; }
    // The font file's bytes and their count (null and 0 when there are none); the first call
    // copies them out of the embedded font resource. Main thread.
    void getFont(const char*& data, long& length) const;

private:
    std::unique_ptr<char[]> m_name;
    double m_size;
    mutable std::unique_ptr<char[]> m_fontData;
    mutable long m_fontDataLength = 0;
    mutable bool m_fontLoaded = false;
    QuarnAGG::FontCacheType m_mode;
};

// Names of the two embedded fonts.
extern const char* const libFont; // "libFont.ttf"
extern const char* const x5Font;  // "x5rounded.ttf"

extern CFontDesc gSystemFont;
extern CFontDesc gNormalFontVeryBig;
extern CFontDesc gNormalFontBig;
extern CFontDesc gNormalFont;
extern CFontDesc gNormalFontSmall;
extern CFontDesc gNormalFontSmaller;
extern CFontDesc gNormalFontVerySmall;
extern CFontDesc gSymbolFont;
extern CFontDesc gNormalFont_NoLCD;

extern CFontDesc* const kNormalFont;
extern CFontDesc* const kNormalFontSmall;
extern CFontDesc* const kNormalFontVeryBig;

} // namespace Tenro
