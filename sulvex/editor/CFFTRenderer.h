#pragma once
// The spectrum analyser of the Sulvex display: the effect's processed output, mixed to mono, is
// cut into frames of 2048 samples (newest sample at index 0); each full frame is windowed
// (Blackman), transformed with the real radix-2 FFT and folded into a dB spectrum that rises at
// once and falls 30 % of the gap per analysis. Drawing maps the spectrum onto a logarithmic axis
// from 25 Hz to 18 kHz and a level axis from -70 dB to 0 dB.
//
// Threads: copyData (and the analysis it triggers) runs on the audio thread; the spectrum entries
// are atomic floats that the main thread reads while drawing. Nothing here allocates after
// construction.

#include <atomic>
#include <cstdint>
#include <vector>

#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CRect.h"

namespace Tenro {
class CDrawContext;
}

namespace FFTRENDERER {

class CFFTRenderer {
public:
    static constexpr int kLength = 2048;
    // Spectrum floor of the drawing, and the value after construction and reset.
    static constexpr float kFloorDb = -70.0f;
    static constexpr float kClearedDb = -200.0f;

    CFFTRenderer();
    ~CFFTRenderer();
    CFFTRenderer(const CFFTRenderer&) = delete;
    CFFTRenderer& operator=(const CFFTRenderer&) = delete;

    // Zeroes the frame buffer and clears the spectrum; the write position and count stay.
    void reset();
    // Main thread: takes over another analyser's rate, switch, collected samples and spectrum
    // (a copy of its display); the grid image is built again at the next draw.
    void copyStateFrom(const CFFTRenderer& other);
    // Audio thread: feeds frames of the two channels; analyses every full frame.
    void copyData(const float* left, const float* right, long frames);
    void setEnabled(bool on) { m_enabled.store(on, std::memory_order_relaxed); }
    bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    // The effect's sample rate (Hz per spectrum entry = rate / 2048); read by the main thread.
    void setSampleRate(float hz);
    float getSampleRate() const { return m_sampleRate.load(std::memory_order_relaxed); }

    // Frequency of point p of `points` along the axis: 25 Hz at 0, 18 kHz at `points`.
    static float getFreqFromPoint(float point, float points);
    // Horizontal position of a frequency on a grid of usable width w1 (above 18 kHz counts as
    // 18 kHz).
    static double gridX(double hz, double w1);
    // Vertical position of a level line on a grid whose bottom is at `bottom` and whose usable
    // height is h1.
    static double gridLevelY(double levelDb, double bottom, double h1);

    // Spectrum entry i in dB (0 <= i < 2048).
    float spectrumAt(int i) const { return m_spectrum[i].load(std::memory_order_relaxed); }
    // Drawn level (0..70, 70 = 0 dB) at column x of a plot w columns wide: the spectrum
    // interpolated at that column's frequency.
    float levelAtColumn(int x, int w) const;

    // Main thread: the frequency grid with its labels, built once into a cached image over what
    // the context shows under rect (extended 12 pixels down for the labels) and drawn from it.
    void drawGrid(Tenro::CDrawContext* context, const Tenro::CRect& rect, bool force);
    // Draws the grid lines and labels into context within r (from 0, 0).
    void doDrawGrid(Tenro::CDrawContext* context, const Tenro::CRect& r);
    bool gridDirty() const { return m_gridDirty; }
    // Main thread: keeps rect as the draw rectangle and draws the spectrum into it.
    void draw(Tenro::CDrawContext* context, const Tenro::CRect* rect);
    // The spectrum as one filled and outlined polygon, clipped to rect.
    void drawContent(Tenro::CDrawContext* context, const Tenro::CRect* rect);
    const Tenro::CRect& drawRect() const { return m_drawRect; }

    // Number of analyses run since construction.
    long analyses() const { return m_analyses.load(std::memory_order_relaxed); }

private:
    void analyseFFT();

    std::atomic<float> m_sampleRate{44100.0f};
    float* m_frame = nullptr;    // kLength mono samples, newest first
    float* m_scratch = nullptr;  // windowed copy transformed in place
    float m_window[kLength];
    int m_write = kLength - 1;
    int m_collected = 0;
    std::atomic<bool> m_enabled{false};
    std::atomic<long> m_analyses{0};
    std::atomic<float> m_spectrum[kLength];
    bool m_gridDirty = true;
    std::vector<Tenro::CPoint> m_outline;  // allocated at the first draw
    Tenro::CRect m_drawRect;               // of the last draw
    Tenro::CBitmap m_gridBitmap;
};

}  // namespace FFTRENDERER
