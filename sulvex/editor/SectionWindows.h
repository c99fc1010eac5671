#pragma once
// The five section windows of the effect's editor, each a pop-up window with a column of mini
// dials bound to the effect's section parameters:
// - CDistWindow: drive and rate reduction, with a padlock on "Rate" while it is linked to the
//   low-pass filter;
// - CRingModWin: ring modulator; while its frequency is linked, the frequency dial shows the
//   effective frequency the effect reports;
// - CEnvelopeWindow: the two envelope followers, with a scrolling level history of each;
// - CLFOWindow: the LFO, with a picture of one cycle of its shape;
// - CLimiterWindow: the output limiter, with a gain-reduction meter.
// Threads: everything runs on the main thread, except CEnvelopeWindow::setEnvelopeValues and
// CLimiterWindow::setGR, which the editor calls from the audio thread after each block. They only
// store into preallocated atomics; drawing reads them.

#include "sulvex/editor/Tenro_AttachedWindow.h"
#include "sulvex/editor/Tenro_MiniDial.h"
#include "sulvex/effect/dsp/LFO.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/gui/toolkit/CBitmap.h"

#include <atomic>
#include <memory>
#include <vector>

// The common part of the concrete windows: a fixed number of owned dials (null where the record
// gives no property), the routing of presses to them and the forwarding of moves and releases.
template <int N>
class CSectionWindow : public Tenro_AttachedWindow
{
public:
    static constexpr int kNumSlots = N;

    class CInfo : public Tenro_AttachedWindow::CInfo
    {
    public:
        Tenro::ParameterProperty* properties[N] = {};
    };

    explicit CSectionWindow(const CInfo* info) : Tenro_AttachedWindow(info) {}
    ~CSectionWindow() override = default;

    long onMouseUp(Tenro::CPoint& where, const long& buttons) override
    {
        return forwardMouseUp(where, buttons);
    }
    long onMouseMoved(Tenro::CPoint& where, const long& buttons) override
    {
        return forwardMouseMoved(where, buttons);
    }
    // Copies of section windows are not made: their dials belong to the original.
    CView* newCopy() const override { return nullptr; }

    Tenro_MiniDial* dial(int slot) const { return slot >= 0 && slot < N ? m_dials[slot].get() : nullptr; }
    Tenro::ParameterProperty* property(int slot) const { return slot >= 0 && slot < N ? m_properties[slot] : nullptr; }
    Tenro_MiniDial* capturedDial() const { return m_capturedDial; }

protected:
    Tenro_MiniDial* dialAt(const Tenro::CPoint& where) const override
    {
        for (const auto& d : m_dials)
            if (d && d->getViewSize().pointInside(where))
                return d.get();
        return nullptr;
    }
    // The record of a first dial row: the rows' text size, flags and 12 x 12 knob; the row `width`
    // pixels wide at (5, top) in the window, its knob at knobX.
    Tenro_MiniDial::CInfo dialRow(double top, double width, double knobX) const
    {
        const Tenro::CRect& w = getViewSize();
        Tenro_MiniDial::CInfo row;
        row.size = Tenro::CRect(w.left + 5, w.top + top, w.left + 5 + width, w.top + top + 12);
        row.textSize = 10;
        row.displayFlags = 91;
        row.knobRect = Tenro::CRect(0, 0, 12, 12);
        row.knobOffset = Tenro::CPoint(knobX, 0);
        return row;
    }
    // Ends the listening of a window that listens to all of its properties.
    void forgetProperties()
    {
        for (Tenro::ParameterProperty* p : m_properties)
            if (p)
                p->ForgetListener(this);
    }
    // Builds the dial of a slot from the row record and gives it the record's frame.
    Tenro_MiniDial* makeDial(int slot, const Tenro_MiniDial::CInfo& row, Tenro::CFrame* frame)
    {
        m_dials[slot].reset(new Tenro_MiniDial(&row));
        m_dials[slot]->setFrame(frame);
        return m_dials[slot].get();
    }
    // The column of dials of the drive and ring-modulator windows: slot by slot, each present
    // property is stored and listened to (notified at once) and gets a dial from the row record,
    // then the row moves down 14 pixels, 5 more after the dial of slot 1. Only snapSlot's dial
    // has the detent (-1: none).
    void makeDialColumn(const CInfo* info, Tenro_MiniDial::CInfo row, int snapSlot)
    {
        for (int slot = 0; slot < N; ++slot) {
            Tenro::ParameterProperty* p = info->properties[slot];
            if (!p)
                continue;
            m_properties[slot] = p;
            p->AddListener(this, true);
            row.property = p;
            row.snap = slot == snapSlot;
            makeDial(slot, row, info->frame);
            row.size.offset(0, slot == 1 ? 19 : 14);
        }
    }
    // True when `property` is the link of `slot`: the lock flag follows it (on from 0.5) and the
    // window redraws.
    bool followLink(Tenro::ParameterProperty* property, int slot, bool& locked)
    {
        if (!property || property != m_properties[slot])
            return false;
        locked = property->getValue() >= 0.5f;
        setDirty(true);
        return true;
    }
    // The padlock's place: 10 x 12 pixels, 30 pixels into the window and `top` pixels down.
    Tenro::CRect lockRectAt(double top) const
    {
        const Tenro::CRect& w = getViewSize();
        return Tenro::CRect(w.left + 30, w.top + top, w.left + 40, w.top + top + 12);
    }
    void drawDials(Tenro::CDrawContext* context)
    {
        for (const auto& d : m_dials)
            if (d)
                d->draw(context);
    }

