// EngineRig: the synthesizer engine with its full patch, driven as the plug-in drives it.
//
// FakePlugin stands in for the plug-in object: it holds the 243 values of the current program,
// a program number, the user folder, and records the engine's reports, editor messages, stored
// values and program requests. EngineRig resumes the engine, re-sends all parameters (as the
// plug-in's reset does), delivers MIDI and parameter events and renders blocks into vectors.
//
//   EngineRig rig(44100.f);
//   rig.CleanSine();            // oscillator A1 sine, one unison voice, filters bypassed, ...
//   rig.SendAll();
//   rig.Midi(0, 0x90, 69, 100);
//   rig.Render(4410);           // rig.left, rig.right
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pravex/shell/CSynthEngine.h"
#include "pravex/shell/IEngineHost.h"
#include "pravex/shell/patch/CPatchBuilder.h"

class FakePlugin : public IEngineHost {
public:
    struct Message {
        int code;
        int a;        // first int32 behind p1 (note for 5, voices for 2)
        int b;        // second int32 behind p1 (velocity for 5)
        float f;      // float behind p1 (3, 4, 10)
        bool flag;    // byte behind p2 (5)
    };

    FakePlugin() { std::fill(std::begin(values), std::end(values), 0.f); }

    void OnEngineNotify(int code, void* p1, void* p2) override
    {
        Message m{code, 0, 0, 0.f, false};
        if (p1 && (code == 3 || code == 4 || code == 10))
            std::memcpy(&m.f, p1, sizeof(float));
        else if (p1)
            std::memcpy(&m.a, p1, sizeof(int32_t));
        if (code == 10)
            learnMode = m.f;
        notifications.push_back(m);
    }
    void SendToEditors(int message, void* p1, void* p2) override
    {
        Message m{message, 0, 0, 0.f, false};
        if (p1) {
            int32_t pair[2];
            std::memcpy(pair, p1, message == 5 ? sizeof pair : sizeof(int32_t));
            m.a = pair[0];
            m.b = message == 5 ? pair[1] : 0;
        }
        if (p2)
            std::memcpy(&m.flag, p2, 1);
        editorMessages.push_back(m);
    }
    int getProgram() override { return program; }
    void StoreParameter(int index, float value) override
    {
        if (index >= 0 && index < 243)
            values[index] = value;
        stored.emplace_back(index, value);
    }
    void SetProgramFromMidi(int offset, int index) override
    {
        programRequests.emplace_back(offset, index);
    }
    bool GetCustomProperty(uint32_t id, void* data, uint32_t size) override
    {
        if (id != 64009 || folder.empty() || size < folder.size() + 1)
            return false;
        std::memcpy(data, folder.c_str(), folder.size() + 1);
        return true;
    }
    float getParameter(int index) override
    {
        return index >= 0 && index < 243 ? values[index] : 0.f;
    }

    // Keys as editors were told: {note, on}.
    std::vector<std::pair<int, bool>> Keys() const
    {
        std::vector<std::pair<int, bool>> keys;
        for (const Message& m : editorMessages)
            if (m.code == 5)
                keys.emplace_back(m.a, m.flag);
        return keys;
    }

    float values[243];
    int program = 0;
    std::string folder;
    float learnMode = -1.f;
    std::vector<Message> notifications;
    std::vector<Message> editorMessages;
    std::vector<std::pair<int, float>> stored;
    std::vector<std::pair<int, int>> programRequests;
};

class EngineRig {
public:
    static constexpr int kBlock = 128;

    explicit EngineRig(float sampleRate = 44100.f, const std::string& folder = "")
        : m_sampleRate(sampleRate)
    {
        plugin.folder = folder;
        engine = CreatePravexEngine(&plugin);
        engine->Resume(sampleRate, kBlock);
        patch = CPatchBuilder::PatchOf(*engine);
    }

    // Every parameter to the engine at offset 0, in index order (as the plug-in's reset).
    void SendAll()
    {
        for (int i = 0; i < 243; ++i)
            engine->SetModuleParameter(0, i, plugin.values[i]);
    }

    // A parameter change the way the plug-in makes one: stored, then an event.
    void Param(int offset, int index, float value)
    {
        plugin.values[index] = value;
        MainEvent e{0, value, uint32_t(index), kMainEventParameter, -1};
        engine->ProcessEvent(&e, offset);
    }

    void Midi(int offset, int status, int d1, int d2)
    {
        MainEvent e{0, 0.f, uint32_t(status) | uint32_t(d1) << 8 | uint32_t(d2) << 16,
                    kMainEventMidi, -1};
        engine->ProcessEvent(&e, offset);
    }

