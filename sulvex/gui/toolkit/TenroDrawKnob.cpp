/*
 * Draws one property as a box or a pointer knob, then its label. The editor's colours are read on
 * each call, and skewedPosition decides both the filled state of the box and, through
 * getPointFromParam, the angle of the pointer.
 */
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

#include <cstring>

namespace Tenro {

void drawKnob(CRect rect, CDrawContext* context, Arbel::ParameterProperty* property, char* label,
              bool highlighted)
{
    if (!property)
        return;
    const CColor frameColour = highlighted ? kDisplayColor5 : kDisplayColor2;
    context->setFontColor(highlighted ? kDisplayColor5 : kDisplayColor3);
    context->setFrameColor(frameColour);

    if (property->getDisplayKind() == Arbel::ParameterProperty::kDisplaySwitch) {
        context->setFillColor(frameColour);
        if (skewedPosition(property) >= 0.5f) {
            // The inset of 1 keeps the fill within the outline.
            CRect inner(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
            context->drawRect(inner, kDrawFilled);
        }
        context->setLineWidth(1.0);
        context->drawRect(rect, kDrawStroked);
    } else {
        // Ring and pointer use their own widths; the caller's width returns afterwards.
        const double width = context->getLineWidth();
        context->setLineWidth(0.8);
        context->drawEllipse(rect, kDrawStroked);
        context->setLineWidth(2.5);
        context->moveTo(rect.center());
        context->lineTo(getPointFromParam(rect, property));
        context->setLineWidth(width);
    }

    if (label && label[0]) {
        CFontDesc* font = context->getFont();
        const long size = static_cast<long>(context->getFontSize());
        context->setFont(kNormalFontSmall, 10);
        // Allows 12 units per byte of text, from a fixed 15 right of rect.left: "Gain" at left 10
        // gets 25 to 73.
        const CRect box(rect.left + 15, rect.top, rect.left + 15 + 12.0 * std::strlen(label),
                        rect.bottom);
        context->drawString(label, box, true, kLeftText);
        if (font)
            context->setFont(font, size);
    }
}

} // namespace Tenro
