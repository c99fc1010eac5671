/*
 * Shows a section's dials beside two scrolling level graphs, one low and one high. Incoming levels
 * are gathered into peaks; after a set number of updates the peaks are appended to the histories
 * and the outlines are marked stale, and the next draw rebuilds the polygons. The zoom dial sets
 * that number through parameterChanged. Histories, peaks and counters are relaxed atomics, so
 * levels can arrive while the window draws. The history length is fixed in the constructor from
 * the width of the low graph.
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

const Tenro::CColor kEnvelopeTint = {50, 63, 60, 255};

// How many level updates make one history point: 1 to 15.
const Arbel::ParameterPropertySetup kZoomSetup = {
    "PPZOOM", "Zoom", "Zoom", "", 1.0f, 15.0f, 10.0f, 10.0f, 0, 0.0f,
    ParameterProperty::kDisplayInteger, -1, 0};

// A level as a share of a graph's height: 0..1, and 0 for what is not a number.
float heightShare(float level)
{
    // Written as a negation because every comparison with NaN is false. A test for level <= 0
    // would let NaN through, and the next line would turn it into 1.
    if (!(level > 0.0f))
        return 0.0f;
    return level < 1.0f ? level : 1.0f;
}

} // namespace

CEnvelopeWindow::CEnvelopeWindow(const CInfo* info) : CSectionWindow<8>(info)
{
    setBorderColor(kEnvelopeTint);
    setFontSize(10);

    const CRect& w = getViewSize();
    Tenro_MiniDial::CInfo row = dialRow(16, 93, 35);

    // A slot without a property gets no dial and does not move the row on, so the next dial takes
    // its place.
    for (int slot = 0; slot < kNumSlots; ++slot) {
        ParameterProperty* p = info->properties[slot];
        if (!p)
            continue;
        m_properties[slot] = p;
        row.property = p;
        row.snap = slot == kLPStrength || slot == kHPStrength || slot == kBoost;
        makeDial(slot, row, info->frame);
        const CRect graphRow(w.right - 90, row.size.top - 10, w.right - 10, row.size.bottom + 10);
        // The high graph copies its left and right edges from the low one, so the low one must be
        // placed first. Equal widths let one history length serve both.
        if (slot == kLPRelease)
            m_lowGraph = graphRow;
        else if (slot == kHPRelease)
            m_highGraph = CRect(m_lowGraph.left, graphRow.top, m_lowGraph.right, graphRow.bottom);
        row.size.offset(0, slot == kLPStrength || slot == kHPStrength ? 19 : 14);
        // After this slot the row jumps to a second column at a fixed place in the window;
        // offset() moves by a difference, hence the subtractions.
        if (slot == kHPStrength)
            row.size.offset(w.left + 100 - row.size.left, w.top + 103 - row.size.top);
    }
    // Snapped before the width is read below, since that width sets the number of history points.
    m_lowGraph = snapRect(m_lowGraph);
    m_highGraph = snapRect(m_highGraph);

    m_zoom.setup(&kZoomSetup);
    // The row settings are reused for the zoom dial, so whatever is not overwritten here carries
    // over from the last dial.
    row.property = &m_zoom;
    row.displayFlags = Tenro_MiniDial::kShowLabel | Tenro_MiniDial::kLabelLeft;
    row.textSize = 8;
    row.knobRect = CRect(0, 0, 9, 9);
    row.knobOffset = CPoint(30, 1);
    row.size.offset(w.left + 120 - row.size.left, w.top + 55 - row.size.top);
    m_zoomDial.reset(new Tenro_MiniDial(&row));
    m_zoomDial->setFrame(info->frame);
    m_zoom.AddListener(this, true);

    // One history point per pixel of width. Without a width the length is 0, and only the graph
    // frames are drawn.
    m_historySize = m_lowGraph.width() > 0 ? static_cast<int>(m_lowGraph.width()) : 0;
    m_lowHistory.reset(new std::atomic<float>[m_historySize]);
    m_highHistory.reset(new std::atomic<float>[m_historySize]);
    m_lowOutline.assign(size_t(m_historySize) + 10, CPoint());
    m_highOutline.assign(size_t(m_historySize) + 10, CPoint());
    // Gives the new arrays their first values, so it must come after they are allocated.
    reset();
}

CEnvelopeWindow::~CEnvelopeWindow()
{
    // Listener and dial both refer to m_zoom, so they are detached while it still exists.
    m_zoom.ForgetListener(this);
    m_zoomDial.reset();
}

void CEnvelopeWindow::reset()
{
    m_updateCount.store(0, std::memory_order_relaxed);
    for (int i = 0; i < m_historySize; ++i) {
        m_lowHistory[i].store(0.0f, std::memory_order_relaxed);
        m_highHistory[i].store(0.0f, std::memory_order_relaxed);
    }
    for (int i = 0; i < m_historySize + 2; ++i) {
        m_lowOutline[size_t(i)] = CPoint();
        m_highOutline[size_t(i)] = CPoint();
    }
    m_outlineStale.store(true, std::memory_order_relaxed);
}

// The peaks and the count are read and then written in separate steps, so this needs one calling
// thread at a time.
void CEnvelopeWindow::setEnvelopeValues(float lowPass, float highPass)
{
    // Keeps the highest level since the last history point, so a short spike still shows at a slow
    // zoom. NaN never passes the comparison.
    if (lowPass > m_lowPeak.load(std::memory_order_relaxed))
        m_lowPeak.store(lowPass, std::memory_order_relaxed);
    if (highPass > m_highPeak.load(std::memory_order_relaxed))
        m_highPeak.store(highPass, std::memory_order_relaxed);

    // With a decimation of 10, nine calls only raise the peaks and the tenth writes a point. If
    // the zoom drops below the current count, the next call writes at once.
    const int count = m_updateCount.load(std::memory_order_relaxed) + 1;
    if (count < m_decimation.load(std::memory_order_relaxed)) {
        m_updateCount.store(count, std::memory_order_relaxed);
        return;
    }
    const int n = m_historySize;
    if (n > 0) {
        // Shifts towards index 0, where the oldest point falls out. Going upwards, each value is
        // read before it is overwritten; the newest goes in at n - 1.
        for (int i = 1; i < n; ++i) {
            m_lowHistory[i - 1].store(m_lowHistory[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
            m_highHistory[i - 1].store(m_highHistory[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        m_lowHistory[n - 1].store(m_lowPeak.load(std::memory_order_relaxed), std::memory_order_relaxed);
        m_highHistory[n - 1].store(m_highPeak.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    m_lowPeak.store(0.0f, std::memory_order_relaxed);
    m_highPeak.store(0.0f, std::memory_order_relaxed);
    m_outlineStale.store(true, std::memory_order_relaxed);
    m_updateCount.store(0, std::memory_order_relaxed);
}

// Graph 0 is the low history and any other number the high one. An index outside the history reads
// as 0.
float CEnvelopeWindow::history(int graph, int i) const
{
    if (i < 0 || i >= m_historySize)
        return 0.0f;
    return (graph == 0 ? m_lowHistory : m_highHistory)[i].load(std::memory_order_relaxed);
}

void CEnvelopeWindow::parameterChanged(ParameterProperty* property)
{
    if (property && property == &m_zoom) {
        // Adding 0.1 before rounding down keeps a value just under a whole number from losing a
        // step: 2.95 gives 3, while 2.5 gives 2.
        m_decimation.store(static_cast<int>(std::floor(property->getValue() + 0.1f)), std::memory_order_relaxed);
        return;
    }
    CSectionWindow<8>::parameterChanged(property);
}

Tenro_MiniDial* CEnvelopeWindow::dialAt(const CPoint& where) const
{
    if (Tenro_MiniDial* d = CSectionWindow<8>::dialAt(where))
        return d;
    return m_zoomDial && m_zoomDial->getViewSize().pointInside(where) ? m_zoomDial.get() : nullptr;
}

// y grows downwards, so a level of 0.5 in a graph 32 high lies 16 above the bottom. The two bottom
// corners after the n points close the shape for filling.
void CEnvelopeWindow::buildOutline(std::vector<CPoint>& outline, const std::atomic<float>* levels, const CRect& r)
{
    const int n = m_historySize;
    for (int i = 0; i < n; ++i)
        outline[size_t(i)] = CPoint(r.left + i, r.bottom - heightShare(levels[i].load(std::memory_order_relaxed)) * r.height());
    outline[size_t(n)] = CPoint(r.right, r.bottom);
    outline[size_t(n) + 1] = CPoint(r.left, r.bottom);
}

void CEnvelopeWindow::drawControls(Tenro::CDrawContext* context)
{
    drawDials(context);
    if (m_zoomDial)
        m_zoomDial->draw(context);
    context->drawRect(m_lowGraph, Tenro::kDrawStroked);
    context->drawRect(m_highGraph, Tenro::kDrawStroked);
    if (m_historySize <= 0)
        return;
    // The flag is cleared before the outlines are built, so an update arriving meanwhile sets it
    // again and the next draw rebuilds them.
    if (m_outlineStale.exchange(false, std::memory_order_relaxed)) {
        buildOutline(m_lowOutline, m_lowHistory.get(), m_lowGraph);
        buildOutline(m_highOutline, m_highHistory.get(), m_highGraph);
    }
    context->setFillColor(kDisplayColor4);
    // The outline vectors are longer than needed; only the n points and the two corners are drawn.
    context->drawPolygon(m_lowOutline.data(), m_historySize + 2, Tenro::kDrawFilledAndStroked, true);
    context->drawPolygon(m_highOutline.data(), m_historySize + 2, Tenro::kDrawFilledAndStroked, true);
}

bool CEnvelopeWindow::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CEnvelopeWindow") == 0 || Tenro_AttachedWindow::isTypeOf(s);
}