    std::unique_ptr<Tenro_MiniDial> m_dials[N];
    Tenro::ParameterProperty* m_properties[N] = {};
};

class CDistWindow : public CSectionWindow<6>
{
public:
    enum { kDriveLevel, kDrivePrePost, kRateLevel, kRatePrePost, kRateLink, kRateLinkAmount };

    class CInfo : public CSectionWindow<6>::CInfo
    {
    public:
        void createObject() override { createdView = new CDistWindow(this); }
    };

    explicit CDistWindow(const CInfo* info);
    ~CDistWindow() override;

    void parameterChanged(Tenro::ParameterProperty* property) override;
    void drawControls(Tenro::CDrawContext* context) override;
    bool isTypeOf(const char* s) const override;
    const char* getClassName() const override { return "CDistWindow"; }

    bool isRateLocked() const { return m_rateLock; }
    Tenro::CRect lockRect() const;

private:
    bool m_rateLock = false;
};

class CRingModWin : public CSectionWindow<4>
{
public:
    enum { kFrequency, kMix, kFrequencyLink, kLinkAmount };

    class CInfo : public CSectionWindow<4>::CInfo
    {
    public:
        void createObject() override { createdView = new CRingModWin(this); }
    };

    explicit CRingModWin(const CInfo* info);
    ~CRingModWin() override;

    // The effect's current ring-modulator frequency in Hz; shown while the frequency is linked.
    void setRingModFreq(float hz);
    void parameterChanged(Tenro::ParameterProperty* property) override;
    void drawControls(Tenro::CDrawContext* context) override;
    bool isTypeOf(const char* s) const override;
    const char* getClassName() const override { return "CRingModWin"; }

    bool isFrequencyLocked() const { return m_frequencyLock; }
    float getEffectiveFrequency() const { return m_effectiveFrequency; }
    Tenro::ParameterProperty* displayProperty() { return &m_display; }
    Tenro::CRect lockRect() const;

private:
    Tenro::ParameterProperty m_display;
    bool m_frequencyLock = false;
    float m_effectiveFrequency = 200.0f;
};

class CEnvelopeWindow : public CSectionWindow<8>
{
public:
    enum { kLPAttack, kLPRelease, kLPStrength, kHPAttack, kHPRelease, kHPStrength, kArea, kBoost };

    class CInfo : public CSectionWindow<8>::CInfo
    {
    public:
        void createObject() override { createdView = new CEnvelopeWindow(this); }
    };

    explicit CEnvelopeWindow(const CInfo* info);
    ~CEnvelopeWindow() override;

    // Audio thread: one level update of each follower (1 fills a graph's height).
    void setEnvelopeValues(float lowPass, float highPass);
    // Empties both histories; the next point comes after a full decimation count.
    void reset();
    void parameterChanged(Tenro::ParameterProperty* property) override;
    void drawControls(Tenro::CDrawContext* context) override;
    bool isTypeOf(const char* s) const override;
    const char* getClassName() const override { return "CEnvelopeWindow"; }

