/*
 * Combines four level meters, a spectrum analyser and the two filter curves in one control. Audio
 * data comes in through the VU and FFT calls, parameter changes through parameterChanged; they
 * update meters, analyser or atomic flags, and draw does the painting and recalculates the curves
 * that were marked. The number of curve points is fixed at construction from the plot width. Index
 * 0 of the paired arrays is the low-pass side and 1 the high-pass side; the marker arrays hold the
 * envelope pair first, then the LFO pair.
 */
#include "sulvex/editor/CMultiDisplay.h"

#include <cmath>
#include <cstring>

#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

using Tenro::CColor;
using Tenro::CDrawContext;
using Tenro::CPoint;
using Tenro::CRect;

namespace {

// Moves a coordinate to a pixel centre: 10.2 becomes 10.5. Applying it again is not neutral, since
// 10.5 becomes 11.5; rectangles built from snapped edges thus shift by one more pixel.
double snap(double v) { return std::floor(v + 0.5) + 0.5; }

CRect snapped(const CRect& r) { return CRect(snap(r.left), snap(r.top), snap(r.right), snap(r.bottom)); }

}  // namespace

void CMultiDisplay::CInfo::createObject() {
    // The new display is handed over as a plain pointer in createdView; nothing here deletes it.
    auto* display = new CMultiDisplay(size, properties, sampleRate);
    if (visibleProperty) display->setVisibleProperty(visibleProperty);
    createdView = display;
}

CMultiDisplay::CMultiDisplay(const CRect& size, Tenro::ParameterProperty* const properties[kNumProperties],
                             float sampleRate)
    : CControl(size),
      m_curves(static_cast<int>((snap(size.right - 23) - snap(size.left + 22)) / plotStepSize)) {
    for (int i = 0; i < 2; ++i) {
        m_curveDirty[i].store(true);
        // No frequency rounds to -1, so the first one reported marks its curve for calculation.
        m_lastHz[i].store(-1);
    }
    for (int i = 0; i < 4; ++i) {
        m_markers[i].store(0.0f);
        m_markerDirty[i].store(true);
        m_markerShown[i].store(false);
    }
    // The display lies on pixel centres; the mouse keeps the record's rectangle.
    CRect s = snapped(size);
    setViewSize(s, false);
    setMouseableArea(size);
    const double L = s.left, T = s.top, R = s.right, B = s.bottom;
    const double h = (B - T) - 42;
    // Two bars at the left edge and two at the right, in the order of m_meters: input left and
    // right, then output left and right.
    const double lefts[4] = {L, L + 10, R - 22, R - 12};
    for (int i = 0; i < 4; ++i) m_bars[i] = snapped(CRect(lefts[i], T + 14, lefts[i] + 8, T + 14 + h));
    CRect plot(L + 22, T + 15, R - 23, B - 27);
    // A display narrower than 45 units would yield a plot with its edges reversed; swapping them
    // keeps the width positive.
    if (plot.left > plot.right) std::swap(plot.left, plot.right);
    if (plot.top > plot.bottom) std::swap(plot.top, plot.bottom);
    m_plot = snapped(plot);
    // The analyser ignores samples until it is switched on.
    m_analyser.setEnabled(true);
    setSampleRate(sampleRate);
    // Sized once for the curves, with spare room, so that drawing them does not have to resize it.
    m_points.resize(static_cast<size_t>(std::max(m_curves.size(), 0)) + 10);
    m_faint = kDisplayColorBand;
    m_faint.alpha = 30;
    if (properties)
        for (int i = 0; i < kNumProperties; ++i) m_props[i] = properties[i];
    // The whole table is filled before the first registration, because a notification arriving
    // during it is compared with these entries.
    for (auto* p : m_props)
        if (p) p->AddListener(this, true);
    if (m_props[kLPFreq] && m_props[kHPFreq]) {
        m_markers[0].store(m_props[kLPFreq]->getValue());
        m_markers[1].store(m_props[kHPFreq]->getValue());
    }
}

CMultiDisplay::~CMultiDisplay() {
    for (auto* p : m_props)
        if (p) p->ForgetListener(this);
}

void CMultiDisplay::setSampleRate(float hz) {
    // Written as a negated range test so that NaN is refused too. A refused rate leaves analyser
    // and curves as they were.
    if (!(hz >= 8000.0f && hz <= 192000.0f)) return;
    m_analyser.setSampleRate(hz);
    m_curves.setSampleRate(hz);
    m_curveDirty[0].store(true);
    m_curveDirty[1].store(true);
}

float CMultiDisplay::value(int i) const { return m_props[i] ? m_props[i]->getValue() : 0.0f; }

void CMultiDisplay::setInputVU(float left, float right) {
    // One time stamp serves both channels, so the pair ages in step.
    const long now = Tenro::Tenro_getTicks();
    m_meters[0].feed(left, now);
    m_meters[1].feed(right, now);
}

