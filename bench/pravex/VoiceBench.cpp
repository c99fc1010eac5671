// Render cost of the synthesizer voice: 32 sounding voices, each a voice note, an amp envelope
// at sustain, one oscillator (a saw, with 1 or 8 unison copies) and the dual filter (24-dB
// lowpass, envelope on its gain), summed into one stereo pair. Reports the real-time factor:
// seconds of audio rendered per second of wall time.
#include <benchmark/benchmark.h>

#include <string>

#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModADSR.h"
#include "pravex/modules/CModFilter.h"
#include "pravex/modules/CModOsc.h"
#include "pravex/modules/CModSum.h"
#include "pravex/modules/CModVoiceNote.h"

namespace {

// Builds a fixed voice graph once, brings it to a steady state and then times nothing but whole
// 128-frame blocks through it. Gate and pitch run from the notes to the envelope and oscillator,
// the envelope drives both oscillator and filter, and the filter's two outputs end in the mix. The
// constructor keeps a strict order: create modules, connect, bind the arrays to engine nodes,
// finish the bench, set values, queue the notes, warm up.
constexpr int kVoices = 32;
constexpr int kBlock = 128;
constexpr float kRate = 48000.f;

struct Voices {
    explicit Voices(int unison) : bench(kRate, kBlock)
    {
        notes = bench.AddArray<CModVoiceNote>("Porta", kVoices);
        notes->CreateModules(kVoices);
        adsr = bench.AddArray<CModADSR>("ADSR1", kVoices);
        adsr->CreateModules(kVoices);
        osc = bench.AddArray<CModOsc>("OscA1", kVoices);
        osc->CreateModules(kVoices);
        filter = bench.AddArray<CModFilter>("Filter", kVoices);
        filter->CreateModules(kVoices);
        // Two sums with one input per voice: module 0 collects the left outputs, module 1 the
        // right.
        mix = bench.AddArray<CModSum>("AddPoly2Mono", 2);
        mix->CreateModules(2, kVoices);

        notes->Connect("Gate", adsr, "Gate");
        notes->Connect("KillVoice", adsr, "KillVoice");
        notes->Connect("Pitch", osc, "Pitch");
        notes->Connect("Gate", osc, "GateSync");
        notes->Connect("Gate", filter, "GateSync");
        adsr->Connect("Output", osc, "ADSR");
        adsr->Connect("Output", filter, "Gain1");
        osc->Connect("OutputL", filter, "Input1 L");
        osc->Connect("OutputR", filter, "Input1 R");
        // The array connections above pair whole arrays; here each voice needs a pin of its own on
        // the same sum, Input0 to Input31, so the wiring goes module by module.
        for (int v = 0; v < kVoices; ++v) {
            const std::string input = "Input" + std::to_string(v);
            filter->GetModule(v)->Connect("Output L", mix->GetModule(0), input.c_str());
            filter->GetModule(v)->Connect("Output R", mix->GetModule(1), input.c_str());
        }
        // Connects one constant source to a pin of the whole array. The value is only noted here
        // and is set after Finish, once the graph is complete.
        auto source = [&](auto* array, const char* pin, float value) {
            CBenchSource* s = bench.AddSource(pin);
            array->ConnectFromModule(s, "Output", pin);
            statics.push_back({s, value});
        };
        auto intSource = [&](auto* array, const char* pin, int value) {
            CBenchSource* s = bench.AddSource(pin);
            array->ConnectFromModule(s, "OutputInt", pin);
            ints.push_back({s, value});
        };
        source(adsr, "Attack", 0.1f);
        source(adsr, "Decay", 0.3f);
        source(adsr, "Sustain", 0.7f);
        source(adsr, "Release", 0.3f);
        source(osc, "Volume", 0.8f);
        source(osc, "Pan", 0.5f);
        source(osc, "Detune", 0.4f);
        source(osc, "Stereo", 0.6f);
        intSource(osc, "Waveform", 1);
        // The one setting that differs between runs: the benchmark's argument arrives here.
        intSource(osc, "Voices", unison);
        source(filter, "Cutoff1", 0.7f);
        source(filter, "Resonance1", 0.6f);
        source(filter, "Drive1", 2.f);
        source(filter, "Vol1", 1.f);
        intSource(filter, "FiltMode1", 1);
        intSource(filter, "Steepness1", 1);
        intSource(filter, "InputMode2", 2);

        Engine().BindArray(kNodePortaNote, notes);
        Engine().BindArray(kNodeADSR1, adsr);
        Engine().BindArray(kNodeOscA1, osc);
        Engine().BindArray(kNodeFilter, filter);
        Engine().BindArray(kNodeAddPoly2Mono, mix);
        bench.Finish();
        notes->Resume();
        for (auto& [s, v] : statics)
            s->SetStatic(0, v);
        for (auto& [s, v] : ints)
            s->SetInt(0, v);
        // Each voice gets its own pitch, 0.30 for voice 0 up to 0.61 for voice 31, so the voices
        // do not all run the same waveform in step. The gate is queued after velocity and pitch,
        // all at position 0.
        for (int v = 0; v < kVoices; ++v) {
            CModule* note = notes->GetModule(v);
            bench.Queue(adsr->GetModule(v), "OnOff", 0, 1);
            bench.QueueFloat(note, "VelocityFloat", 0, 0.8f);
            bench.QueueFloat(note, "PitchFloat", 0, 0.3f + 0.01f * float(v));
            bench.QueueFloat(note, "GateFloat", 0, 1.f);
        }
        // Past the attack and decay: every voice sustains.
        for (int b = 0; b < int(kRate) / kBlock; ++b)
            bench.Process(0, kBlock);
    }
    CSynthEngine& Engine() { return bench.Engine(); }

    // The module and source pointers below come from this bench; the struct never deletes them.
    ModuleBench bench;
    CPolyModuleT<CModVoiceNote>* notes = nullptr;
    CPolyModuleT<CModADSR>* adsr = nullptr;
    CPolyModuleT<CModOsc>* osc = nullptr;
    CPolyModuleT<CModFilter>* filter = nullptr;
    CPolyModuleT<CModSum>* mix = nullptr;
    std::vector<std::pair<CBenchSource*, float>> statics;
    std::vector<std::pair<CBenchSource*, int>> ints;
};

void ThirtyTwoVoices(benchmark::State& state)
{
    // Built outside the loop, so neither the wiring nor the warm-up of 375 blocks (48000 / 128,
    // one second of audio) is timed.
    Voices voices(int(state.range(0)));
    for (auto _ : state) {
        voices.bench.Process(0, kBlock);
        // Nothing here reads the mix, so this makes the compiler treat the memory written by the
        // block as used.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // One iteration is 128 / 48000 s, about 2.67 ms of audio; kIsRate divides the total by the
    // measured time, so 0.1 ms per block would give a factor of about 27.
    state.counters["realtime_factor"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    // Read after the loop as a check on the load: a count below 32 would mean that the time covers
    // fewer voices than intended.
    state.counters["voices_sounding"] = double(voices.filter->GetActiveCount());
}
BENCHMARK(ThirtyTwoVoices)->ArgName("unison")->Arg(1)->Arg(8);

}  // namespace
