/*
 * Turns held keys into a clocked pattern of notes and a stepped control signal. OnMidiEvent files
 * keys in the note order and starts or stops the clock, and OnPinChanged does the same for the
 * switches and loads the step data. ProcessRun counts down to the gate ends and step starts within
 * a stretch, reads note order and step sequence together at a step start, and passes the notes to
 * the emitter. The arpeggiator and StepOut share this one clock: m_running covers the notes,
 * m_stepOn the signal, and either can be on alone.
 */
#include "pravex/modules/CModArp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pravex/shell/CSynthEngine.h"

namespace {

// Names lie in pin order, 16 of each kind, so the index is the pin index minus kVelo1: 17 gives
// "Pitch2".
struct StepPinNames {
    char names[3 * CModArp::kSteps][20];
    StepPinNames()
    {
        for (int k = 0; k < CModArp::kSteps; ++k) {
            snprintf(names[k], 20, "Velo%d", k + 1);
            snprintf(names[CModArp::kSteps + k], 20, "Pitch%d", k + 1);
            snprintf(names[2 * CModArp::kSteps + k], 20, "Hold%d", k + 1);
        }
    }
};

const char* StepPinName(int i)
{
    // Static storage keeps the returned pointers valid after the call.
    static const StepPinNames table;
    return table.names[i];
}

// Frames from a length in frames that may be anything a modulated input gives.
float SaneFrames(float f)
{
    // Written as a negation so that NaN, which fails every comparison, also ends up as 0.
    if (!(f > 0.f))
        return 0.f;
    // The cap keeps the later conversions to int32_t within range.
    return std::min(f, 1.0e9f);
}

}  // namespace

bool CModArp::GetPinProperties(int index, PinProperties* out)
{
    switch (index) {
    case kTime: *out = {&m_time, kPinInput, kPinAudio, "Time", 0, 0}; return true;
    case kLength: *out = {&m_length, kPinInput, kPinAudio, "Length", 0, 0}; return true;
    case kMode: *out = {&m_mode, kPinInput, kPinInt, "Mode", 0, 0}; return true;
    case kOctave: *out = {&m_octave, kPinInput, kPinInt, "Octave", 1, 0}; return true;
    case kVeloMode: *out = {&m_veloMode, kPinInput, kPinInt, "VeloMode", 0, 0}; return true;
    case kWrap: *out = {&m_wrap, kPinInput, kPinInt, "Wrap", 0, 0}; return true;
    case kGateOut: *out = {&m_gateOut, kPinOutput, kPinInt, "GateOut", 0, 0}; return true;
    case kOnOff: *out = {&m_onOff, kPinInput, kPinInt, "OnOff", 0, 0}; return true;
    case kStepOnOff: *out = {&m_stepOnOff, kPinInput, kPinInt, "StepOnOff", 0, 0}; return true;
    case kStepOut: *out = {&m_stepWriter.buffer, kPinOutput, kPinAudio, "StepOut", 0, 0}; return true;
    default: break;
    }
    if (index < kVelo1 || index >= kPinCount)
        return false;
    const int i = index - kVelo1;
    int32_t* var = i < kSteps ? &m_veloIn[i] : i < 2 * kSteps ? &m_pitchIn[i - kSteps]
                                                              : &m_holdIn[i - 2 * kSteps];
    *out = {var, kPinInput, kPinInt, StepPinName(i), 0, 0};
    return true;
}

void CModArp::PrepareModule()
{
    m_initialised = false;
    m_stepCountdown = m_gateCountdown = m_gateFrames = 0;
    m_stepLength = m_gateLength = m_carry = 0.f;
    m_running = false;
    m_chordJoin = 0;
    m_emitter.Initialize(this, m_engine);
    m_stepWriter.Initialize(this, kStepOut);
    m_stepWriter.SetSmoothing(200.f);
}

void CModArp::SendToVoiceManager(int offset, uint32_t word)
{
    if (m_engine)
        m_engine->SendToVoiceManager(offset, word);
}

void CModArp::Timing(int frame)
{
    const float s = SaneFrames(m_sampleRate * ReadAt(m_time, frame));
    if (s != m_stepLength) {
        m_stepLength = s;
        // A shorter step pulls the pending start forward, while a longer one applies from the next
        // step: with 700 frames left, a new length of 400 leaves 400, one of 2000 leaves 700.
        m_stepCountdown = std::min(int32_t(s + 0.5f), m_stepCountdown);
        m_carry = 0.f;
    }
    float g = SaneFrames(s * ReadAt(m_length, frame));
    if (g != m_gateLength) {
        m_gateLength = g;
        // The limit keeps the gate's end ahead of the next step: a step of 100 frames at full
        // length gets a gate of 97.
        if (g >= 1.f)
            g = std::min(g, s - 3.f);
        m_gateFrames = int32_t(g + 0.5f);
        m_gateCountdown = std::min(m_gateFrames, m_gateCountdown);
    }
}

