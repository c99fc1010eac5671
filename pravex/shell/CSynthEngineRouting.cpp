// Parameter routing: every value ends as an event on the knob of its index; a few parameters
// are applied by the engine itself first (solo mode, voice manager settings, pitch-bend range,
// the oscillators' pitch offsets) and the modulation sections switch the sources they need.
#include <algorithm>
#include <cmath>

#include "pravex/shell/CSynthEngine.h"

namespace {

// Section s (ModEnv1, ModEnv2, ModLFO1, ModLFO2, ModMisc1A, ModMisc1B, ModMisc2A, ModMisc2B):
// its two slots as {destination, amount} parameter pairs, and its source parameter (-1 fixed).
struct Section {
    int dest1, amount1, dest2, amount2, source;
};
constexpr Section kSections[8] = {
    {225, 197, 226, 198, -1}, {227, 199, 228, 200, -1}, {229, 201, 230, 202, -1},
    {231, 203, 232, 204, -1}, {233, 205, 234, 206, 207}, {235, 208, 236, 209, 210},
    {237, 211, 238, 212, 213}, {239, 214, 240, 215, 216},
};

// The section a parameter belongs to, or -1.
int SectionOf(int index)
{
    for (int s = 0; s < 8; ++s) {
        const Section& k = kSections[s];
        // The fixed sections carry -1 as source, so an index of -1 would match one of them.
        // SetModuleParameter rejects negative indices before it gets here.
        if (index == k.dest1 || index == k.amount1 || index == k.dest2 || index == k.amount2 ||
            index == k.source)
            return s;
    }
    return -1;
}

// trunc(value x steps) in single precision, the top step taken as steps - 1.
int Step(float value, int steps)
{
    // With 17 steps, 0.5 gives trunc(8.5) = 8, and 1.0 gives 17, which the clamp brings down to
    // 16. The value must not be NaN, since the cast to int would be undefined.
    const int n = int(std::trunc(value * float(steps)));
    return std::clamp(n, 0, steps - 1);
}

float Clamp01(float v)
{
    // NaN needs its own test: it fails every comparison, so std::max and std::min as written would
    // hand it through.
    if (std::isnan(v))
        return 0.f;
    return std::min(std::max(v, 0.f), 1.f);
}

constexpr int kSolo = 147;
constexpr int kPartSelect = 241;
constexpr int kPortaMode = 140;
constexpr int kPolyphony = 139;
constexpr int kPitchBend = 137;
constexpr int kPitchBendRange = 138;
constexpr int kMonoLegato = 80;
constexpr int kOscBase[4] = {81, 93, 105, 117};
constexpr int kFine = 1, kNote = 3, kOctave = 4;
constexpr int kSourceModEnv1 = 6, kSourceModEnv2 = 7, kSourceLFO1 = 8, kSourceLFO2 = 9,
              kSourceStep = 11;

}  // namespace

// Reads the current program, not a value on its way in. Callers of SetModuleParameter therefore
// store a value first if the section and solo logic is to see it.
float CSynthEngine::Stored(int index) const
{
    return Clamp01(m_plugin ? m_plugin->getParameter(index) : 0.f);
}

void CSynthEngine::QueueKnob(int offset, int knob, float value)
{
    if (m_refs.knobs && knob < m_refs.knobs->GetCount())
        m_refs.knobs->GetModule(knob)->QueueEvent(offset, StateStatic, 0, value, 0);
}

void CSynthEngine::QueueOnArray(CPolyModule* array, int offset, int pin, int value)
{
    if (!array || pin < 0)
        return;
    // Each module of the array gets its own event, so all voices switch at the same frame.
    for (int i = 0; i < array->GetCount(); ++i)
        array->GetModule(i)->QueueEvent(offset, StateStatic, value, 0.f, pin);
}

