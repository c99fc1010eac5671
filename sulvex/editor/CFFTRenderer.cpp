/*
 * Turns stereo audio into a smoothed dB spectrum and draws it over a cached frequency grid on a
 * logarithmic axis. copyData collects the mono mix and hands a full frame to analyseFFT, which
 * publishes its result through the atomic m_spectrum; drawContent reads that array back by way of
 * levelAtColumn. The grid, the spectrum columns and getFreqFromPoint share axisSteps, so they keep
 * to one frequency scale. An analyser starts switched off, and copyData drops its input until
 * setEnabled(true) has been called.
 */
#include "sulvex/editor/CFFTRenderer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/effect/dsp/AlignedMemory.h"
#include "sulvex/effect/dsp/RealFFT.h"
#include "sulvex/gui/toolkit/CDrawContext.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

namespace FFTRENDERER {

namespace {

// Only the unit in which the axis is counted: positions are divided by axisSteps, so the ratio
// itself cancels out of them.
constexpr float kQ = 1.02f;

// Axis length in steps of the factor 1.02 from 25 Hz to 18 kHz.
float axisSteps() {
    const double k = 1.0 / std::log(static_cast<double>(kQ));
    // Both ends are divided by 10, which cancels in the difference: log(1800) - log(2.5) =
    // log(720), about 332.2 steps. gridX has to divide its frequency by the same 10.
    const float a = static_cast<float>(std::log(1800.0) * k);
    const float b = static_cast<float>(k * std::log(2.5));
    return a - b;
}

}  // namespace

CFFTRenderer::CFFTRenderer() {
    // Either allocation may fail. The pointer is then null and copyData refuses input, which is
    // why analyseFFT can use both buffers unchecked.
    m_frame = static_cast<float*>(DSP::aligned_malloc(sizeof(float) * kLength, 16));
    m_scratch = static_cast<float*>(DSP::aligned_malloc(sizeof(float) * kLength, 16));
    if (m_frame) std::memset(m_frame, 0, sizeof(float) * kLength);
    if (m_scratch) std::memset(m_scratch, 0, sizeof(float) * kLength);
    for (int n = 0; n < kLength; ++n) {
        // Blackman window 0.42 - 0.5 cos x + 0.08 cos 2x, written in cos x alone.
        const float c = static_cast<float>(std::cos(n * 0.0030694603353434917));
        // Since cos 2x = 2c*c - 1, the constant becomes 0.42 - 0.08 = 0.34 and the square term
        // 0.16. The first sample (c = 1) gets weight 0.16 - 0.5 + 0.34 = 0, and the middle of the
        // frame (c near -1) gets about 1.
        m_window[n] = c * (c * 0.16f - 0.5f) + 0.34f;
    }
    // The cleared value lies below the drawing floor, so the first analysis counts as a rise and
    // replaces it at once.
    for (auto& s : m_spectrum) s.store(kClearedDb, std::memory_order_relaxed);
}

CFFTRenderer::~CFFTRenderer() {
    DSP::aligned_free(m_frame);
    DSP::aligned_free(m_scratch);
}

void CFFTRenderer::copyStateFrom(const CFFTRenderer& other) {
    setSampleRate(other.getSampleRate());
    setEnabled(other.isEnabled());
    // The scratch buffer is left out because analyseFFT refills it from the frame. Frame, write
    // position and count belong together; taking over only some of them would put later samples in
    // the wrong place.
    if (m_frame && other.m_frame) std::memcpy(m_frame, other.m_frame, sizeof(float) * kLength);
    m_write = other.m_write;
    m_collected = other.m_collected;
    for (int i = 0; i < kLength; ++i) m_spectrum[i].store(other.spectrumAt(i), std::memory_order_relaxed);
    m_gridDirty = true;
}

void CFFTRenderer::reset() {
    if (m_frame) std::memset(m_frame, 0, sizeof(float) * kLength);
    for (auto& s : m_spectrum) s.store(kClearedDb, std::memory_order_relaxed);
}

void CFFTRenderer::setSampleRate(float hz) {
    // NaN, infinity, zero and negative rates are ignored and the previous rate stays, so
    // levelAtColumn never divides by a zero bin width.
    if (std::isfinite(hz) && hz > 0.0f) m_sampleRate.store(hz, std::memory_order_relaxed);
}

void CFFTRenderer::copyData(const float* left, const float* right, long frames) {
    if (frames < 1 || !m_frame || !m_scratch || !left || !right || !isEnabled()) return;
    for (long j = 0; j < frames; ++j) {
        // m_write runs down while m_collected runs up, so m_write = kLength - 1 - m_collected
        // holds between samples. Averaging the channels keeps a signal that is equal in both at
        // its own level.
        m_frame[m_write] = (left[j] + right[j]) * 0.5f;
        --m_write;
        // The count carries over between calls: with blocks of 512 frames the fourth call
        // completes a frame. After the last sample m_write is -1, so it must be set back before
        // the next store. Frames do not overlap.
        if (++m_collected >= kLength) {
            analyseFFT();
            m_write = kLength - 1;
            m_collected = 0;
        }
    }
}

void CFFTRenderer::analyseFFT() {
    for (int n = 0; n < kLength; ++n) m_scratch[n] = m_window[n] * m_frame[n];
    DSP::Analyse::FFT::realfft_radix2(m_scratch, kLength);
    // A bin's level joins its real and imaginary parts (entries k and 2048 - k), so a steady
    // tone reads steadily; entries above the Nyquist bin are not drawn and stay at the floor.
    for (int i = 0; i < kLength; ++i) {
        float magnitude;
        if (i == 0 || i == kLength / 2)
            magnitude = std::fabs(m_scratch[i]);
        else if (i < kLength / 2)
            magnitude =
                std::sqrt(m_scratch[i] * m_scratch[i] + m_scratch[kLength - i] * m_scratch[kLength - i]);
        else
            magnitude = 0.0f;
        // A magnitude of zero gives minus infinity here, which fails the comparison below and
        // becomes the floor; NaN takes the same way.
        const float d = 20.0f * std::log10(magnitude);
        // The 15 dB lift applies only to levels that reach the floor: -40 dB is shown as -25 dB,
        // while -71 dB becomes -70 dB.
        const float target = d >= kFloorDb ? d + 15.0f : kFloorDb;
        const float old = m_spectrum[i].load(std::memory_order_relaxed);
        // A fall from -20 towards -70 gives -20 + (-50 * 0.3) = -35 on the first analysis, then
        // -45.5. The speed on screen therefore depends on the sample rate, as one step is taken
        // per 2048 samples.
        const float next = old >= target ? old + (target - old) * 0.3f : target;
        m_spectrum[i].store(next, std::memory_order_relaxed);
    }
    m_analyses.fetch_add(1, std::memory_order_relaxed);
}

// Raises the step ratio to the matching share of axisSteps. Halfway along the axis this gives the
// geometric mean of the ends, about 671 Hz. The negated test also catches a NaN width.
float CFFTRenderer::getFreqFromPoint(float point, float points) {
    if (!(points > 0.0f)) return 25.0f;
    return static_cast<float>(25.0 * std::pow(static_cast<double>(kQ), axisSteps() / points * point));
}

// Inverse of getFreqFromPoint: counts the steps from 25 Hz to hz and scales them to w1. Only the
// upper end is limited, so a frequency below 25 Hz gives a negative position.
double CFFTRenderer::gridX(double hz, double w1) {
    if (hz > 18000.0) hz = 18000.0;
    const double k = 1.0 / std::log(static_cast<double>(kQ));
    return w1 * (std::log(hz / 10.0) * k - std::log(2.5) * k) / axisSteps();
}

// Converts the level to a gain g and places it at 4/3 * g / (g + 1) of the height. 0 dB (g = 1)
// lies two thirds up and -24 dB about 8 % up; the top edge is reached at g = 3, about 9.5 dB. This
// scale is separate from the 70 dB one of the spectrum.
double CFFTRenderer::gridLevelY(double levelDb, double bottom, double h1) {
    const double g = std::pow(10.0, levelDb * 0.05);
    return bottom - (1.3333334 * g / (g + 1.0)) * h1;
}

float CFFTRenderer::levelAtColumn(int x, int w) const {
    if (w < 1) return 0.0f;
    const float bin = getSampleRate() / static_cast<float>(kLength);
    const float step = axisSteps() / static_cast<float>(w);
    const float f = 25.0f * std::pow(kQ, step * static_cast<float>(x));
    // At 44100 Hz an entry spans about 21.5 Hz, so column 0 (25 Hz) is at position 1.16: 84 % of
    // entry 1 and 16 % of entry 2.
    const float pos = f / bin;
    int i = static_cast<int>(std::floor(pos));
    const float frac = pos - static_cast<float>(i);
    if (i >= kLength) i = kLength - 1;
    // Positions at or above the Nyquist bin have no spectrum: they read the floor.
    const auto entry = [this](int k) { return (k > 0 && k < kLength / 2) ? spectrumAt(k) : kFloorDb; };
    const float lo = entry(i);
    const float hi = i + 1 < kLength / 2 ? entry(i + 1) : lo;
    const float v = (1.0f - frac) * lo + frac * hi;
    if (v > 0.0f) return 70.0f;
    // Cleared entries at -200 dB end here, and the self-comparison turns NaN into an empty column
    // as well.
    if (v < kFloorDb || !(v == v)) return 0.0f;
    return v + 70.0f;
}

void CFFTRenderer::draw(Tenro::CDrawContext* context, const Tenro::CRect* rect) {
    if (rect) m_drawRect = *rect;
    drawContent(context, rect);
}

void CFFTRenderer::drawContent(Tenro::CDrawContext* context, const Tenro::CRect* rect) {
    if (!context || !rect) return;
    const Tenro::CRect& r = *rect;
    const int w = static_cast<int>(r.right - r.left);
    const int h = static_cast<int>(r.bottom - r.top);
    if (w < 1) return;
    // The buffer only grows, so after a narrower draw it can hold old points at its end.
    // drawPolygon is therefore given w + 2, not the vector's size.
    if (m_outline.size() < static_cast<size_t>(w) + 6) m_outline.resize(static_cast<size_t>(w) + 6);
    for (int x = 0; x < w; ++x)
        m_outline[x] = Tenro::CPoint(static_cast<float>(r.left) + x,
                                     r.bottom - levelAtColumn(x, w) * (1.0f / 70.0f) * h);
    // The two bottom corners close the outline so that the area under the curve can be filled.
    m_outline[w] = Tenro::CPoint(r.right, r.bottom);
    m_outline[w + 1] = Tenro::CPoint(r.left, r.bottom);
    context->setFrameColor(kDisplayColor5);
    context->setFillColor(kDisplayColor2);
    context->setLineWidth(0.4);
    const Tenro::ClipScope clip(context, r);
    context->drawPolygon(m_outline.data(), w + 2, Tenro::kDrawFilledAndStroked, true);
}

void CFFTRenderer::drawGrid(Tenro::CDrawContext* context, const Tenro::CRect& rect, bool force) {
    if (!context) return;
    // The flag stays set until an image has really been built, so a draw that leaves early because
    // the bitmap is not loaded tries again next time.
    m_gridDirty = m_gridDirty || force;
    Tenro::CRect g(rect.left, rect.top, rect.right, rect.bottom + 12);
    if (m_gridDirty) {
        m_gridBitmap.setSize(static_cast<int>(g.width()), static_cast<int>(g.height()));
        if (!m_gridBitmap.isLoaded()) return;
        // The source is moved by the context's offset, while the drawing below uses g itself. What
        // lies behind the grid becomes part of the image, so the background must be painted before
        // this call.
        Tenro::CRect source(g.left + context->getOffset().x, g.top + context->getOffset().y,
                            g.right + context->getOffset().x, g.bottom + context->getOffset().y);
        m_gridBitmap.copyFrom(context, source, Tenro::CPoint(0, 0));
        Tenro::CDrawContext* own = m_gridBitmap.getDrawContext();
        own->setClipRect(Tenro::CRect(0, 0, g.width(), g.height()));
        own->setFont(Tenro::kNormalFont);
        own->setFontColor(kDisplayColor5);
        // Receives the height without the 12 extra pixels; the labels are written below its bottom
        // edge, into that strip.
        doDrawGrid(own, Tenro::CRect(0, 0, rect.width(), rect.height()));
        m_gridDirty = false;
    }
    m_gridBitmap.draw(context, g, Tenro::CPoint(0, 0));
}

void CFFTRenderer::doDrawGrid(Tenro::CDrawContext* context, const Tenro::CRect& r) {
    const double w1 = r.width() - 1, h1 = r.height() - 1;
    context->setLineWidth(1.0);
    context->setFrameColor(kDisplayColor1);
    context->drawRect(r, Tenro::kDrawStroked);
    context->setFontColor(kDisplayColor5);
    context->setFont(Tenro::kNormalFont, 8);
    const double majors[] = {25, 50, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    const auto line = [&](double x, const Tenro::CColor& c) {
        // Half a pixel is added so that a line one unit wide covers a single pixel column.
        const double px = std::floor(r.left + x) + 0.5;
        context->setFrameColor(c);
        context->moveTo(Tenro::CPoint(px, r.top));
        context->lineTo(Tenro::CPoint(px, r.bottom));
    };
    for (int m = 0; m < 10; ++m) {
        const double f = majors[m];
        if (m > 0)
            for (int k = 1; k <= 5; ++k)
                line(gridX(majors[m - 1] + k / 6.0 * (f - majors[m - 1]), w1), kDisplayColor1);
        const double x = r.left + gridX(f, w1);
        line(gridX(f, w1), kDisplayColor2);
        char text[32];
        if (f < 1000)
            std::snprintf(text, sizeof text, "%.0f Hz", f);
        else
            std::snprintf(text, sizeof text, "%.0f kHz", f * 0.001);
        const int half = static_cast<int>(context->getStringWidth(text) * 0.5);
        Tenro::CRect box(x - half, r.bottom, x + half, r.bottom + 12);
        const int overLeft = static_cast<int>(box.left - r.left);
        // Labels near the ends are pushed back inside the grid. A 25 Hz label of half width 10
        // would span -10 to 10; overLeft is -10, so it moves to 0 to 20.
        if (overLeft < 0) {
            box.left -= overLeft;
            box.right -= overLeft;
        }
        const int overRight = static_cast<int>(r.right - box.right);
        if (overRight < 0) {
            box.left += overRight;
            box.right += overRight;
        }
        context->drawString(text, box, true, Tenro::kCenterText);
    }
    // Set again because the last vertical line left the colour of the major lines behind.
    context->setFrameColor(kDisplayColor1);
    const double levels[] = {8, 6, 3, 0, -2, -4, -6, -8, -12, -24};
    for (double level : levels) {
        const double y = std::floor(gridLevelY(level, r.bottom, h1)) + 0.5;
        context->moveTo(Tenro::CPoint(r.left, y));
        context->lineTo(Tenro::CPoint(r.right, y));
    }
}

}  // namespace FFTRENDERER
