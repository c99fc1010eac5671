// QebEditor: the editor of SarnWyx. One frame on the background picture, every control of the
// control table built from the table (addAllViews), the four panes of the centre display, the
// keyboard or effect strip at the bottom, the value display that follows a dragged knob and the
// 40 ms timer that moves the arpeggiator's step marker.
//
// Threads: the host's main thread opens, closes, idles and edits. setParameter, ShowArpPointer,
// PressKeyFromEngine and KbUpdate also arrive on the audio thread: there they only store values
// and flags (the idle tick does the rest) and pass a lifetime gate that close waits on.
#pragma once

#include "plugguieditor.h"
#include "cvstguitimer.h"
#include "ctooltipsupport.h"
#include "vstcontrols.h"

#include "sarn/editor/SarnEditorActions.h"
#include "sarn/engine/Patch.h"
#include "sarn/plugin/SarnEditorLink.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class VstSynth;

namespace VSTGUI {

class CMyParamDisplay;
class QebEditor;

// The editor's timer: every 40 ms it moves the arpeggiator's step marker while the arpeggiator
// runs.
class CSarnTimer : public CBaseObject {
public:
    explicit CSarnTimer(QebEditor* editor);
    ~CSarnTimer() override;

    void start();
    void stop();
    bool isRunning() const { return m_pTimer && m_pTimer->isRunning(); }
    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;

private:
    QebEditor* m_pEditor;
    CVSTGUITimer* m_pTimer = nullptr;
};

// The control actions, menus, matrix, effect boxes and keyboard notes come from
// SarnEditorActions, which is also the listener of every control.
class QebEditor : public PluginGUIEditor, public SarnEditorActions, public SarnEditorLink {
public:
    static constexpr int kNumControls = kNumCtlRows;  // 357 control-table rows

    explicit QebEditor(VstSynth* plugin);
    ~QebEditor() override;

    // ---- kit editor (main thread) ----
    void beginEdit(long tag) override;
    void endEdit(long tag) override;
    // Any thread: the control of row index shows the value (rows 0..328 and 346).
    void setParameter(long index, float value) override;
    bool open(void* window) override;
    void close() override;
    void idle() override;
    bool isMeridelHost() const;

    // ---- SarnEditorLink ----
    AEffEditor* vstEditor() override { return this; }
    void setProgram(int program, bool full) override;
    void UpdateAllPresetNames() override { SarnEditorActions::UpdateAllPresetNames(); }
    void UpdateMM() override;
    void ShowArpPointer() override;
    void PressKeyFromEngine(int note, bool held) override;
    void KbUpdate() override;

    // ---- frame, panes and views (main thread) ----
    bool initFrontView();
    long addAllViews();
    void changeTVView(int pane) override;
    void changeFxKbView(int view) override;
    void HideArpPointer();
    void UpdateArpStep(int step);
    void MouseWheel(long index, long value, float opt) {}
    void FxUpdate() {}

    // ---- what the controls read ----
    VstSynth* plugin() const { return m_pPlugin; }
    CBitmap* bitmap(int number) const;
    CControl* control(int row) const override { return row >= 0 && row < kNumControls ? m_pControls[row] : nullptr; }
    // ---- SarnEditorActions ----
    CFrame* editorFrame() const override { return frame; }
    void layoutRow(int row, int32_t out[4]) const override;
    void setControlRect(int row, const int32_t rect[4]) override;
    CBitmap* picture(int number) const override { return bitmap(number); }
    CMyParamDisplay* valueDisplay() const { return m_pValueDisplay; }
    CTextLabel* arpMarker() const { return m_pArpMarker; }
    CSarnTimer* timer() const { return m_pTimer; }
    const CtlInf& row(int r) const { return m_CtlInf[r]; }
    int pane() const { return m_nPane; }
    int fxKbView() const { return m_nFxKbView; }
    // The current patch's value of parameter index (0..328).
    float patchValue(int index) const;

private:
    // The rows each pane of the centre display adds, in order.
    void paneRows(int pane, int* rows, int& count) const;
    void clearControls();
    // The audio thread's entry: false when the editor is closed or closing.
    bool enterFromAnyThread();
    void leaveFromAnyThread() { m_nInFlight.fetch_sub(1, std::memory_order_seq_cst); }
    bool onMainThread() const { return std::this_thread::get_id() == m_mainThread.load(std::memory_order_relaxed); }

    VstSynth* m_pPlugin;
    CtlInf m_CtlInf[kNumCtlRows];
    CControl* m_pControls[kNumControls] = {};
    COptionMenu* m_pDestMenus[8] = {};
    int m_nPane = 0;
    int m_nFxKbView = 0;
    CMyParamDisplay* m_pValueDisplay = nullptr;
    CTextLabel* m_pArpMarker = nullptr;
    CSarnTimer* m_pTimer = nullptr;
    CTooltipSupport* m_pTooltips = nullptr;

    // Pictures by number (those the editor loads; null elsewhere).
    static constexpr int kFirstBitmap = 112, kLastBitmap = 143;
    CBitmap* m_pBitmaps[kLastBitmap - kFirstBitmap + 1] = {};

    // Lifetime gate of the calls that may come from the audio thread.
    std::atomic<bool> m_bLive{false};
    std::atomic<int> m_nInFlight{0};
    std::atomic<bool> m_bArpPointerWanted{false};
    std::atomic<int> m_nPendingProgram{-1};
    std::atomic<bool> m_bMatrixRefreshWanted{false};
    // The engine ids the amount and fingering knobs' words were last drawn with (main thread).
    uint32_t m_nEngineIdsDrawn = 0;
    // The thread that opened the editor (the host's main thread).
    std::atomic<std::thread::id> m_mainThread{};
};

}  // namespace VSTGUI

// Makes the editor of a plug-in (the factory the bundle hands to VstSynth).
SarnEditorLink* createQebEditor(VstSynth* plugin);
