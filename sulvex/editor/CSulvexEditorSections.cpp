// The editor's section windows: the five pop-up windows built into the face over the main
// display, fed with the section values the effect reports.
#include "sulvex/editor/CSulvexEditor.h"
#include "sulvex/editor/SectionWindows.h"
#include "sulvex/effect/CSulvex.h"
#include "sulvex/effect/SulvexParameters.h"

namespace {

using Tenro::CRect;

// Window records as the face places them: font size 8 (each window sets its own), no visible
// property.
template <class Info>
void place(Info& info, const char* title, const CRect& open, const CRect& tab, long mode,
           Arbel::ParameterProperty* page, long pageValue)
{
    // Sets what the five windows share, so the caller only has to fill the property slots, and
    // must do so before the record goes to addGuiObject.
    info.typeCode = Tenro::Tenro_ObjectConstructorInfoBase::kOwnObjectDefault;
    info.title = title;
    info.fontSize = 8;
    info.size = open;
    info.tabRect = tab;
    info.attachMode = mode;
    info.pageProperty = page;
    // The mode and page pairs passed in below keep the windows apart: ring modulator and
    // distortion share value 2 of PAGELEFT and sit side by side, at x 36 to 150 and 152 to 266,
    // while the envelope takes value 1.
    info.pageValue = pageValue;
}

}  // namespace

// Builds each window from a local record and reads createdView only after addGuiObject has run.
void CSulvexEditor::addSectionWindows() {
    CEnvelopeWindow::CInfo envelope;
    place(envelope, "Envelope", CRect(70, 52, 266, 184), CRect(114, 52, 266, 64), 0, &PAGELEFT, 1);
    // Relies on eight consecutive parameter ids from kEnvLPAttack, in the order of
    // CEnvelopeWindow's slots; inserting an id between them would bind the later dials to the
    // wrong parameters.
    for (int i = 0; i < CEnvelopeWindow::kNumSlots; ++i) envelope.properties[i] = parameter(Sulvex::kEnvLPAttack + i);
    addGuiObject(&envelope);
    m_envelopeWindow = static_cast<CEnvelopeWindow*>(envelope.createdView);

    CLFOWindow::CInfo lfo;
    place(lfo, "LFO", CRect(268, 52, 480, 145), CRect(268, 52, 420, 64), 1, &PAGERIGHT, 1);
    using namespace Sulvex;
    // Must list the ids in the order of CLFOWindow's slot enum, because the index in this table is
    // the slot number.
    const int lfoParameters[CLFOWindow::kNumSlots] = {kLfoRate,       kLfoShape, kLfoSync, kLfoLPStrength,
                                                      kLfoHPStrength, kLfoShift, kLfoBpm};
    for (int i = 0; i < CLFOWindow::kNumSlots; ++i) lfo.properties[i] = parameter(lfoParameters[i]);
    addGuiObject(&lfo);

    CRingModWin::CInfo ringMod;
    place(ringMod, "Ring Mod.", CRect(36, 114, 150, 206), CRect(40, 194, 150, 206), 2, &PAGELEFT, 2);
    for (int i = 0; i < CRingModWin::kNumSlots; ++i) ringMod.properties[i] = parameter(kRingModFreq + i);
    addGuiObject(&ringMod);
    m_ringModWindow = static_cast<CRingModWin*>(ringMod.createdView);

    CDistWindow::CInfo dist;
    place(dist, "Distortion", CRect(152, 84, 266, 206), CRect(152, 194, 266, 206), 2, &PAGELEFT, 2);
    const int distParameters[CDistWindow::kNumSlots] = {kDistLevel,   kDistPrePost, kRateReduceLevel,
                                                       kRatePrePost, kRateLPLink,  kRateLinkAmount};
    for (int i = 0; i < CDistWindow::kNumSlots; ++i) dist.properties[i] = parameter(distParameters[i]);
    addGuiObject(&dist);

    CLimiterWindow::CInfo limiter;
    place(limiter, "Limiter", CRect(268, 111, 410, 206), CRect(268, 194, 490, 206), 3, &PAGERIGHT, 2);
    // Only the first three slots use consecutive ids. The fourth, kGlobal, takes a property from
    // the effect itself and stays null without one, which leaves that slot without a dial.
    for (int i = 0; i < 3; ++i) limiter.properties[i] = parameter(kLimitRelease + i);
    limiter.properties[CLimiterWindow::kGlobal] = m_effect ? m_effect->getGlobalLimiterProperty() : nullptr;
    addGuiObject(&limiter);
    m_limiterWindow = static_cast<CLimiterWindow*>(limiter.createdView);

    m_windows[kEnvelope] = m_envelopeWindow;
    m_windows[kLFO] = static_cast<Tenro_AttachedWindow*>(lfo.createdView);
    m_windows[kRingMod] = m_ringModWindow;
    m_windows[kDistortion] = static_cast<Tenro_AttachedWindow*>(dist.createdView);
    m_windows[kLimiter] = m_limiterWindow;
}

// Runs on the audio thread after a block, so it may only pass values to setters that store into
// atomics. If either window is absent, neither is fed.
void CSulvexEditor::feedSectionWindows() {
    if (!m_envelopeWindow || !m_limiterWindow || !m_effect) return;
    float lowPass = 0.f, highPass = 0.f;
    m_effect->getEnvelopeValues(lowPass, highPass);
    m_envelopeWindow->setEnvelopeValues(lowPass, highPass);
    m_limiterWindow->setGR(m_effect->getLimiterGainReduction());
}

// Kept apart from the audio feed because setRingModFreq belongs to the main thread.
void CSulvexEditor::idleSectionWindows() {
    if (m_ringModWindow && m_effect) m_ringModWindow->setRingModFreq(m_effect->getRingModFreq());
}

// Empties the envelope histories only; the limiter's meter gain is not touched here.
void CSulvexEditor::resetSectionWindows() {
    if (m_envelopeWindow) m_envelopeWindow->reset();
}
