/*
 * Keeps the state a plug-in editor needs between host calls: its rectangle, the host window and
 * the shared knob mode. Idle and draw requests pass through to the frame, and both do nothing
 * while there is none.
 */
#include "EditorBases.h"

#include <algorithm>

BEGIN_NAMESPACE_VSTGUI

int32_t KitGUIEditor::knobMode = kCircularMode;

KitGUIEditor::KitGUIEditor(void* effect) : AEffEditor(nullptr), effect(effect) { rect = ERect{0, 0, 0, 0}; }

bool KitGUIEditor::getRect(ERect** ppRect) {
    if (!ppRect) return false;
    *ppRect = &rect;
    return true;
}

bool KitGUIEditor::open(void* ptr) {
    systemWindow = ptr;
    return true;
}

void KitGUIEditor::close() { systemWindow = nullptr; }

void KitGUIEditor::idle() {
    if (frame) frame->idle();
}

void KitGUIEditor::draw(ERect* pRect) {
    if (!frame) return;
    CRect r;
    // The region's sides may come in either order: left 50 and right 10 become 10 to 50, so the
    // clip is not inverted.
    if (pRect)
        r = CRect(std::min(pRect->left, pRect->right), std::min(pRect->top, pRect->bottom),
                  std::max(pRect->left, pRect->right), std::max(pRect->top, pRect->bottom));
    else
        frame->getViewSize(r);
    DrawTarget t;
    if (!frame->windowTarget(t)) return;
    CDrawContext context(t, frame);
    context.setClipRect(r);
    frame->drawRect(&context, r);
}

bool KitGUIEditor::setKnobMode(VstInt32 val) {
    knobMode = val;
    return true;
}

int32_t KitGUIEditor::getKnobMode() const { return knobMode; }

unsigned long KitGUIEditor::getTicks() const {
    // A tick is a sixtieth of a second, so 90 ticks give 1500. The product is formed in 64 bits to
    // avoid overflow.
    return static_cast<unsigned long>(static_cast<uint64_t>(TickCount()) * 1000u / 60u);
}

END_NAMESPACE_VSTGUI
