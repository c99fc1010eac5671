// Test rigs for the voice modules on the module bench: a voice manager with its voice-note array
// (optionally followed by amp envelopes and an oscillator per voice), recorded block by block,
// and a few signal measures.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "pravex/bench/ModuleBench.h"
#include "pravex/modules/CModADSR.h"
#include "pravex/modules/CModOsc.h"
#include "pravex/modules/CModVoiceManager.h"
#include "pravex/modules/CModVoiceNote.h"

// A module that records the note words the engine hands to the voice manager.
class CWordRecorder : public CModule {
public:
    struct Word {
        int64_t frame;  // block start + offset
        uint32_t word;
    };
    void OnMidiEvent(int offset, uint32_t word) override { words.push_back({base + offset, word}); }
    void ProcessEvents(int, int) { ClearEvents(); }
    void RenderState(int, int) {}

    // Note-ons (velocity > 0) and note-offs of one note number, in order.
    std::vector<int64_t> OnsOf(int note) const { return Frames(note, true); }
    std::vector<int64_t> OffsOf(int note) const { return Frames(note, false); }
    std::vector<int64_t> Frames(int note, bool on) const
    {
        std::vector<int64_t> out;
        for (const Word& w : words) {
            const bool isOn = (w.word & 0xF0u) == 0x90u && ((w.word >> 16) & 0xFFu) > 0;
            if (int((w.word >> 8) & 0xFFu) == note && isOn == on)
                out.push_back(w.frame);
        }
        return out;
    }

    int64_t base = 0;
    std::vector<Word> words;
};

// Voice manager -> "Porta" voice notes -> (optional) "ADSR1" envelopes and "OscA1" oscillators,
// bound to the engine's nodes so that bench.Process runs them in the engine's order.
struct VoiceRig {
    VoiceRig(float rate, int voices, bool envelopes = false, bool oscillators = false,
             int block = 64)
        : bench(rate, block)
    {
        notes = bench.AddArray<CModVoiceNote>("Porta", voices);
        notes->CreateModules(voices);
        vm = bench.AddModule<CModVoiceManager>("VoiceMan", 12, voices);
        vm->BindNoteModules(notes);
        bench.Engine().Refs().voiceMan = vm;
        porta = bench.AddSource("PortaTime");
        notes->ConnectFromModule(porta, "OutputFloat", "Portamento");
        bench.Engine().BindArray(kNodePortaNote, notes);
        if (envelopes) {
            adsr = bench.AddArray<CModADSR>("ADSR1", voices);
            adsr->CreateModules(voices);
            notes->Connect("Gate", adsr, "Gate");
            notes->Connect("KillVoice", adsr, "KillVoice");
            for (const char* pin : {"Attack", "Decay", "Sustain", "Release"}) {
                CBenchSource* s = bench.AddSource(pin);
                adsr->ConnectFromModule(s, "Output", pin);
                controls.push_back(s);
            }
            bench.Engine().BindArray(kNodeADSR1, adsr);
        }
        if (oscillators) {
            osc = bench.AddArray<CModOsc>("OscA1", voices);
            osc->CreateModules(voices);
            notes->Connect("Pitch", osc, "Pitch");
            notes->Connect("Gate", osc, "GateSync");
            if (adsr)
                adsr->Connect("Output", osc, "ADSR");
            oscVolume = bench.AddSource("Volume");
            oscPan = bench.AddSource("Pan");
            osc->ConnectFromModule(oscVolume, "Output", "Volume");
            osc->ConnectFromModule(oscPan, "Output", "Pan");
            if (!adsr) {
                oscAdsr = bench.AddSource("Env");
                osc->ConnectFromModule(oscAdsr, "Output", "ADSR");
            }
            bench.Engine().BindArray(kNodeOscA1, osc);
        }
        bench.Finish();
        vm->Resume();
        notes->Resume();
        if (adsr) {
            for (int v = 0; v < voices; ++v)
                bench.Queue(adsr->GetModule(v), "OnOff", 0, 1);
        }
        if (oscVolume) {
            oscVolume->SetStatic(0, 1.f);
            oscPan->SetStatic(0, 0.5f);
            if (oscAdsr)
                oscAdsr->SetStatic(0, 1.f);
        }
    }

    // Envelope times and sustain (0..1 controls).
    void Envelope(float a, float d, float s, float r)
    {
        const float v[4] = {a, d, s, r};
        for (int i = 0; i < 4; ++i)
            controls[size_t(i)]->SetStatic(0, v[i]);
    }
    void Portamento(int offset, float p) { porta->SetFloat(offset, p); }
    void On(int offset, int note, int velocity = 100)
    {
        vm->OnMidiEvent(offset, uint32_t(0x90 | (note << 8) | (velocity << 16)));
    }
    void Off(int offset, int note) { vm->OnMidiEvent(offset, uint32_t(0x80 | (note << 8))); }

    // Renders one engine block and records the given pin of every voice-note instance.
    void Block()
    {
        bench.Process(0, bench.BlockSize());
        const int n = bench.BlockSize();
        for (int v = 0; v < notes->GetCount(); ++v) {
            auto keep = [&](std::vector<std::vector<float>>& rec, const float* buf) {
                if (rec.size() < size_t(notes->GetCount()))
                    rec.resize(size_t(notes->GetCount()));
                rec[size_t(v)].insert(rec[size_t(v)].end(), buf, buf + n);
            };
            keep(gate, ModuleBench::Buffer(notes->GetModule(v), "Gate"));
            keep(pitch, ModuleBench::Buffer(notes->GetModule(v), "Pitch"));
            if (adsr)
                keep(env, ModuleBench::Buffer(adsr->GetModule(v), "Output"));
            if (osc) {
                keep(left, ModuleBench::Buffer(osc->GetModule(v), "OutputL"));
                keep(right, ModuleBench::Buffer(osc->GetModule(v), "OutputR"));
            }
        }
        frame += n;
    }
    void Blocks(int count)
    {
        for (int i = 0; i < count; ++i)
            Block();
    }

    ModuleBench bench;
    CPolyModuleT<CModVoiceNote>* notes = nullptr;
    CModVoiceManager* vm = nullptr;
    CBenchSource* porta = nullptr;
    CPolyModuleT<CModADSR>* adsr = nullptr;
    CPolyModuleT<CModOsc>* osc = nullptr;
    CBenchSource* oscVolume = nullptr;
    CBenchSource* oscPan = nullptr;
    CBenchSource* oscAdsr = nullptr;
    std::vector<CBenchSource*> controls;
    std::vector<std::vector<float>> gate, pitch, env, left, right;
    int64_t frame = 0;
};

// Frequency of a periodic signal from its rising zero crossings (linear interpolation between
// samples), over the recorded frames from `from` on.
inline double ZeroCrossingFrequency(const std::vector<float>& x, size_t from, double rate)
{
    double first = -1.0, last = -1.0;
    int cycles = -1;
    for (size_t i = std::max<size_t>(from, 1); i < x.size(); ++i) {
        if (x[i - 1] < 0.f && x[i] >= 0.f) {
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++cycles;
        }
    }
    return cycles > 0 ? double(cycles) * rate / (last - first) : 0.0;
}

// Power of x at frequency f (Goertzel over a Hann window).
inline double PowerAt(const std::vector<float>& x, size_t from, double f, double rate)
{
    const size_t n = x.size() - from;
    const double w = 2.0 * M_PI * f / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
        const double s = double(x[from + i]) * hann + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (double(n) * double(n));
}
