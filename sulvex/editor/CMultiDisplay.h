#pragma once
// The main display of the Sulvex editor: four level bars (input and output, left and right),
// the spectrum of the processed output and the response curves of the low-pass and high-pass
// filters (faint each, then their serial sum in band-pass mode or both again in notch mode).
// The audio thread feeds levels and samples; parameter changes (any thread) mark curves dirty;
// drawing, on the main thread, recomputes a dirty curve.

#include <atomic>
#include <vector>

#include "sulvex/editor/CFFTRenderer.h"
#include "sulvex/editor/SulvexDisplayMath.h"
#include "sulvex/gui/toolkit/CColor.h"
#include "sulvex/gui/toolkit/CControl.h"
#include "sulvex/gui/toolkit/TenroObjectInfo.h"

class CMultiDisplay : public Tenro::CControl {
public:
    // Property order: low-pass frequency, high-pass frequency, low-pass slope, high-pass slope,
    // low-pass resonance, high-pass resonance, low-pass width, high-pass width, filter mode, and
    // the four strengths (envelope low/high, LFO low/high). Any may be null.
    enum {
        kLPFreq,
        kHPFreq,
        kLPSlope,
        kHPSlope,
        kLPRes,
        kHPRes,
        kLPWidth,
        kHPWidth,
        kMode,
        kEnvLPStrength,
        kEnvHPStrength,
        kLFOLPStrength,
        kLFOHPStrength,
        kNumProperties
    };
    static constexpr double plotStepSize = 2.0;

    // The display's record: its rectangle and the thirteen properties in the order above.
    class CInfo : public Tenro::Tenro_ObjectConstructorInfoBase {
    public:
        void createObject() override;
        Tenro::ParameterProperty* properties[kNumProperties] = {};
        float sampleRate = 44100.0f;
    };

    CMultiDisplay(const Tenro::CRect& size, Tenro::ParameterProperty* const properties[kNumProperties],
                  float sampleRate = 44100.0f);
    // The same settings and state, with arrays of its own, listening to the same properties.
    CMultiDisplay(const CMultiDisplay& other);
    CMultiDisplay& operator=(const CMultiDisplay&) = delete;
    ~CMultiDisplay() override;

    // Audio thread.
    void setInputVU(float left, float right);
    void setOutputVU(float left, float right);
    void copyFFTBuffer(float** channels, long frames);
    // Main thread (the editor's idle).
    void setEnvelopeFrequencies(float lowPass, float highPass);
    void setLFOFrequencies(float lowPass, float highPass);
    void reset();
    void setSampleRate(float hz);
    // Main thread: the analyser's grid image is built again at the next draw.
    void refreshGrid() { m_gridRefresh = true; }

    void parameterChanged(Tenro::ParameterProperty* p) override;
    void draw(Tenro::CDrawContext* context) override;
    bool isTypeOf(const char* s) const override;
    const char* getClassName() const override { return "CMultiDisplay"; }
    CView* newCopy() const override;

    const Sulvex::MeterChannel& meter(int i) const { return m_meters[i]; }
    const Tenro::CRect& barRect(int i) const { return m_bars[i]; }
    const Tenro::CRect& plotRect() const { return m_plot; }
    bool curveDirty(int i) const { return m_curveDirty[i].load(std::memory_order_relaxed); }
    bool markerShown(int i) const { return m_markerShown[i].load(std::memory_order_relaxed); }
    int curveCount() const { return m_curves.size(); }
    // Low-pass (0) or high-pass (1) curve in dB at the plot frequencies, as last computed.
    const std::vector<double>& curve(int i) const { return i == 0 ? m_lowCurve : m_highCurve; }
    // Number of open polylines of the last draw's curves.
    int lastCurvesDrawn() const { return m_lastCurvesDrawn; }
    bool gridDirty() const { return m_analyser.gridDirty(); }

private:
    void drawVUBar(Tenro::CDrawContext* context, const Tenro::CRect& r, float level, float hold);
    void drawFrequencies(Tenro::CDrawContext* context);
    void drawCurve(Tenro::CDrawContext* context, const std::vector<double>& values);
    // The serial sum of two curves (dB, n points) as one open polyline in r.
    void drawMagnitude(Tenro::CDrawContext* context, const Tenro::CRect& r, const double* a, const double* b,
                       int n);
    float value(int i) const;

    Tenro::ParameterProperty* m_props[kNumProperties] = {};
    Sulvex::MeterChannel m_meters[4];
    Tenro::CRect m_bars[4];
    Tenro::CRect m_plot;
    FFTRENDERER::CFFTRenderer m_analyser;
    Sulvex::FilterCurves m_curves;
    std::vector<double> m_lowCurve, m_highCurve;
    std::vector<Tenro::CPoint> m_points;
    std::atomic<float> m_markers[4];
    std::atomic<bool> m_markerDirty[4];
    std::atomic<bool> m_markerShown[4];
    std::atomic<int> m_lastHz[2];
    std::atomic<bool> m_curveDirty[2];
    Tenro::CColor m_faint;
    int m_lastCurvesDrawn = 0;
    bool m_gridRefresh = false;
};