    // Renders whole engine blocks covering frames and appends them to left and right.
    void Render(int frames)
    {
        float* l = nullptr;
        float* r = nullptr;
        for (int done = 0; done < frames; done += kBlock) {
            engine->Process(0, kBlock);
            engine->GetOutputBuffers(&l, &r);
            left.insert(left.end(), l, l + kBlock);
            right.insert(right.end(), r, r + kBlock);
        }
    }

    // Oscillator A1 sine with one unison voice at full volume, centred, no other oscillator,
    // both filters bypassed, mix A at 1, every effect off, matrix amounts centred (no
    // modulation), no pitch offset or bend, 16 voices, amp envelope A instant with full
    // sustain.
    void CleanSine()
    {
        float* v = plugin.values;
        std::fill(v, v + 243, 0.f);
        v[3] = 1.f;                    // AmpEnv A Sustain
        v[7] = 1.f;                    // AmpEnv B Sustain
        v[68] = 0.5f;                  // Main Volume: gain 1
        v[69] = 1.f / 1.5f;            // Mix A: 1
        v[81 + 1] = 0.5f;              // Osc A1 Fine: 0
        v[81 + 3] = 0.5f;              // Note: 0
        v[81 + 4] = 0.5f;              // Octave: 0
        v[81 + 5] = 0.5f;              // Pan: centre
        v[81 + 9] = 1.5f / 9.f;        // Voices: 1
        v[81 + 10] = 1.f;              // Volume
        for (int b : {93, 105, 117}) {
            v[b + 1] = v[b + 3] = v[b + 4] = v[b + 5] = 0.5f;
        }
        v[137] = 0.5f;                 // PitchBend: centre
        v[139] = 1.f;                  // Polyphony: 16
        v[140] = 1.f;                  // Porta Mode: normal
        for (int i = 197; i <= 216; ++i)
            v[i] = 0.5f;               // matrix amounts centred (sources overwritten below)
        for (int i : {207, 210, 213, 216})
            v[i] = 0.f;
    }

    // Four saw oscillators with four unison copies each, both filters low-pass, LFO 1 on the
    // cutoff of A and mod envelope 1 on the pitch through the matrix, every effect on.
    void RichPatch()
    {
        CleanSine();
        float* v = plugin.values;
        for (int b : {81, 93, 105, 117}) {
            v[b] = 0.4f;              // detune
            v[b + 8] = 0.7f;          // stereo
            v[b + 9] = 4.5f / 9.f;    // four unison copies
            v[b + 10] = 0.6f;         // volume
            v[b + 11] = 1.5f / 8.f;   // saw
        }
        v[7] = 0.8f;
        v[46] = v[52] = 1.5f / 4.f;   // low-pass
        v[42] = v[48] = 0.85f;        // about 4.8 kHz
        v[54] = 0.378f / 1.438f;      // the shared cutoff offset at 0 V
        v[45] = v[51] = 0.3f;
        v[70] = 0.5f;
        v[59] = 0.3f;                 // LFO 1 gain
        v[61] = 0.5f;
        v[201] = 0.7f;                // LFO 1 -> cutoff A
        v[229] = 13.f / 32.f;
        v[197] = 0.52f;               // mod envelope 1 -> pitch AB
        v[225] = 6.f / 32.f;
        v[72] = 0.4f;
        for (int k = 218; k <= 224; ++k)
            v[k] = 1.f;               // every effect on
        v[143] = 0.3f;                // reverb mix
        v[25] = 0.3f;                 // delay mix
        v[16] = 0.5f;                 // chorus mix
        v[130] = 0.5f;                // phaser depth
        v[35] = 0.3f;                 // distortion amount
        v[36] = 0.5f;
        v[38] = v[40] = 0.5f;
    }

    float SampleRate() const { return m_sampleRate; }

    FakePlugin plugin;
    std::unique_ptr<CSynthEngine> engine;
    CPravexPatch* patch = nullptr;
    std::vector<float> left, right;

private:
    float m_sampleRate;
};

// Frequency from the upward zero crossings of signal[from, to), linearly interpolated.
inline double MeasureFrequency(const std::vector<float>& signal, size_t from, size_t to,
                               double sampleRate)
{
    double first = -1.0, last = -1.0;
    int cycles = -1;
    for (size_t i = from + 1; i < to && i < signal.size(); ++i) {
        if (signal[i - 1] < 0.f && signal[i] >= 0.f) {
            const double t = double(i - 1) + double(-signal[i - 1]) /
                                                 double(signal[i] - signal[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++cycles;
        }
    }
    return cycles > 0 ? sampleRate * cycles / (last - first) : 0.0;
}

inline float PeakOf(const std::vector<float>& s, size_t from, size_t to)
{
    float peak = 0.f;
    for (size_t i = from; i < to && i < s.size(); ++i)
        peak = std::max(peak, std::fabs(s[i]));
    return peak;
}
