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

// Works on the program current when it begins, through all its steps: a program selected
// meanwhile (a MIDI program change on the render thread) is neither read nor written, and the
// values reach the editors and the engine only while their program stays current.
void CVSTEffect::RandomizePreset()
{
    const CProgramBank::Selection selection = m_bank.GetSelection();
    auto set = [&](int index, float value) { WriteParameter(selection, index, value); };
    auto get = [&](int index) { return m_bank.GetValue(selection.index, index); };
    for (int i = 0; i < kNumParams; ++i)
        set(i, NextRandom());
    set(kParamPitchBend, 0.5f);
    set(kParamSolo, 0.f);
    set(kParamMainVolume, 0.5f);
    for (int i : {kParamFilterCtlReso, kParamFilterAReso, kParamFilterBReso, kParamFilterADrive,
                  kParamFilterBDrive, kParamSwDist, kParamPhaserLfoRate, kParamAmpEnvAAttack})
        set(i, NextRandom() / 2.f);
    for (int i : {kParamAmpEnvASustain, kParamAmpEnvBSustain, kParamMixA})
        set(i, 0.3f + 0.7f * NextRandom());
    if (get(kParamPolyphony) <= 0.125f)
        set(kParamPolyphony, 0.3f);
    if (get(kParamFilterAInput) > 2.f / 3.f)
        set(kParamFilterAInput, 0.f);
    if (get(kParamFilterBInput) > 2.f / 3.f)
        set(kParamFilterBInput, 0.f);
    if (get(kParamFilterAType) > 0.75f && get(kParamFilterCtlCutoff) > 0.5f)
        set(kParamFilterCtlCutoff, NextRandom() / 2.f);
    if (get(kParamFilterAType) < 0.5f && get(kParamFilterCtlCutoff) < 0.5f)
        set(kParamFilterCtlCutoff, 0.5f + NextRandom() / 2.f);
}

}  // namespace OSTDIG
