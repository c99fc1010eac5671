/*
 * Lays out the dials of a seven-slot section and shows one cycle of the selected wave shape in a
 * small graph. The constructor stores, builds and registers a slot at a time, and later changes
 * arrive in parameterChanged. A new shape or shift only marks the graph as stale; drawControls
 * then renders it into m_bitmap through drawShape and otherwise reuses the image.
 */
#include "sulvex/editor/SectionWindows.h"

#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/gui/toolkit/CDrawContext.h"

#include <cmath>
#include <cstring>

using Tenro::CPoint;
using Tenro::CRect;
using Tenro::ParameterProperty;

namespace {
const Tenro::CColor kLFOTint = {63, 50, 60, 255};
} // namespace

CLFOWindow::CLFOWindow(const CInfo* info) : CSectionWindow<7>(info)
{
    setBorderColor(kLFOTint);
    setFontSize(10);

    const CRect& w = getViewSize();
    Tenro_MiniDial::CInfo row = dialRow(16, 115, 55);

    // row is carried from slot to slot. Property, step settings and snap are set anew for each
    // one, but changes to the size or knob geometry stay in force for the slots after it. An
    // absent property takes up no row.
    for (int slot = 0; slot < kNumSlots; ++slot) {
        ParameterProperty* p = info->properties[slot];
        if (!p)
            continue;
        // Stored before the registration, whose notification has to recognise it.
        m_properties[slot] = p;
        row.property = p;
        row.useSteps = false;
        row.numSteps = 0;
        row.snap = slot == kLPStrength || slot == kHPStrength;
        if (slot == kShape) {
            row.useSteps = true;
            row.numSteps = static_cast<long>(p->getMax());
            m_shapeGraph = snapRect(CRect(w.right - 85, row.size.top - 10, w.right - 10, row.size.bottom + 10));
        } else if (slot == kShift) {
            row.knobRect = CRect(0, 0, 9, 9);
            row.knobOffset = CPoint(25, 2);
            row.size = CRect(w.right - 85, w.top + 63, w.right - 10, w.top + 75);
        } else if (slot == kBPM) {
            row.useSteps = true;
            row.numSteps = 171;
        }
        Tenro_MiniDial* d = makeDial(slot, row, info->frame);
        if (slot == kBPM)
            d->setRange(400);
        p->AddListener(this, true);
        row.size.offset(0, slot == kSync ? 19 : 14);
    }
    // Without a shape property the graph is never placed; the size test then avoids creating an
    // empty bitmap.
    if (m_shapeGraph.width() >= 1 && m_shapeGraph.height() >= 1)
        m_bitmap.setSize(static_cast<int>(m_shapeGraph.width()), static_cast<int>(m_shapeGraph.height()));
}

CLFOWindow::~CLFOWindow()
{
    forgetProperties();
}

void CLFOWindow::parameterChanged(ParameterProperty* property)
{
    // Must come first: a null argument would otherwise match a slot whose property is absent.
    if (!property)
        return;
    if (property == m_properties[kSync]) {
        if (Tenro_MiniDial* rate = m_dials[kRate].get()) {
            const bool synced = property->getValue() >= 0.5f;
            // When synced, the rate dial moves in 23 steps over a longer range; when free, it runs
            // without steps. The step count is set before stepping is switched on.
            rate->setRange(synced ? 600 : 400);
            if (synced)
                rate->setNumSteps(23);
            rate->setUseSteps(synced);
        }
        return;
    }
    if (property == m_properties[kShape] || property == m_properties[kShift]) {
        // The graph is not drawn here, only marked, so several changes between two draws cost one
        // rendering.
        m_shapeStale = true;
        setDirty(true);
        return;
    }
    CSectionWindow<7>::parameterChanged(property);
}

void CLFOWindow::drawShape(Tenro::CDrawContext* context, CRect& rect, float, int shape)
{
    const double w = rect.width();
    const double h2 = rect.height() * 0.5;
    const float shift = m_properties[kShift] ? m_properties[kShift]->getValue() : 0.0f;
    const long n = w > 0 ? static_cast<long>(w) : 0;
    m_points.assign(size_t(n), CPoint());

    // With the width as sample rate and a frequency of 1, one cycle takes exactly w samples, one
    // per pixel column.
    m_generator.setSampleRate(w);
    m_generator.setFrequency(1.0);
    m_generator.setShape(shape);
    m_generator.doReset();
    m_generator.setStartOffset(0.0f);
    m_generator.setStartOffset(shift);

    context->setLineWidth(3.0);
    context->setFrameColor(kDisplayColor5);
    for (long i = 0; i < n; ++i) {
        const float s = m_generator.getSample_float();
        // The factor 0.9 leaves a margin: in a graph 40 high, h2 is 20 and a sample of 1 lies 2
        // pixels below the top.
        m_points[size_t(i)] = CPoint(rect.left + i, h2 + rect.top - (s * 0.9) * h2);
    }
    context->drawPolygon(m_points.data(), n, Tenro::kDrawStroked, false);
}

void CLFOWindow::drawControls(Tenro::CDrawContext* context)
{
    drawDials(context);
    context->setFrameColor(kDisplayColor2);
    context->drawRect(m_shapeGraph, Tenro::kDrawStroked);
    if (!m_bitmap.isLoaded())
        return;
    if (m_shapeStale && m_properties[kShape]) {
        Tenro::CDrawContext* bitmapContext = m_bitmap.getDrawContext();
        bitmapContext->clear();
        CRect local(0, 0, m_shapeGraph.width(), m_shapeGraph.height());
        // Adding 0.1 before rounding down lets a value just under a whole number count as that
        // number: 2.95 gives shape 3, 2.8 gives 2.
        drawShape(bitmapContext, local, 1.0f,
                  static_cast<int>(std::floor(m_properties[kShape]->getValue() + 0.1f)));
        m_shapeStale = false;
    }
    CRect place = m_shapeGraph;
    m_bitmap.draw(context, place, CPoint(0, 0));
}

bool CLFOWindow::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CLFOWindow") == 0 || Tenro_AttachedWindow::isTypeOf(s);
}
