/*
 * Builds the editor's face and moves data from the effect to its views on two paths. On opening,
 * getNewCreateFrame makes the frame, prepeareGUI fills it and opens the feed gate as its last
 * step; close shuts the gate before it drops the view pointers. While the gate is open, updateData
 * pushes meter levels and samples from the render, and idle fetches the modulated filter
 * frequencies on the main thread and redraws. reset touches no view: it sets two flags, one for
 * each path, and each path does its own share when it next runs.
 */
#include "sulvex/editor/CSulvexEditor.h"

#include "sulvex/editor/CMultiDisplay.h"
#include "sulvex/editor/CXButton.h"
#include "sulvex/editor/SulvexDisplayMath.h"
#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/editor/Tenro_AttachedWindow.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/effect/SulvexParameters.h"
#include "sulvex/gui/toolkit/CBitmap.h"
#include "sulvex/gui/toolkit/CFontDesc.h"
#include "sulvex/gui/toolkit/CKnob.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"
#include "sulvex/gui/toolkit/Tenro_ActionButton.h"
#include "sulvex/gui/toolkit/Tenro_RadioGroup.h"
#include "sulvex/gui/toolkit/Tenro_TextEdit.h"

using Arbel::ParameterProperty;
using Tenro::CRect;

namespace {

// Four characters, the first in the most significant byte.
constexpr int fourCC(char a, char b, char c, char d) {
    // Each character passes through unsigned char, so one above 0x7F cannot spread its sign bit
    // over the other bytes. 'P', 'G', 'E', 'L' gives 0x5047454C.
    return (int(static_cast<unsigned char>(a)) << 24) | (int(static_cast<unsigned char>(b)) << 16) |
           (int(static_cast<unsigned char>(c)) << 8) | int(static_cast<unsigned char>(d));
}

constexpr long kOwnObject = Tenro::Tenro_ObjectConstructorInfoBase::kOwnObjectDefault;

}  // namespace

// The address matters as well as the text: CMyFrame compares pointers to tell whether the readout
// already shows this default.
const char* const CSulvexEditor::kEmptyText = "";

// ---- CMyFrame ----------------------------------------------------------------------------------

CMyFrame::CMyFrame(const CRect& size, void* systemWindow, Tenro::VSTGUIEditorInterface* owner)
    : CFrame(size, systemWindow, owner) {}

long CMyFrame::onMouseMoved(Tenro::CPoint& where, const long& buttons) {
    const long r = CFrame::onMouseMoved(where, buttons);
    // Results 0 and 2 count as a move that no view took. The pointer comparison keeps the
    // listeners from being notified again on each further move over the empty background.
    if (readoutProperty && (r == 0 || r == 2) &&
        readoutProperty->getUserData() != static_cast<const void*>(defaultReadoutText)) {
        readoutProperty->setUserData(const_cast<char*>(defaultReadoutText), 1);
        readoutProperty->notifyListeners();
    }
    return r;
}

void CMyFrame::draw(Tenro::CDrawContext* context) { CFrame::draw(context); }

// ---- CSulvexEditor -----------------------------------------------------------------------------

CSulvexEditor::CSulvexEditor(void* effect)
    : CTenrosaEditor(effect), m_effect(static_cast<Sulvex::CSulvex*>(effect)) {
    setSize(kWidth, kHeight);
    // Counts editor objects, not open windows: the destructor takes the one away again, while
    // close leaves the count alone.
    ++Sulvex::editorsOpen;

    READOUT.setTag(fourCC('p', 'p', 'R', 'D'));
    READOUT.setID("READOUT");
    READOUT.setDisplayKind(ParameterProperty::kDisplayText);
    READOUT.setUserData(m_readoutText, sizeof m_readoutText);
    PAGELEFT.setTag(fourCC('P', 'G', 'E', 'L'));
    PAGELEFT.setID("PAGELEFT");
    PAGELEFT.setMax(10.f);
    PAGELEFT.setMin(0.f);
    PAGERIGHT.setTag(fourCC('P', 'G', 'E', 'R'));
    PAGERIGHT.setID("PAGERIGHT");
    PAGERIGHT.setMax(10.f);
    PAGERIGHT.setMin(0.f);

    // Setting the folder scans the disk at once, so the preset list is filled before
    // addPresetControls builds the views that use it.
    m_presetInterface.setEffect(m_effect);
    m_presetInterface.setPresetFolder("sulvex/Presets/");
}

