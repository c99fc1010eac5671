/*
 * Stacks the dials of a four-slot section around a gain reduction meter. setGR smooths incoming
 * gain values into the atomic m_meterGain; at draw time barLength turns that gain into pixels, and
 * drawControls lets the bar grow leftwards from 0 dB.
 */
#include "sulvex/editor/SectionWindows.h"

#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/gui/toolkit/CDrawContext.h"

#include <cmath>
#include <cstring>

using Tenro::CRect;
using Tenro::ParameterProperty;

namespace {
const Tenro::CColor kLimiterTint = {63, 63, 60, 255};
constexpr double kBarWidth = 100.0;
} // namespace

CLimiterWindow::CLimiterWindow(const CInfo* info) : CSectionWindow<4>(info)
{
    setBorderColor(kLimiterTint);
    setFontSize(10);

    Tenro_MiniDial::CInfo row = dialRow(4, 115, 55);

    for (int slot = 0; slot < kGlobal; ++slot) {
        ParameterProperty* p = info->properties[slot];
        if (!p)
            continue;
        m_properties[slot] = p;
        row.property = p;
        makeDial(slot, row, info->frame);
        row.size.offset(0, 14);
    }
    // Absent rows are left out, and the meter moves up with them.
    m_meterRect = row.size;
    // The last dial stands 20 pixels under the meter's row, more than the usual 14, because the
    // scale texts hang below the bar.
    row.size.offset(0, 20);
    if (ParameterProperty* p = info->properties[kGlobal]) {
        m_properties[kGlobal] = p;
        row.property = p;
        makeDial(kGlobal, row, info->frame);
    }
}

CLimiterWindow::~CLimiterWindow() = default;

void CLimiterWindow::setGR(float gain)
{
    float meter = m_meterGain.load(std::memory_order_relaxed);
    // Moves the meter a fraction of the way to the new gain, with separate fractions for up and
    // down. With a fraction of 0.5, for example, a meter at 1 fed 0.5 goes to 0.75. Load and store
    // are separate steps, so this needs a single writer.
    meter += (gain - meter) * (gain > meter ? m_riseCoefficient : m_fallCoefficient);
    // Keeps the value out of the subnormal range when it decays towards zero; next to ordinary
    // gains the amount vanishes in rounding.
    meter += 1e-19f;
    m_meterGain.store(meter, std::memory_order_relaxed);
}

float CLimiterWindow::barLength() const
{
    // Full length stands for 24 dB: a gain of 0.5 is about -6 dB, giving r = 0.25 and 25 pixels. A
    // gain of zero gives infinity, which is cut to the full bar below, and a negative one gives
    // NaN, shown as no bar.
    const float r = std::fabs(20.0f * std::log10(meterGain()) / 24.0f);
    if (std::isnan(r))
        return 0.0f;
    return r > 1.0f ? float(kBarWidth) : r * float(kBarWidth);
}

void CLimiterWindow::drawControls(Tenro::CDrawContext* context)
{
    drawDials(context);

    const CRect& m = m_meterRect;
    const CRect bar(m.left + 2, m.top + 2, m.left + 2 + kBarWidth, m.top + 7);
    const double w = kBarWidth;
    context->setFrameColor(kDisplayColor3);
    context->drawRect(bar, Tenro::kDrawStroked);

    struct Mark {
        const char* text;
        double x;
        double width;
    };
    // Positions follow 1 - dB / 24 of the width, matching barLength: 6 dB of reduction ends at
    // 0.75.
    const Mark marks[] = {{"-6", bar.left + 0.75 * w, 20},
                          {"-12", bar.left + 0.5 * w, 20},
                          {"-18", bar.left + 0.25 * w, 20},
                          {"-24", bar.left, 30},
                          {"0", bar.left + w, 30}};
    for (const Mark& mark : marks)
        context->drawString(mark.text,
                            CRect(mark.x - mark.width / 2, bar.bottom + 2, mark.x + mark.width / 2, bar.bottom + 10),
                            true, Tenro::kCenterText);
    context->drawString("GR", CRect(bar.right + 11, bar.bottom - 2, bar.right + 71, bar.bottom + 6), true,
                        Tenro::kLeftText);

    const double length = barLength();
    if (length > 0.0) {
        const CRect reduction(bar.right - length, bar.top + 1.4, bar.right, bar.bottom - 1.4);
        context->drawRect(reduction, Tenro::kDrawFilledAndStroked);
    }
}

bool CLimiterWindow::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CLimiterWindow") == 0 || Tenro_AttachedWindow::isTypeOf(s);
}
