/*
 * Runs the plugin's window: it builds the controls on opening, shows one of four centre panes and
 * either the keyboard or the effect view, and carries values between plugin and controls. The
 * controls are held in one array indexed by row, and those of hidden panes stay in it while off
 * the frame. Other threads either pass a gate that close shuts before it releases the controls, or
 * leave a request that the next idle call carries out on the main thread. A timer moves the
 * arpeggiator's step marker.
 */
#include "sarn/editor/QebEditor.h"

#include "sarn/editor/SarnKnobs.h"
#include "sarn/editor/MenuButtons.h"
#include "sarn/editor/EditorLayout.h"
#include "sarn/plugin/VstSynth.h"
#include "platform/WaitPause.h"

#include <algorithm>
#include <cstring>

namespace VSTGUI {

namespace {

// The pictures the editor loads with itself (137, the step marker, is the builder's).
constexpr int kOwnBitmaps[] = {114, 112, 113, 134, 123, 122, 135, 116, 117, 118, 119, 130, 125,
                               131, 120, 121, 126, 127, 138, 139, 140, 141, 142, 143};

// The rows of the keyboard view and of the effect view.
constexpr int kKeyboardRows[] = {112, 113, 346, 347};

bool isEffectViewRow(int r) {
    return (r >= 79 && r <= 110) || (r >= 116 && r <= 121) || (r >= 323 && r <= 328);
}

}  // namespace

// ---- CSarnTimer -------------------------------------------------------------------------------------

CSarnTimer::CSarnTimer(QebEditor* editor) : m_pEditor(editor) {
    // The timer has a period of 40 ms and is left stopped until start() is called.
    m_pTimer = new CVSTGUITimer(this, 40);
    m_pTimer->stop();
}

CSarnTimer::~CSarnTimer() {
    if (m_pTimer) m_pTimer->forget();
}

void CSarnTimer::start() {
    if (m_pTimer) m_pTimer->start();
}

void CSarnTimer::stop() {
    if (m_pTimer) m_pTimer->stop();
}

CMessageResult CSarnTimer::notify(CBaseObject*, IdStringPtr message) {
    if (message != CVSTGUITimer::kMsgTimer) return kMessageUnknown;
    // With the arpeggiator off, the marker stays where it is. With it on but no key held, the
    // marker goes to step 0.
    if (!m_pEditor || !m_pEditor->plugin()->arpOnShown()) return kMessageNotified;
    const VstSynth* p = m_pEditor->plugin();
    m_pEditor->UpdateArpStep(p->keyDownShown() ? p->arpStepShown() : 0);
    return kMessageNotified;
}

// ---- QebEditor: construction ----------------------------------------------------------------------

QebEditor::QebEditor(VstSynth* plugin) : PluginGUIEditor(plugin), SarnEditorActions(plugin), m_pPlugin(plugin) {
    m_mainThread.store(std::this_thread::get_id());
    for (int n : kOwnBitmaps) m_pBitmaps[n - kFirstBitmap] = new CBitmap(n);
    CBitmap* back = bitmap(114);
    rect.left = 0;
    rect.top = 0;
    // The window takes the size of the background picture; the layout's 840 x 610 serves only when
    // that picture did not load.
    rect.right = static_cast<VstInt16>(back && back->isLoaded() ? back->getWidth() : sarn::kEditorWidth);
    rect.bottom = static_cast<VstInt16>(back && back->isLoaded() ? back->getHeight() : sarn::kEditorHeight);
    // Each editor has its own copy of the control table, with the rectangles filled in from the
    // layout. setControlRect changes this copy while layoutRow reads the fixed layout, so placing
    // the effect controls again starts from the same offsets and does not add up.
    for (int r = 0; r < kNumCtlRows; ++r) {
        m_CtlInf[r] = g_CtlInf[static_cast<size_t>(r)];
        for (int k = 0; k < 4; ++k) m_CtlInf[r].rect[k] = sarn::g_config[static_cast<size_t>(r)][static_cast<size_t>(k)];
    }
    // "Arp Range" is reached only through automation and MIDI: built, never shown.
    m_CtlInf[70].pane = 1;
}

QebEditor::~QebEditor() {
    // The window closes first, so the controls are released before the editor gives up its
    // references to their pictures.
    close();
    if (m_pTimer) m_pTimer->forget();
    m_pTimer = nullptr;
    releaseLearnMenu();
    for (CBitmap*& b : m_pBitmaps)
        if (b) {
            b->forget();
            b = nullptr;
        }
}

// Gives null for a number out of range and also for one in range whose picture is not loaded, so
// callers must expect null.
CBitmap* QebEditor::bitmap(int number) const {
    return number >= kFirstBitmap && number <= kLastBitmap ? m_pBitmaps[number - kFirstBitmap] : nullptr;
}

void QebEditor::layoutRow(int row, int32_t out[4]) const {
    for (int k = 0; k < 4; ++k)
        out[k] = row >= 0 && row < kNumCtlRows ? sarn::g_config[static_cast<size_t>(row)][static_cast<size_t>(k)] : 0;
}

void QebEditor::setControlRect(int row, const int32_t r[4]) {
    if (row < 0 || row >= kNumCtlRows) return;
    for (int k = 0; k < 4; ++k) m_CtlInf[row].rect[k] = r[k];
}

bool QebEditor::isMeridelHost() const { return m_pPlugin->isOwnHost(); }

float QebEditor::patchValue(int index) const {
    return index >= 0 && index < kNumPatchParams ? m_pPlugin->getParameter(index) : 0.0f;
}

// ---- Opening and closing ----------------------------------------------------------------------------

bool QebEditor::open(void* window) {
    // Opening an editor that is already open first closes the old window, so its controls are
    // released before the new ones are made.
    close();
    PluginGUIEditor::open(window);
    m_mainThread.store(std::this_thread::get_id());
    m_pPlugin->needIdle();
    if (m_pTimer) m_pTimer->forget();
    m_pTimer = new CSarnTimer(this);
    m_pTimer->start();
    CRect size(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    frame = new CFrame(size, window, this);
    // Without a platform window the frame is dropped and set to null, which makes a later close()
    // return at once. The editor has not gone live, so the gate still turns other threads away.
    if (!frame->getPlatformControl()) {
        frame->forget();
        frame = nullptr;
        m_pTimer->stop();
        return false;
    }
    initFrontView();
    // Set only after the controls are built, so a thread that passes the gate does not meet a
    // half-filled array.
    m_bLive.store(true, std::memory_order_seq_cst);
    return true;
}

bool QebEditor::initFrontView() {
    if (m_pTooltips) m_pTooltips->forget();
    m_pTooltips = new CTooltipSupport(frame, 1000);
    frame->setBackground(bitmap(114));
    setKnobMode(kLinearMode);
    m_pValueDisplay = new CMyParamDisplay(CRect(10, 10, 100, 20));
    addAllViews();
    // The four panes are spread over the switch's range from 0 to 1: pane 2 gives 0.667. The bank
    // below uses steps of 0.5.
    if (CControl* c = m_pControls[343]) c->setValue(static_cast<float>(m_nPane) / 3.0f);
    if (CControl* c = m_pControls[352]) c->setValue(static_cast<float>(m_pPlugin->bankIndex()) * 0.5f);
    UpdateAllPresetNames();
    createLearnMenu();
    // Added after the other views so that it lies on top of them; it starts hidden.
    frame->addView(m_pValueDisplay);
    frame->redraw();
    m_pValueDisplay->setBackColor(MakeCColor(45, 55, 65, 210));
    m_pValueDisplay->setFontColor(kWhiteCColor);
    m_pValueDisplay->setFont(kNormalFontSmall);
    m_pValueDisplay->setVisible(false);
    if (CControl* c = m_pControls[346]) c->setValue(0.5f);
    return true;
}

void QebEditor::close() {
    if (!frame) return;
    // Calls from the audio thread finish before the controls go. The gate is sequentially
    // consistent on both sides (this store and load, the caller's increment and load): with
    // release and acquire, each load may pass the store before it, and close could see no call
    // in flight while a caller still sees the editor live.
    m_bLive.store(false, std::memory_order_seq_cst);
    platform::WaitPause pause;
    while (m_nInFlight.load(std::memory_order_seq_cst) != 0) pause();
    if (m_pTimer) m_pTimer->stop();
    // Controls of the panes and views not shown are the editor's to release.
    std::vector<CControl*> unattached;
    // The list must be made before removeAll, because afterwards no control is a child of the
    // frame. The frame releases its own children, and the loop after it releases the rest, so each
    // control is released once.
    for (CControl* c : m_pControls)
        if (c && !frame->isChild(c)) unattached.push_back(c);
    frame->removeAll(true);
    for (CControl* c : unattached) c->forget();
    for (COptionMenu*& m : m_pDestMenus)
        if (m) {
            m->forget();
            m = nullptr;
        }
    frame->forget();
    frame = nullptr;
    // The controls are gone by now, and null entries keep later calls from using the old pointers.
    clearControls();
    m_pValueDisplay = nullptr;
    m_pArpMarker = nullptr;
    if (m_pTooltips) m_pTooltips->forget();
    m_pTooltips = nullptr;
    // A window opened again starts with the first pane and the keyboard view, and a program change
    // still waiting is dropped.
    m_nPane = 0;
    m_nFxKbView = 0;
    m_nPendingProgram.store(-1);
    PluginGUIEditor::close();
}

void QebEditor::clearControls() { std::fill(std::begin(m_pControls), std::end(m_pControls), nullptr); }

// When this returns true, the caller must call leaveFromAnyThread, or close() would wait forever.
// When it returns false, the count is already taken back and nothing more is due.
bool QebEditor::enterFromAnyThread() {
    m_nInFlight.fetch_add(1, std::memory_order_seq_cst);
    if (m_bLive.load(std::memory_order_seq_cst)) return true;
    m_nInFlight.fetch_sub(1, std::memory_order_seq_cst);
    return false;
}

void QebEditor::idle() {
    if (!frame) return;
    // Reading and clearing in one exchange means that a request arriving meanwhile is kept for the
    // next call. Of several program changes between two calls, only the last is shown.
    const int program = m_nPendingProgram.exchange(-1);
    if (program >= 0) setProgram(program, true);
    if (m_bMatrixRefreshWanted.exchange(false)) UpdateMM();
    if (m_bArpPointerWanted.exchange(false)) ShowArpPointer();
    // The matrix amounts and the fingerings word their values after the engine's ids.
    const uint32_t ids = m_pPlugin->engineIdsChanges();
    if (ids != m_nEngineIdsDrawn) {
        m_nEngineIdsDrawn = ids;
        for (int r = 160; r < 184; ++r)
            if (CControl* c = m_pControls[r]) c->setDirty(true);
        for (int r = 288; r < 320; ++r)
            if (CControl* c = m_pControls[r]) c->setDirty(true);
    }
    PluginGUIEditor::idle();
}

// ---- Host gestures and the echo of changes -------------------------------------------------------

void QebEditor::beginEdit(long tag) { m_pPlugin->beginEdit(static_cast<VstInt32>(tag)); }

void QebEditor::endEdit(long tag) { m_pPlugin->endEdit(static_cast<VstInt32>(tag)); }

void QebEditor::setParameter(long index, float value) {
    // Accepts rows 0 to 328 and row 346; the editor's other controls, such as the pane switch at
    // 343, are not reached from here.
    if (index < 0 || (index > 328 && index != 346)) return;
    if (!enterFromAnyThread()) return;
    if (CControl* c = m_pControls[index]) c->setValue(value);
    leaveFromAnyThread();
}

void QebEditor::setProgram(int program, bool full) {
    if (program < 0 || program >= VstSynth::kNumPluginPrograms) return;
    // Only the number is stored: whatever the caller passed as full, idle shows the program with
    // full set to true.
    if (!onMainThread()) {
        // A program change from MIDI: the next idle tick shows it.
        m_nPendingProgram.store(program);
        return;
    }
    if (!frame) return;
    if (CControl* c = m_pControls[354]) c->setValue(0.0f);
    const preset& record = m_pPlugin->record(program);
    for (int r = 0; r < kNumPatchParams; ++r)
        if (CControl* c = m_pControls[r]) c->setValue(loadRecordParam(record, r));
    // Must follow the loop above, which gives the menus the raw stored ids; this replaces them
    // with table rows. The effect boxes are then placed in the program's effect order.
    UpdateMM();
    RebuildFxControls();
    if (full && m_pControls[352]) {
        UpdateAllPresetNames();
        m_pControls[352]->setValue(static_cast<float>(m_pPlugin->bankIndex()) * 0.5f);
        // The bend controls run from 0 to 1 over 64 steps, so a range of 32 shows as 0.5.
        if (CControl* c = m_pControls[340]) c->setValue(static_cast<float>(m_pPlugin->bendUpRange()) / 64.0f);
        if (CControl* c = m_pControls[341]) c->setValue(static_cast<float>(m_pPlugin->bendDownRange()) / 64.0f);
    }
    frame->redraw();
    m_pPlugin->updateDisplay();
}

void QebEditor::UpdateMM() {
    if (!onMainThread()) {
        m_bMatrixRefreshWanted.store(true);
        return;
    }
    if (!frame) return;
    SarnEditorActions::UpdateMM();
}

// ---- Panes and views ----------------------------------------------------------------------------------

void QebEditor::paneRows(int pane, int* rows, int& count) const {
    count = 0;
    auto run = [&](int first, int n) {
        for (int k = 0; k < n; ++k) rows[count++] = first + k;
    };
    switch (pane) {
    case 0:
        for (int r : {123, 331, 344, 340, 341, 321, 332, 349, 352, 351, 322, 356, 355}) rows[count++] = r;
        break;
    case 1:
    case 2: {
        // Pane 1 shows slots 1 to 12 and pane 2 slots 13 to 24: for pane 2, the first run covers
        // rows 140 to 151.
        const int s = pane == 1 ? 0 : 12;
        // The background comes first because the rows are added in list order and later views lie
        // on top.
        rows[count++] = 122;
        rows[count++] = 353;
        run(128 + s, 12);
        run(192 + s, 12);
        run(160 + s, 12);
        run(224 + s, 12);
        break;
    }
    case 3:
        for (int r : {71, 72, 73, 114, 125, 354}) rows[count++] = r;
        run(256, 65);
        break;
    default: break;
    }
}

void QebEditor::changeTVView(int n) {
    if (!frame || n < 0 || n > 3) return;
    int rows[80];
    int count = 0;
    paneRows(m_nPane, rows, count);
    // Passing false keeps the control alive after it leaves the frame: the array still points to
    // it, and it can be added again or released by close().
    for (int k = 0; k < count; ++k)
        if (CControl* c = m_pControls[rows[k]]; c && frame->isChild(c)) frame->removeView(c, false);
    if (m_nPane == 3) HideArpPointer();
    // The new pane is set before ShowArpPointer is called, since that returns without effect
    // unless the pane is 3.
    m_nPane = n;
    paneRows(m_nPane, rows, count);
    for (int k = 0; k < count; ++k)
        if (CControl* c = m_pControls[rows[k]]; c && !frame->isChild(c)) frame->addView(c);
    if (m_nPane == 3) ShowArpPointer();
    frame->redraw();
}

void QebEditor::changeFxKbView(int v) {
    if (!frame) return;
    auto remove = [this](int r) {
        if (CControl* c = m_pControls[r]; c && frame->isChild(c)) frame->removeView(c, false);
    };
    auto add = [this](int r) {
        if (CControl* c = m_pControls[r]; c && !frame->isChild(c)) frame->addView(c);
    };
    // 0 shows the keyboard and any other value the effects. The child tests in remove and add make
    // a repeated call for the same view harmless to the frame's list.
    if (v == 0) {
        for (int r = 0; r < kNumControls; ++r)
            if (isEffectViewRow(r)) remove(r);
        for (int r : kKeyboardRows) add(r);
    } else {
        for (int r : kKeyboardRows) remove(r);
        // The boxes first, their knobs and switches on top.
        for (int r = 323; r <= 328; ++r) add(r);
        for (int r = 0; r < kNumControls; ++r)
            if (isEffectViewRow(r) && (r < 323 || r > 328)) add(r);
    }
    m_nFxKbView = v == 0 ? 0 : 1;
    // The views just added lie above the value display, so it is taken out and added again to come
    // back on top.
    if (m_pValueDisplay) {
        frame->removeView(m_pValueDisplay, false);
        frame->addView(m_pValueDisplay);
    }
    frame->redraw();
}

// ---- The arpeggiator's step marker --------------------------------------------------------------------

void QebEditor::ShowArpPointer() {
    // Off the main thread only a flag is set, because showing the marker touches views; idle calls
    // this again.
    if (!onMainThread()) {
        m_bArpPointerWanted.store(true);
        return;
    }
    if (m_nPane != 3 || !m_pArpMarker) return;
    m_pArpMarker->setVisible(true);
    if (m_pTimer) m_pTimer->start();
}

void QebEditor::HideArpPointer() {
    if (m_pArpMarker) m_pArpMarker->setVisible(false);
    // The timer serves only the marker, so it rests while the marker is hidden.
    if (m_pTimer) m_pTimer->stop();
}

void QebEditor::UpdateArpStep(int step) {
    if (!m_pArpMarker || !frame) return;
    step = std::clamp(step, 0, 31);
    CRect r;
    // The 32 steps stand in four columns of eight, 80 pixels apart, with rows 15 pixels apart.
    // Step 13 is column 1, row 5, so the marker goes to 341, 325.
    r.left = 261 + 80 * (step / 8);
    r.top = 250 + 15 * (step % 8);
    r.right = r.left + 9;
    r.bottom = r.top + 10;
    m_pArpMarker->setViewSize(r);
    frame->redraw();
}

// ---- The keyboard's marks from MIDI -------------------------------------------------------------------

void QebEditor::PressKeyFromEngine(int note, bool held) {
    // Only notes 24 to 83, five octaves, are passed on; others return before the gate is entered.
    if (note < 24 || note > 83) return;
    if (!enterFromAnyThread()) return;
    SarnEditorActions::PressKeyFromEngine(note, held);
    leaveFromAnyThread();
}

void QebEditor::KbUpdate() {
    if (!enterFromAnyThread()) return;
    // The calling thread only marks the keyboard as dirty and does no drawing itself.
    if (CControl* c = m_pControls[347]) c->setDirty(true);
    leaveFromAnyThread();
}

}  // namespace VSTGUI

// Each call makes a new editor, and no pointer to it is kept here.
SarnEditorLink* createQebEditor(VstSynth* plugin) { return new VSTGUI::QebEditor(plugin); }