// The closing has to happen here, because a virtual call from the base destructor would no longer
// reach this class's close. The frame also holds a pointer to READOUT, a member, so it must be
// deleted before the members are. The gate is shut again for an editor that has no open frame, so
// closing it twice must stay harmless.
CSulvexEditor::~CSulvexEditor() {
    // The base closes an open editor and deletes the frame kept from the last close; the feed
    // is shut before either happens.
    if (getFrame()) close();
    m_feed.close();
    deleteOldFrame();
    if (Sulvex::editorsOpen > 0) --Sulvex::editorsOpen;
}

// Returns null without an effect, and the callers pass that on, which leaves the control unbound.
ParameterProperty* CSulvexEditor::parameter(int index) const {
    return m_effect ? m_effect->getParameterProperty(index) : nullptr;
}

Tenro::CFrame* CSulvexEditor::getNewCreateFrame(const CRect& size, void* systemWindow,
                                                Tenro::VSTGUIEditorInterface* owner) {
    // The shared pictures are unpacked when the first window opens, so that an instance which
    // never shows its editor costs no decoding.
    Sulvex::loadSharedBitmaps();
    auto* frame = new CMyFrame(size, systemWindow, owner);
    frame->readoutProperty = &READOUT;
    frame->defaultReadoutText = kEmptyText;
    return frame;
}

void CSulvexEditor::close() {
    // No render feed runs past this point, so the views may go with the frame.
    m_feed.close();
    // The render's feed reads this plain pointer, so only the shut gate makes it possible to write
    // it here without a race.
    m_display = nullptr;
    m_envelopeWindow = nullptr;
    m_limiterWindow = nullptr;
    m_ringModWindow = nullptr;
    for (auto*& w : m_windows) w = nullptr;
    m_closeAll = nullptr;
    m_presetNameField = nullptr;
    m_presetBrowser = nullptr;
    CTenrosaEditor::close();
}

void CSulvexEditor::addKnob(int x, int y, ParameterProperty* property, int kind, bool useSnap) {
    using namespace Sulvex;
    // The picture's width sets the size of the whole square control; 54 or 87 pixels stand in when
    // no picture is loaded. At (15, 221) with an 87-pixel dial the control covers (15, 221) to
    // (102, 308), with a hit radius of 43.5.
    Tenro::CBitmap* dial = kind == kSmallKnob ? gBitmaps.smallKnob : gBitmaps.knob;
    const int w = dial ? static_cast<int>(dial->getWidth()) : (kind == kSmallKnob ? 54 : 87);

    Tenro::Tenro_AnimKnobInfo knob;
    knob.typeCode = kOwnObject;
    knob.bitmap = dial;
    knob.size = CRect(x, y, x + w, y + w);
    knob.imageCount = 128;
    // Each of the 128 pictures in the strip is as high as it is wide, so a strip with other
    // proportions would need its own height here.
    knob.imageHeight = w;
    knob.attachedProperty = property;
    knob.useSnap = useSnap;
    knob.snapSize = 0.05f;
    knob.snapPoint = 0.5f;
    knob.zoomFactor = 10.0f;
    knob.hitRadius = 0.5f * w;
    knob.circularHit = true;
    knob.springBack = false;
    knob.useSteps = false;
    knob.stepCount = 10;
    addGuiObject(&knob);
    // A new face shows every dial at its value at once; later changes glide.
    if (knob.createdView) knob.createdView->setVisible(true);

    // The readout: the value with its unit below it, or appended for the width dial. A double
    // click opens it for typing a value in the parameter's units, except on the width dial.
    Tenro::Tenro_TextEdit::CInfo readout;
    readout.typeCode = kOwnObject;
    // The 50 x 18 text box is centred on its dial: for a big knob at x = 15 it spans 34 to 84,
    // around the dial's middle at 58.5. The small dial needs x + 2, since 2 + 25 is half of 54.
    // Above the width dial, y - 19 leaves one pixel between text and dial.
    int rx = x + 19, ry = y + 38;
    if (kind == kWidthKnob) ry = y - 19;
    if (kind == kSmallKnob) {
        rx = x + 2;
        ry = y + 20;
    }
    readout.size = CRect(rx, ry, rx + 50, ry + 18);
    readout.attachedProperty = property;
    readout.mouseEnabled = kind != kWidthKnob;
    readout.fontColor = kDisplayTextColor;
    readout.backColor = Tenro::CColor{0, 0, 0, 255};
    readout.transparent = true;
    readout.font = Tenro::kNormalFont;
    readout.fontSize = 10;
    readout.alignment = Tenro::kCenterText;
    readout.showUnit = true;
    readout.unitBelow = kind != kWidthKnob;
    readout.fineText = kind != kSmallKnob;
    readout.maxTextLength = 200;
    readout.unused4 = 11;
    addGuiObject(&readout);
}

