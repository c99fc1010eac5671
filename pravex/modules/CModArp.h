// The arpeggiator and step sequencer, between the plug-in's notes and the voice manager.
//
// Off ("OnOff" 0), every note passes straight to the voice manager. On, the held keys are kept in
// the note order (CArpNoteOrder) and played as notes of its own, one pattern entry per step: a
// step lasts "Time" seconds ("Time" comes from a tempo-sync rate; fractional frames carry over
// from step to step), its gate "Length" times that (at least 3 frames before the next step; a
// gate shorter than half a frame lasts 1 frame), its velocity and tie come from the 16-step
// sequence by "VeloMode" (0 Key, 1 Hold, 2 Step, 3 StepKey, 4 StepHold). Steps are at least 5
// frames long. The first step begins with the first frame rendered after the clock starts.
//
// "StepOut" carries the current step's velocity / 127 as a signal glided at 200 Hz for the
// modulation matrix, also while the arpeggiator is off as long as "StepOnOff" is on and keys are
// held. "GateOut" is 1 while the arpeggiator plays.
//
// Processing states: 0 idle, 2 letting "StepOut" finish its glide, 3 running the step clock.
// A single module of the graph; set-up at graph build, the rest on the render thread.
#pragma once

#include <cstdint>

#include "pravex/modules/CArpNoteEmitter.h"
#include "pravex/modules/CArpNoteOrder.h"
#include "pravex/modules/CArpStep.h"
#include "pravex/shell/CModule.h"
#include "pravex/shell/CSmoothOutput.h"

class CModArp : public CModule {
public:
    static constexpr int kSteps = 16;
    enum Pin {
        kTime, kLength, kMode, kOctave, kVeloMode, kWrap, kGateOut, kOnOff, kStepOnOff, kStepOut,
        kVelo1, kPitch1 = kVelo1 + kSteps, kHold1 = kPitch1 + kSteps, kPinCount = kHold1 + kSteps
    };
    enum VeloMode { kVeloKey, kVeloHold, kVeloStep, kVeloStepKey, kVeloStepHold };

    CModArp() = default;
    ~CModArp() override = default;

    void OnPinChanged(CPin* pin) override;
    void PrepareModule() override;
    void Activate() override { SetActiveFlag(true); }
    void Deactivate() override { SetActiveFlag(false); }
    void OnMidiEvent(int offset, uint32_t midiWord) override;
    bool GetPinProperties(int index, PinProperties* out) override;

    void ProcessEvents(int start, int frames) { ProcessEventsOf(*this, start, frames); }
    void RenderState(int start, int frames);
    void ProcessRun(int start, int frames);
    void ProcessHold(int start, int frames);

    bool IsRunning() const { return m_running; }
    bool IsInitialised() const { return m_initialised; }
    int GetStepCountdown() const { return m_stepCountdown; }
    int GetGateFrames() const { return m_gateFrames; }
    float GetStepLength() const { return m_stepLength; }
    int GetGateOut() const { return m_gateOut; }
    const CArpNoteOrder& NoteOrder() const { return m_noteOrder; }
    const CArpNoteEmitter& Emitter() const { return m_emitter; }

private:
    void Timing(int frame);
    void Start(int offset);
    void Stop(int offset);
    void RefreshStep(int k);
    void AddStepNotes();
    int VelocityFor(int keyVelocity) const;
    bool IsStepPin(int index) const { return index >= kVelo1 && index < kPinCount; }
    void SendToVoiceManager(int offset, uint32_t word);

    bool m_initialised = false;
    float* m_time = nullptr;
    float* m_length = nullptr;
    int32_t m_octave = 1;
    int32_t m_mode = 0;
    int32_t m_veloMode = 0;
    int32_t m_wrap = 0;
    int32_t m_onOff = 0;
    int32_t m_stepOnOff = 0;
    bool m_gateOpen = false;
    bool m_bothOff = false;
    bool m_timingDynamic = false;
    int32_t m_stepCountdown = 0;
    int32_t m_gateCountdown = 0;
    int32_t m_gateFrames = 0;
    float m_stepLength = 0.f;
    float m_gateLength = 0.f;
    float m_carry = 0.f;
    CArpStep m_stepSequence;
    CArpNoteOrder m_noteOrder;
    CSmoothOutput m_stepWriter;
    int32_t m_gateOut = 0;
    CArpNoteEmitter m_emitter;
    int32_t m_holdIn[kSteps] = {};
    int32_t m_veloIn[kSteps] = {};
    int32_t m_pitchIn[kSteps] = {};
    UARPSTEP m_stepRecords[kSteps];
    UARPSTEP m_currentNote;
    UARPSTEP m_currentStep;
    bool m_arpOn = false;
    bool m_stepOn = false;
    bool m_stepHeld = false;
    bool m_running = false;
    int32_t m_chordPlayed = 0;
    int32_t m_chordJoin = 0;
};
