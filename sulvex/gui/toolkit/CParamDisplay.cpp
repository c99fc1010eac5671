/*
 * Draws a background and a clipped text for a control and keeps the font, colours and style used
 * for it. draw turns the value into text and hands it to drawText, which derived controls can call
 * with a text and bitmap of their own. The setters for the look mark the view dirty, and drawText
 * clears that mark. The font is reference counted and held for as long as the display uses it.
 */
#include "sulvex/gui/toolkit/CParamDisplay.h"

#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CFontDesc.h"

#include <cstdio>
#include <cstring>

namespace Tenro {

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, long style)
    : CControl(size, nullptr, 0, background),
      m_style(style),
      m_font(kNormalFont),
      m_fontColor(kWhiteCColor),
      m_backColor(kBlackCColor),
      m_frameColor(kBlackCColor),
      m_shadowColor(kRedCColor)
{
    if (m_font)
        m_font->remember();
    if (m_style & kNoDrawStyle)
        setDirty(false);
}

CParamDisplay::CParamDisplay(const CParamDisplay& other)
    : CControl(other),
      m_stringConvert(other.m_stringConvert),
      m_stringConvert2(other.m_stringConvert2),
      m_string2FloatConvert(other.m_string2FloatConvert),
      m_userData(other.m_userData),
      m_horiAlign(other.m_horiAlign),
      m_style(other.m_style),
      m_font(other.m_font),
      m_txtFace(other.m_txtFace),
      m_fontColor(other.m_fontColor),
      m_backColor(other.m_backColor),
      m_frameColor(other.m_frameColor),
      m_shadowColor(other.m_shadowColor),
      m_textTransparency(other.m_textTransparency),
      m_antialias(other.m_antialias)
{
    // Copying the pointer adds no reference, so the copy takes its own; without it both
    // destructors would release the same one.
    if (m_font)
        m_font->remember();
}

CParamDisplay::~CParamDisplay()
{
    if (m_font)
        m_font->forget();
}

void CParamDisplay::setFont(CFontDesc* font)
{
    setDirty(true);
    if (m_font)
        m_font->forget();
    m_font = font;
    if (m_font)
        m_font->remember();
}

void CParamDisplay::setFontColor(CColor color)
{
    if (color != m_fontColor)
        setDirty(true);
    m_fontColor = color;
}

void CParamDisplay::setBackColor(CColor color)
{
    if (color != m_backColor)
        setDirty(true);
    m_backColor = color;
}

void CParamDisplay::setFrameColor(CColor color)
{
    if (color != m_frameColor)
        setDirty(true);
    m_frameColor = color;
}

void CParamDisplay::setShadowColor(CColor color)
{
    if (color != m_shadowColor)
        setDirty(true);
    m_shadowColor = color;
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align)
{
    if (align != m_horiAlign)
        setDirty(true);
    m_horiAlign = align;
}

void CParamDisplay::setStringConvert(void (*convert)(float, char*))
{
    m_stringConvert = convert;
}

void CParamDisplay::setStringConvert(void (*convert)(float, char*, void*), void* userData)
{
    // draw prefers this function to the one without user data, in whichever order they were set.
    m_stringConvert2 = convert;
    m_userData = userData;
}

void CParamDisplay::setString2FloatConvert(void (*convert)(char*, float&))
{
    m_string2FloatConvert = convert;
}

void CParamDisplay::setStyle(long style)
{
    if (style != m_style) {
        m_style = style;
        setDirty(true);
    }
}

void CParamDisplay::setTxtFace(CTxtFace face)
{
    if (face != m_txtFace)
        setDirty(true);
    m_txtFace = face;
}

void CParamDisplay::draw(CDrawContext* context)
{
    // Starts as all zeros, so a function that writes nothing leaves an empty text and only the
    // background is drawn. The functions are not told the capacity and have to stay within
    // kValueTextSize bytes, terminator included. Without a function, 0.5 shows as "0.50".
    char text[kValueTextSize] = {};
    const float value = getValue();
    if (m_stringConvert2)
        m_stringConvert2(value, text, m_userData);
    else if (m_stringConvert)
        m_stringConvert(value, text);
    else
        std::snprintf(text, sizeof text, "%2.2f", value);
    text[kValueTextSize - 1] = 0; // a conversion function that overran its text is cut here
    drawText(context, text, nullptr);
}

void CParamDisplay::drawText(CDrawContext* context, const char* string, CBitmap* pressedBitmap)
{
    // Cleared before the style is tested, so that a view with kNoDrawStyle does not stay dirty.
    setDirty(false);
    if (m_style & kNoDrawStyle)
        return;

    // The pressed bitmap comes before the normal background, and either one replaces the fill and
    // the frame. A transparent view without a bitmap gets no background at all.
    CBitmap* image = pressedBitmap ? pressedBitmap : m_background;
    if (image) {
        CRect r = m_size;
        if (m_transparency)
            image->drawTransparent(context, r, m_backOffset);
        else
            image->draw(context, r, m_backOffset);
    } else if (!m_transparency) {
        context->setFillColor(m_backColor);
        context->drawRect(m_size, kDrawFilled);
        if (!(m_style & (k3DIn | k3DOut | kNoFrame))) {
            context->setLineWidth(1);
            context->setFrameColor(m_frameColor);
            context->drawRect(m_size, kDrawStroked);
        }
    }

    if (m_style & (k3DIn | k3DOut)) {
        // The first colour draws the left and top edges, the second the right and bottom ones; the
        // two styles differ only in which colour goes where. k3DIn wins when both bits are set.
        const CColor first = (m_style & k3DIn) ? m_backColor : m_frameColor;
        const CColor second = (m_style & k3DIn) ? m_frameColor : m_backColor;
        context->setLineWidth(1);
        context->setFrameColor(first);
        context->moveTo(CPoint(m_size.left, m_size.bottom));
        context->lineTo(CPoint(m_size.left, m_size.top + 1));
        context->lineTo(CPoint(m_size.right - 1, m_size.top + 1));
        context->setFrameColor(second);
        context->moveTo(CPoint(m_size.right - 1, m_size.top + 1));
        context->lineTo(CPoint(m_size.right - 1, m_size.bottom));
        context->lineTo(CPoint(m_size.left, m_size.bottom));
    }

    if (!(m_style & kNoTextStyle) && string && string[0]) {
        // The clip is kept with the drawing offset applied; set in local coordinates.
        CRect oldClip = context->getClipRect();
        // With an offset of (10, 20), a stored clip from (30, 40) to (130, 60) becomes (20, 20) to
        // (120, 40). Bound to a view from (0, 0) to (50, 30), that leaves (20, 20) to (50, 30) for
        // the text.
        oldClip.offset(-context->getOffset().x, -context->getOffset().y);
        CRect clip = m_size;
        clip.bound(oldClip);
        context->setClipRect(clip);
        context->setFont(m_font, 0, m_txtFace);
        // The shadow lies one unit right and down and is drawn first, so that the text covers it.
        if (m_style & kShadowText) {
            CRect shadow = m_size;
            shadow.offset(1, 1);
            context->setFontColor(m_shadowColor);
            context->drawString(string, shadow, !m_textTransparency, m_horiAlign);
        }
        context->setFontColor(m_fontColor);
        context->drawString(string, m_size, true, m_horiAlign);
        context->setClipRect(oldClip);
    }
}

bool CParamDisplay::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CParamDisplay") == 0 || CControl::isTypeOf(s);
}

} // namespace Tenro