// The order of the steps matters: the close-all cross copies the section windows' pointers, so
// they must exist before it, and the feed opens only when the views it writes to are in place.
void CSulvexEditor::prepeareGUI() {
    using namespace Sulvex;
    // Every opening starts from the default text, so the first move over empty background finds
    // the pointer unchanged and notifies nobody. The const_cast only satisfies the parameter type;
    // the literal must never be written through this property.
    READOUT.setUserData(const_cast<char*>(kEmptyText), 1);
    setBackground(gBitmaps.back);

    addKnob(15, 221, parameter(kInputGain), kBigKnob, true);
    addKnob(15, 336, parameter(kLowPassFreq), kBigKnob, false);
    // The Q dial sits inside the width dial: their middles are at x = 123 + 43.5 = 166.5 and 140 +
    // 27 = 167. Move the two together, and the high-pass pair likewise.
    addKnob(123, 336, parameter(kLowPassQWidth), kWidthKnob, false);
    addKnob(140, 354, parameter(kLowPassQ), kSmallKnob, false);
    addKnob(318, 336, parameter(kHighPassQWidth), kWidthKnob, false);
    addKnob(335, 354, parameter(kHighPassQ), kSmallKnob, false);
    addKnob(426, 336, parameter(kHighPassFreq), kBigKnob, false);
    addKnob(426, 221, parameter(kOutputGain), kBigKnob, true);

    // Slope selectors: item n (top first) is slope n + 1, 12 to 96 dB per octave.
    const int slopes[2][2] = {{149, kLowPassSlope}, {344, kHighPassSlope}};
    for (const auto& s : slopes) {
        Tenro::Tenro_RadioGroupControlInfo radio;
        radio.typeCode = kOwnObject;
        radio.size = CRect(s[0], 233, s[0] + 30, 309);
        radio.attachedProperty = parameter(s[1]);
        radio.itemCount = 4;
        radio.onImage = gBitmaps.onBitmap;
        radio.offImage = gBitmaps.offBitmap;
        radio.useOffImage = true;
        radio.orientation = 1;
        radio.cellWidth = 30;
        radio.cellHeight = 15;
        addGuiObject(&radio);
    }

    CMultiDisplay::CInfo display;
    display.typeCode = kOwnObject;
    display.size = CRect(19, 53, 515, 209);
    // The position in this list is the slot in the display's properties, so the order must match
    // what CMultiDisplay expects. If kNumProperties grows without a new entry here, the code still
    // compiles and the extra slot gets parameter index 0.
    const int shown[CMultiDisplay::kNumProperties] = {kLowPassFreq,  kHighPassFreq,  kLowPassSlope, kHighPassSlope,
                                                      kLowPassQ,     kHighPassQ,     kLowPassQWidth, kHighPassQWidth,
                                                      kFilterMode,   kEnvLPStrength, kEnvHPStrength, kLfoLPStrength,
                                                      kLfoHPStrength};
    for (int i = 0; i < CMultiDisplay::kNumProperties; ++i) display.properties[i] = parameter(shown[i]);
    // Only the starting rate; later changes reach the display through reset and resetViews.
    if (m_effect) display.sampleRate = m_effect->getSampleRate();
    addGuiObject(&display);
    m_display = static_cast<CMultiDisplay*>(display.createdView);

    addSectionWindows();

    CXButton::CInfo cross;
    cross.typeCode = kOwnObject;
    cross.size = CRect(500, 54, 512, 66);
    for (int i = 0; i < kNumSections; ++i) cross.windows[i] = m_windows[i];
    addGuiObject(&cross);
    m_closeAll = static_cast<CXButton*>(cross.createdView);

    // Filter link: a two-state strip, off on top; only its middle reacts to the mouse.
    if (Tenro::CBitmap* link = gBitmaps.linkBtnBMP) {
        Tenro::Tenro_ActionButton::CInfo button;
        button.typeCode = kOwnObject;
        // The strip holds two pictures one above the other, so the button is half as high as the
        // bitmap. Without the bitmap there is no size to work from, and the button is left out.
        const int w = static_cast<int>(link->getWidth()), h = static_cast<int>(link->getHeight()) / 2;
        button.size = CRect(224, 300, 224 + w, 300 + h);
        button.attachedProperty = parameter(kLinkFilters);
        button.bitmap = link;
        button.mode = Tenro::Tenro_ActionButton::kToggle;
        button.fade = true;
        addGuiObject(&button);
        // These are the same coordinates as the button's own, 9 pixels in and 16 down from its
        // corner at (224, 300), so moving the button means changing both.
        if (button.createdView) button.createdView->setMouseableArea(CRect(233, 316, 299, 344));
    }

    // Filter mode: band-pass (0) or notch (1).
    if (Tenro::CBitmap* dip = gBitmaps.dipBMP) {
        Tenro::Tenro_ActionButton::CInfo button;
        button.typeCode = kOwnObject;
        const int w = static_cast<int>(dip->getWidth()), h = static_cast<int>(dip->getHeight()) / 2;
        button.size = CRect(262, 370, 262 + w, 370 + h);
        button.attachedProperty = parameter(kFilterMode);
        button.bitmap = dip;
        button.mode = Tenro::Tenro_ActionButton::kToggle;
        button.fade = false;
        addGuiObject(&button);
    }

    addPresetControls();

    // A reset asked for before this open concerns views that are gone.
    m_resetPending.store(false);
    // The views exist: the render may feed them from now on.
    m_feed.open();
}

