// The editor's program commands on the current program: copy, paste, insert, delete,
// initialise, randomise and reset. Program k of the reference bank always belongs to program k.
#include <cstring>

#include "pravex/fx/dsp/CRandom.h"
#include "pravex/shell/instrument/CVSTEffect.h"
#include "pravex/shell/programs/ParameterTable.h"

namespace OSTDIG {

namespace {

// Programs first..510 move one place up (the last one drops out), or first+1..511 one place
// down, one record at a time so that every value is written as the render thread reads it.
void ShiftUp(CVstProgram* programs, int first)
{
    for (int i = kNumPrograms - 2; i >= first; --i)
        StoreProgram(programs[i + 1], programs[i]);
}

void ShiftDown(CVstProgram* programs, int first)
{
    for (int i = first; i < kNumPrograms - 1; ++i)
        StoreProgram(programs[i], programs[i + 1]);
}

}  // namespace

void CVSTEffect::Announce(int c, bool withProgramList)
{
    setProgram(c);
    char name[kNameFieldSize];
    std::memcpy(name, m_bank.Program(c).szName, sizeof(name));
    name[kMaxNameLength] = 0;
    NameProgram(c, name);
    if (withProgramList) {
        int32_t current = c;
        SendToEditors(kMsgProgramList, &current, nullptr);
    }
    updateDisplay();
}

void CVSTEffect::CopyPreset()
{
    StoreProgram(m_clipboard, m_bank.Current());
    m_clipboardValid = true;
}

void CVSTEffect::PastePreset()
{
    if (!m_clipboardValid)
        return;
    const int c = getProgram();
    StoreProgram(m_bank.Program(c), m_clipboard);
    StoreProgram(m_bank.Reference().programs[c], m_clipboard);
    Announce(c, false);
}

void CVSTEffect::InsertPreset()
{
    const int c = getProgram();
    CVstProgram* programs = m_bank.Programs();
    CVstProgram* reference = m_bank.Reference().programs;
    ShiftUp(programs, c);
    ShiftUp(reference, c);
    if (m_clipboardValid)
        StoreProgram(programs[c], m_clipboard);
    else
        InitProgram(c);
    StoreProgram(reference[c], programs[c]);
    Announce(c, true);
}

void CVSTEffect::DeletePreset()
{
    const int c = getProgram();
    CVstProgram* programs = m_bank.Programs();
    CVstProgram* reference = m_bank.Reference().programs;
    ShiftDown(programs, c);
    ShiftDown(reference, c);
    InitProgram(kNumPrograms - 1);
    StoreProgram(reference[kNumPrograms - 1], programs[kNumPrograms - 1]);
    Announce(c, true);
}

void CVSTEffect::InitPreset()
{
    const int c = getProgram();
    InitProgram(c);
    Announce(c, false);
}

void CVSTEffect::ResetPreset()
{
    const int c = getProgram();
    StoreProgram(m_bank.Program(c), m_bank.Reference().programs[c]);
    Announce(c, false);
}

float CVSTEffect::NextRandom()
{
    const uint32_t x = CRandom::Advance(CRandom::GetState());
    CRandom::Seed(x);
    return float(x) / 16777216.f;
}

void CVSTEffect::RandomizePreset()
{
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, NextRandom());
    setParameter(kParamPitchBend, 0.5f);
    setParameter(kParamSolo, 0.f);
    setParameter(kParamMainVolume, 0.5f);
    for (int i : {kParamFilterCtlReso, kParamFilterAReso, kParamFilterBReso, kParamFilterADrive,
                  kParamFilterBDrive, kParamSwDist, kParamPhaserLfoRate, kParamAmpEnvAAttack})
        setParameter(i, NextRandom() / 2.f);
    for (int i : {kParamAmpEnvASustain, kParamAmpEnvBSustain, kParamMixA})
        setParameter(i, 0.3f + 0.7f * NextRandom());
    if (getParameter(kParamPolyphony) <= 0.125f)
        setParameter(kParamPolyphony, 0.3f);
    if (getParameter(kParamFilterAInput) > 2.f / 3.f)
        setParameter(kParamFilterAInput, 0.f);
    if (getParameter(kParamFilterBInput) > 2.f / 3.f)
        setParameter(kParamFilterBInput, 0.f);
    if (getParameter(kParamFilterAType) > 0.75f && getParameter(kParamFilterCtlCutoff) > 0.5f)
        setParameter(kParamFilterCtlCutoff, NextRandom() / 2.f);
    if (getParameter(kParamFilterAType) < 0.5f && getParameter(kParamFilterCtlCutoff) < 0.5f)
        setParameter(kParamFilterCtlCutoff, 0.5f + NextRandom() / 2.f);
}

}  // namespace OSTDIG
