/*
 * Holds the synthesizer's graph as data: the modules, their wiring, the knob ranges and the engine
 * node each module is bound to. The section functions append Step rows to one vector in the order
 * MakeSteps calls them. That order carries meaning: a node's create row precedes the rows that use
 * it, and the rows feeding one sum follow its input numbers, which the builder checks. The step,
 * knob and binding tables are each built once, on first request, and shared afterwards by every
 * build.
 */
#include "pravex/shell/patch/PatchTables.h"

#include <deque>
#include <initializer_list>
#include <string>

#include "pravex/shell/CSynthEngine.h"

namespace patch {

// Columns are node, name, class, instance count and module id. Singles have count 0 and an id;
// arrays have a count and id 0. The builder finds a row by using the node as index, so the rows
// must stand in the order of the Node values. This order does not decide when a module is created;
// the steps do.
const InventoryRow kInventory[kPatchNodes] = {
    {nOutput, "Output", cStereoSink, 0, 10},
    {nVoiceMan, "VoiceMan", cVoiceManager, 0, 12},
    {nConst0, "Const0", cConst, 0, 31},
    {nConst1, "Const1", cConst, 0, 11},
    {nActiveVoices, "ActiveVoices", cVoiceActivity, 0, 13},
    {nKnob, "Knob", cKnob, 246, 0},
    {nPortaSync, "Porta", cTempoSync, 6, 0},
    {nPortaNote, "Porta", cVoiceNote, 32, 0},
    {nPitch, "Pitch", cAdd, 32, 0},
    {nADSR1, "ADSR1", cADSR, 32, 0},
    {nADSR2, "ADSR2", cADSR, 32, 0},
    {nADSR3, "ADSR3", cADSR, 32, 0},
    {nADSR4, "ADSR4", cADSR, 32, 0},
    {nVoiceOnOff, "VoiceOnOff", cOr4, 32, 0},
    {nLFO, "LFO", cLFO, 3, 0},
    {nAddLFOPitch, "AddLFOPitch", cDynSum, 2, 0},
    {nAddLFO1Volume, "AddLFO1Volume", cDynSum, 32, 0},
    {nMultLFO1Gain, "MultLFO1Gain", cMultiply, 32, 0},
    {nAddLFO2Volume, "AddLFO2Volume", cDynSum, 32, 0},
    {nMultLFO2Gain, "MultLFO2Gain", cMultiply, 32, 0},
    {nOscA1, "OscA1", cOsc, 32, 0},
    {nAddOscA1Pitch, "AddOscA1Pitch", cDynSum, 32, 0},
    {nAddOscA1Volume, "AddOscA1Volume", cDynSum, 32, 0},
    {nAddOscA1Phase, "AddOscA1Phase", cDynSum, 32, 0},
    {nAddOscA1Pan, "AddOscA1Pan", cDynSum, 32, 0},
    {nOscA2, "OscA2", cOsc, 32, 0},
    {nAddOscA2Pitch, "AddOscA2Pitch", cDynSum, 32, 0},
    {nAddOscA2Volume, "AddOscA2Volume", cDynSum, 32, 0},
    {nAddOscA2Phase, "AddOscA2Phase", cDynSum, 32, 0},
    {nAddOscA2Pan, "AddOscA2Pan", cDynSum, 32, 0},
    {nOscB1, "OscB1", cOsc, 32, 0},
    {nAddOscB1Pitch, "AddOscB1Pitch", cDynSum, 32, 0},
    {nAddOscB1Volume, "AddOscB1Volume", cDynSum, 32, 0},
    {nAddOscB1Phase, "AddOscB1Phase", cDynSum, 32, 0},
    {nAddOscB1Pan, "AddOscB1Pan", cDynSum, 32, 0},
    {nOscB2, "OscB2", cOsc, 32, 0},
    {nAddOscB2Pitch, "AddOscB2Pitch", cDynSum, 32, 0},
    {nAddOscB2Volume, "AddOscB2Volume", cDynSum, 32, 0},
    {nAddOscB2Phase, "AddOscB2Phase", cDynSum, 32, 0},
    {nAddOscB2Pan, "AddOscB2Pan", cDynSum, 32, 0},
    {nFilter, "Filter", cFilter, 32, 0},
    {nAddMixA, "AddMixA", cDynSum, 32, 0},
    {nAddMixB, "AddMixB", cDynSum, 32, 0},
    {nKeyTrackHandler, "KeyTrackHandler", cMultiply, 32, 0},
    {nAddFilterACutoff, "AddFilterACutoff", cDynSum, 32, 0},
    {nAddFilterBCutoff, "AddFilterBCutoff", cDynSum, 32, 0},
    {nAddFilterAReso, "AddFilterAReso", cDynSum, 32, 0},
    {nAddFilterBReso, "AddFilterBReso", cDynSum, 32, 0},
    {nAddOscAL, "AddOscAL", cDynSum, 32, 0},
    {nAddOscAR, "AddOscAR", cDynSum, 32, 0},
    {nAddOscBL, "AddOscBL", cDynSum, 32, 0},
    {nAddOscBR, "AddOscBR", cDynSum, 32, 0},
    {nAddPoly2Mono, "AddPoly2Mono", cSum, 2, 0},
    {nArp, "Arp", cArp, 0, 17},
    {nLFOSync, "LFOSync", cGateOr, 0, 30},
    {nFdbkDelay, "m_pFdbkDelay", cThru4, 32, 0},
    {nP2MPhaserFreq, "P2MPhaserFreq", cPolyToMono, 32, 0},
    {nP2MDistAmount, "P2MDistAmount", cPolyToMono, 32, 0},
    {nP2MLFO1Rate, "P2MLFO1Rate", cPolyToMono, 32, 0},
    {nP2MLFO2Rate, "P2MLFO2Rate", cPolyToMono, 32, 0},
    {nModMatrix, "ModMatrix", cMatrix, 32, 0},
    {nAddMulti, "AddMulti", cDynSum, 4, 0},
    {nDistortion, "Distortion", cDistortion, 0, 16},
    {nPhaser, "Phaser", cPhaser, 0, 18},
    {nChorus, "Chorus", cChorus, 0, 19},
    {nEQ, "EQ", cEQ, 0, 20},
    {nReverb, "Reverb", cReverb, 0, 21},
    {nEcho, "Echo", cDelay, 0, 22},
    {nCompressor, "Compressor", cCompressor, 0, 23},
    {nVUMeter, "VUMeter", cLevelMeter, 0, 15},
};

namespace {

// Knob output modes as the set-up table writes them (it writes none as audio, mode 0).
constexpr int8_t kKeep = -1, kFloat = 1, kInt = 2;

// These four shorten the rows: one knob, a single module, one instance of an array, and a whole
// node. Knob numbers run to 245 and fit the 16-bit field.
constexpr Ref K(int k) { return {nKnob, int16_t(k)}; }
// Instance 0 is how a single module is addressed, since the patch returns a single for that index
// alone.
constexpr Ref S(Node n) { return {n, 0}; }
constexpr Ref I(Node n, int i) { return {n, int16_t(i)}; }
// Marks the whole node. The builder then leaves its single-instance pointers null and works with
// the array, or with each instance in turn for queued events.
constexpr Ref A(Node n) { return {n, kAll}; }

// The whole-node form serves singles too, because a create step reads just the node and takes
// class and count from the inventory.
Step Create(Node n) { return {kCreate, {}, nullptr, A(n), nullptr, 0, 0.f}; }
Step One(Ref s, const char* sp, Ref d, const char* dp) { return {kOne, s, sp, d, dp, 0, 0.f}; }
// One source pin drives the pin dp of each instance of d, as when one knob sets a value for 32
// voices.
Step Fan(Ref s, const char* sp, Node d, const char* dp)
{
    return {kFanOut, s, sp, A(d), dp, 0, 0.f};
}
// Joins two arrays voice by voice. Both ends must be array nodes, or the step is recorded as not
// connected.
Step Voice(Node s, const char* sp, Node d, const char* dp)
{
    return {kPerVoice, A(s), sp, A(d), dp, 0, 0.f};
}
// No destination pin is named because the sum makes a new input for each source. The number given
// is the one that input is expected to get, counted from 1, and serves as a check instead of
// choosing a place.
Step SumOne(Ref s, const char* sp, Ref d, int input)
{
    return {kSumOne, s, sp, d, nullptr, int16_t(input), 0.f};
}
// Adds one common source to every sum of the array, so a knob shifts all voices alike.
Step SumFan(Ref s, const char* sp, Node d, int input)
{
    return {kSumFanOut, s, sp, A(d), nullptr, int16_t(input), 0.f};
}
// Adds to each voice's sum the matching voice of the source array.
Step SumVoice(Node s, const char* sp, Node d, int input)
{
    return {kSumPerVoice, A(s), sp, A(d), nullptr, int16_t(input), 0.f};
}
// The value travels in the 16-bit input field, which also holds the mode for Mode rows and the
// expected input number for sum rows; the op decides how it is read.
Step Queue(Ref d, const char* pin, int value)
{
    return {kQueue, {}, nullptr, d, pin, int16_t(value), 0.f};
}
Step Mode(Ref d, int mode) { return {kSetMode, {}, nullptr, d, nullptr, int16_t(mode), 0.f}; }
// The one row that uses the float field.
Step Const(Node d, float v) { return {kSetConst, {}, nullptr, S(d), nullptr, 0, v}; }
// For operations without pins or values: knob set-up, note binding, through links and the state
// reset. They differ only in which end, if any, they read.
Step Op1(Op op, Ref src, Ref dst) { return {op, src, nullptr, dst, nullptr, 0, 0.f}; }

// Pin names with a number ("Input0", "Velo16", ...), kept for the life of the process.
const char* Numbered(const char* prefix, int n)
{
    // A deque does not move its strings when one is appended, so pointers handed out earlier stay
    // good. In a vector, growth would move short strings, whose text lies inside the object, and
    // leave the steps with dangling names. Every call adds an entry, even for a text already
    // there, but calls come only from the one-time building of the steps.
    static std::deque<std::string> pool;
    pool.push_back(std::string(prefix) + std::to_string(n));
    return pool.back().c_str();
}

// The rows are copied in the order written, so the order inside a braced list is also the order of
// execution.
void Append(std::vector<Step>& out, std::initializer_list<Step> rows)
{
    out.insert(out.end(), rows.begin(), rows.end());
}

// Control modules, the knobs and the tempo-sync rates.
void ControlSteps(std::vector<Step>& s)
{
    // The constants get their values right after creation: Const1 later holds the volume of LFOs 0
    // and 1 and Const0 the offset of LFO 2. Knobs are set up before anything is connected to them.
    // The six sync instances share knobs 148 and 245 and differ in use: 0 and 1 give the rates of
    // LFOs 0 and 1, 2 the arpeggiator time, 3 and 4 the left and right echo delay, 5 the rate of
    // LFO 2. Knobs 58 and 63 feed the Free pins here and again at the LFOs.
    Append(s, {
        Create(nOutput), Create(nVoiceMan), Create(nConst0), Const(nConst0, 0.f),
        Create(nConst1), Const(nConst1, 1.f), Create(nActiveVoices),
        Create(nKnob), Op1(kKnobSetup, {}, A(nKnob)),
        Create(nPortaSync),
        Fan(K(148), "OutputInt", nPortaSync, "Sync"),
        Fan(K(245), "Output", nPortaSync, "Tempo"),
        Mode(I(nPortaSync, 0), 2), One(K(61), "Output", I(nPortaSync, 0), "Value"),
        One(K(58), "OutputInt", I(nPortaSync, 0), "Free"),
        Mode(I(nPortaSync, 1), 2), One(K(66), "Output", I(nPortaSync, 1), "Value"),
        One(K(63), "OutputInt", I(nPortaSync, 1), "Free"),
        Mode(I(nPortaSync, 2), 0), One(K(11), "Output", I(nPortaSync, 2), "Value"),
        Mode(I(nPortaSync, 3), 0), One(K(32), "Output", I(nPortaSync, 3), "Value"),
        Mode(I(nPortaSync, 4), 0), One(K(33), "Output", I(nPortaSync, 4), "Value"),
        Mode(I(nPortaSync, 5), 1), One(K(133), "Output", I(nPortaSync, 5), "Value"),
    });
}

// Voice notes, pitch, envelopes and voice on/off.
void VoiceSteps(std::vector<Step>& s)
{
    // The notes are bound to the voice manager as soon as they exist. Pitch combines each voice's
    // note pitch with knob 137, common to all voices, and is the pitch that the oscillators, the
    // key tracking and matrix input In3 all use.
    Append(s, {
        Create(nPortaNote), Fan(K(141), "OutputFloat", nPortaNote, "Portamento"),
        Op1(kBindNotes, S(nVoiceMan), A(nPortaNote)),
        Create(nPitch), Voice(nPortaNote, "Pitch", nPitch, "Input1"),
        Fan(K(137), "Output", nPitch, "Input2"),
    });
    // Knob numbers of one envelope; amp marks the two that also shape the oscillators.
    struct Envelope {
        Node node;
        int attack, decay, sustain, release;
        bool amp;
    };
    // Release lies before sustain in the knob numbering, so the last two numbers look swapped: for
    // ADSR1 sustain is knob 3 and release knob 2, for ADSR3 they are 74 and 73.
    const Envelope envelopes[] = {{nADSR1, 0, 1, 3, 2, true}, {nADSR2, 4, 5, 7, 6, true},
                                  {nADSR3, 71, 72, 74, 73, false},
                                  {nADSR4, 75, 76, 78, 77, false}};
    for (const Envelope& e : envelopes) {
        // All four envelopes of a voice take Gate and KillVoice from the same note module, so they
        // start and stop together.
        Append(s, {
            Create(e.node),
            Fan(K(e.attack), "Output", e.node, "Attack"),
            Fan(K(e.decay), "Output", e.node, "Decay"),
            Fan(K(e.sustain), "Output", e.node, "Sustain"),
            Fan(K(e.release), "Output", e.node, "Release"),
            Voice(nPortaNote, "Gate", e.node, "Gate"),
            Voice(nPortaNote, "KillVoice", e.node, "KillVoice"),
        });
        // The amp envelopes have no knob on OnOff and are switched on by a queued event. ADSR3 and
        // ADSR4 get none; for them the builder passes the number of the OnOff pin to the engine.
        if (e.amp)
            s.push_back(Queue(A(e.node), "OnOff", 1));
    }
    // Joins the Active outputs of both amp envelopes for each voice. The result switches the LFO
    // gains and tells the poly-to-mono taps which voices sound, so it has to exist before the LFO
    // and matrix steps.
    Append(s, {
        Create(nVoiceOnOff),
        Voice(nADSR1, "Active", nVoiceOnOff, "Input1"),
        Voice(nADSR2, "Active", nVoiceOnOff, "Input2"),
    });
}

// The LFOs and their per-voice gains.
void LfoSteps(std::vector<Step>& s)
{
    // There are three LFOs but two pitch sums: LFOs 0 and 1 can have their rate modulated, while
    // LFO 2 takes its rate straight from sync instance 5 in the effect steps.
    Append(s, {
        Create(nLFO), Mode(I(nLFO, 0), 0), Mode(I(nLFO, 1), 0), Mode(I(nLFO, 2), 1),
        Create(nAddLFOPitch),
    });
    // inst picks the LFO and its sync instance and pitch sum alike; wave to gain are knob numbers;
    // the two nodes are its per-voice gain sum and multiplier.
    struct Lfo {
        int inst, wave, offset, free, gain;
        Node volume, mult;
    };
    // The second row is the first with each knob five higher: waveform 62 and 67, offset 60 and
    // 65, free 58 and 63, gain 59 and 64.
    const Lfo lfos[] = {{0, 62, 60, 58, 59, nAddLFO1Volume, nMultLFO1Gain},
                        {1, 67, 65, 63, 64, nAddLFO2Volume, nMultLFO2Gain}};
    for (const Lfo& l : lfos) {
        // The LFO itself runs at constant volume 1, and its strength is applied per voice: the one
        // LFO output goes to every multiplier, whose other input is that voice's gain sum. Both
        // the pitch sum and the gain sum get input 1 here; MatrixSteps adds input 2, so it must
        // come later.
        Append(s, {
            One(K(l.wave), "OutputInt", I(nLFO, l.inst), "Waveform"),
            One(K(l.offset), "Output", I(nLFO, l.inst), "Offset"),
            One(K(l.free), "OutputInt", I(nLFO, l.inst), "Free"),
            One(S(nConst1), "Output", I(nLFO, l.inst), "Volume"),
            SumOne(I(nPortaSync, l.inst), "Output", I(nAddLFOPitch, l.inst), 1),
            One(I(nAddLFOPitch, l.inst), "Output", I(nLFO, l.inst), "Pitch"),
            Create(l.volume), SumFan(K(l.gain), "Output", l.volume, 1),
            Create(l.mult),
            Fan(I(nLFO, l.inst), "Output", l.mult, "Input1"),
            Voice(l.volume, "Output", l.mult, "Input2"),
            Voice(nVoiceOnOff, "Output", l.mult, "OnOff"),
        });
    }
}

// Tells the voice activity module which envelopes run and how many oscillator voices are set.
void VoiceActivitySteps(std::vector<Step>& s)
{
    // Each of the two pins is connected 32 times, once per voice and in voice order. The bound has
    // to match the size of the ADSR arrays.
    for (int i = 0; i < 32; ++i) {
        s.push_back(One(I(nADSR1, i), "Active", S(nActiveVoices), "ADSR1"));
        s.push_back(One(I(nADSR2, i), "Active", S(nActiveVoices), "ADSR2"));
    }
    // Knobs 90, 102, 114 and 126 are the Voices knobs that also feed the oscillators: each is the
    // base knob of its oscillator plus 9, as in 81 + 9 = 90.
    Append(s, {
        One(K(90), "OutputInt", S(nActiveVoices), "OscA1"),
        One(K(102), "OutputInt", S(nActiveVoices), "OscA2"),
        One(K(114), "OutputInt", S(nActiveVoices), "OscB1"),
        One(K(126), "OutputInt", S(nActiveVoices), "OscB2"),
        One(K(80), "OutputInt", S(nActiveVoices), "MonoMode"),
    });
}

// The four oscillators: knob base b (Detune), envelope, and the four input sums of each.
void OscillatorSteps(std::vector<Step>& s)
{
    // x is the oscillator array; the next four are the sums in front of its Pitch, Volume, Phase
    // and Pan pins.
    struct Osc {
        Node x, pitch, volume, phase, pan, envelope;
        int b;
    };
    // Each oscillator owns a block of 12 consecutive knobs, so the bases are 12 apart and the
    // offsets below run from 0 to 11. The A oscillators share ADSR1 and the B oscillators ADSR2.
    const Osc oscs[] = {
        {nOscA1, nAddOscA1Pitch, nAddOscA1Volume, nAddOscA1Phase, nAddOscA1Pan, nADSR1, 81},
        {nOscA2, nAddOscA2Pitch, nAddOscA2Volume, nAddOscA2Phase, nAddOscA2Pan, nADSR1, 93},
        {nOscB1, nAddOscB1Pitch, nAddOscB1Volume, nAddOscB1Phase, nAddOscB1Pan, nADSR2, 105},
        {nOscB2, nAddOscB2Pitch, nAddOscB2Volume, nAddOscB2Phase, nAddOscB2Pan, nADSR2, 117},
    };
    for (const Osc& o : oscs) {
        // For OscA2, with b = 93, Voices is knob 102 and Waveform knob 104. The pitch sum takes
        // the voice's pitch as input 1 and knobs 97, 96 and 94 as 2 to 4, which is why the matrix
        // routes start at 5 there. The volume, phase and pan sums have one knob each, so their
        // matrix inputs start at 2. A further source added here would shift the numbers in the
        // routes.
        Append(s, {
            Create(o.x),
            Fan(K(o.b + 9), "OutputInt", o.x, "Voices"),
            Fan(K(o.b + 11), "OutputInt", o.x, "Waveform"),
            Fan(K(o.b + 7), "Output", o.x, "Retrigger"),
            Fan(K(o.b), "Output", o.x, "Detune"),
            Fan(K(o.b + 8), "Output", o.x, "Stereo"),
            Fan(K(o.b + 2), "Output", o.x, "Invert"),
            Voice(o.envelope, "Output", o.x, "ADSR"),
            Voice(nPortaNote, "Gate", o.x, "GateSync"),
            Create(o.pitch),
            SumVoice(nPitch, "Output", o.pitch, 1),
            SumFan(K(o.b + 4), "Output", o.pitch, 2),
            SumFan(K(o.b + 3), "Output", o.pitch, 3),
            SumFan(K(o.b + 1), "Output", o.pitch, 4),
            Voice(o.pitch, "Output", o.x, "Pitch"),
            Create(o.volume), SumFan(K(o.b + 10), "Output", o.volume, 1),
            Voice(o.volume, "Output", o.x, "Volume"),
            Create(o.phase), SumFan(K(o.b + 6), "Output", o.phase, 1),
            Voice(o.phase, "Output", o.x, "Phase"),
            Create(o.pan), SumFan(K(o.b + 5), "Output", o.pan, 1),
            Voice(o.pan, "Output", o.x, "Pan"),
        });
    }
}

// Wires both filters of the voice, which live in one module: pins ending in 1 belong to filter A
// and those ending in 2 to filter B.
void FilterSteps(std::vector<Step>& s)
{
    // Each cutoff is a sum of three: its own knob, 42 or 48, knob 54 common to both filters, and
    // the key tracking, which is knob 55 times the voice's pitch. The resonance sums join the own
    // knob with the common knob 56. The key-track multiplier has no switch of its own, so an event
    // turns it on. The matrix adds cutoff inputs from 4, resonance inputs from 3 and mix inputs
    // from 2.
    Append(s, {
        Create(nFilter),
        Voice(nADSR1, "Output", nFilter, "Gain1"),
        Voice(nADSR2, "Output", nFilter, "Gain2"),
        Voice(nPortaNote, "Gate", nFilter, "GateSync"),
        Fan(K(45), "Output", nFilter, "Resonance1"),
        Fan(K(51), "Output", nFilter, "Resonance2"),
        Fan(K(43), "Output", nFilter, "Drive1"),
        Fan(K(49), "Output", nFilter, "Drive2"),
        Fan(K(44), "OutputInt", nFilter, "InputMode1"),
        Fan(K(50), "OutputInt", nFilter, "InputMode2"),
        Fan(K(46), "OutputInt", nFilter, "FiltMode1"),
        Fan(K(52), "OutputInt", nFilter, "FiltMode2"),
        Fan(K(47), "OutputInt", nFilter, "Steepness1"),
        Fan(K(53), "OutputInt", nFilter, "Steepness2"),
        Fan(K(57), "OutputInt", nFilter, "Distortion"),
        Create(nAddMixA), SumFan(K(69), "Output", nAddMixA, 1),
        Voice(nAddMixA, "Output", nFilter, "Vol1"),
        Create(nAddMixB), SumFan(K(70), "Output", nAddMixB, 1),
        Voice(nAddMixB, "Output", nFilter, "Vol2"),
        Create(nKeyTrackHandler),
        Fan(K(55), "Output", nKeyTrackHandler, "Input1"),
        Voice(nPitch, "Output", nKeyTrackHandler, "Input2"),
        Queue(A(nKeyTrackHandler), "OnOff", 1),
        Create(nAddFilterACutoff),
        SumFan(K(42), "Output", nAddFilterACutoff, 1),
        SumFan(K(54), "Output", nAddFilterACutoff, 2),
        SumVoice(nKeyTrackHandler, "Output", nAddFilterACutoff, 3),
        Voice(nAddFilterACutoff, "Output", nFilter, "Cutoff1"),
        Create(nAddFilterBCutoff),
        SumFan(K(48), "Output", nAddFilterBCutoff, 1),
        SumFan(K(54), "Output", nAddFilterBCutoff, 2),
        SumVoice(nKeyTrackHandler, "Output", nAddFilterBCutoff, 3),
        Voice(nAddFilterBCutoff, "Output", nFilter, "Cutoff2"),
        Create(nAddFilterAReso),
        SumFan(K(45), "Output", nAddFilterAReso, 1),
        SumFan(K(56), "Output", nAddFilterAReso, 2),
        Voice(nAddFilterAReso, "Output", nFilter, "Resonance1"),
        Create(nAddFilterBReso),
        SumFan(K(51), "Output", nAddFilterBReso, 1),
        SumFan(K(56), "Output", nAddFilterBReso, 2),
        Voice(nAddFilterBReso, "Output", nFilter, "Resonance2"),
    });
}

// Brings the audio from the oscillators through the filters down to one stereo pair; the filter
// array and all four oscillators must exist by now.
void MixDownSteps(std::vector<Step>& s)
{
    // The A oscillators are summed into filter input 1 and the B oscillators into input 2, with
    // separate sums for left and right, so each voice keeps four signals up to its filter.
    Append(s, {
        Create(nAddOscAL), SumVoice(nOscA1, "OutputL", nAddOscAL, 1),
        SumVoice(nOscA2, "OutputL", nAddOscAL, 2), Voice(nAddOscAL, "Output", nFilter, "Input1 L"),
        Create(nAddOscAR), SumVoice(nOscA1, "OutputR", nAddOscAR, 1),
        SumVoice(nOscA2, "OutputR", nAddOscAR, 2), Voice(nAddOscAR, "Output", nFilter, "Input1 R"),
        Create(nAddOscBL), SumVoice(nOscB1, "OutputL", nAddOscBL, 1),
        SumVoice(nOscB2, "OutputL", nAddOscBL, 2), Voice(nAddOscBL, "Output", nFilter, "Input2 L"),
        Create(nAddOscBR), SumVoice(nOscB1, "OutputR", nAddOscBR, 1),
        SumVoice(nOscB2, "OutputR", nAddOscBR, 2), Voice(nAddOscBR, "Output", nFilter, "Input2 R"),
        Create(nAddPoly2Mono),
    });
    // Here the voices meet: instance 0 of the sum collects the left outputs and instance 1 the
    // right. Filter voice 31 goes to Input31 of both.
    for (int i = 0; i < 32; ++i) {
        // These pins count from 0, unlike the numbered pins of the arpeggiator and the matrix. The
        // name is made once and used by both rows.
        const char* input = Numbered("Input", i);
        s.push_back(One(I(nFilter, i), "Output L", I(nAddPoly2Mono, 0), input));
        s.push_back(One(I(nFilter, i), "Output R", I(nAddPoly2Mono, 1), input));
    }
}

// Sets up the arpeggiator, and the gate that restarts the LFOs, which needs the arpeggiator as one
// of its sources.
void ArpSteps(std::vector<Step>& s)
{
    // Time does not come from a knob directly but from sync instance 2, which gets knob 11.
    Append(s, {
        Create(nArp),
        One(I(nPortaSync, 2), "Output", S(nArp), "Time"),
        One(K(8), "Output", S(nArp), "Length"),
        One(K(9), "OutputInt", S(nArp), "Mode"),
        One(K(10), "OutputInt", S(nArp), "Octave"),
        One(K(12), "OutputInt", S(nArp), "VeloMode"),
        One(K(13), "OutputInt", S(nArp), "Wrap"),
        One(K(217), "OutputInt", S(nArp), "OnOff"),
    });
    // The step knobs form three adjacent blocks of 16: Hold 149 to 164, Pitch 165 to 180, Velo 181
    // to 196. Pins count from 1, so j = 0 joins knob 181 to Velo1 and j = 15 joins knob 196 to
    // Velo16.
    for (int j = 0; j < 16; ++j) {
        s.push_back(One(K(181 + j), "OutputInt", S(nArp), Numbered("Velo", j + 1)));
        s.push_back(One(K(165 + j), "OutputInt", S(nArp), Numbered("Pitch", j + 1)));
        s.push_back(One(K(149 + j), "OutputInt", S(nArp), Numbered("Hold", j + 1)));
    }
    // Merges the mono gate of note instance 0 with the gate of the arpeggiator and sends it to the
    // Sync pins of LFOs 0 and 1. LFO 2, used by the phaser, is not synchronised.
    Append(s, {
        Create(nLFOSync), Mode(S(nLFOSync), 2),
        One(I(nPortaNote, 0), "GateSyncMono", S(nLFOSync), "Input1"),
        One(S(nArp), "GateOut", S(nLFOSync), "Input2"),
        One(S(nLFOSync), "Output", I(nLFO, 0), "Sync"),
        One(S(nLFOSync), "Output", I(nLFO, 1), "Sync"),
    });
}

// Feedback delay, poly-to-mono taps and the modulation matrix.
void MatrixSteps(std::vector<Step>& s)
{
    // Modulation runs in a circle: the LFO gains are matrix inputs In8 and In9, while matrix
    // outputs 23 to 26 change the rate and gain of those same LFOs. This array stands in that
    // circle, between the matrix outputs and the LFO sums.
    s.push_back(Create(nFdbkDelay));
    const Node taps[] = {nP2MPhaserFreq, nP2MDistAmount, nP2MLFO1Rate, nP2MLFO2Rate};
    // Each tap reduces a per-voice matrix output to one value for a module that exists once.
    // Instance 0 does this for the array: it alone gets the overall activity signal and has its
    // output connected, whereas the voice states go to all instances.
    for (Node tap : taps) {
        Append(s, {
            Create(tap),
            One(S(nActiveVoices), "ActiveOut", I(tap, 0), "OnOff"),
            Voice(nVoiceOnOff, "Output", tap, "VoiceOnOff"),
        });
        // The two LFO rates enter the delay at instance 0 as Input1 and Input3. Input2 and Input4
        // are the per-voice LFO gains, connected by routes 24 and 26.
        if (tap == nP2MLFO1Rate)
            s.push_back(One(I(tap, 0), "Output", I(nFdbkDelay, 0), "Input1"));
        if (tap == nP2MLFO2Rate)
            s.push_back(One(I(tap, 0), "Output", I(nFdbkDelay, 0), "Input3"));
    }

    s.push_back(Create(nModMatrix));
    // The knob numbers are not in slot order: slots 11 and 12 use 211 and 212, slots 13 and 14 use
    // 208 and 209. The source and destination lists below have the same exchange, so all three
    // must be changed together.
    const int amounts[16] = {197, 198, 199, 200, 201, 202, 203, 204,
                             205, 206, 211, 212, 208, 209, 214, 215};
    // Slots count from 1 as the pin names do, hence the minus one: slot 11 reads amounts[10], knob
    // 211.
    for (int slot = 1; slot <= 16; ++slot)
        s.push_back(Fan(K(amounts[slot - 1]), "Output", nModMatrix, Numbered("Vol", slot)));

    // Inputs In1 .. In11: {source node, instance (kAll per voice), pin}.
    const Step inputs[] = {
        Voice(nPortaNote, "Velocity", nModMatrix, "In1"),
        Fan(K(79), "Output", nModMatrix, "In2"),
        Voice(nPitch, "Output", nModMatrix, "In3"),
        Voice(nADSR1, "Output", nModMatrix, "In4"),
        Voice(nADSR2, "Output", nModMatrix, "In5"),
        Voice(nADSR3, "Output", nModMatrix, "In6"),
        Voice(nADSR4, "Output", nModMatrix, "In7"),
        Voice(nMultLFO1Gain, "Output", nModMatrix, "In8"),
        Voice(nMultLFO2Gain, "Output", nModMatrix, "In9"),
        Fan(K(CSynthEngine::kPressureKnob), "Output", nModMatrix, "In10"),
        Fan(S(nArp), "StepOut", nModMatrix, "In11"),
    };
    // The number in a pin name is also the value that selects it: an InSel of 6 means In6, the
    // output of ADSR3.
    s.insert(s.end(), std::begin(inputs), std::end(inputs));

    // Outputs Out1 .. Out27 to their targets, in order: sum inputs (per voice) or the pin of a
    // per-voice module.
    struct Target {
        // Always a whole array, connected voice by voice.
        Node node;
        int input;        // the sum input it creates; 0 for a pin target
        const char* pin;  // pin targets
    };
    // One matrix output and the places it reaches. The array has room for four targets, enough for
    // one output to reach all four oscillators.
    struct Route {
        int out;
        Target targets[4];
        // How many targets are filled in; the rest are zero and must not be visited.
        int count;
    };
    // Volume, pitch, phase and pan follow one pattern of three outputs: the A oscillators, the B
    // oscillators, then all four. Cutoff and resonance do the same with filter A, filter B and
    // both. The sum numbers follow from this order: AddOscA1Volume already has its knob as input
    // 1, gets Out1 as 2 and Out3 as 3. Moving row 3 ahead of row 1 would make the builder report
    // both inputs as numbered differently.
    const Route routes[] = {
        {1, {{nAddOscA1Volume, 2, nullptr}, {nAddOscA2Volume, 2, nullptr}}, 2},
        {2, {{nAddOscB1Volume, 2, nullptr}, {nAddOscB2Volume, 2, nullptr}}, 2},
        {3, {{nAddOscA1Volume, 3, nullptr}, {nAddOscA2Volume, 3, nullptr},
             {nAddOscB1Volume, 3, nullptr}, {nAddOscB2Volume, 3, nullptr}}, 4},
        {4, {{nAddOscA1Pitch, 5, nullptr}, {nAddOscA2Pitch, 5, nullptr}}, 2},
        {5, {{nAddOscB1Pitch, 5, nullptr}, {nAddOscB2Pitch, 5, nullptr}}, 2},
        {6, {{nAddOscA1Pitch, 6, nullptr}, {nAddOscA2Pitch, 6, nullptr},
             {nAddOscB1Pitch, 6, nullptr}, {nAddOscB2Pitch, 6, nullptr}}, 4},
        {7, {{nAddOscA1Phase, 2, nullptr}, {nAddOscA2Phase, 2, nullptr}}, 2},
        {8, {{nAddOscB1Phase, 2, nullptr}, {nAddOscB2Phase, 2, nullptr}}, 2},
        {9, {{nAddOscA1Phase, 3, nullptr}, {nAddOscA2Phase, 3, nullptr},
             {nAddOscB1Phase, 3, nullptr}, {nAddOscB2Phase, 3, nullptr}}, 4},
        {10, {{nAddOscA1Pan, 2, nullptr}, {nAddOscA2Pan, 2, nullptr}}, 2},
        {11, {{nAddOscB1Pan, 2, nullptr}, {nAddOscB2Pan, 2, nullptr}}, 2},
        {12, {{nAddOscA1Pan, 3, nullptr}, {nAddOscA2Pan, 3, nullptr},
              {nAddOscB1Pan, 3, nullptr}, {nAddOscB2Pan, 3, nullptr}}, 4},
        {13, {{nAddFilterACutoff, 4, nullptr}}, 1},
        {14, {{nAddFilterBCutoff, 4, nullptr}}, 1},
        {15, {{nAddFilterACutoff, 5, nullptr}, {nAddFilterBCutoff, 5, nullptr}}, 2},
        {16, {{nAddFilterAReso, 3, nullptr}}, 1},
        {17, {{nAddFilterBReso, 3, nullptr}}, 1},
        {18, {{nAddFilterAReso, 4, nullptr}, {nAddFilterBReso, 4, nullptr}}, 2},
        {19, {{nP2MPhaserFreq, 0, "Input"}}, 1},
        {20, {{nAddMixA, 2, nullptr}}, 1},
        {21, {{nAddMixB, 2, nullptr}}, 1},
        {22, {{nAddMixA, 3, nullptr}, {nAddMixB, 3, nullptr}}, 2},
        {23, {{nP2MLFO1Rate, 0, "Input"}}, 1},
        {24, {{nFdbkDelay, 0, "Input2"}}, 1},
        {25, {{nP2MLFO2Rate, 0, "Input"}}, 1},
        {26, {{nFdbkDelay, 0, "Input4"}}, 1},
        {27, {{nP2MDistAmount, 0, "Input"}}, 1},
    };
    for (const Route& r : routes) {
        // Made once per route, so all its targets share the same string.
        const char* out = Numbered("Out", r.out);
        for (int t = 0; t < r.count; ++t) {
            const Target& target = r.targets[t];
            // A pin name selects a plain connection; without one the target is a sum and the
            // expected input number is used.
            s.push_back(target.pin ? Voice(nModMatrix, out, target.node, target.pin)
                                   : SumVoice(nModMatrix, out, target.node, target.input));
        }
    }

    // Slots 1-8 take fixed sources: mod envelopes 1 and 2, LFOs 1 and 2, two slots each.
    const int fixedSources[8] = {6, 6, 7, 7, 8, 8, 9, 9};
    // These slots have no source knob, so the choice is queued as an event to every voice of the
    // matrix. Slot 3 gets 7, which is In7 or ADSR4; slot 5 gets 8, the gain stage of LFO 0.
    for (int slot = 1; slot <= 8; ++slot)
        s.push_back(Queue(A(nModMatrix), Numbered("InSel", slot), fixedSources[slot - 1]));
    // One source knob serves two slots. Slot 11 gives index 2 and knob 213, next to its amount
    // knobs 211 and 212.
    const int sourceKnobs[8] = {207, 207, 213, 213, 210, 210, 216, 216};
    for (int slot = 9; slot <= 16; ++slot)
        s.push_back(Fan(K(sourceKnobs[slot - 9]), "OutputInt", nModMatrix,
                        Numbered("InSel", slot)));
    // Slot 10 uses knob 234, slot 11 jumps to 237 and slot 13 returns to 235, the same exchange as
    // in the amounts.
    const int destinationKnobs[16] = {225, 226, 227, 228, 229, 230, 231, 232,
                                      233, 234, 237, 238, 235, 236, 239, 240};
    for (int slot = 1; slot <= 16; ++slot)
        s.push_back(Fan(K(destinationKnobs[slot - 1]), "OutputInt", nModMatrix,
                        Numbered("OutSel", slot)));

    // Closes the circle towards the LFOs. Linking comes after the inputs have been connected
    // above. Output1 and Output3 carry the rates and are read from instance 0 alone, as each LFO
    // has a single pitch sum; Output2 and Output4 carry the gains for every voice. All four become
    // input 2 of sums that LfoSteps started.
    Append(s, {
        Op1(kLinkThrough, {}, A(nFdbkDelay)),
        SumOne(I(nFdbkDelay, 0), "Output1", I(nAddLFOPitch, 0), 2),
        SumVoice(nFdbkDelay, "Output2", nAddLFO1Volume, 2),
        SumOne(I(nFdbkDelay, 0), "Output3", I(nAddLFOPitch, 1), 2),
        SumVoice(nFdbkDelay, "Output4", nAddLFO2Volume, 2),
    });
}

// One effect's stereo input from the previous stage.
void Chain(std::vector<Step>& s, Node from, Node to)
{
    // Both modules have to exist already, which is why each effect's create row ends the list
    // before its Chain call.
    s.push_back(One(S(from), "OutputL", S(to), "InputL"));
    s.push_back(One(S(from), "OutputR", S(to), "InputR"));
}

// Puts the effects in one fixed series: distortion, phaser, chorus, EQ, reverb, echo, compressor.
// Each stage is joined to the one before, so changing the sequence means changing the Chain calls
// and the place of the create rows together.
void EffectSteps(std::vector<Step>& s)
{
    // The distortion opens the series with the two mono sums of the filters, left and right. Its
    // amount is knob 35 plus the matrix value from the tap, added in AddMulti instance 0.
    Append(s, {
        Create(nAddMulti),
        Create(nDistortion),
        SumOne(K(35), "Output", I(nAddMulti, 0), 1),
        SumOne(I(nP2MDistAmount, 0), "Output", I(nAddMulti, 0), 2),
        One(I(nAddMulti, 0), "Output", S(nDistortion), "Amount"),
        One(K(36), "Output", S(nDistortion), "DryWet"),
        One(K(37), "OutputInt", S(nDistortion), "Mode"),
        One(K(221), "OutputInt", S(nDistortion), "OnOff"),
        One(I(nAddPoly2Mono, 0), "Output", S(nDistortion), "InputL"),
        One(I(nAddPoly2Mono, 1), "Output", S(nDistortion), "InputR"),
        Create(nPhaser),
    });
    Chain(s, nDistortion, nPhaser);
    // The centre frequency is the sum of knob 129, the matrix tap and LFO 2. Knob 132 sets how far
    // that LFO swings, through its Volume pin, and Const0 keeps its offset at zero. Knob 223
    // switches the phaser and its LFO together. The LFO joins the sum last, as input 3.
    Append(s, {
        SumOne(K(129), "Output", I(nAddMulti, 1), 1),
        SumOne(I(nP2MPhaserFreq, 0), "Output", I(nAddMulti, 1), 2),
        One(I(nAddMulti, 1), "Output", S(nPhaser), "CenterFreq"),
        One(K(134), "Output", S(nPhaser), "LROffset"),
        One(K(135), "Output", S(nPhaser), "Spread"),
        One(K(131), "Output", S(nPhaser), "Feedback"),
        One(K(130), "Output", S(nPhaser), "Depth"),
        One(K(136), "Output", S(nPhaser), "StereoWidth"),
        One(K(223), "OutputInt", S(nPhaser), "OnOff"),
        One(K(132), "Output", I(nLFO, 2), "Volume"),
        One(S(nConst0), "Output", I(nLFO, 2), "Offset"),
        One(I(nPortaSync, 5), "Output", I(nLFO, 2), "Pitch"),
        One(K(223), "OutputInt", I(nLFO, 2), "OnOff"),
        SumOne(I(nLFO, 2), "Output", I(nAddMulti, 1), 3),
        Create(nChorus),
    });
    Chain(s, nPhaser, nChorus);
    Append(s, {
        One(K(16), "Output", S(nChorus), "DryWet"),
        One(K(14), "Output", S(nChorus), "Delay"),
        One(K(15), "Output", S(nChorus), "Amp"),
        One(K(19), "Output", S(nChorus), "Freq"),
        One(K(17), "Output", S(nChorus), "Feedback"),
        One(K(20), "Output", S(nChorus), "Stereo"),
        One(K(18), "OutputInt", S(nChorus), "Mode"),
        One(K(218), "OutputInt", S(nChorus), "OnOff"),
        Create(nEQ),
    });
    Chain(s, nChorus, nEQ);
    Append(s, {
        One(K(38), "Output", S(nEQ), "Bass"),
        One(K(39), "Output", S(nEQ), "BassFreq"),
        One(K(40), "Output", S(nEQ), "Treble"),
        One(K(41), "Output", S(nEQ), "TrebleFreq"),
        One(K(242), "OutputInt", S(nEQ), "Mode"),
        One(K(222), "OutputInt", S(nEQ), "OnOff"),
        Create(nReverb),
    });
    Chain(s, nEQ, nReverb);
    Append(s, {
        One(K(145), "Output", S(nReverb), "RoomSize"),
        One(K(142), "Output", S(nReverb), "Damp"),
        One(K(146), "Output", S(nReverb), "Width"),
        One(K(144), "Output", S(nReverb), "PreDelay"),
        One(K(143), "Output", S(nReverb), "DryWet"),
        One(K(224), "OutputInt", S(nReverb), "OnOff"),
        Create(nEcho),
    });
    Chain(s, nReverb, nEcho);
    // The two delay times come from sync instances 3 and 4, fed by knobs 32 and 33, instead of
    // from the knobs themselves.
    Append(s, {
        One(I(nPortaSync, 3), "Output", S(nEcho), "DelayL"),
        One(I(nPortaSync, 4), "Output", S(nEcho), "DelayR"),
        One(K(30), "Output", S(nEcho), "Smearing"),
        One(K(28), "Output", S(nEcho), "HPFreq"),
        One(K(27), "Output", S(nEcho), "LPFreq"),
        One(K(31), "Output", S(nEcho), "Spread"),
        One(K(26), "Output", S(nEcho), "Feedback"),
        One(K(34), "Output", S(nEcho), "Width"),
        One(K(25), "Output", S(nEcho), "DryWet"),
        One(K(29), "OutputInt", S(nEcho), "Mode"),
        One(K(220), "OutputInt", S(nEcho), "OnOff"),
        Create(nCompressor),
    });
    Chain(s, nEcho, nCompressor);
    // The compressor output goes to both the output module and the level meter, so the meter sees
    // the signal after all effects. The reset between them clears section and switch states in the
    // engine and connects nothing.
    Append(s, {
        One(K(22), "Output", S(nCompressor), "Ratio"),
        One(K(24), "Output", S(nCompressor), "Threshold"),
        One(K(21), "Output", S(nCompressor), "Attack"),
        One(K(23), "Output", S(nCompressor), "Release"),
        One(K(68), "Output", S(nCompressor), "Gain"),
        One(K(219), "OutputInt", S(nCompressor), "OnOff"),
        Op1(kResetSlots, {}, {}),
        One(S(nCompressor), "OutputL", S(nOutput), "InputL"),
        One(S(nCompressor), "OutputR", S(nOutput), "InputR"),
        Create(nVUMeter),
        One(S(nCompressor), "OutputL", S(nVUMeter), "InputL"),
        One(S(nCompressor), "OutputR", S(nVUMeter), "InputR"),
    });
}

// The sections depend on each other in this order. The LFO steps use the voice on/off signal from
// VoiceSteps, the matrix adds inputs to sums made by the LFO, oscillator and filter steps, and the
// effects read the taps made by the matrix. Running the matrix earlier would leave its routes
// without targets and change the numbering of the sums.
std::vector<Step> MakeSteps()
{
    std::vector<Step> s;
    ControlSteps(s);
    VoiceSteps(s);
    LfoSteps(s);
    VoiceActivitySteps(s);
    OscillatorSteps(s);
    FilterSteps(s);
    MixDownSteps(s);
    ArpSteps(s);
    MatrixSteps(s);
    EffectSteps(s);
    return s;
}

// Columns are first knob, number of knobs, output mode, kind of range, the two bounds and whether
// smoothing is turned off. A knob without a row keeps the mode and range it was constructed with.
std::vector<KnobSetupRow> MakeKnobSetup()
{
    const float bias = CSynthEngine::kPitchOffsetBias;
    // The mode has to suit the pin the steps read: knobs read through OutputInt are kInt here, and
    // knob 141, read through OutputFloat, is kFloat. The first bound may be the larger one, as 0.1
    // to 0.001 for knob 22; the pair is passed on in that order. Rows with a count cover runs of
    // like knobs: 218 with 7 takes in all effect switches, 225 with 16 all matrix destinations.
    std::vector<KnobSetupRow> rows = {
        // arpeggiator
        {8, 1, kKeep, kRange, 0.01f, 1.f, false},
        {9, 1, kInt, kIntRange, 0, 9, false},
        {10, 1, kInt, kIntRange, 0, 3, false},
        {11, 1, kKeep, kRange, 0.28f, 0.8f, false},
        {12, 1, kInt, kIntRange, 0, 4, false},
        {13, 1, kInt, kIntRange, 0, 16, false},
        {149, 16, kInt, kNoRange, 0, 0, false},
        {165, 16, kInt, kIntRange, 0, 48, false},
        {181, 16, kInt, kIntRange, 0, 127, false},
        {217, 1, kInt, kNoRange, 0, 0, false},
        // effects
        {14, 1, kKeep, kRange, 0.1f, 4.f, false},
        {17, 1, kKeep, kRange, 0.f, 0.9999f, false},
        {18, 1, kInt, kNoRange, 0, 0, false},
        {19, 1, kKeep, kRange, -1.f, 0.1f, false},
        {21, 1, kKeep, kRange, 0.001f, 30.f, false},
        {22, 1, kKeep, kRange, 0.1f, 0.001f, false},
        {23, 1, kKeep, kRange, 0.1f, 50.f, false},
        {24, 1, kKeep, kRange, 0.f, -3.f, false},
        {27, 1, kKeep, kRange, 1.1f, 0.3f, false},
        {28, 1, kKeep, kRange, -0.25f, 1.05f, false},
        {29, 1, kInt, kNoRange, 0, 0, false},
        {32, 2, kKeep, kRange, 0.79f, 0.3768f, false},
        {37, 1, kInt, kRange, 0.f, 4.f, false},
        {38, 1, kKeep, kRange, 0.f, 1.5f, false},
        {39, 1, kKeep, kRange, 0.f, 0.6f, false},
        {40, 1, kKeep, kRange, 0.f, 1.5f, false},
        {41, 1, kKeep, kRange, 0.5f, 1.1f, false},
        {129, 1, kKeep, kRange, 0.f, 3.f, false},
        {131, 1, kKeep, kRange, 0.f, 0.9f, false},
        {132, 1, kKeep, kRange, 0.f, 2.f, false},
        {134, 1, kKeep, kRange, -1.f, 1.f, false},
        {144, 1, kKeep, kRange, 0.f, 20.f, false},
        {218, 7, kInt, kNoRange, 0, 0, false},
        {242, 1, kInt, kNoRange, 0, 0, false},
        // filters
        {42, 1, kKeep, kRange, -0.378f, 1.06f, false},
        {43, 1, kKeep, kRange, 0.1f, 25.1f, false},
        {44, 1, kInt, kRange, 0.f, 2.f, false},
        {45, 1, kKeep, kRange, 0.f, 1.2f, false},
        {46, 1, kInt, kRange, 0.f, 3.f, false},
        {47, 1, kInt, kRange, 1.f, 0.f, false},
        {48, 1, kKeep, kRange, -0.378f, 1.06f, false},
        {49, 1, kKeep, kRange, 0.1f, 25.1f, false},
        {50, 1, kInt, kRange, 0.f, 2.f, false},
        {51, 1, kKeep, kRange, 0.f, 1.2f, false},
        {52, 1, kInt, kRange, 0.f, 3.f, false},
        {53, 1, kInt, kRange, 1.f, 0.f, false},
        {54, 1, kKeep, kRange, -0.378f, 1.06f, false},
        {56, 1, kKeep, kRange, 0.f, 1.2f, false},
        {57, 1, kInt, kRange, 0.f, 1.f, false},
        // LFOs
        {58, 1, kInt, kNoRange, 0, 0, false},
        {59, 1, kKeep, kRange, 0.f, 0.5f, false},
        {60, 1, kKeep, kRange, -1.f, 1.f, false},
        {62, 1, kInt, kRange, 0.f, 10.f, false},
        {63, 1, kInt, kNoRange, 0, 0, false},
        {64, 1, kKeep, kRange, 0.f, 0.5f, false},
        {65, 1, kKeep, kRange, -1.f, 1.f, false},
        {67, 1, kInt, kRange, 0.f, 10.f, false},
        // modulation matrix: amounts, sources, destinations
        {197, 10, kKeep, kRange, -1.f, 1.f, false},
        {208, 2, kKeep, kRange, -1.f, 1.f, false},
        {211, 2, kKeep, kRange, -1.f, 1.f, false},
        {214, 2, kKeep, kRange, -1.f, 1.f, false},
        {207, 1, kInt, kRange, 0.f, 11.f, false},
        {210, 1, kInt, kRange, 0.f, 11.f, false},
        {213, 1, kInt, kRange, 0.f, 11.f, false},
        {216, 1, kInt, kRange, 0.f, 11.f, false},
        {225, 16, kInt, kRange, 0.f, 32.f, false},
        // mix, voice control and the extra knobs
        {68, 1, kKeep, kRange, 0.f, 2.f, false},
        {69, 2, kKeep, kRange, 0.f, 1.5f, false},
        {80, 1, kInt, kNoRange, 0, 0, false},
        {138, 1, kInt, kRange, 1.f, 24.f, false},
        {140, 1, kInt, kNoRange, 0, 0, false},
        {141, 1, kFloat, kNoRange, 0, 0, false},
        {147, 2, kInt, kNoRange, 0, 0, false},
        {241, 1, kInt, kNoRange, 0, 0, false},
        {CSynthEngine::kTempoKnob, 1, kKeep, kNoRange, 0, 0, true},
    };
    // Oscillators, from each one's first knob (Detune): Invert and Retrig step, Voices and Wave
    // are integers, and Fine, Note and Octave carry the routing's biased pitch offsets.
    for (int b : {81, 93, 105, 117}) {
        // For b = 81 the biased pitch knobs are 82, 84 and 85, knobs 83 and 88 lose their
        // smoothing, and 90 and 92 become integers up to 8 and 7. The bounds -bias and bias lie
        // evenly around zero. The casts are needed because b + 1 is an int, which braces would not
        // narrow to 16 bits.
        const KnobSetupRow osc[] = {
            {int16_t(b + 1), 1, kKeep, kRange, -bias, bias, false},
            {int16_t(b + 2), 1, kKeep, kNoRange, 0, 0, true},
            {int16_t(b + 3), 2, kKeep, kRange, -bias, bias, false},
            {int16_t(b + 7), 1, kKeep, kNoRange, 0, 0, true},
            {int16_t(b + 9), 1, kInt, kRange, 0.f, 8.f, false},
            {int16_t(b + 11), 1, kInt, kRange, 0.f, 7.f, false},
        };
        // Copied out, since the local rows are made anew for each oscillator.
        rows.insert(rows.end(), std::begin(osc), std::end(osc));
    }
    return rows;
}

}  // namespace

const std::vector<Step>& BuildSteps()
{
    // Initialised on the first call, and C++ lets just one thread do it. Later builds read the
    // same rows, so the pin names made by Numbered are not added again.
    static const std::vector<Step> steps = MakeSteps();
    return steps;
}

const std::vector<KnobSetupRow>& KnobSetup()
{
    // Built once in the same way; the rows hold nothing that depends on an engine.
    static const std::vector<KnobSetupRow> rows = MakeKnobSetup();
    return rows;
}

// Pairs each engine node with a patch node and the way to bind it. The kind has to suit the
// inventory class: kBindArray on a single's class would find no case in the builder's switch and
// bind nothing, without a problem being recorded.
const std::vector<BindRow>& Bindings()
{
    // The feedback delay has its own kind, the LFO gate is bound for events only and the matrix as
    // a run-only array. The four poly-to-mono nodes are bound through instance 0. Output, voice
    // manager, constants, voice activity and voice on/off have no row, so BindNodes does not touch
    // them.
    static const std::vector<BindRow> rows = {
        {kNodeFdbkDelayIn, nFdbkDelay, kBindCaptureReplay},
        {kNodeKnob, nKnob, kBindArray},
        {kNodePortaSync, nPortaSync, kBindArray},
        {kNodeArp, nArp, kBindSingle},
        {kNodePortaNote, nPortaNote, kBindArray},
        {kNodePitch, nPitch, kBindArray},
        {kNodeKeyTrackHandler, nKeyTrackHandler, kBindArray},
        {kNodeADSR1, nADSR1, kBindArray},
        {kNodeADSR2, nADSR2, kBindArray},
        {kNodeADSR3, nADSR3, kBindArray},
        {kNodeADSR4, nADSR4, kBindArray},
        {kNodeLFOSync, nLFOSync, kBindEventsOnly},
        {kNodeAddLFOPitch, nAddLFOPitch, kBindArray},
        {kNodeLFO, nLFO, kBindArray},
        {kNodeAddLFO1Volume, nAddLFO1Volume, kBindArray},
        {kNodeAddLFO2Volume, nAddLFO2Volume, kBindArray},
        {kNodeMultLFO1Gain, nMultLFO1Gain, kBindArray},
        {kNodeMultLFO2Gain, nMultLFO2Gain, kBindArray},
        {kNodeModMatrix, nModMatrix, kBindRunOnly},
        {kNodeAddOscA1Pitch, nAddOscA1Pitch, kBindArray},
        {kNodeAddOscA2Pitch, nAddOscA2Pitch, kBindArray},
        {kNodeAddOscB1Pitch, nAddOscB1Pitch, kBindArray},
        {kNodeAddOscB2Pitch, nAddOscB2Pitch, kBindArray},
        {kNodeAddOscA1Phase, nAddOscA1Phase, kBindArray},
        {kNodeAddOscA2Phase, nAddOscA2Phase, kBindArray},
        {kNodeAddOscB1Phase, nAddOscB1Phase, kBindArray},
        {kNodeAddOscB2Phase, nAddOscB2Phase, kBindArray},
        {kNodeAddOscA1Pan, nAddOscA1Pan, kBindArray},
        {kNodeAddOscA2Pan, nAddOscA2Pan, kBindArray},
        {kNodeAddOscB1Pan, nAddOscB1Pan, kBindArray},
        {kNodeAddOscB2Pan, nAddOscB2Pan, kBindArray},
        {kNodeAddOscA1Volume, nAddOscA1Volume, kBindArray},
        {kNodeAddOscA2Volume, nAddOscA2Volume, kBindArray},
        {kNodeAddOscB1Volume, nAddOscB1Volume, kBindArray},
        {kNodeAddOscB2Volume, nAddOscB2Volume, kBindArray},
        {kNodeOscA1, nOscA1, kBindArray},
        {kNodeOscA2, nOscA2, kBindArray},
        {kNodeOscB1, nOscB1, kBindArray},
        {kNodeOscB2, nOscB2, kBindArray},
        {kNodeAddOscAL, nAddOscAL, kBindArray},
        {kNodeAddOscAR, nAddOscAR, kBindArray},
        {kNodeAddOscBL, nAddOscBL, kBindArray},
        {kNodeAddOscBR, nAddOscBR, kBindArray},
        {kNodeAddMixA, nAddMixA, kBindArray},
        {kNodeAddMixB, nAddMixB, kBindArray},
        {kNodeAddFilterACutoff, nAddFilterACutoff, kBindArray},
        {kNodeAddFilterBCutoff, nAddFilterBCutoff, kBindArray},
        {kNodeAddFilterAReso, nAddFilterAReso, kBindArray},
        {kNodeAddFilterBReso, nAddFilterBReso, kBindArray},
        {kNodeFilter, nFilter, kBindArray},
        {kNodeAddPoly2Mono, nAddPoly2Mono, kBindArray},
        {kNodeP2MLFO1Rate, nP2MLFO1Rate, kBindInstance0},
        {kNodeP2MLFO2Rate, nP2MLFO2Rate, kBindInstance0},
        {kNodeP2MPhaserFreq, nP2MPhaserFreq, kBindInstance0},
        {kNodeP2MDistAmount, nP2MDistAmount, kBindInstance0},
        {kNodeAddMulti, nAddMulti, kBindArray},
        {kNodeDistortion, nDistortion, kBindSingle},
        {kNodePhaser, nPhaser, kBindSingle},
        {kNodeChorus, nChorus, kBindSingle},
        {kNodeEQ, nEQ, kBindSingle},
        {kNodeReverb, nReverb, kBindSingle},
        {kNodeEcho, nEcho, kBindSingle},
        {kNodeCompressor, nCompressor, kBindSingle},
        {kNodeVUMeter, nVUMeter, kBindSingle},
    };
    return rows;
}

}  // namespace patch