void CMultiDisplay::setOutputVU(float left, float right) {
    const long now = Tenro::Tenro_getTicks();
    m_meters[2].feed(left, now);
    m_meters[3].feed(right, now);
}

void CMultiDisplay::copyFFTBuffer(float** channels, long frames) {
    // The array must have two entries; copyData itself turns away a null channel.
    if (channels) m_analyser.copyData(channels[0], channels[1], frames);
}

void CMultiDisplay::setEnvelopeFrequencies(float lowPass, float highPass) {
    const float v[2] = {lowPass, highPass};
    for (int i = 0; i < 2; ++i)
        if (std::fabs(v[i] - m_markers[i].load()) > 0.5f) {
            m_markers[i].store(v[i]);
            m_markerDirty[i].store(true);
        }
}

void CMultiDisplay::setLFOFrequencies(float lowPass, float highPass) {
    const float v[2] = {lowPass, highPass};
    for (int i = 0; i < 2; ++i)
        if (std::fabs(v[i] - m_markers[2 + i].load()) > 0.5f) {
            m_markers[2 + i].store(v[i]);
            m_markerDirty[2 + i].store(true);
        }
}

void CMultiDisplay::reset() {
    m_analyser.reset();
    for (auto& m : m_meters) m.reset();
}

void CMultiDisplay::parameterChanged(Tenro::ParameterProperty* p) {
    for (int side = 0; side < 2; ++side) {
        if (p && p == m_props[side == 0 ? kLPFreq : kHPFreq]) {
            // Compares in whole hertz, with 0.1 added against values just below a number: 440.95
            // counts as 441. A move from 440.2 to 440.6 therefore does not recalculate the curve.
            const int k = static_cast<int>(std::floor(p->getValue() + 0.1f));
            if (k != m_lastHz[side].load()) {
                m_lastHz[side].store(k);
                m_curveDirty[side].store(true);
            }
        }
        const int shape[3] = {side == 0 ? kLPRes : kHPRes, side == 0 ? kLPWidth : kHPWidth,
                              side == 0 ? kLPSlope : kHPSlope};
        for (int s : shape)
            if (p && p == m_props[s]) {
                // A new shape changes the curve and also touches this side's envelope and LFO
                // markers, at indexes side and 2 + side.
                m_curveDirty[side].store(true);
                m_markerDirty[side].store(true);
                m_markerDirty[2 + side].store(true);
            }
    }
    // Listed in marker order, so i indexes both arrays. A strength of exactly zero hides the
    // marker.
    const int strengths[4] = {kEnvLPStrength, kEnvHPStrength, kLFOLPStrength, kLFOHPStrength};
    for (int i = 0; i < 4; ++i)
        if (p && p == m_props[strengths[i]]) m_markerShown[i].store(p->getValue() != 0.0f);
    CControl::parameterChanged(p);
}

void CMultiDisplay::drawVUBar(CDrawContext* context, const CRect& r, float level, float hold) {
    const Sulvex::VuBar bar(r.bottom - r.top, level, hold);
    context->setLineWidth(0.75);
    double y = snap(r.top);
    const double x0 = snap(r.left), x1 = snap(r.right);
    for (int i = bar.segments - 1; i >= 0; --i, y += 2.0) {
        CColor c = kDisplayColor2;
        switch (bar.segment(i)) {
            case Sulvex::VuSegment::Lit:
                c = kDisplayColor5;
                break;
            case Sulvex::VuSegment::Over:
                c = {200, 50, 50, kDisplayColor5.alpha};
                break;
            case Sulvex::VuSegment::ZeroMark:
                c = kDisplayColor3;
                break;
            case Sulvex::VuSegment::Unlit:
                break;
        }
        context->setFrameColor(c);
        context->moveTo(CPoint(x0, y));
        context->lineTo(CPoint(x1, y));
    }
}

void CMultiDisplay::drawCurve(CDrawContext* context, const std::vector<double>& values) {
    // Bounded by the point count for which m_points was sized; an empty curve gives n = 0.
    const int n = std::min<int>(static_cast<int>(values.size()), m_curves.size());
    for (int i = 0; i < n; ++i)
        m_points[i] =
            CPoint(m_plot.left + i * plotStepSize, Sulvex::curveY(values[i], m_plot.top, m_plot.height()));
    context->drawPolygon(m_points.data(), n, Tenro::kDrawStroked, false);
    ++m_lastCurvesDrawn;
}

// Merges the two curves point by point before mapping them to the plot height. Both arrays must
// hold at least n values.
void CMultiDisplay::drawMagnitude(CDrawContext* context, const CRect& r, const double* a, const double* b, int n) {
    n = std::min<int>(n, static_cast<int>(m_points.size()));
    for (int i = 0; i < n; ++i)
        m_points[i] = CPoint(r.left + i * plotStepSize, Sulvex::curveY(Sulvex::sumDb(a[i], b[i]), r.top, r.height()));
    context->drawPolygon(m_points.data(), n, Tenro::kDrawStroked, false);
    ++m_lastCurvesDrawn;
}

