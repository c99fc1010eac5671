#include "sulvex/editor/SectionWindows.h"

#include "sulvex/editor/SulvexEditorData.h"
#include "sulvex/gui/toolkit/TenroDrawHelpers.h"

#include <cstring>

using Tenro::CRect;
using Tenro::ParameterProperty;

namespace {

const Tenro::CColor kDriveTint = {50, 50, 75, 255};

// The padlock over a dial whose value follows another one.
void drawLockIf(bool locked, Tenro::CDrawContext* context, CRect r)
{
    if (locked) {
        Tenro::CColor colour = kDisplayColor3;
        Tenro::drawLock(context, r, colour);
    }
}

} // namespace

CDistWindow::CDistWindow(const CInfo* info) : CSectionWindow<6>(info)
{
    setBorderColor(kDriveTint);
    setFontSize(10);
    // The rows of the drive and ring-modulator windows: 105 x 12 pixels, knob at 45.
    Tenro_MiniDial::CInfo row = dialRow(4, 105, 45);
    for (int slot = 0; slot < kNumSlots; ++slot) {
        ParameterProperty* p = info->properties[slot];
        if (!p)
            continue;
        m_properties[slot] = p;
        p->AddListener(this, true);
        row.property = p;
        row.snap = slot == kRateLinkAmount;
        makeDial(slot, row, info->frame);
        row.size.offset(0, slot == kDrivePrePost ? 19 : 14);
    }
}

CDistWindow::~CDistWindow()
{
    forgetProperties();
}

void CDistWindow::parameterChanged(ParameterProperty* property)
{
    if (property && property == m_properties[kRateLink]) {
        m_rateLock = property->getValue() >= 0.5f;
        setDirty(true);
        return;
    }
    CSectionWindow<6>::parameterChanged(property);
}

CRect CDistWindow::lockRect() const
{
    const CRect& w = getViewSize();
    return CRect(w.left + 30, w.top + 36, w.left + 40, w.top + 48);
}

void CDistWindow::drawControls(Tenro::CDrawContext* context)
{
    drawDials(context);
    drawLockIf(m_rateLock, context, lockRect());
}

bool CDistWindow::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CDistWindow") == 0 || Tenro_AttachedWindow::isTypeOf(s);
}

// ---- ring modulator -------------------------------------------------------------------------

CRingModWin::CRingModWin(const CInfo* info) : CSectionWindow<4>(info)
{
    setBorderColor(kDriveTint);
    setFontSize(10);
    // The locked frequency dial reads and formats the effective frequency like the real one. Its
    // tag names no parameter, so its edit gestures reach no host parameter.
    if (ParameterProperty* f = info->properties[kFrequency]) {
        const Arbel::ParameterPropertySetup rec{"RINGMODDISPLAY", f->getParamLongName(), f->getParamShortName(),
                                                "",               f->getMin(),           f->getMax(),
                                                m_effectiveFrequency, m_effectiveFrequency, 0,
                                                f->getSkew(),     f->getDisplayKind(),   -1,
                                                0};
        m_display.setup(&rec);
    }
    // The rows of the drive and ring-modulator windows: 105 x 12 pixels, knob at 45.
    Tenro_MiniDial::CInfo row = dialRow(4, 105, 45);
    for (int slot = 0; slot < kNumSlots; ++slot) {
        ParameterProperty* p = info->properties[slot];
        if (!p)
            continue;
        m_properties[slot] = p;
        p->AddListener(this, true);
        row.property = p;
        makeDial(slot, row, info->frame);
        row.size.offset(0, slot == kMix ? 19 : 14);
    }
}

CRingModWin::~CRingModWin()
{
    // The frequency dial may be following the display property, which ends with this window.
    m_dials[kFrequency].reset();
    forgetProperties();
}

void CRingModWin::setRingModFreq(float hz)
{
    if (m_frequencyLock)
        m_display.setValue(hz);
    m_effectiveFrequency = hz;
}

void CRingModWin::parameterChanged(ParameterProperty* property)
{
    if (property && property == m_properties[kFrequencyLink]) {
        m_frequencyLock = property->getValue() >= 0.5f;
        if (Tenro_MiniDial* d = m_dials[kFrequency].get()) {
            ParameterProperty* shown = m_frequencyLock ? &m_display : m_properties[kFrequency];
            if (d->getProperty() != shown)
                d->setAttachedProperty(shown);
        }
        setDirty(true);
        return;
    }
    CSectionWindow<4>::parameterChanged(property);
}

CRect CRingModWin::lockRect() const
{
    const CRect& w = getViewSize();
    return CRect(w.left + 30, w.top + 3, w.left + 40, w.top + 15);
}

void CRingModWin::drawControls(Tenro::CDrawContext* context)
{
    drawDials(context);
    drawLockIf(m_frequencyLock, context, lockRect());
}

bool CRingModWin::isTypeOf(const char* s) const
{
    return std::strcmp(s, "CRingModWin") == 0 || Tenro_AttachedWindow::isTypeOf(s);
}
