#pragma once

#include "vstgui.h"

#include <atomic>
#include <cstdint>

class VstSynth;
class CLittleRightClickMenu;

// The SarnWyx editor's control actions: the one listener every control reports to, the preset
// menu with its bank and category filters, the mod-matrix menus and sort, the effect boxes'
// layout and reordering, the learn menu, the file menus and the on-screen keyboard's notes.
// The editor derives from it and supplies its controls, frame, layout and views.
//
// Main thread only, except PressKeyFromEngine and KbUpdate (audio thread: flags only).
class SarnEditorActions : public CControlListener {
public:
    static constexpr int kNumKeys = 60;   // on-screen keys, MIDI notes 24..83
    static constexpr int kFirstKeyNote = 24;
    static constexpr long kLearnMenuTag = 358;

    explicit SarnEditorActions(VstSynth* plugin);
    ~SarnEditorActions() override;

    // ---- what the editor supplies ----
    // The control of a control-table row (0..356), null when the row has none or while closed.
    virtual CControl* control(int row) const = 0;
    // The open editor's frame, null while closed.
    virtual CFrame* editorFrame() const = 0;
    // The row's place in the layout table (four words).
    virtual void layoutRow(int row, int32_t out[4]) const = 0;
    // Stores the row's rectangle in the control table.
    virtual void setControlRect(int row, const int32_t rect[4]) = 0;
    // A picture the editor loaded, by resource number (null when it has none).
    virtual CBitmap* picture(int number) const = 0;
    // Centre-display pane 0..3 and bottom strip (0 keyboard, 1 effects).
    virtual void changeTVView(int pane) = 0;
    virtual void changeFxKbView(int view) = 0;

    // ---- the listener ----
    void valueChanged(CControl* control) override;

    // ---- preset menu, destination menus, files ----
    void UpdateAllPresetNames();
    void prevProgram();
    void nextProgram();
    // Sets the destination parameter `tag` to row `row` of the destination table.
    void SetDest(long tag, int row);
    // 0 load bank, 1 save bank, 2 load patch, 3 save patch: a file panel, then the plug-in's load
    // or save.
    void LoadFXB(int mode);
    void setLastDestinationTag(long tag) { m_nLastDestTag = tag; }
    long lastDestinationTag() const { return m_nLastDestTag; }

    // ---- learn menu ----
    // Makes the learn menu ("MIDI Learn", "MIDI Forget"), releasing one made before.
    void createLearnMenu();
    void releaseLearnMenu();
    CLittleRightClickMenu* learnMenu() const { return m_pLearnMenu; }
    // A right click on a learnable control: the learn menu pops up on it.
    void popupLearnMenu(CControl* control);

    // ---- mod matrix and effect boxes ----
    void UpdateMM();
    void sortMM();
    void RebuildFxControls();
    void SwapFx(long tagA, long tagB, bool layout);
    void ShiftFx(long tagFrom, long tagTo, bool layout);

    // ---- on-screen keyboard ----
    void KeyAttack(int key, int velocity);
    void KeyRelease(int key);
    // Audio thread: a MIDI note marks or clears its key.
    void PressKeyFromEngine(int note, bool held);
    // Audio thread: the keyboard redraws at the next idle.
    void KbUpdate();
    bool keyHeld(int key) const { return key >= 0 && key < kNumKeys && m_held[key].load(std::memory_order_relaxed); }
    // Reads and clears the key's redraw flag.
    bool takeKeyRedraw(int key);
    bool keyRedraw(int key) const { return key >= 0 && key < kNumKeys && m_redraw[key].load(std::memory_order_relaxed); }

    // ---- reading the plug-in ----
    VstSynth* plugin() const { return m_plugin; }
    // The current patch's parameter i (0..328).
    float patchParam(int i) const;

protected:
    VstSynth* m_plugin;
    CLittleRightClickMenu* m_pLearnMenu = nullptr;
    long m_nLastDestTag = 192;
    std::atomic<bool> m_held[kNumKeys];
    std::atomic<bool> m_redraw[kNumKeys];

private:
    void redrawFrame();
    void updateDisplay();
    void learnMenuChosen(long entry);
    void filterRocker(float v);
    void waveRocker(int row, float v);
    void arpPresetChosen(long entry);
};

// The first row of a vocabulary table whose id equals the stored value (trunc(value + 1e-6)),
// or -1 when none does.
int vocabularyRow(const struct VocabRow* table, int rows, float stored);