void CMultiDisplay::drawFrequencies(CDrawContext* context) {
    m_lastCurvesDrawn = 0;
    if (!m_props[kLPFreq] || !m_props[kHPFreq]) return;
    const bool notch = value(kMode) >= 0.5f;
    // The flag is cleared before the parameter values are read. A change that arrives during the
    // calculation raises it again and is picked up by the next draw.
    if (m_curveDirty[1].exchange(false))
        m_curves.plotFilters(false, value(kHPFreq), value(kHPRes), value(kHPWidth),
                             Sulvex::slopeFromValue(value(kHPSlope)), m_highCurve, false);
    if (m_curveDirty[0].exchange(false))
        m_curves.plotFilters(true, value(kLPFreq), value(kLPRes), value(kLPWidth),
                             Sulvex::slopeFromValue(value(kLPSlope)), m_lowCurve, false);
    const Tenro::ClipScope clip(context, m_plot);
    context->setLineWidth(2.0);
    // The faint single curves lie underneath in both modes. On top come either the two curves
    // again or one merged curve, so m_lastCurvesDrawn ends at 4 or 3.
    context->setFrameColor(m_faint);
    drawCurve(context, m_lowCurve);
    drawCurve(context, m_highCurve);
    context->setFrameColor(kDisplayColorBand);
    if (notch) {
        drawCurve(context, m_lowCurve);
        drawCurve(context, m_highCurve);
    } else {
        drawMagnitude(context, m_plot, m_lowCurve.data(), m_highCurve.data(),
                      static_cast<int>(std::min(m_lowCurve.size(), m_highCurve.size())));
    }
}

void CMultiDisplay::draw(CDrawContext* context) {
    if (!context) return;
    for (int i = 0; i < 4; ++i) drawVUBar(context, m_bars[i], m_meters[i].levelDb(), m_meters[i].holdDb());
    // The grid image is built from a draw that covers the whole plot and its labels; one made
    // under a narrower clip (a host still sizing its window) is built again at the next draw.
    CRect clip = context->getClipRect();
    // Removing the offset brings the clip into the coordinates of m_plot, so the two can be
    // compared.
    clip.offset(-context->getOffset().x, -context->getOffset().y);
    const CRect grid(m_plot.left, m_plot.top, m_plot.right, m_plot.bottom + 12);
    const bool covered = clip.left <= grid.left && clip.top <= grid.top && clip.right >= grid.right &&
                         clip.bottom >= grid.bottom;
    // Uses the verdict of the previous draw; the one for this draw is stored afterwards. While the
    // clip stays too narrow the grid is rebuilt each time, and once more at the first draw that
    // covers it.
    m_analyser.drawGrid(context, m_plot, m_gridRefresh);
    m_gridRefresh = !covered;
    // The order sets the layering: spectrum over the grid, filter curves over the spectrum.
    m_analyser.draw(context, &m_plot);
    drawFrequencies(context);
    setDirty(false);
}

bool CMultiDisplay::isTypeOf(const char* s) const {
    // Checks for null before strcmp, which must not be given one.
    return (s && std::strcmp(s, "CMultiDisplay") == 0) || CControl::isTypeOf(s);
}

// Builds an independent display showing the same state. The analyser cannot be copied, so its
// state is taken over in the body, and m_gridRefresh starts true to have the grid image built
// afresh for the copy.
CMultiDisplay::CMultiDisplay(const CMultiDisplay& other)
    : CControl(other),
      m_meters{other.m_meters[0], other.m_meters[1], other.m_meters[2], other.m_meters[3]},
      m_plot(other.m_plot),
      m_curves(other.m_curves.size()),
      m_lowCurve(other.m_lowCurve),
      m_highCurve(other.m_highCurve),
      m_points(other.m_points),
      m_faint(other.m_faint),
      m_lastCurvesDrawn(other.m_lastCurvesDrawn),
      m_gridRefresh(true) {
    for (int i = 0; i < 4; ++i) {
        m_bars[i] = other.m_bars[i];
        m_markers[i].store(other.m_markers[i].load());
        m_markerDirty[i].store(other.m_markerDirty[i].load());
        m_markerShown[i].store(other.m_markerShown[i].load());
    }
    m_analyser.copyStateFrom(other.m_analyser);
    // Set directly rather than through the display's own setSampleRate, which would mark both
    // copied curves for recalculation.
    m_curves.setSampleRate(other.m_analyser.getSampleRate());
    for (int i = 0; i < 2; ++i) {
        m_lastHz[i].store(other.m_lastHz[i].load());
        m_curveDirty[i].store(other.m_curveDirty[i].load());
    }
    // The copy follows the same properties from here on; its state is the original's already.
    for (int i = 0; i < kNumProperties; ++i) {
        m_props[i] = other.m_props[i];
        // Registers without the immediate notification; the destructor removes this registration
        // as it does the original's.
        if (m_props[i]) m_props[i]->AddListener(this, false);
    }
}

Tenro::CView* CMultiDisplay::newCopy() const { return new CMultiDisplay(*this); }
