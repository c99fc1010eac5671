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
    makeDialColumn(info, dialRow(4, 105, 45), kRateLinkAmount);
}

CDistWindow::~CDistWindow()
{
    forgetProperties();
}

void CDistWindow::parameterChanged(ParameterProperty* property)
{
    if (!followLink(property, kRateLink, m_rateLock))
        CSectionWindow<6>::parameterChanged(property);
}

CRect CDistWindow::lockRect() const
{
    return lockRectAt(36);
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
    makeDialColumn(info, dialRow(4, 105, 45), -1);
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
    if (!followLink(property, kFrequencyLink, m_frequencyLock)) {
        CSectionWindow<4>::parameterChanged(property);
        return;
    }
    if (Tenro_MiniDial* d = m_dials[kFrequency].get()) {
        ParameterProperty* shown = m_frequencyLock ? &m_display : m_properties[kFrequency];
        if (d->getProperty() != shown)
            d->setAttachedProperty(shown);
    }
}

CRect CRingModWin::lockRect() const
{
    return lockRectAt(3);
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