void CSulvexEditor::idle() {
    // m_busy turns away a nested call, should something below lead back into idle before this pass
    // has ended.
    if (!getFrame() || m_busy) return;
    m_busy = true;
    // Taken before the pacing test, so a new sample rate does not wait for the next redraw.
    // exchange clears the flag before the work starts; a reset arriving meanwhile sets it again
    // and is handled by the next idle.
    if (m_rateCheckPending.exchange(false)) resetViews();
    if (m_display && m_redrawPacer.due(Tenro::Tenro_getTicks())) {
        // The same two variables carry first the envelope's and then the LFO's frequencies, so
        // each pair must be handed over before the next is fetched. Without an effect the display
        // gets zeros.
        float lowPass = 0.f, highPass = 0.f;
        if (m_effect) m_effect->getEnvelopeFreq(lowPass, highPass);
        m_display->setEnvelopeFrequencies(lowPass, highPass);
        if (m_effect) m_effect->getLFOFreq(lowPass, highPass);
        m_display->setLFOFrequencies(lowPass, highPass);
        idleSectionWindows();
        getFrame()->invalid();
        ++m_redraws;
    }
    m_busy = false;
}

void CSulvexEditor::updateData() {
    m_feed.feed([this] {
        // Tested before the flag is taken, so a pending reset is not used up by a pass that has no
        // display to reset.
        if (!m_display || !m_effect) return;
        // The meters and the analyser's samples belong to the render side: reset here.
        if (m_resetPending.exchange(false)) m_display->reset();
        float left = 0.f, right = 0.f;
        m_effect->getInputVU(left, right);
        m_display->setInputVU(left, right);
        m_effect->getOutputVU(left, right);
        m_display->setOutputVU(left, right);
        float** channels = nullptr;
        long frames = 0;
        m_effect->getFFTData(&channels, frames);
        m_display->copyFFTBuffer(channels, frames);
        feedSectionWindows();
    });
}

// Two flags, because two threads answer: with a single one, whichever side took it first would
// leave the other's part undone.
void CSulvexEditor::reset() {
    m_resetPending.store(true);
    m_rateCheckPending.store(true);
}

void CSulvexEditor::resetViews() {
    resetSectionWindows();
    // The rate is read when idle gets here, not when reset was called, so several requests in a
    // row end with the latest value.
    if (m_display && m_effect) m_display->setSampleRate(m_effect->getSampleRate());
}
