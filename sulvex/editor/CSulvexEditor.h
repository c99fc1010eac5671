#pragma once
// The Sulvex editor: a fixed 534 x 488 face of shared bitmaps with eight filmstrip knobs and their
// readouts, two slope selectors, the main display, the section windows and their close-all cross,
// the filter-link button, the filter-mode switch and the preset controls. Every control is bound
// to one of the effect's properties; the editor lays the face out, keeps three properties of its
// own, relays the meter data of the render to the display and paces the redraw.
//
// Threads: everything runs on the main thread except updateData (the render, every slice) and
// reset (either thread). updateData passes through a feed gate that close shuts before the views
// can be freed; reset only asks: the next feed resets the meters and the analyser's samples (the
// render's side of the display), the next idle the rest on the main thread.

#include <atomic>

#include "sulvex/editor/CPresetInterface.h"
#include "sulvex/editor/EditorFeedGate.h"
#include "sulvex/editor/SulvexDisplayMath.h"
#include "sulvex/framework/ParameterChangeListener.h"
#include "sulvex/framework/ParameterProperty.h"
#include "sulvex/framework/editor/CTenrosaEditor.h"
#include "sulvex/gui/toolkit/CFrame.h"

namespace Sulvex {
class CSulvex;
}
class CMultiDisplay;
class CXButton;
class Tenro_AttachedWindow;
class CEnvelopeWindow;
class CLimiterWindow;
class CRingModWin;

// The editor's frame: a pointer move that no view takes clears the hover readout text.
class CMyFrame : public Tenro::CFrame {
public:
    CMyFrame(const Tenro::CRect& size, void* systemWindow, Tenro::VSTGUIEditorInterface* owner);

    long onMouseMoved(Tenro::CPoint& where, const long& buttons) override;
    void draw(Tenro::CDrawContext* context) override;

    Arbel::ParameterProperty* readoutProperty = nullptr;
    const char* defaultReadoutText = "";
};

class CSulvexEditor : public CTenrosaEditor, public Arbel::ParameterChangeListener {
public:
    static constexpr int kWidth = 534;
    static constexpr int kHeight = 488;
    // Knob kinds: the 87-pixel dial with its readout inside, the 87-pixel width dial with its
    // readout above, the 54-pixel resonance dial inside the width dial.
    enum KnobKind { kBigKnob = 0, kWidthKnob = 1, kSmallKnob = 2 };
    // The section windows in the close-all button's order.
    enum Section { kEnvelope, kLFO, kRingMod, kDistortion, kLimiter, kNumSections };

    // effect: the CSulvex that owns the editor (null builds unbound controls).
    explicit CSulvexEditor(void* effect);
    ~CSulvexEditor() override;

    void close() override;
    void idle() override;
    void prepeareGUI() override;
    Tenro::CFrame* getNewCreateFrame(const Tenro::CRect& size, void* systemWindow,
                                     Tenro::VSTGUIEditorInterface* owner) override;
    void parameterChanged(Arbel::ParameterProperty*) override {}

    // Render thread: hands the slice's peaks and samples to the display (and the windows).
    void updateData();
    // Any thread: the display's meters and samples are reset at the next feed; its sample rate
    // (and the section windows) at the next idle.
    void reset();

    void addKnob(int x, int y, Arbel::ParameterProperty* property, int kind, bool useSnap);

    // --- inspection ---
    Arbel::ParameterProperty* readoutProperty() { return &READOUT; }
    Arbel::ParameterProperty* pageLeftProperty() { return &PAGELEFT; }
    Arbel::ParameterProperty* pageRightProperty() { return &PAGERIGHT; }
    CMultiDisplay* getDisplay() const { return m_display; }
    CXButton* getCloseAllButton() const { return m_closeAll; }
    Tenro_AttachedWindow* getSectionWindow(int i) const { return i >= 0 && i < kNumSections ? m_windows[i] : nullptr; }
    long getRedrawCount() const { return m_redraws; }
    bool isFeedLive() const { return m_feed.isLive(); }
    CPresetInterface& presetInterface() { return m_presetInterface; }
    Tenro::CView* getPresetNameField() const { return m_presetNameField; }
    Tenro::CView* getPresetBrowser() const { return m_presetBrowser; }

    static const char* const kEmptyText;

private:
    Arbel::ParameterProperty* parameter(int index) const;
    void resetViews();

    // --- attachment points of the section windows (CSulvexEditorSections.cpp) ---
    // Builds the five windows into the frame and fills m_windows and the typed pointers below.
    void addSectionWindows();
    // Render thread, inside the feed gate: the envelope values and the limiter's gain reduction.
    void feedSectionWindows();
    // Main thread, at the redraw pace: the ring modulator's frequency.
    void idleSectionWindows();
    // Main thread: resets the envelope window.
    void resetSectionWindows();

    // --- attachment point of the preset controls (CSulvexEditorPresets.cpp) ---
    // Builds the preset-name field and the preset browser.
    void addPresetControls();

    Sulvex::CSulvex* m_effect;
    Arbel::ParameterProperty READOUT;
    char m_readoutText[100] = {};
    Arbel::ParameterProperty PAGELEFT;
    Arbel::ParameterProperty PAGERIGHT;
    Sulvex::RedrawPacer m_redrawPacer;  // the last redraw pass, in tick milliseconds
    bool m_busy = false;
    // Views, owned by the frame; null between a close and the next open.
    CMultiDisplay* m_display = nullptr;
    CEnvelopeWindow* m_envelopeWindow = nullptr;
    CLimiterWindow* m_limiterWindow = nullptr;
    CRingModWin* m_ringModWindow = nullptr;
    Tenro_AttachedWindow* m_windows[kNumSections] = {};
    CXButton* m_closeAll = nullptr;
    Tenro::CView* m_presetNameField = nullptr;
    Tenro::CView* m_presetBrowser = nullptr;
    // The preset folder model; outlives the browser, which the frame owns.
    CPresetInterface m_presetInterface;

    Sulvex::EditorFeedGate m_feed;
    std::atomic<bool> m_resetPending{false};      // taken by the render's feed
    std::atomic<bool> m_rateCheckPending{false};  // taken by idle
    long m_redraws = 0;
};