void CSynthEngine::SetModuleParameter(int offset, int index, float value)
{
    // The pressure knob is admitted although it lies outside the parameter range, because channel
    // pressure arrives here without being a stored parameter.
    if (!m_built || (index < 0 || (index >= kParameterCount && index != kPressureKnob)))
        return;
    value = Clamp01(value);
    float knobValue = value;

    const int section = SectionOf(index);
    if (section >= 0) {
        // UpdateModSources works from the section states, so the section is refreshed first. Both
        // use stored values and ignore the value argument.
        UpdateSection(section, offset);
        UpdateModSources(offset);
    }

    switch (index) {
    case kSolo:
    case kPartSelect:
        RouteSolo(offset, index);
        break;
    case kPortaMode: {
        // Below 0.5 this truncates to 0 and the mode becomes 1, slide. From 0.5 it is -1, giving
        // mode 0. Exactly 1.0 yields -2, which is folded into -1 so that the mode does not become
        // negative.
        int m = int(std::trunc(value * -2.f));
        if (m == -2)
            m = -1;
        if (m_refs.controls)
            m_refs.controls->SetPortaMode(m + 1);
        break;
    }
    case kPolyphony:
        if (m_refs.controls)
            m_refs.controls->SetPolyphony(offset, Step(value, 17));
        break;
    case kPitchBendRange: {
        // The range is 1 to 24 units of 1/120 in each direction: 0.5 gives 12 + 1 = 13, so the
        // knob spans -13/120 to 13/120.
        const int r = Step(value, 24) + 1;
        if (m_refs.controls)
            m_refs.controls->SetKnobRange(kPitchBend, -float(r) / 120.f, float(r) / 120.f);
        // The stored bend position is sent again, since the same position stands for another pitch
        // once the range has changed.
        QueueKnob(offset, kPitchBend, Stored(kPitchBend));
        break;
    }
    case kMonoLegato:
        if (m_refs.controls)
            m_refs.controls->SetMonoMode(offset, int(std::trunc(value + 0.5f)));
        break;
    default:
        for (int base : kOscBase) {
            // Octave steps run from -3 to 3 in tenths and note steps from -7 to 7 in 1/120, so
            // twelve note steps equal one octave step. At 0.5 all three controls give just the
            // bias: for the octave, trunc(3.5) - 3 = 0.
            if (index == base + kOctave)
                knobValue = float(Step(value, 7) - 3) / 10.f + kPitchOffsetBias;
            else if (index == base + kNote)
                knobValue = float(Step(value, 15) - 7) / 120.f + kPitchOffsetBias;
            else if (index == base + kFine)
                knobValue = (value - 0.5f) * 2.f / 120.f + kPitchOffsetBias;
        }
        break;
    }

    // The parameters handled specially above reach their own knob too; only the oscillator offsets
    // arrive there converted.
    QueueKnob(offset, index, knobValue);
}

void CSynthEngine::UpdateSection(int section, int offset)
{
    const Section& k = kSections[section];
    // Amounts are bipolar around 0.5, so a slot with destination 0 or amount 0.5 adds nothing.
    // Destination 0.5 with amount 0.75 adds 0.5 * 0.25 = 0.125.
    const float use = Stored(k.dest1) * (Stored(k.amount1) - 0.5f) +
                      Stored(k.dest2) * (Stored(k.amount2) - 0.5f);
    // For a fixed source the state is a plain 0 or 1. For a selectable one it is the source number
    // 0..11, which UpdateModSources compares with the kSource constants.
    if (k.source < 0)
        m_sectionState[section] = use != 0.f ? 1 : 0;
    else
        m_sectionState[section] = use != 0.f ? Step(Stored(k.source), 12) : 0;
}

void CSynthEngine::RouteSolo(int offset, int index)
{
    int mode;
    // With solo on, either parameter sends the chosen part as 1 or 2. With solo off, only the solo
    // switch sends 0, and moving the part selector sends nothing.
    if (Stored(kSolo) > 0.5f)
        mode = Stored(kPartSelect) < 0.5f ? 1 : 2;
    else if (index == kSolo)
        mode = 0;
    else
        return;
    QueueOnArray(m_refs.resetArrays[kResetFilter], offset, m_refs.filterSoloPin, mode);
}

void CSynthEngine::UpdateModSources(int offset)
{
    auto named = [this](int source) {
        // Only sections 4 to 7 have a selectable source. A source value of 0.6 is stored as
        // trunc(7.2) = 7 and so names kSourceModEnv2.
        for (int s = 4; s < 8; ++s)
            if (m_sectionState[s] == source)
                return true;
        return false;
    };
    const int needed[5] = {
        m_sectionState[0] == 1 || named(kSourceModEnv1),
        m_sectionState[1] == 1 || named(kSourceModEnv2),
        m_sectionState[2] == 1 || named(kSourceLFO1),
        m_sectionState[3] == 1 || named(kSourceLFO2),
        named(kSourceStep),
    };
    for (int k = 0; k < 5; ++k) {
        // m_switchState remembers the last state, so turning an amount knob does not queue the
        // same on or off event again and again.
        if (needed[k] == m_switchState[k])
            continue;
        m_switchState[k] = needed[k];
        switch (k) {
        case 0:
        case 1:
            QueueOnArray(m_refs.resetArrays[k == 0 ? kResetADSR3 : kResetADSR4], offset,
                         m_refs.adsrOnOffPin, needed[k]);
            break;
        case 2:
        case 3:
            if (m_refs.lfo[k - 2] && m_refs.lfoOnOffPin >= 0)
                m_refs.lfo[k - 2]->QueueEvent(offset, StateStatic, needed[k], 0.f,
                                              m_refs.lfoOnOffPin);
            break;
        case 4:
            if (m_refs.arp && m_refs.arpStepOnOffPin >= 0)
                m_refs.arp->QueueEvent(offset, StateStatic, needed[k], 0.f,
                                       m_refs.arpStepOnOffPin);
            break;
        }
    }
}