    Tenro::ParameterProperty* zoomProperty() { return &m_zoom; }
    Tenro_MiniDial* zoomDial() const { return m_zoomDial.get(); }
    const Tenro::CRect& graph(int i) const { return i == 0 ? m_lowGraph : m_highGraph; }
    int historySize() const { return m_historySize; }
    float history(int graph, int i) const;
    int decimation() const { return m_decimation.load(std::memory_order_relaxed); }
    // The outline point i of a graph as last built by drawing.
    const Tenro::CPoint& outlinePoint(int graph, int i) const { return (graph == 0 ? m_lowOutline : m_highOutline)[i]; }

protected:
    Tenro_MiniDial* dialAt(const Tenro::CPoint& where) const override;

private:
    void buildOutline(std::vector<Tenro::CPoint>& outline, const std::atomic<float>* levels, const Tenro::CRect& r);

    Tenro::CRect m_lowGraph;
    Tenro::CRect m_highGraph;
    std::unique_ptr<Tenro_MiniDial> m_zoomDial;
    Tenro::ParameterProperty m_zoom;
    int m_historySize = 0;
    std::unique_ptr<std::atomic<float>[]> m_lowHistory;
    std::unique_ptr<std::atomic<float>[]> m_highHistory;
    std::atomic<int> m_updateCount{0};
    std::atomic<int> m_decimation{5};
    std::atomic<float> m_lowPeak{0.0f};
    std::atomic<float> m_highPeak{0.0f};
    std::atomic<bool> m_outlineStale{true};
    std::vector<Tenro::CPoint> m_lowOutline;
    std::vector<Tenro::CPoint> m_highOutline;
};

class CLFOWindow : public CSectionWindow<7>
{
public:
    enum { kRate, kShape, kSync, kLPStrength, kHPStrength, kShift, kBPM };

    class CInfo : public CSectionWindow<7>::CInfo
    {
    public:
        void createObject() override { createdView = new CLFOWindow(this); }
    };

    explicit CLFOWindow(const CInfo* info);
    ~CLFOWindow() override;

    void parameterChanged(Tenro::ParameterProperty* property) override;
    void drawControls(Tenro::CDrawContext* context) override;
    // One cycle of the shape into rect, starting at the Shift parameter's phase; the factor is
    // not used.
    void drawShape(Tenro::CDrawContext* context, Tenro::CRect& rect, float factor, int shape);
    bool isTypeOf(const char* s) const override;
    const char* getClassName() const override { return "CLFOWindow"; }

    const Tenro::CRect& shapeGraph() const { return m_shapeGraph; }
    bool isShapeStale() const { return m_shapeStale; }
    Tenro::CBitmap& shapeBitmap() { return m_bitmap; }
    // The points of the last cycle drawn.
    const std::vector<Tenro::CPoint>& shapePoints() const { return m_points; }

private:
    Tenro::CRect m_shapeGraph;
    DSP::Generators::LFO m_generator;
    Tenro::CBitmap m_bitmap;
    bool m_shapeStale = true;
    std::vector<Tenro::CPoint> m_points;
};

class CLimiterWindow : public CSectionWindow<4>
{
public:
    enum { kRelease, kOnOff, kOutGain, kGlobal };

    class CInfo : public CSectionWindow<4>::CInfo
    {
    public:
        void createObject() override { createdView = new CLimiterWindow(this); }
    };

    explicit CLimiterWindow(const CInfo* info);
    ~CLimiterWindow() override;

    // Audio thread: one meter update with the limiter's gain as a linear factor (1 = none).
    virtual void setGR(float gain);
    void drawControls(Tenro::CDrawContext* context) override;
    bool isTypeOf(const char* s) const override;
    const char* getClassName() const override { return "CLimiterWindow"; }

    float meterGain() const { return m_meterGain.load(std::memory_order_relaxed); }
    const Tenro::CRect& meterRect() const { return m_meterRect; }
    // The reduction bar's length in pixels for the current meter gain (24 dB across 100).
    float barLength() const;

private:
    Tenro::CRect m_meterRect;
    std::atomic<float> m_meterGain{1.0f};
    float m_riseCoefficient = 0.01f;
    float m_fallCoefficient = 1.0f;
};
