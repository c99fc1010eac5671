// The engine's event entry points in their least form: the engine takes every event and every
// parameter value without effect, since the graph they act on is made by the patch builder.
#include "pravex/shell/CSynthEngine.h"

void CSynthEngine::ProcessEvent(MainEvent* event, int offset)
{
    if (!event || !m_built)
        return;
    if (event->type == kMainEventParameter)
        SetModuleParameter(offset, int(event->data), event->value);
}

void CSynthEngine::SetModuleParameter(int offset, int index, float value) {}

void CSynthEngine::SendHeldNotes()
{
    if (!m_plugin)
        return;
    for (int i = 0; i < m_noteLog.GetCount(); ++i) {
        int32_t note = m_noteLog.GetEntry(i).note;
        bool on = true;
        m_plugin->SendToEditors(5, &note, &on);
    }
}

void CSynthEngine::SetLearnMode(bool on) {}

void CSynthEngine::ResetMidiLearn() {}
