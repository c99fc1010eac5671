#pragma once
// The text-showing control: a background (bitmap, filled and framed rectangle, or 3D bevel) and a
// text with optional shadow in its own font, colour and alignment. By default the text is the
// control value as "%2.2f" or through a conversion function.

#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CControl.h"
#include "sulvex/gui/toolkit/CDrawContext.h"

namespace Tenro {

class CFontDesc;
typedef int CTxtFace;

// Style bits of text controls (shared with the option menu and the text field).
enum {
    kShadowText = 4,
    k3DIn = 128,
    k3DOut = 256,
    kNoTextStyle = 2048,
    kNoDrawStyle = 4096,
    kNoFrame = 16384
};

class CParamDisplay : public CControl
{
public:
    explicit CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);
    CParamDisplay(const CParamDisplay& other);
    ~CParamDisplay() override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* s) const override;
    CView* newCopy() const override { return new CParamDisplay(*this); }
    const char* getClassName() const override { return "CParamDisplay"; }

    virtual void setFont(CFontDesc* font);
    virtual void setFontColor(CColor color);
    virtual void setBackColor(CColor color);
    virtual void setFrameColor(CColor color);
    virtual void setShadowColor(CColor color);
    virtual void setAntialias(bool state) { m_antialias = state; }
    virtual void setHoriAlign(CHoriTxtAlign align);
    virtual void setStringConvert(void (*convert)(float value, char* string));
    virtual void setStringConvert(void (*convert)(float value, char* string, void* userData),
                                  void* userData);
    virtual void setString2FloatConvert(void (*convert)(char* string, float& output));
    virtual void setStyle(long style);
    virtual void setTxtFace(CTxtFace face);
    virtual void setTextTransparency(bool state) { m_textTransparency = state; }

    // The drawing of every text control: background, bevel, then the text clipped to the view.
    void drawText(CDrawContext* context, const char* string, CBitmap* pressedBitmap = nullptr);

    CFontDesc* getFont() const { return m_font; }
    CColor getFontColor() const { return m_fontColor; }
    CColor getBackColor() const { return m_backColor; }
    CColor getFrameColor() const { return m_frameColor; }
    CColor getShadowColor() const { return m_shadowColor; }
    CHoriTxtAlign getHoriAlign() const { return m_horiAlign; }
    long getStyle() const { return m_style; }

    // Capacity of the text made from the value.
    static constexpr size_t kValueTextSize = 256;

protected:
    void (*m_stringConvert)(float, char*) = nullptr;
    void (*m_stringConvert2)(float, char*, void*) = nullptr;
    void (*m_string2FloatConvert)(char*, float&) = nullptr;
    void* m_userData = nullptr;
    CHoriTxtAlign m_horiAlign = kCenterText;
    long m_style;
    CFontDesc* m_font;
    CTxtFace m_txtFace = 0;
    CColor m_fontColor;
    CColor m_backColor;
    CColor m_frameColor;
    CColor m_shadowColor;
    bool m_textTransparency = true;
    bool m_antialias = true;
};

} // namespace Tenro
