#pragma once

#include "vstgui.h"

#include <cstdint>

class SarnEditorActions;

// One effect type's box in the effect view: its place, size, id and name.
struct FxBoxInfo {
    int32_t x;
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t id;
    char name[32];
};
static_assert(sizeof(FxBoxInfo) == 52, "effect box record layout");

// Indexed by effect type: 0 Distortion, 1 EQ-1, 2 EQ-2, 3 Phaser/Chorus, 4 Delay, 5 Reverb.
extern const FxBoxInfo g_fxBoxInfo[6];

// The control rows of each effect type: its knobs (first, count) and its on-button.
struct FxTypeRows {
    int firstKnob;
    int knobCount;
    int onButton;
};
extern const FxTypeRows g_fxTypeRows[6];

constexpr int kFxBoxFirstRow = 323; // boxes of effect slots 1..6 are rows 323..328
constexpr int kFxBoxPicture = 138;  // background of effect type t is picture 138 + t

// An effect box: dragged onto another box it moves its effect there (the effects between move
// one slot back); with Shift the two effects swap. Main thread only.
class CSarnFxBox : public CControl {
public:
    CSarnFxBox(const CRect& size, SarnEditorActions* editor, long tag, CBitmap* background);
    ~CSarnFxBox() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool isHighlighted() const { return highlighted; }
    CLASS_METHODS(CSarnFxBox, CControl)

private:
    void setHighlight(bool on);

    SarnEditorActions* editor;
    bool highlighted = false;

    // The drag in progress, shared by all boxes.
    static bool s_bButtonDown;
    static CSarnFxBox* s_pLastEntered;
};