void CModArp::RefreshStep(int k)
{
    m_stepRecords[k] = {m_pitchIn[k], m_veloIn[k], m_holdIn[k] > 0};
    // Subtracting 24 turns the pin value into a signed offset: 24 becomes 0 and 36 becomes 12.
    const UARPSTEP step{m_pitchIn[k] - 24, m_veloIn[k], m_holdIn[k] > 0};
    m_noteOrder.SetStep(k, step);
    m_stepSequence.SetStep(k, step);
}

void CModArp::OnPinChanged(CPin* pin)
{
    const int index = pin->GetIndex();
    if (index == kWrap) {
        m_noteOrder.SetWrap(m_wrap);
        m_stepSequence.SetWrap(m_wrap);
    }
    // Before the last pin's event just Wrap is passed on. That event then loads the timing and the
    // 16 steps in one go, from the values the pins have by then.
    if (!m_initialised) {
        if (index != kPinCount - 1)
            return;
        m_initialised = true;
        Timing(m_position);
        for (int k = 0; k < kSteps; ++k)
            RefreshStep(k);
    }
    if (IsStepPin(index))
        RefreshStep((index - kVelo1) % kSteps);

    m_arpOn = m_onOff > 0;
    const bool oldStepOn = m_stepOn;
    m_stepOn = m_stepOnOff > 0;

    if (m_arpOn) {
        if (!m_running && m_noteOrder.GetCount() > 0) {
            // These keys were passed through while the arpeggiator was off.
            for (int i = 0; i < m_noteOrder.GetCount(); ++i)
                SendToVoiceManager(m_position,
                                   CArpNoteEmitter::NoteWord(m_noteOrder.GetKey(i).note, 0));
            Start(m_position);
        }
    } else {
        if (!m_stepOn) {
            // Tells OnMidiEvent to leave the clock alone while both switches are off; keys are
            // still recorded and passed through.
            m_bothOff = true;
            Stop(m_position);
            return;
        }
        // m_stepOn is already updated, so this ends the notes and GateOut but leaves the clock
        // running for StepOut.
        if (m_running)
            Stop(m_position);
    }
    if (m_stepOn && !oldStepOn && !m_arpOn)
        Start(m_position);
    m_bothOff = false;

    Timing(m_position);
    m_noteOrder.SetType(m_mode);
    m_noteOrder.SetOctaves(m_octave + 1);
    if (index == kMode) {
        // Both sequences restart together so that notes and steps stay aligned.
        m_noteOrder.Restart();
        m_stepSequence.Restart();
    }
    m_timingDynamic = GetPin(kLength)->GetState() == StateDynamic ||
                      GetPin(kTime)->GetState() == StateDynamic;
}

void CModArp::Start(int offset)
{
    m_gateOpen = false;
    // In chord mode, keys arriving before the first gate closes may still join the sounding chord.
    m_chordJoin = m_mode == CArpNoteOrder::kChord ? 1 : 0;
    m_chordPlayed = 0;
    // A countdown of 0 makes ProcessRun begin a step at the next frame it renders.
    m_stepCountdown = 0;
    m_gateCountdown = 0;
    m_stepHeld = false;
    m_carry = 0.f;
    m_noteOrder.Restart();
    m_stepSequence.Restart();
    SetProcessState(kStateRun);
    if (m_arpOn) {
        m_running = true;
        m_gateOut = 1;
        GetPin(kGateOut)->SendState(offset, StateStatic);
    }
}

void CModArp::Stop(int offset)
{
    if (m_running)
        m_emitter.ReleaseAll(offset);
    m_running = false;
    if (!m_stepOn) {
        m_noteOrder.Restart();
        m_stepSequence.Restart();
        // The target is set to 0 before the hold state, in which ProcessHold keeps rendering until
        // the glide has ended.
        m_stepWriter.SetValue(offset, 0.f);
        SetProcessState(kStateHold);
    }
    m_gateOut = 0;
    GetPin(kGateOut)->SendState(offset, StateStatic);
}

int CModArp::VelocityFor(int keyVelocity) const
{
    const int stepVelocity = m_currentStep.velocity;
    const int newest = m_noteOrder.GetLast().velocity;
    switch (m_veloMode) {
    case kVeloHold: return newest;
    case kVeloStep: return stepVelocity;
    // Adding 126 rounds the division up, so two nonzero velocities do not give 0: 1 * 1 gives 1,
    // and 100 * 64 gives 51. A step velocity of 127 leaves the key's unchanged.
    case kVeloStepKey: return (keyVelocity * stepVelocity + 126) / 127;
    case kVeloStepHold: return (newest * stepVelocity + 126) / 127;
    default: return keyVelocity;
    }
}

