/*
 * Draws a string that the label owns, and keeps having no text apart from having an empty one.
 */
#include "sulvex/gui/toolkit/CTextLabel.h"

#include <cstring>

namespace Tenro {

CTextLabel::CTextLabel(const CRect& size, const char* text, CBitmap* background, long style)
    : CParamDisplay(size, background, style)
{
    setText(text);
}

void CTextLabel::setText(const char* text)
{
    if (!text && !m_hasText)
        return;
    if (text && m_hasText && m_text == text)
        return;
    // Null and an empty string both leave m_text empty; only m_hasText tells them apart, and
    // getText returns null or "" accordingly.
    m_hasText = text != nullptr;
    m_text = text ? text : "";
    setDirty(true);
}

void CTextLabel::draw(CDrawContext* context)
{
    drawText(context, getText(), nullptr);
    setDirty(false);
}

bool CTextLabel::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CTextLabel") == 0 || CParamDisplay::isTypeOf(s);
}

} // namespace Tenro