void CModArp::OnMidiEvent(int offset, uint32_t word)
{
    // The mask drops the channel. In 0x643C90 the status is 0x90, the note 0x3C = 60 and the
    // velocity 0x64 = 100; a note-on of velocity 0 is handled as a release below.
    const uint32_t status = word & 0xF0u;
    if (status != 0x80u && status != 0x90u) {
        SendToVoiceManager(offset, word);
        return;
    }
    const int note = int((word >> 8) & 0xFFu);
    const int velocity = int((word >> 16) & 0xFFu);
    if (status == 0x90u && velocity > 0) {
        // Tested before the key is added, so just the first key of a group restarts the clock.
        if (m_noteOrder.GetCount() == 0 && !m_bothOff)
            Start(offset);
        m_noteOrder.AddNote({note, velocity, false});
        // The chord of this first step has already sounded, so a late key is played at once with
        // the step's transposition, velocity and tie. Fingers landing slightly apart thus still
        // give a whole chord.
        if (m_chordJoin && m_chordPlayed && m_running) {
            int v = velocity;
            if (m_veloMode == kVeloStep)
                v = m_currentStep.velocity;
            else if (m_veloMode == kVeloStepKey || m_veloMode == kVeloStepHold)
                v = (velocity * m_currentStep.velocity + 126) / 127;
            m_emitter.AddNoteNow(note + m_currentNote.note, v, m_currentStep.hold, offset);
        }
    } else {
        m_noteOrder.RemoveNote(note);
        if (m_noteOrder.GetCount() == 0 && !m_bothOff)
            Stop(offset);
    }
    // The key was recorded above even with the arpeggiator off, which lets OnPinChanged take over
    // held keys when it is switched on.
    if (!m_arpOn)
        SendToVoiceManager(offset, word);
}

void CModArp::AddStepNotes()
{
    const UARPSTEP& c = m_currentNote;
    const bool stepMode = m_mode == CArpNoteOrder::kStep;
    auto emit = [&](const UARPSTEP& e) {
        bool hold = e.hold;
        // In the three step-based velocity modes the tie comes from the step sequence instead of
        // the note entry.
        if (m_veloMode >= kVeloStep && m_veloMode <= kVeloStepHold)
            hold = m_currentStep.hold;
        // The key velocity of a step-mode entry is the newest key's.
        const int key = stepMode ? m_noteOrder.GetLast().velocity : e.velocity;
        m_emitter.AddNote(e.note, VelocityFor(key), hold);
    };
    if (m_mode == CArpNoteOrder::kChord) {
        for (int i = 0; i < m_noteOrder.GetCount(); ++i) {
            const UARPSTEP& key = m_noteOrder.GetKey(i);
            // The pattern entry acts as a transposition here: key 60 with an entry of 12 plays 72.
            emit({key.note + c.note, key.velocity, key.hold});
        }
        m_chordPlayed = 1;
    } else {
        emit(c);
    }
}

void CModArp::RenderState(int start, int frames)
{
    switch (m_processState) {
    case kStateRun: ProcessRun(start, frames); break;
    case kStateHold: ProcessHold(start, frames); break;
    default: break;
    }
}

void CModArp::ProcessRun(int start, int frames)
{
    if (m_timingDynamic)
        Timing(start);
    int remaining = frames;
    int t = start;
    for (;;) {
        // Gate ends are handled before step starts, so the old notes are released before new ones
        // begin. An end that falls exactly on the stretch's end is left to the next call.
        if (m_gateOpen && m_gateCountdown < remaining) {
            const int n = std::max(int(m_gateCountdown), 0);
            m_stepWriter.Process(t, n);
            m_stepCountdown -= n;
            remaining -= n;
            t += n;
            m_gateCountdown = 0;
            m_gateOpen = false;
            // The window for joining the chord stays closed from here until the next Start.
            m_chordJoin = 0;
            if (m_running)
                m_emitter.ReleaseNotes(t);
            if (m_stepOn && !m_stepHeld)
                m_stepWriter.SetValue(t, 0.f);
        }
        if (m_stepCountdown < remaining) {
            const int n = std::max(int(m_stepCountdown), 0);
            m_stepWriter.Process(t, n);
            t += n;
            remaining -= n;
            const float x = m_stepLength + m_carry;
            // The rounding error goes into the next step: at 100.4 frames the steps last 100, 101,
            // 100, 101 and 100, together 502 = 5 * 100.4.
            const int k = int(x + 0.5f);
            m_carry = x - float(k);
            // The minimum also guarantees progress; a step of 0 frames would keep this loop from
            // ending.
            m_stepCountdown = std::max(k, 5);
            m_gateCountdown = m_gateFrames > 0 ? std::min(m_gateFrames, m_stepCountdown - 3) : 1;
            m_gateOpen = true;
            m_currentNote = m_noteOrder.GetOutput();
            m_currentStep = m_stepSequence.GetOutput();
            if (m_running) {
                AddStepNotes();
                m_emitter.TriggerNotes(t);
            }
            if (m_stepOn) {
                // A step of velocity 0 sets no new target, so StepOut stays at 0, or at the
                // earlier value if the step before was tied.
                if (m_currentStep.velocity > 0)
                    m_stepWriter.SetValue(t, float(m_currentStep.velocity) / 127.f);
                m_stepHeld = m_currentStep.hold;
            }
            continue;
        }
        m_stepWriter.Process(t, remaining);
        m_stepCountdown -= remaining;
        m_gateCountdown -= remaining;
        return;
    }
}

void CModArp::ProcessHold(int start, int frames)
{
    if (m_stepWriter.IsIdle()) {
        m_processState = kStateIdle;
        Deactivate();
        return;
    }
    m_stepWriter.Process(start, frames);
}
